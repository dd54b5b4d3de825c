#include "platform/textfile/textfile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

QString ioErrorMessage(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Fichier introuvable");
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
        return QStringLiteral("Nom de fichier incorrect");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Trop de fichiers ouverts");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: // a folder of that name cannot be replaced by the file
        return QStringLiteral("Accès au fichier refusé");
    default:
        return QStringLiteral("Erreur E/S %1").arg(errorNumber);
    }
}

namespace {

// The temporary file's name: the prefix, then mkstemp's random characters.
constexpr char kTemporaryPrefix[] = ".tramivo-";
constexpr std::size_t kTemporaryRandomChars = 6;
// A temporary file of ours this old belongs to no export still running.
constexpr time_t kStaleTemporarySeconds = 24 * 60 * 60;

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The mode bits a newly created file gets: 0666 less the process umask.
mode_t newFileMode()
{
    // Reading the umask through /proc leaves it untouched for other threads.
    if (FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                found = true;
                break;
            }
        std::fclose(status);
        if (found)
            return 0666 & ~mode_t(mask);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

struct Resolved {
    std::string path;
    bool exists = false;
    struct stat st { };
};

// The kernel's rule for links in shared folders, which a link resolved here
// would escape: a link in a sticky folder that everyone may write is followed
// only when it belongs to the user or to the folder's owner. Anyone may plant
// a link there, to any file of the user's.
bool mayFollow(const std::string &link, const struct stat &st)
{
    struct stat folder;
    if (::stat(folderOf(link).c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || st.st_uid == ::geteuid() || st.st_uid == folder.st_uid;
}

// Temporary files of ours that an export killed on the way left behind.
void removeStaleTemporaries(const std::string &folder)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const time_t before = ::time(nullptr) - kStaleTemporarySeconds;
    const std::string_view prefix = kTemporaryPrefix;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + kTemporaryRandomChars || !name.starts_with(prefix))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == ::geteuid() && st.st_mtime < before)
            (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Follows symbolic links from path to the file that is to be written.
Resolved resolveTarget(std::string path)
{
    Resolved r;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) // a new file, possibly behind a dangling link
                break;
            throw IoError(errno);
        }
        if (!S_ISLNK(st.st_mode)) {
            r.exists = true;
            r.st = st;
            break;
        }
        if (hops >= 40)
            throw IoError(ELOOP);
        if (!mayFollow(path, st))
            throw IoError(EACCES);
        std::string link(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t len;
        for (;;) {
            len = ::readlink(path.c_str(), link.data(), link.size());
            if (len < 0)
                throw IoError(errno);
            if (std::size_t(len) < link.size())
                break;
            link.resize(link.size() * 2); // the link changed in between
        }
        link.resize(std::size_t(len));
        path = !link.empty() && link[0] == '/' ? link : folderOf(path) + "/" + link;
    }
    r.path = std::move(path);
    return r;
}

} // namespace

TextFile::TextFile() : buffer_(new char[kBufferSize]) { }

TextFile::~TextFile()
{
    abandon();
}

void TextFile::abandon() noexcept
{
    if (fd_ >= 0)
        ::close(fd_); // the file is dropped: its close status no longer matters
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
    target_.clear();
    used_ = 0;
    written_ = 0;
    synced_ = 0;
}

void TextFile::fail(int errorNumber)
{
    abandon();
    throw IoError(errorNumber);
}

void TextFile::rewrite(const QString &fileName)
{
    abandon();
    const QByteArray encoded = QFile::encodeName(fileName);
    if (encoded.isEmpty())
        throw IoError(ENOENT);
    if (encoded.contains('\0')) // would silently name another file
        throw IoError(EINVAL);

    Resolved target = resolveTarget(encoded.toStdString());
    if (target.exists && S_ISDIR(target.st.st_mode))
        throw IoError(EISDIR);

    if (target.exists && !S_ISREG(target.st.st_mode)) {
        // A device or a pipe cannot be replaced by renaming: write into it.
        // Non-blocking open so that a pipe without a reader fails instead of hanging.
        const int fd = ::open(target.path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            throw IoError(errno);
        fd_ = fd;
        target_ = target.path;
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0)
            fail(errno);
        return;
    }

    // A write-protected file stays protected, as it would with writing in place.
    if (target.exists && ::access(target.path.c_str(), W_OK) != 0)
        throw IoError(errno);

    const std::string folder = folderOf(target.path);
    removeStaleTemporaries(folder);
    std::string pattern = folder + "/" + kTemporaryPrefix + std::string(kTemporaryRandomChars, 'X');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        throw IoError(errno);
    fd_ = fd;
    temporary_ = pattern;
    target_ = target.path;

    if (target.exists) {
        const struct stat &st = target.st;
        // Keeping the owner is possible only for a privileged user; a file
        // owned by the writer is fine otherwise, so a failure is not one.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            [[maybe_unused]] const int kept = ::fchown(fd_, st.st_uid, st.st_gid);
        }
        if (::fchmod(fd_, st.st_mode & 07777) != 0)
            fail(errno);
    } else if (::fchmod(fd_, newFileMode()) != 0) {
        fail(errno);
    }
}

void TextFile::writeAll(const char *data, std::size_t size)
{
    if (fd_ < 0)
        throw IoError(EBADF);
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (n == 0)
            fail(EIO);
        data += n;
        size -= std::size_t(n);
    }
}

void TextFile::flush()
{
    if (used_ == 0)
        return;
    const std::size_t n = used_;
    used_ = 0;
    writeAll(buffer_.get(), n);
    written_ += n;
    // Start the disk writes of what is complete while the rest is being
    // made, so that the final sync has little left to wait for.
    if (!temporary_.empty() && written_ - synced_ >= kSyncStep) {
        if (::sync_file_range(fd_, off64_t(synced_), off64_t(written_ - synced_), SYNC_FILE_RANGE_WRITE) != 0
            && errno != EINVAL && errno != ESPIPE && errno != EOPNOTSUPP && errno != ENOSYS)
            fail(errno); // the file system cannot take the data
        synced_ = written_;
    }
}

void TextFile::write(std::string_view text)
{
    if (fd_ < 0)
        throw IoError(EBADF);
    if (text.size() > kBufferSize - used_) {
        flush();
        if (text.size() >= kBufferSize) {
            writeAll(text.data(), text.size());
            written_ += text.size();
            return;
        }
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
}

void TextFile::writeLine(std::string_view text)
{
    write(text);
    write("\r\n");
}

char *TextFile::reserveSlow(std::size_t n)
{
    if (fd_ < 0)
        throw IoError(EBADF);
    if (n > kBufferSize - used_)
        flush();
    return buffer_.get() + used_;
}

void TextFile::close()
{
    if (fd_ < 0)
        throw IoError(EBADF);
    flush();
    if (!temporary_.empty() && ::fsync(fd_) != 0)
        fail(errno);
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close is interrupted.
    if (::close(fd) != 0 && errno != EINTR)
        fail(errno);
    if (!temporary_.empty()) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            fail(errno);
        temporary_.clear();
        // Make the new name durable too; some file systems cannot sync a
        // folder, and the file itself is complete and in place by now.
        const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
    }
    target_.clear();
}

} // namespace platform
