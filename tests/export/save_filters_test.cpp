// The filters of the export's file-save dialog: the format each writes, the
// extension rule, the filter selected at the next showing, and names longer
// than the file system allows, on the real file dialog.

#include "export_fixture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace export_fixture;

namespace {

// The format of an exported file, told by its first bytes.
std::string formatOf(const std::string &bytes)
{
    // rfind with position 0 can match at the very start only, so each test reads as "begins with".
    // The three formats with a fixed opening are tried first, because the STL test below accepts
    // nearly anything long enough.
    if (bytes.rfind("#VRML V1.0 ascii\r\n", 0) == 0)
        return "vrml";
    if (bytes.rfind("ply\nformat binary_little_endian 1.0\n", 0) == 0)
        return "ply";
    if (bytes.rfind("# written by Tramivo", 0) == 0)
        return "obj";
    // Binary STL has no signature: it opens with an 80-byte header and a 4-byte triangle count,
    // hence the minimum of 84. A file opening with "solid" would be the text form of STL and
    // counts as unknown here.
    if (bytes.size() >= 84 && bytes.rfind("solid", 0) != 0)
        return "stl";
    return "unknown";
}

// Each test starts from the worked example, so there is a small scan to export. Tests either hand
// a name and filter to pressSave, or go through withFileDialog when the behaviour of the real
// dialog matters.
class SaveFiltersTest : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        workedExample();
    }

    // Runs one showing of the real file dialog: `act` drives it while it is up.
    void withFileDialog(const std::function<void(QFileDialog *, QLineEdit *)> &act)
    {
        box->setSaveChoiceChooser({});
        box->show();
        QFileDialog *fd = box->saveDialog();
        // The timer has to be armed before the click below, because the click does not return
        // until the file dialog closes. The lambda then runs inside the dialog's own event loop,
        // while the locals it captures by reference are still alive.
        QTimer::singleShot(0, fd, [&] {
            auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // On failure the dialog must still be rejected, or its event loop would keep the test
            // waiting.
            if (!fd->isVisible() || !edit) {
                ADD_FAILURE() << "no file dialog with a name field";
                fd->reject();
                return;
            }
            act(fd, edit);
            // `act` is expected to close the dialog itself, by accepting or rejecting. One left
            // open, for example because a name was not accepted, is reported and closed here so
            // that the click can return.
            if (fd->isVisible()) {
                ADD_FAILURE() << "the file dialog is still open";
                fd->reject();
            }
        });
        QTest::mouseClick(box->BitBtn1, Qt::LeftButton);
    }
};

TEST_F(SaveFiltersTest, EachFilterWritesItsFormatAndCompletesTheName)
{
    struct Case {
        SaveFilter filter;
        const char *typed;   // relative to the test folder
        const char *written; // the file that appears, and the name proposed next
        const char *format;
    };
    // VRML and "all files" look for a lower-case ".wrl" anywhere in the path, folders included, so
    // "objets.wrl.d/scan" stays bare. The other three look at the end of the name and ignore case:
    // "scan.PLY" is kept, while "scan.ply.old" becomes "scan.ply.old.ply". "All files" writes VRML
    // whatever extension was typed, as "scan.stl" shows.
    const Case cases[] = {
        {SaveFilter::Vrml, "scan", "scan.wrl", "vrml"},
        {SaveFilter::Vrml, "scan.ply", "scan.ply.wrl", "vrml"},
        {SaveFilter::AllFiles, "scan.stl", "scan.stl.wrl", "vrml"},
        {SaveFilter::AllFiles, "objets.wrl.d/scan", "objets.wrl.d/scan", "vrml"},
        {SaveFilter::Ply, "scan", "scan.ply", "ply"},
        {SaveFilter::Ply, "scan.PLY", "scan.PLY", "ply"},
        {SaveFilter::Ply, "scan.ply.old", "scan.ply.old.ply", "ply"},
        {SaveFilter::Ply, "scan.wrl", "scan.wrl.ply", "ply"},
        {SaveFilter::Ply, "objets.wrl.d/scan", "objets.wrl.d/scan.ply", "ply"},
        {SaveFilter::Obj, "scan", "scan.obj", "obj"},
        {SaveFilter::Obj, "scan.Obj", "scan.Obj", "obj"},
        {SaveFilter::Obj, ".obj", ".obj", "obj"},
        {SaveFilter::Stl, "scan.stl", "scan.stl", "stl"},
        {SaveFilter::Stl, "scan.stlx", "scan.stlx.stl", "stl"},
        {SaveFilter::Stl, "scan.sTL", "scan.sTL", "stl"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The folder is rebuilt for each case so that the listing holds this case's file and
        // nothing earlier. The subfolder must exist beforehand for the names that point into it.
        fs::remove_all(dir);
        fs::create_directories(dir / "objets.wrl.d");
        box->show();
        pressSave(Tsaveasbox::SaveChoice{q(dir / c.typed), c.filter});
        EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(listing(dir), (std::set<std::string>{"objets.wrl.d", c.written}));
        EXPECT_EQ(formatOf(readAll(dir / c.written)), c.format);
        // A cancelled showing serves to read the proposed name, which must already carry the added
        // extension.
        EXPECT_EQ(pressSave(std::nullopt).name, q(dir / c.written));
    }
    EXPECT_TRUE(errors.messages().isEmpty());
}

TEST_F(SaveFiltersTest, OnlyPlyObjAndStlAreSelectedAgainNextTime)
{
    struct Step {
        std::optional<SaveFilter> used; // nothing: the file dialog is cancelled
        SaveFilter next;
    };
    // The order matters: "all files" comes right after PLY, so the expected VRML proves that the
    // selection goes back and does not merely stay at the last remembered format. The cancelled
    // steps follow STL and "all files" and must change neither outcome.
    const Step steps[] = {
        {SaveFilter::Stl, SaveFilter::Stl}, {std::nullopt, SaveFilter::Stl},
        {SaveFilter::Obj, SaveFilter::Obj}, {SaveFilter::Vrml, SaveFilter::Vrml},
        {SaveFilter::Ply, SaveFilter::Ply}, {SaveFilter::AllFiles, SaveFilter::Vrml},
        {std::nullopt, SaveFilter::Vrml},
    };
    EXPECT_EQ(pressSave(std::nullopt).filter, SaveFilter::Vrml);
    int n = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(n++);
        if (s.used)
            pressSave(Tsaveasbox::SaveChoice{q(dir / "scan"), *s.used});
        else
            pressSave(std::nullopt);
        // The filter is read through another cancelled showing, so every step also checks that
        // cancelling leaves the selection alone.
        EXPECT_EQ(pressSave(std::nullopt).filter, s.next);
    }
    EXPECT_TRUE(errors.messages().isEmpty());
}

TEST_F(SaveFiltersTest, TheFileDialogOffersTheFormatsAndKeepsTheOneUsed)
{
    // First showing: the filters in order, VRML selected; pick STL with the
    // keyboard and type a name.
    QStringList filters;
    QString firstFilter;
    withFileDialog([&](QFileDialog *fd, QLineEdit *edit) {
        filters = fd->nameFilters();
        firstFilter = fd->selectedNameFilter();
        auto *types = fd->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        if (!types) {
            ADD_FAILURE() << "no filter list";
            return;
        }
        fd->setDirectory(q(dir));
        // The list starts on VRML at index 0, so three presses of Down reach index 3, STL.
        for (int k = 0; k < 3; ++k)
            QTest::keyClick(types, Qt::Key_Down);
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("piece"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(filters,
              (QStringList{"fichiers 3D vrml (*.wrl)", "fichiers PLY (*.ply)", "fichiers OBJ (*.obj)",
                           "fichiers STL (*.stl)", "tous les fichiers (*)"}));
    // The selected filter comes back without its pattern, although nameFilters() lists the
    // patterns.
    EXPECT_EQ(firstFilter, QStringLiteral("fichiers 3D vrml"));
    EXPECT_EQ(listing(dir), std::set<std::string>{"piece.stl"});
    EXPECT_EQ(formatOf(readAll(dir / "piece.stl")), "stl");
    EXPECT_FALSE(box->isVisible());

    // The next showings select STL and propose the name with its extension,
    // also after a cancelled one.
    for (int showing = 2; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        QString selected;
        QStringList proposed;
        // This showing is rejected after reading, so the third one follows a cancelled one.
        withFileDialog([&](QFileDialog *fd, QLineEdit *) {
            selected = fd->selectedNameFilter();
            proposed = fd->selectedFiles();
            fd->reject();
        });
        EXPECT_EQ(selected, QStringLiteral("fichiers STL"));
        EXPECT_EQ(proposed, QStringList{q(dir / "piece.stl")});
    }
    EXPECT_TRUE(errors.messages().isEmpty());
}

TEST_F(SaveFiltersTest, ANameTooLongForTheFileSystemIsABadNameInEveryFormat)
{
    // 300 characters exceed the 255 bytes that common file systems allow for one name, before any
    // extension is added.
    const QString tooLong(300, QLatin1Char('a'));
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        errors.clear();
        withFileDialog([&](QFileDialog *fd, QLineEdit *edit) {
            // Picking the filter by index covers the five entries of the list, so each format's
            // writer meets the same over-long name.
            fd->selectNameFilter(fd->nameFilters().at(index));
            fd->setDirectory(q(dir));
            edit->clear();
            QTest::keyClicks(edit, tooLong);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        // Exactly one message is expected, the export dialog stays open for another try, and no
        // partial file remains.
        EXPECT_EQ(errors.messages(), QStringList{QStringLiteral("Nom de fichier incorrect.")});
        EXPECT_TRUE(box->isVisible());
        EXPECT_TRUE(listing(dir).empty());
    }
}

} // namespace
