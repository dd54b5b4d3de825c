#pragma once
// A file written from the start, with buffered writing and a check on every
// system call; a failed check throws IoError, whose message is the one the
// error box shows. write() and reserve() take text or binary bytes as they
// are; writeLine() ends a text line with CR LF.
//
// Saving is safe: the text goes to a temporary file beside the target, which
// replaces the target only once it is complete and on disk. A failure removes
// the temporary file, so an existing file of that name keeps its contents and
// no truncated file is left. The new file gets the permissions of the file it
// replaces, or those of a newly created file (0666 less the umask). A name
// that is a symbolic link is written through to the link's target, unless
// the link lies in a sticky folder that everyone may write and belongs
// neither to the user nor to the folder's owner ("Accès au fichier refusé"),
// as the kernel itself rules for such links. Temporary files of ours older
// than a day, left by an export that was killed, are removed from the
// target's folder. A target
// that exists and is no regular file (a device, a pipe) is written directly.

#include "platform/codecs/error.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The message for a system error number: "Fichier introuvable",
// "Nom de fichier incorrect", "Trop de fichiers ouverts",
// "Accès au fichier refusé" or "Erreur E/S <number>".
QString ioErrorMessage(int errorNumber);

class IoError : public Error {
public:
    explicit IoError(int errorNumber) : Error(ioErrorMessage(errorNumber)), errorNumber_(errorNumber) { }
    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

class TextFile {
public:
    static constexpr std::size_t kBufferSize = 256 * 1024;

    TextFile();
    ~TextFile(); // an unfinished file is abandoned
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;

    // Opens fileName for writing from the start; the file is created, or
    // replaces the existing one when close() completes.
    void rewrite(const QString &fileName);

    void write(std::string_view text);
    void writeLine(std::string_view text); // text, then CR LF

    // Room for n bytes (n <= kBufferSize) written in place, then commit(used).
    char *reserve(std::size_t n)
    {
        if (fd_ < 0 || n > kBufferSize - used_)
            return reserveSlow(n);
        return buffer_.get() + used_;
    }
    void commit(std::size_t used) { used_ += used; }

    // Writes what is buffered, puts the file in place and closes it.
    void close();

    // Drops an unfinished file: closes it and removes the temporary file.
    void abandon() noexcept;

private:
    [[noreturn]] void fail(int errorNumber);
    char *reserveSlow(std::size_t n);
    void flush();
    void writeAll(const char *data, std::size_t size);

    static constexpr std::size_t kSyncStep = 8 * 1024 * 1024;

    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0; // bytes handed to the system
    std::uint64_t synced_ = 0;  // bytes whose disk writes were started
    int fd_ = -1;
    std::string target_;    // the file that is finally written (links resolved)
    std::string temporary_; // empty when writing directly into target_
};

} // namespace platform
