// The text file the export writes through: CR LF lines, safe replacement of
// the target, permissions, links, and every write failure with its message,
// leaving an existing file untouched and no temporary file behind.

#include "platform/textfile/textfile.h"
#include "support/other_user.h"

#include <gtest/gtest.h>

#include <QString>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::IoError;
using platform::TextFile;

namespace {

// Binary mode keeps CR LF as it is. A missing file reads as an empty string, so a comparison with
// expected text fails instead of throwing.
std::string readAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeRaw(const fs::path &p, const std::string &bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Gives the names directly inside the folder, dot files included, without going into subfolders. A
// folder that cannot be read gives an empty set, because the error goes into `ec`.
std::set<std::string> listing(const fs::path &dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec))
        names.insert(e.path().filename().string());
    return names;
}

QString q(const fs::path &p)
{
    return QString::fromStdString(p.string());
}

bool permissionsApply(const fs::path &dir)
{
    // A privileged user writes into a read-only folder anyway.
    const fs::path probe = dir / "probe";
    fs::create_directory(probe);
    fs::permissions(probe, fs::perms::owner_read | fs::perms::owner_exec);
    // Asks the system instead of looking at the mode bits, since a privileged user is granted
    // writing whatever they say.
    const bool refused = ::access(probe.c_str(), W_OK) != 0;
    fs::permissions(probe, fs::perms::owner_all);
    fs::remove(probe);
    return refused;
}

// Each test gets a new folder of its own, so listing(dir) can be compared with an exact set of
// names and a forgotten temporary file shows up as an extra one.
class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X, so the pattern must be a writable array.
        char pattern[] = "/tmp/tramivo-textfile-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // Some tests take the write right away from a subfolder, and its contents could not be
        // deleted then; the owner's rights are added back before the removal.
        std::error_code ec;
        for (const auto &e : fs::recursive_directory_iterator(dir, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    // Writes lines into name; returns the failure, if any, with what was thrown.
    std::optional<IoError> writeLines(const QString &name, int lineCount = 2)
    {
        // close() is inside the try because the target is replaced there and can fail there too.
        // When something throws, `f` is destroyed before the handler runs, so whatever its
        // destructor cleans up is gone by the time the caller lists the folder.
        try {
            TextFile f;
            f.rewrite(name);
            for (int i = 0; i < lineCount; ++i)
                f.writeLine("ligne");
            f.close();
        } catch (const IoError &e) {
            return e;
        }
        return std::nullopt;
    }

    fs::path dir;
};

TEST_F(TextFileTest, WritesLinesEndingInCrLfAndReplacesTheFile)
{
    const fs::path target = dir / "a.wrl";
    writeRaw(target, "an older and much longer content that must disappear\n");
    TextFile f;
    f.rewrite(q(target));
    f.writeLine("#VRML V1.0 ascii");
    f.write("x");
    // reserve() lends room to fill directly and commit() counts what was used. These bytes go out
    // as they are, so the line end is given by hand, whereas writeLine adds its own: "x" and then
    // "y\r\n" give "xy\r\n".
    char *p = f.reserve(3);
    p[0] = 'y', p[1] = '\r', p[2] = '\n';
    f.commit(3);
    // Nothing replaces the old file before it is complete.
    EXPECT_EQ(readAll(target), "an older and much longer content that must disappear\n");
    f.close();
    EXPECT_EQ(readAll(target), "#VRML V1.0 ascii\r\nxy\r\n");
    EXPECT_EQ(listing(dir), std::set<std::string>{"a.wrl"});
}

TEST_F(TextFileTest, LargeOutputCrossesTheBufferIntact)
{
    const fs::path target = dir / "big.wrl";
    std::string expected;
    TextFile f;
    f.rewrite(q(target));
    // More than the steps at which disk writes are started, too.
    for (int i = 0; i < 500000; ++i) {
        const std::string line = "     " + std::to_string(i) + ", " + std::to_string(i * 7) + ", -1,";
        f.writeLine(line);
        expected += line + "\r\n";
    }
    // A single write longer than the whole buffer, and not a multiple of its size, arriving after
    // the many short ones.
    const std::string huge(3 * TextFile::kBufferSize + 17, 'z');
    f.write(huge);
    expected += huge;
    f.close();
    EXPECT_EQ(readAll(target), expected);
}

TEST_F(TextFileTest, NewFileFollowsTheUmaskAndAReplacedFileKeepsItsMode)
{
    struct Case {
        mode_t umask;
        std::optional<mode_t> existing;
        mode_t expected;
    };
    // A new file gets 0666 without the umask bits: 022 gives 0644, 077 gives 0600, 002 gives 0664.
    // A replaced file keeps its mode: 0664 stays 0664 under umask 077, where a new file would get
    // 0600.
    const Case cases[] = {
        {022, std::nullopt, 0644}, {077, std::nullopt, 0600}, {002, std::nullopt, 0664},
        {022, 0640, 0640},         {077, 0664, 0664},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask);
        const fs::path target = dir / "perm.wrl";
        // Removes the file of the previous case, so that a case without an existing mode really
        // creates one.
        fs::remove(target);
        if (c.existing) {
            // The mode is set by chmod after the file is made, because the umask would filter it
            // at creation.
            writeRaw(target, "old");
            ::chmod(target.c_str(), *c.existing);
        }
        // The umask belongs to the whole process, so it is put back before an ASSERT can leave the
        // test.
        const mode_t old = ::umask(c.umask);
        const auto failure = writeLines(q(target));
        ::umask(old);
        ASSERT_FALSE(failure) << failure->message().toStdString();
        struct stat st;
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mask 07777 takes in the set-id and sticky bits, so one of those appearing would fail
        // as well.
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        EXPECT_EQ(readAll(target), "ligne\r\nligne\r\n");
    }
}

TEST_F(TextFileTest, ALinkIsWrittenThroughToItsTarget)
{
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "links");
    writeRaw(dir / "real" / "scan.wrl", "old");
    ::chmod((dir / "real" / "scan.wrl").c_str(), 0640);
    // A relative link, through a second link.
    fs::create_symlink("../real/scan.wrl", dir / "links" / "first.wrl");
    // second.wrl leads to first.wrl, which leads to ../real/scan.wrl. Each relative target counts
    // from the folder holding the link, not from the working directory, so both steps start in
    // links.
    fs::create_symlink("first.wrl", dir / "links" / "second.wrl");
    // A dangling link creates its target.
    fs::create_symlink(dir / "real" / "new.wrl", dir / "links" / "dangling.wrl");

    ASSERT_FALSE(writeLines(q(dir / "links" / "second.wrl")));
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "first.wrl"));
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "second.wrl"));
    EXPECT_EQ(readAll(dir / "real" / "scan.wrl"), "ligne\r\nligne\r\n");
    // This is the 0640 set above: writing through the links keeps the mode of the final file.
    EXPECT_EQ(fs::status(dir / "real" / "scan.wrl").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_FALSE(writeLines(q(dir / "links" / "dangling.wrl")));
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "dangling.wrl"));
    EXPECT_EQ(readAll(dir / "real" / "new.wrl"), "ligne\r\nligne\r\n");
    // Neither the folder of the target nor that of the links may keep a temporary file.
    EXPECT_EQ(listing(dir / "real"), (std::set<std::string>{"new.wrl", "scan.wrl"}));
    EXPECT_EQ(listing(dir / "links"), (std::set<std::string>{"dangling.wrl", "first.wrl", "second.wrl"}));
}

TEST_F(TextFileTest, ALinkPlantedByAnotherUserInASharedFolderIsNotFollowed)
{
    if (const std::string why = testing_support::whyNoOtherUser(); !why.empty())
        GTEST_SKIP() << why;
    // A folder like /tmp: sticky, everyone may write; ours, inside ours.
    ::chmod(dir.c_str(), 0755);
    // mkdtemp makes its folder 0700; the chmod to 0755 lets the other user pass through it to
    // reach the shared one.
    const fs::path shared = dir / "partage";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const fs::path important = dir / "important.txt";
    writeRaw(important, "à garder");
    // The links must be created by the other user, since their owner is what sets them apart from
    // mien.ply. One leads to an existing file and the other to nothing, so both overwriting and
    // creating are covered. The function gives 0 only if both links were made.
    ASSERT_TRUE(testing_support::asOtherUser([&] {
        return ::symlink(important.c_str(), (shared / "scan.ply").c_str()) == 0
                && ::symlink((dir / "choisi.txt").c_str(), (shared / "pendant.ply").c_str()) == 0
            ? 0
            : 1;
    }));
    // The user's own link in the same folder is followed as any other.
    fs::create_symlink(dir / "mien.ply", shared / "mien.ply");

    for (const char *planted : {"scan.ply", "pendant.ply"}) {
        const std::optional<IoError> failure = writeLines(q(shared / planted));
        ASSERT_TRUE(failure) << planted;
        EXPECT_EQ(failure->message(), QStringLiteral("Accès au fichier refusé")) << planted;
        // The refusal must also leave the link in place, not put a regular file where it stood.
        EXPECT_TRUE(fs::is_symlink(shared / planted)) << planted;
    }
    EXPECT_EQ(readAll(important), "à garder");
    EXPECT_FALSE(fs::exists(dir / "choisi.txt"));
    // The same kind of dangling link in the same folder, but owned by the user: it is followed,
    // and its target is created outside the shared folder.
    ASSERT_FALSE(writeLines(q(shared / "mien.ply")));
    EXPECT_EQ(readAll(dir / "mien.ply"), "ligne\r\nligne\r\n");
    EXPECT_EQ(listing(shared), (std::set<std::string>{"mien.ply", "pendant.ply", "scan.ply"}));
}

TEST_F(TextFileTest, TemporariesLeftByAKilledExportAreRemovedADayLater)
{
    // What an export killed on the way leaves, and names that only look alike.
    const auto age = [&](const char *name, std::time_t seconds) {
        // Sets the access and modification times back by the given number of seconds; with the
        // no-follow flag, a link would be dated itself and not its target.
        const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
    };
    const std::time_t day = 24 * 60 * 60;
    // Of the aged names only this one meets every condition: a regular file, six characters after
    // the prefix, more than a day old. Xy34Zw is only twelve hours old and may belong to an export
    // still running, "notes" has five characters, and "Dossie" has six but is a folder.
    writeRaw(dir / ".tramivo-Ab12Cd", "vieux");
    age(".tramivo-Ab12Cd", 2 * day);
    writeRaw(dir / ".tramivo-Xy34Zw", "en cours");
    age(".tramivo-Xy34Zw", day / 2);
    writeRaw(dir / ".tramivo-notes", "vieux, pas à nous");
    age(".tramivo-notes", 2 * day);
    fs::create_directory(dir / ".tramivo-Dossie");
    age(".tramivo-Dossie", 2 * day);
    writeRaw(dir / "scan.ply", "ancien");
    age("scan.ply", 2 * day);

    // An ordinary write into the folder is what triggers the cleaning. The target is two days old
    // too, yet it is replaced and not swept away.
    ASSERT_FALSE(writeLines(q(dir / "scan.ply")));
    EXPECT_EQ(listing(dir),
              (std::set<std::string>{".tramivo-Dossie", ".tramivo-Xy34Zw", ".tramivo-notes", "scan.ply"}));
}

TEST(IoErrorMessage, SystemErrorsMapToTheProgramsMessages)
{
    // Several system errors share one message when they mean the same to the user. The others fall
    // back to "Erreur E/S" with the number itself, so ENOSPC, 28 on Linux, gives "Erreur E/S 28".
    const std::pair<int, const char *> cases[] = {
        {ENOENT, "Fichier introuvable"},
        {ENOTDIR, "Fichier introuvable"},
        {ENAMETOOLONG, "Nom de fichier incorrect"},
        {EINVAL, "Nom de fichier incorrect"},
        {EILSEQ, "Nom de fichier incorrect"},
        {EMFILE, "Trop de fichiers ouverts"},
        {ENFILE, "Trop de fichiers ouverts"},
        {EACCES, "Accès au fichier refusé"},
        {EPERM, "Accès au fichier refusé"},
        {EROFS, "Accès au fichier refusé"},
        {EISDIR, "Accès au fichier refusé"},
        {ENOSPC, "Erreur E/S 28"},
        {EFBIG, "Erreur E/S 27"},
        {EIO, "Erreur E/S 5"},
        {EDQUOT, "Erreur E/S 122"},
    };
    for (const auto &[code, text] : cases)
        EXPECT_EQ(platform::ioErrorMessage(code).toStdString(), text) << "errno " << code;
}

// Each failure: the message, the error number, and nothing lost.
struct FailureCase {
    const char *what;
    // Prepares the situation and returns the name to write, or an empty
    // string with a reason in skip when it cannot be set up here.
    std::function<std::string(const fs::path &dir, std::string &skip)> setUp;
    // Checked as well as the message, because several numbers share one text: ENOENT and ENOTDIR
    // both read "Fichier introuvable".
    int errorNumber;
    const char *message;
    // Two lines are 14 bytes and can wait in a buffer until close(). The case that must fail
    // during the text asks for 100000 lines of 7 bytes, 700,000 bytes.
    int lineCount = 2;
};

// Lowers a resource limit for the length of a block. The limit applies to the whole process, so
// the block should hold only the write under test, or the test's own file work would run into it.
class ScopedLimit {
public:
    ScopedLimit(int resource, rlim_t value) : resource_(resource)
    {
        ::getrlimit(resource_, &saved_);
        rlimit r = saved_;
        // Only the soft limit changes. The hard one stays as saved, so the destructor can raise
        // the soft limit again without privileges.
        r.rlim_cur = value;
        ::setrlimit(resource_, &r);
    }
    ~ScopedLimit() { ::setrlimit(resource_, &saved_); }

private:
    int resource_;
    rlimit saved_{};
};

TEST_F(TextFileTest, EveryFailureIsReportedAndLosesNothing)
{
    const bool permissions = permissionsApply(dir);
    const FailureCase cases[] = {
        {"missing folder", [](const fs::path &d, std::string &) { return (d / "nope" / "a.wrl").string(); },
         ENOENT, "Fichier introuvable"},
        {"a file used as a folder",
         [](const fs::path &d, std::string &) {
             // A path that goes through a regular file gives ENOTDIR, not the ENOENT of a missing
             // folder.
             writeRaw(d / "plain", "keep");
             return (d / "plain" / "a.wrl").string();
         },
         ENOTDIR, "Fichier introuvable"},
        {"name too long",
         [](const fs::path &d, std::string &) { return (d / std::string(300, 'n')).string(); }, ENAMETOOLONG,
         "Nom de fichier incorrect"},
        {"a folder of that name",
         [](const fs::path &d, std::string &) {
             fs::create_directory(d / "folder.wrl");
             return (d / "folder.wrl").string();
         },
         EISDIR, "Accès au fichier refusé"},
        {"read-only folder",
         [permissions](const fs::path &d, std::string &skip) -> std::string {
             // An ordinary user is stopped by the mode of the folder. A privileged one is not, so
             // that case turns to a place in sysfs where new files are refused anyway.
             if (permissions) {
                 fs::create_directory(d / "ro");
                 writeRaw(d / "ro" / "a.wrl", "keep");
                 fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec);
                 return (d / "ro" / "a.wrl").string();
             }
             // Running privileged: sysfs refuses new files even then.
             if (::access("/sys/kernel", F_OK) == 0)
                 return "/sys/kernel/a.wrl";
             skip = "no folder refuses writing here";
             return {};
         },
         EACCES, "Accès au fichier refusé"},
        {"write-protected file",
         [permissions](const fs::path &d, std::string &skip) -> std::string {
             // Renaming over a file needs rights on its folder, not on the file, so a protected
             // file in a writable folder is refused only if its own mode is looked at. A
             // privileged user passes that test, hence the skip.
             if (!permissions) {
                 skip = "a privileged user may write a protected file";
                 return {};
             }
             writeRaw(d / "locked.wrl", "keep");
             fs::permissions(d / "locked.wrl", fs::perms::owner_read);
             return (d / "locked.wrl").string();
         },
         EACCES, "Accès au fichier refusé"},
        {"full device",
         [](const fs::path &, std::string &skip) -> std::string {
             // Writing to /dev/full always fails with ENOSPC, which gives a full disk without
             // filling one.
             if (::access("/dev/full", W_OK) != 0) {
                 skip = "no /dev/full";
                 return {};
             }
             return "/dev/full";
         },
         ENOSPC, "Erreur E/S 28"},
        {"full device, failing in the middle of the text",
         [](const fs::path &, std::string &skip) -> std::string {
             if (::access("/dev/full", W_OK) != 0) {
                 skip = "no /dev/full";
                 return {};
             }
             return "/dev/full";
         },
         ENOSPC, "Erreur E/S 28", 100000},
        {"link loop",
         [](const fs::path &d, std::string &) {
             // Each link leads to the other, so the name never resolves and the system reports
             // ELOOP, 40 on Linux.
             fs::create_symlink("loop2.wrl", d / "loop1.wrl");
             fs::create_symlink("loop1.wrl", d / "loop2.wrl");
             return (d / "loop1.wrl").string();
         },
         ELOOP, "Erreur E/S 40"},
        {"pipe without a reader does not hang",
         [](const fs::path &d, std::string &) {
             ::mkfifo((d / "pipe.wrl").c_str(), 0600);
             // Opening a pipe for writing normally waits for a reader. ENXIO is what a
             // non-blocking open returns instead, so this result shows that the program does not
             // wait.
             return (d / "pipe.wrl").string();
         },
         ENXIO, "Erreur E/S 6"},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The position in the array names the folder. This needs `c` to be a reference, since the
        // address of a copy would not lie inside `cases`.
        const fs::path caseDir = dir / std::to_string(&c - cases);
        fs::create_directory(caseDir);
        std::string skip;
        const std::string name = c.setUp(caseDir, skip);
        if (name.empty()) {
            // GTEST_SKIP would end the whole test, so a case that cannot be set up is only printed
            // and the loop goes on.
            std::cout << "[  SKIPPED ] " << c.what << ": " << skip << std::endl;
            continue;
        }
        // Taken after setUp, so the files a case prepares belong to the expected state.
        const auto before = listing(caseDir);
        const auto failure = writeLines(QString::fromStdString(name), c.lineCount);
        ASSERT_TRUE(failure) << "no failure reported";
        EXPECT_EQ(failure->errorNumber(), c.errorNumber);
        EXPECT_EQ(failure->message().toStdString(), c.message);
        EXPECT_EQ(listing(caseDir), before) << "a file was left or removed";
        // The checks go by what setUp left on disk. The protected file is one level down, where
        // the listing of caseDir does not see it.
        if (fs::is_directory(caseDir / "ro")) {
            fs::permissions(caseDir / "ro", fs::perms::owner_all);
            EXPECT_EQ(readAll(caseDir / "ro" / "a.wrl"), "keep");
            EXPECT_EQ(listing(caseDir / "ro"), std::set<std::string>{"a.wrl"});
        }
        if (fs::exists(caseDir / "locked.wrl")) {
            EXPECT_EQ(readAll(caseDir / "locked.wrl"), "keep");
        }
        if (fs::exists(caseDir / "plain")) {
            EXPECT_EQ(readAll(caseDir / "plain"), "keep");
        }
    }
}

TEST_F(TextFileTest, AFullDiskMidwayKeepsTheOldFileAndLeavesNoTemporary)
{
    // The file size limit stands in for a full disk: the writes fail part way.
    const fs::path target = dir / "scan.wrl";
    writeRaw(target, "the previous export");
    // Passing the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns EFBIG and the program can report it.
    const auto old = std::signal(SIGXFSZ, SIG_IGN);
    std::optional<IoError> failure;
    {
        // 50000 lines of 7 bytes are 350,000 bytes, so the limit of 100,000 is met part way
        // through.
        ScopedLimit limit(RLIMIT_FSIZE, 100000);
        failure = writeLines(q(target), 50000);
    }
    std::signal(SIGXFSZ, old);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorNumber(), EFBIG);
    EXPECT_EQ(failure->message().toStdString(), "Erreur E/S 27");
    EXPECT_EQ(readAll(target), "the previous export");
    EXPECT_EQ(listing(dir), std::set<std::string>{"scan.wrl"});
}

TEST_F(TextFileTest, TooManyOpenFilesIsReported)
{
    // Lower the limit to the lowest free descriptor: the next open must fail.
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    std::optional<IoError> failure;
    {
        // The limit must end with this block: listing() opens the folder, and if that failed it
        // would return an empty set and the last check would pass for nothing.
        ScopedLimit limit(RLIMIT_NOFILE, rlim_t(lowest));
        failure = writeLines(q(dir / "a.wrl"));
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorNumber(), EMFILE);
    EXPECT_EQ(failure->message().toStdString(), "Trop de fichiers ouverts");
    EXPECT_TRUE(listing(dir).empty());
}

TEST_F(TextFileTest, ANameWithAZeroCharacterIsRefused)
{
    QString name = q(dir / "a");
    // A C path ends at the zero character, so unless the name is refused the system would see only
    // "a". The empty listing shows that no such file was made.
    name += QChar(0);
    name += QStringLiteral("b.wrl");
    const auto failure = writeLines(name);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message().toStdString(), "Nom de fichier incorrect");
    EXPECT_TRUE(listing(dir).empty());
}

TEST_F(TextFileTest, AbandoningRemovesTheUnfinishedFile)
{
    const fs::path target = dir / "scan.wrl";
    writeRaw(target, "kept");
    {
        // There is no close(): leaving the block destroys `f` with its text unfinished, and the
        // destructor has to remove the temporary file without touching the target.
        TextFile f;
        f.rewrite(q(target));
        f.write(std::string(200000, 'x'));
        // Two names prove that the temporary file exists at this point, so its absence after the
        // block is a real removal.
        EXPECT_EQ(listing(dir).size(), 2u); // the temporary file beside the target
    }
    EXPECT_EQ(readAll(target), "kept");
    EXPECT_EQ(listing(dir), std::set<std::string>{"scan.wrl"});
}

} // namespace
