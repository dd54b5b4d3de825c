// Recovery on the real program: traces not saved when the program ends
// (or a window closes) are offered at the next start in a bar that takes no
// input away; "Rouvrir" opens them as they were, "Ignorer" lets them go; a
// scan saved by the user is not offered. Opening a photograph again offers
// its unsaved scans in a bar of its scan window, whether a closed window of
// this run or an earlier run left them. An entry damaged on disk is refused
// with the loader's message, changes nothing, and is set aside, not offered
// again.

#include "shell_fixture.h"
#include "support/scan_input.h"

#include <QAction>
#include <QLabel>
#include <QToolBar>

using namespace shell_test;

namespace {

constexpr int kLineColumn = 40;

class RecoveryBarTest : public ShellTest {
protected:
    void SetUp() override
    {
        // Entries of earlier test programs do not belong to this one.
        QDir(scan::defaultRecoveryFolder()).removeRecursively();
        ShellTest::SetUp();
    }
    scan::TMDIChild *openLine()
    {
        QImage img(120, 80, QImage::Format_RGB32);
        img.fill(qRgb(32, 32, 32));
        for (int y = 0; y < img.height(); ++y)
            img.setPixel(kLineColumn, y, qRgb(255, 32, 32));
        EXPECT_TRUE(img.save(dir.filePath(QStringLiteral("ligne.bmp")), "BMP"));
        return open(dir.filePath(QStringLiteral("ligne.bmp")));
    }
    void restart()
    {
        app.reset();
        app = std::make_unique<shell::TApplication>();
        form = app->MainForm;
    }
    QAction *barButton(const char *text) const
    {
        return form->RecoveryBar->findChild<QAction *>(QString::fromUtf8(text));
    }
    // Traces line 1 and line 2 and closes the window; gives line 1's column per row.
    std::vector<std::int32_t> traceAndClose()
    {
        scan::TMDIChild *w = openLine();
        testing_support::clickOnto(w, kLineColumn - 2, 3);
        testing_support::typeInto(w, 'w');
        testing_support::clickOnto(w, kLineColumn - 2, 3);
        std::vector<std::int32_t> table = lineOne(w);
        w->close();
        settle();
        return table;
    }
    static std::vector<std::int32_t> lineOne(const scan::TMDIChild *w)
    {
        std::vector<std::int32_t> table;
        for (int r = 1; r <= scan::kTableRows; ++r)
            table.push_back(w->lignes.at(1, r).x);
        return table;
    }
    static QToolBar *windowBar(const scan::TMDIChild *w)
    {
        return w->findChild<QToolBar *>(QStringLiteral("WindowRecoveryBar"));
    }
    static QAction *windowBarButton(const scan::TMDIChild *w, const char *text)
    {
        return windowBar(w)->findChild<QAction *>(QString::fromUtf8(text));
    }
    // The one entry on disk, whole (nothing pending).
    QString onlyEntry() const
    {
        form->recoveryWriter().flush();
        const QStringList names =
            QDir(scan::defaultRecoveryFolder()).entryList({QStringLiteral("*.tramivo")}, QDir::Files);
        EXPECT_EQ(names.size(), 1) << names.join(u' ').toStdString();
        return names.isEmpty() ? QString() : QDir(scan::defaultRecoveryFolder()).filePath(names.first());
    }
};

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One byte of the table changed, far past the photograph's part: the head
// reads as before, the whole fails its check.
QByteArray damaged(const QString &entry)
{
    constexpr int kFromTheEnd = 12; // before the check sum
    QByteArray bytes = readFile(entry);
    EXPECT_GT(bytes.size(), 200);
    bytes[bytes.size() - kFromTheEnd] = char(bytes[bytes.size() - kFromTheEnd] ^ 0x5a);
    QFile file(entry);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return bytes;
}

TEST_F(RecoveryBarTest, ADamagedEntryIsRefusedChangesNothingAndIsSetAside)
{
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "the main window's bar at start" : "the bar of the photograph's window");
        traceAndClose();
        const QString entry = onlyEntry();
        ASSERT_FALSE(entry.isEmpty());
        const QByteArray bytes = damaged(entry);
        ASSERT_NO_THROW(scan::loadScanFilePhoto(entry)); // what the offer reads
        if (atStart)
            restart();
        scan::TMDIChild *window = atStart ? nullptr : openLine();
        const std::vector<std::int32_t> table = window ? lineOne(window) : std::vector<std::int32_t>{};
        const auto tampon = form->traceBuffer().pts_ligne;
        const int windows = int(form->scanWindows().size());
        QAction *reopen = atStart ? barButton("Rouvrir")
            : windowBar(window)   ? windowBarButton(window, "Rouvrir")
                                  : nullptr;
        ASSERT_NE(reopen, nullptr) << "the damaged entry was not offered";
        ASSERT_TRUE(atStart ? form->RecoveryBar->isVisible() : !windowBar(window)->isHidden());
        reopen->trigger();
        settle();

        EXPECT_EQ(errors.messages(), QStringList{QStringLiteral("Fichier de scan endommagé.")});
        EXPECT_EQ(int(form->scanWindows().size()), windows);
        if (window) {
            EXPECT_EQ(form->scanWindows().last(), window); // the window it was offered in stays
            EXPECT_EQ(lineOne(window), table);
        }
        EXPECT_EQ(form->traceBuffer().pts_ligne, tampon);
        EXPECT_FALSE(form->RecoveryBar->isVisible());
        // Kept on disk byte for byte, under a name that is not offered.
        EXPECT_FALSE(QFile::exists(entry));
        EXPECT_TRUE(readFile(entry + scan::kSetAsideSuffix) == bytes);
        EXPECT_EQ(windowBar(openLine()), nullptr);
        restart();
        EXPECT_FALSE(form->RecoveryBar->isVisible());
        EXPECT_TRUE(readFile(entry + scan::kSetAsideSuffix) == bytes) << "pruned before its time";
        errors.clear();
    }
}

TEST_F(RecoveryBarTest, AnEntryWhosePhotographIsNotFoundStaysOffered)
{
    traceAndClose();
    const QString entry = onlyEntry();
    const QByteArray bytes = readFile(entry);
    restart();
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("ligne.bmp")),
                              dir.filePath(QStringLiteral("ailleurs.bmp"))));
    int asked = 0;
    form->setPhotoChooser([&](const QString &) {
        ++asked;
        return QString(); // the user gives up looking for it
    });
    barButton("Rouvrir")->trigger();
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(form->scanWindows().size(), 0);
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
    EXPECT_TRUE(readFile(entry) == bytes) << "the entry went without being reopened";
    restart();
    EXPECT_TRUE(form->RecoveryBar->isVisible());
}

TEST_F(RecoveryBarTest, ASetAsideEntryIsPrunedAfterThirtyDays)
{
    const QString folder = scan::defaultRecoveryFolder();
    const QString aside = QDir(folder).filePath(QStringLiteral("ended-1.tramivo") + scan::kSetAsideSuffix);
    QFile file(aside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("damaged");
    file.close();
    const QDateTime now = QFileInfo(aside).lastModified();
    scan::pruneRecoveryFolder(folder, now.addDays(scan::kRecoveryKeepDays - 1));
    EXPECT_TRUE(QFile::exists(aside));
    scan::pruneRecoveryFolder(folder, now.addDays(scan::kRecoveryKeepDays + 1));
    EXPECT_FALSE(QFile::exists(aside));
}

TEST_F(RecoveryBarTest, UnsavedTracesAreOfferedAtTheNextStartAndReopenAsTheyWere)
{
    EXPECT_FALSE(form->RecoveryBar->isVisible()); // nothing left by an earlier run
    scan::TMDIChild *w = openLine();
    testing_support::clickOnto(w, kLineColumn - 2, 3); // a trace, not committed
    testing_support::typeInto(w, 'w');
    testing_support::clickOnto(w, kLineColumn - 2, 3); // line 1 committed, line 2 traced again
    const auto tampon = form->traceBuffer().pts_ligne;
    std::vector<std::int32_t> table;
    for (int r = 1; r <= scan::kTableRows; ++r)
        table.push_back(w->lignes.at(1, r).x);
    ASSERT_NE(table[10], 0);

    restart();
    ASSERT_TRUE(form->RecoveryBar->isVisible());
    EXPECT_TRUE(form->RecoveryLabel->text().contains(QStringLiteral("Un scan non enregistré")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    barButton("Rouvrir")->trigger();
    EXPECT_FALSE(form->RecoveryBar->isVisible());
    ASSERT_EQ(form->scanWindows().size(), 1);
    scan::TMDIChild *back = form->scanWindows().first();
    for (int r = 1; r <= scan::kTableRows; ++r)
        ASSERT_EQ(back->lignes.at(1, r).x, table[std::size_t(r - 1)]) << r;
    EXPECT_EQ(form->traceBuffer().pts_ligne, tampon);
    EXPECT_EQ(back->ligne_courante, 2);
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();

    restart(); // reopened and kept again: still offered, until turned down
    ASSERT_TRUE(form->RecoveryBar->isVisible());
    barButton("Ignorer")->trigger();
    EXPECT_EQ(form->scanWindows().size(), 0);
    restart();
    EXPECT_FALSE(form->RecoveryBar->isVisible());
}

TEST_F(RecoveryBarTest, ATraceANewWindowEmptiedDoesNotComeBack)
{
    scan::TMDIChild *w = openLine();
    testing_support::typeInto(w, 'w');
    testing_support::clickOnto(w, kLineColumn - 2, 3); // line 2 traced, not committed
    ASSERT_NE(form->traceBuffer().pts_ligne[10], 0);
    openLine(); // a new window empties the buffer
    ASSERT_EQ(form->traceBuffer().pts_ligne[10], 0);

    restart();
    barButton("Rouvrir")->trigger();
    ASSERT_EQ(form->scanWindows().size(), 1);
    const auto &tampon = form->traceBuffer().pts_ligne;
    EXPECT_TRUE(std::all_of(tampon.cbegin(), tampon.cend(), [](std::int32_t x) { return x == 0; }));
}

TEST_F(RecoveryBarTest, ASavedScanIsNotOffered)
{
    scan::TMDIChild *w = openLine();
    testing_support::clickOnto(w, kLineColumn - 2, 3);
    form->setScanNameChooser(
        [this](const QString &) { return dir.filePath(QStringLiteral("ligne.tramivo")); });
    form->FileSaveScanItem->trigger();
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("ligne.tramivo"))));
    restart();
    EXPECT_FALSE(form->RecoveryBar->isVisible());
}

TEST_F(RecoveryBarTest, AClosedWindowsTracesAreOfferedInTheWindowOfItsPhotographAndReopenThere)
{
    const std::vector<std::int32_t> table = traceAndClose();
    ASSERT_NE(table[10], 0);

    QImage other(30, 20, QImage::Format_RGB32);
    other.fill(qRgb(90, 10, 10));
    ASSERT_TRUE(other.save(dir.filePath(QStringLiteral("autre.bmp")), "BMP"));
    EXPECT_EQ(windowBar(open(dir.filePath(QStringLiteral("autre.bmp")))), nullptr); // another photograph

    scan::TMDIChild *again = openLine();
    ASSERT_NE(windowBar(again), nullptr);
    EXPECT_FALSE(windowBar(again)->isHidden());
    EXPECT_TRUE(
        windowBar(again)->findChild<QLabel *>()->text().contains(QStringLiteral("Un scan non enregistré")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(form->RecoveryBar->isVisible()); // nothing from an earlier run
    QPointer<scan::TMDIChild> offeredIn = again;
    windowBarButton(again, "Rouvrir")->trigger();
    settle();
    EXPECT_TRUE(offeredIn.isNull()); // nothing was traced there: the reopened scan takes its place
    ASSERT_EQ(form->scanWindows().size(), 2);
    scan::TMDIChild *back = form->scanWindows().last();
    EXPECT_EQ(lineOne(back), table);
    EXPECT_EQ(back->ligne_courante, 2);
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();

    back->close(); // kept again under its new window, and offered once more
    settle();
    scan::TMDIChild *third = openLine();
    ASSERT_NE(windowBar(third), nullptr);
    windowBarButton(third, "Ignorer")->trigger();
    EXPECT_TRUE(windowBar(third)->isHidden());
    EXPECT_EQ(form->scanWindows().size(), 2); // turning down closes nothing
    EXPECT_EQ(windowBar(openLine()), nullptr);
}

TEST_F(RecoveryBarTest, AnEarlierRunsTracesAreOfferedInTheWindowOfItsPhotographTooAndKeepWhatWasTracedThere)
{
    openLine();
    const std::vector<std::int32_t> table = traceAndClose();
    restart();
    ASSERT_TRUE(form->RecoveryBar->isVisible());

    scan::TMDIChild *again = openLine();
    ASSERT_NE(windowBar(again), nullptr);
    testing_support::clickOnto(again, kLineColumn - 2, 3); // traced before answering
    QPointer<scan::TMDIChild> offeredIn = again;
    windowBarButton(again, "Rouvrir")->trigger();
    settle();
    ASSERT_FALSE(offeredIn.isNull());             // its own trace stays
    EXPECT_FALSE(form->RecoveryBar->isVisible()); // reopened: no longer offered at the start
    ASSERT_EQ(form->scanWindows().size(), 2);
    EXPECT_EQ(lineOne(form->scanWindows().last()), table);
}

TEST_F(RecoveryBarTest, AScanReopenedFromOneBarIsNotOpenedAgainFromTheOther)
{
    traceAndClose();
    restart();
    scan::TMDIChild *again = openLine();
    ASSERT_NE(windowBar(again), nullptr);
    barButton("Rouvrir")->trigger(); // the main window's bar first
    ASSERT_EQ(form->scanWindows().size(), 2);
    windowBarButton(again, "Rouvrir")->trigger();
    settle();
    EXPECT_EQ(form->scanWindows().size(), 2);
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.messages().join(";").toStdString();
}

} // namespace
