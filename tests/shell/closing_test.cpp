// Closing scan windows: the window the user was in before becomes active
// again, and the memory of a closed window goes back to the system.
#include "shell_fixture.h"

#include <QFileInfo>

#include <fstream>
#include <string>

namespace {

using shell_test::ShellTest;

// Drives the main window as a user would: open pictures, visit some, close the active one. Windows
// are told apart by the file name at the end of their title, so names must differ within a test.
class Closing : public ShellTest {
protected:
    QStringList openAll(const QStringList &names)
    {
        QStringList paths;
        for (const QString &name : names)
            paths << write(name, shell_test::bmp24(6, 4));
        for (const QString &path : paths)
            open(path);
        return paths;
    }
    QString activeCaption() const
    {
        QMdiSubWindow *active = form->mdiArea()->activeSubWindow();
        // No active window gives an empty string, which is how the tables below write "nothing
        // left".
        return active ? QFileInfo(active->windowTitle()).fileName() : QString();
    }
    void activate(const QString &name)
    {
        // A name that matches no window changes nothing and reports nothing.
        for (QMdiSubWindow *window : form->mdiArea()->subWindowList())
            if (QFileInfo(window->windowTitle()).fileName() == name)
                form->mdiArea()->setActiveSubWindow(window);
        QCoreApplication::processEvents();
    }
    void closeActive()
    {
        form->FileCloseItem->trigger();
        settle();
        QCoreApplication::processEvents();
    }
};

TEST_F(Closing, FermerActivatesTheWindowActiveBeforeTheClosedOne)
{
    // Each close must go back to the latest visited window still open. Opening a, b, c and then
    // visiting a leaves the order b, c, a: closing a activates c, closing c activates b, and
    // closing b leaves none.
    const struct {
        const char *what;
        QStringList activations; // after opening a, b, c in that order
        QStringList activeAfterEachClose;
    } cases[] = {
        {"as opened", {}, {"b.bmp", "a.bmp", ""}},
        {"a visited after c", {"a.bmp"}, {"c.bmp", "b.bmp", ""}},
        {"b, then a, then c", {"b.bmp", "a.bmp", "c.bmp"}, {"a.bmp", "b.bmp", ""}},
    };
    for (const auto &c : cases) {
        openAll({QStringLiteral("a.bmp"), QStringLiteral("b.bmp"), QStringLiteral("c.bmp")});
        for (const QString &name : c.activations)
            activate(name);
        for (const QString &expected : c.activeAfterEachClose) {
            closeActive();
            EXPECT_EQ(activeCaption(), expected) << c.what;
            // Stops the test if no window is left too early, before the next close is tried.
            ASSERT_TRUE(form->dernier_enfant || expected.isEmpty()) << c.what;
        }
        EXPECT_TRUE(form->scanWindows().isEmpty()) << c.what;
    }
}

// The resident size of this process in kB.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    // Reads the first word of each line and skips the rest until the wanted key turns up.
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 16, '\n');
    }
    // Reached when the file or its entry is missing; the check that the first measure is above 0
    // then fails the test.
    return -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature. The test is nested because a compiler without it could not
// parse the call in the same condition.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST_F(Closing, TheMemoryOfClosedWindowsGoesBackToTheSystem)
{
    if (kAddressSanitizer)
        GTEST_SKIP()
            << "AddressSanitizer holds freed memory back on purpose: resident sizes say nothing here";
    constexpr int kWindows = 20;
    // A 640 x 480 picture at 4 bytes a pixel takes 1200 kB, so twenty windows each keeping one
    // such copy would hold 24000 kB, above these 20480.
    constexpr long kAllowanceKb = 20 * 1024;
    const QString photo = write(QStringLiteral("photo.jpg"), shell_test::jpegBytes(640, 480));
    // Once first, for what the first picture loads for good (codecs, fonts).
    open(photo)->close();
    settle();
    // Measured only after the first window has been closed and settled, so its own memory doesn't
    // raise the starting point.
    const long before = residentKb();
    ASSERT_GT(before, 0);
    for (int i = 0; i < kWindows; ++i)
        ASSERT_NE(open(photo), nullptr);
    for (scan::TMDIChild *window : form->scanWindows())
        window->close();
    settle();
    // Polls while events keep running, since memory may be released a little later, and ends as
    // soon as the size is within the allowance.
    const bool givenBack = QTest::qWaitFor([&] { return residentKb() - before < kAllowanceKb; }, 5000);
    RecordProperty("resident_kb_before", std::to_string(before));
    RecordProperty("resident_kb_after", std::to_string(residentKb()));
    EXPECT_TRUE(givenBack) << "resident " << before << " kB before, " << residentKb() << " kB after closing "
                           << kWindows << " windows";
}

} // namespace
