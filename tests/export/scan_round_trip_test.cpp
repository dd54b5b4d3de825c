// Scan files on the real program: a window traced by hand (with a cut, a
// cleared line and a trace not yet committed) or by "Tracer toutes les
// lignes" is saved with "Enregistrer le scan...", opened again through the
// same path as "Ouvrir", and gives the same state, the same export in every
// format and, saved again, the same bytes. A photograph that moved is asked
// for, another picture is refused, and a damaged scan file changes nothing.

#include "export_fixture.h"
#include "scan/scan_file.h"
#include "scan/tracer.h"
#include "shell/scan_commands.h"

#include <QCheckBox>
#include <QFile>
#include <QMdiArea>

using namespace export_fixture;

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;
// The lines stand 70 columns apart, so a click two pixels to the left of one, at 38, 108, 178 or
// 248, is still inside the picture and far nearer to that line than to its neighbours.
constexpr int kLineColumns[] = {40, 110, 180, 250};

// The helpers work on the fixture's `child` window, while the trace buffer, the toolbar and the
// save box belong to `form` and `app` and are shared by the windows. A test that changes window
// therefore has to reassign `child`, and a snapshot from state() must be taken before the shared
// values move.
class ScanRoundTrip : public ProgramFixture {
protected:
    static QImage picture() { return redLinesPicture(kWidth, kHeight, kLineColumns); }

    // Four lines by hand: the first cut at row 100, the third cleared,
    // the fourth left in the buffer.
    void traceByHand()
    {
        click(kLineColumns[0] - 2, 3);
        type('x');
        click(kLineColumns[0], 100);
        for (int i = 1; i < 4; ++i) {
            type('w');
            click(kLineColumns[i] - 2, 3);
        }
        // The clear command takes the line shown in SpinLigne: 3 is selected for it, then 4 is put
        // back, the line whose trace is in the buffer.
        form->toolbar().SpinLigne->setValue(3);
        choose(child->effacerligne1);
        form->toolbar().SpinLigne->setValue(4);
        ASSERT_EQ(child->lignes.at(3, 50).x, 0);
        ASSERT_NE(child->lignes.at(2, 50).x, 0);
        ASSERT_NE(child->lignes.at(1, 50).x, 0);
        ASSERT_EQ(child->lignes.at(1, 150).x, 0);
        ASSERT_GT(form->traceBuffer().fin, 150);
    }

    // The numbers differ from one another (4, 2, 12, 35), so a value saved or restored in
    // another's place makes the State comparison fail.
    void setValues()
    {
        type('q'); // the view scale doubled
        form->toolbar().SpinDistance->setValue(4);
        app->saveasbox->SpinResol->setValue(2);
        app->saveasbox->SpinDistlign->setValue(12);
        app->saveasbox->spinangle->setValue(35);
        app->saveasbox->CheckCentres->setChecked(true); // the exports use the centres
    }

    // Returns the path as it was asked for, not as it was written: "scan" is stored as
    // scan.tramivo, and the caller adds the suffix. Errors left from an earlier step would fail
    // the check here, so a test that provokes some must clear them first.
    QString saveScan(const QString &name)
    {
        const QString path = q(dir / name.toStdString());
        form->setScanNameChooser([path](const QString &) { return path; });
        platform::runHandler([&] { form->FileSaveScanItem->trigger(); });
        EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
        return path;
    }

    // Pending events run before the newest window is read. When the opening is refused no window
    // is added, so the result means nothing and those tests ignore it.
    scan::TMDIChild *openScan(const QString &path)
    {
        platform::runHandler([&] { form->OpenScanWindow(path); });
        QCoreApplication::processEvents();
        return form->dernier_enfant.data();
    }

    // The order of the formats is fixed, so two results can be compared entry by entry. The stem
    // only keeps the files apart; it must not show in their contents, or "before" and "after"
    // could never be equal.
    std::vector<std::string> exportAll(const std::string &stem)
    {
        std::vector<std::string> files;
        const std::pair<SaveFilter, const char *> formats[] = {{SaveFilter::Vrml, ".wrl"},
                                                               {SaveFilter::Ply, ".ply"},
                                                               {SaveFilter::Obj, ".obj"},
                                                               {SaveFilter::Stl, ".stl"}};
        for (const auto &[filter, suffix] : formats)
            files.push_back(exportFile(stem + suffix, filter));
        return files;
    }

    // The default comparison is exact for the doubles too, so zoom and centres have to survive the
    // scan file without any rounding.
    struct State {
        std::vector<std::int32_t> table;
        std::vector<double> centres;
        std::int32_t ligne_courante;
        double zoom;
        std::vector<std::int32_t> tampon;
        std::int32_t fin, distance, ligne, resol, distlign, angle;
        bool operator==(const State &) const = default;
    };
    // Only the table, the current line and the zoom come from `w`; the rest is read from the
    // shared form and save box as they stand at the time of the call.
    State state(const scan::TMDIChild *w) const
    {
        // The values follow the order of the members; the three empty braces are the vectors
        // filled in below.
        State s{{},
                {},
                w->ligne_courante,
                w->zoom,
                {},
                form->traceBuffer().fin,
                form->toolbar().SpinDistance->value(),
                form->toolbar().SpinLigne->value(),
                app->saveasbox->SpinResol->value(),
                app->saveasbox->SpinDistlign->value(),
                app->saveasbox->spinangle->value()};
        // Lines and rows count from 1. Empty cells are copied as well, so the cleared line and the
        // rows under the cut must come back empty.
        for (int l = 1; l <= scan::kLineCount; ++l)
            for (int r = 1; r <= scan::kTableRows; ++r)
                s.table.push_back(w->lignes.at(l, r).x), s.centres.push_back(w->lignes.at(l, r).centre);
        s.tampon.assign(form->traceBuffer().pts_ligne.begin(), form->traceBuffer().pts_ligne.end());
        return s;
    }

    // Saves, changes the shared values, opens the scan file again and
    // checks the state, the exports and a second save.
    void roundTrip()
    {
        const State before = state(child);
        const std::vector<std::string> exports = exportAll("before");
        // Without a minimum size, exports that were empty both times would compare equal.
        for (const std::string &bytes : exports)
            ASSERT_GT(bytes.size(), 200u);
        const QString saved = saveScan(QStringLiteral("scan"));
        ASSERT_TRUE(QFile::exists(saved + QStringLiteral(".tramivo"))); // the suffix is added
        // Moves two values away from the 4 and 2 of setValues, so that they can only match again
        // if the scan file restored them.
        form->toolbar().SpinDistance->setValue(9);
        app->saveasbox->SpinResol->setValue(7);

        scan::TMDIChild *reopened = openScan(saved + QStringLiteral(".tramivo"));
        ASSERT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
        // Had no new window been made, the newest one would still be `child` and would be compared
        // with itself.
        ASSERT_NE(reopened, child);
        EXPECT_TRUE(state(reopened) == before);
        // The marks: committed points white, the buffer's in its trace's colour.
        const platform::Bitmap &marks = reopened->Image1->bitmap();
        for (int l = 1; l <= scan::kLineCount; ++l)
            for (int r = 1; r <= kHeight; ++r)
                if (const int x = reopened->lignes.at(l, r).x; x != 0) {
                    ASSERT_EQ(marks.pixel(x, r), scan::kMarqueValide) << l << " " << r;
                }
        // Rows count from 1 here too, so entry 0 of the buffer is passed over.
        for (int r = 1; r <= kHeight; ++r)
            if (const int x = form->traceBuffer().pts_ligne[std::size_t(r)]; x != 0) {
                ASSERT_EQ(marks.pixel(x, r), scan::kMarqueRouge) << r;
            }
        // The second round of exports must come from the reopened window.
        child = reopened;
        EXPECT_EQ(exportAll("after"), exports);
        // This name already has its suffix and is used unchanged. Equal bytes also mean that
        // nothing in the file may depend on its own name or on the time of saving.
        const QString again = saveScan(QStringLiteral("again.tramivo"));
        EXPECT_EQ(readAll(again.toStdString()), readAll((saved + QStringLiteral(".tramivo")).toStdString()));
    }
};

TEST_F(ScanRoundTrip, HandTracedWindowComesBackWhole)
{
    open(picture());
    traceByHand();
    setValues();
    roundTrip();
}

TEST_F(ScanRoundTrip, WindowTracedAtOnceComesBackWhole)
{
    open(picture());
    choose(child->tracertoutes1, 10, 3);
    ASSERT_NE(child->lignes.at(3, 50).x, 0);
    setValues();
    roundTrip();
}

TEST_F(ScanRoundTrip, MovedPhotographIsAskedForAndAnotherRefused)
{
    open(picture());
    click(kLineColumns[0] - 2, 3);
    const QString saved = saveScan(QStringLiteral("scan.tramivo"));
    const QString moved = q(dir / "moved.bmp");
    // The scan file still names photo.bmp, which no longer exists under that name, so each opening
    // below has to ask.
    ASSERT_TRUE(QFile::rename(q(dir / "photo.bmp"), moved));
    QImage other = picture();
    // One changed pixel leaves the size as it was, so the refusal has to rest on the picture's
    // contents.
    other.setPixel(0, 0, qRgb(1, 2, 3));
    ASSERT_TRUE(other.save(q(dir / "other.bmp"), "BMP"));

    QString asked, answer;
    // `answer` is captured by reference: setting it before each opening changes the reply without
    // installing another chooser.
    form->setPhotoChooser([&](const QString &question) {
        asked = question;
        return answer;
    });
    const qsizetype windows = form->scanWindows().size();
    answer.clear(); // the user gives up
    openScan(saved);
    EXPECT_TRUE(asked.contains(q(dir / "photo.bmp")));
    EXPECT_EQ(form->scanWindows().size(), windows);
    answer = q(dir / "other.bmp");
    openScan(saved);
    EXPECT_EQ(form->scanWindows().size(), windows);
    // The list was not cleared after the first attempt, so a count of 1 also shows that giving up
    // reported no error.
    ASSERT_EQ(errors.messages().size(), 1);
    EXPECT_TRUE(errors.messages()[0].contains(QStringLiteral("n'est pas la photographie")));
    errors.clear();
    answer = moved;
    scan::TMDIChild *reopened = openScan(saved);
    EXPECT_EQ(form->scanWindows().size(), windows + 1);
    EXPECT_TRUE(errors.messages().isEmpty());
    EXPECT_EQ(reopened->lignes.at(1, 50).x, child->lignes.at(1, 50).x);
}

TEST_F(ScanRoundTrip, DamagedScanFileChangesNothing)
{
    open(picture());
    click(kLineColumns[0] - 2, 3);
    const QString saved = saveScan(QStringLiteral("scan.tramivo"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Flipping one bit always changes the byte but not the file's length, so the damage can only
    // be found from the contents.
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x40);
    // readAll left the position at the end; without the seek the bytes would be appended instead
    // of overwriting.
    file.seek(0);
    file.write(bytes);
    file.close();
    // Changed after the save, so a load that applied its settings before noticing the damage would
    // disturb this 3.
    form->toolbar().SpinLigne->setValue(3);
    const auto tampon = form->traceBuffer().pts_ligne;
    const qsizetype windows = form->scanWindows().size();
    openScan(saved);
    ASSERT_EQ(errors.messages().size(), 1);
    EXPECT_EQ(errors.messages()[0], scan::scanFileDamagedMessage());
    EXPECT_EQ(form->scanWindows().size(), windows);
    EXPECT_EQ(form->toolbar().SpinLigne->value(), 3);
    EXPECT_EQ(form->traceBuffer().pts_ligne, tampon);
}

} // namespace

namespace {

TEST_F(ScanRoundTrip, BufferIsSavedOnlyWithTheWindowItWasTracedIn)
{
    open(picture());
    scan::TMDIChild *traced = child;
    open(picture(), "other.bmp");
    scan::TMDIChild *other = child;
    // Opening the second picture moved on to its window. Both `child` and the active window have
    // to go back to the first before the click, so that the trace belongs to it.
    child = traced;
    form->mdiArea()->setActiveSubWindow(traced);
    click(kLineColumns[0] - 2, 3);
    const QString here = saveScan(QStringLiteral("here.tramivo"));
    const scan::ScanFile saved = scan::loadScanFile(here);
    ASSERT_TRUE(saved.tampon.has_value());
    EXPECT_EQ(saved.tampon->fin, form->traceBuffer().fin);
    EXPECT_GT(saved.tampon->points.size(), 150u);
    // The buffer still holds the first window's trace at this point; saving the other window must
    // leave it out.
    form->mdiArea()->setActiveSubWindow(other);
    const QString there = saveScan(QStringLiteral("other.tramivo"));
    EXPECT_FALSE(scan::loadScanFile(there).tampon.has_value());
}

} // namespace
