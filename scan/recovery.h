#pragma once
// Recovery: every change to a scan window's traces is kept in the user's
// state folder ($XDG_STATE_HOME/tramivo) within 2 seconds, so that a crash,
// a kill or a closed window loses at most the last 2 seconds of work.
//
// The user-interface thread hands each operation of the history (made,
// undone or redone) to a RecoveryWriter, which costs it a lock and a queue
// push; a thread of the writer's own applies the operation to a plain copy
// of the window's scan and writes that copy as a scan file, safely (a
// temporary file, flushed, renamed), so that an entry on disk is always a
// whole scan file, the one before or the one after.
//
// Each running program holds a lock on a file named after it; entries of a
// program whose lock is free are those the next start offers.

#include "scan/history.h"
#include "scan/scan_file.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace scan {

// $XDG_STATE_HOME/tramivo, or ~/.local/state/tramivo without it.
QString defaultRecoveryFolder();

inline constexpr int kRecoveryKeepDays = 30;
inline constexpr int kRecoveryKeepScans = 100;

struct RecoveryEntry {
    QString fileName; // a scan file
    QDateTime modified;
};

// The entries of programs that no longer run, newest first. Loading one is
// loadScanFile(entry.fileName).
std::vector<RecoveryEntry> listRecoveryEntries(const QString &folder);
// Removes the entries of programs that no longer run older than 30 days,
// the oldest of them beyond 100 entries, entries set aside older than 30
// days, and the lock files nothing needs any more. (A writer killed while writing leaves a temporary file,
// which the safe output file removes once it is old.)
void pruneRecoveryFolder(const QString &folder, const QDateTime &now);
// An entry the user reopened or turned down.
void removeRecoveryEntry(const QString &fileName);
// An entry the program cannot open (damaged on disk): kept under its name
// with kSetAsideSuffix after it, so that nothing is lost, no longer offered,
// and pruned as an entry is. Returns where it went (empty on failure).
inline const QString kSetAsideSuffix = QStringLiteral(".damaged");
QString setAsideRecoveryEntry(const QString &fileName);

// What an entry keeps beside the traces, as it is when the change is made.
struct RecoverySettings {
    ToolbarValues toolbar;
    ExportValues exportValues;
    double zoom = 0;
};

class RecoveryWriter {
public:
    // A change is on disk at most this long after it was handed over, plus
    // the time to write it.
    static constexpr std::chrono::milliseconds kDelay{300};

    // Creates the folder if needed and takes this program's lock.
    explicit RecoveryWriter(QString folder, std::chrono::milliseconds delay = kDelay);
    ~RecoveryWriter(); // writes what is pending, then stops
    RecoveryWriter(const RecoveryWriter &) = delete;
    RecoveryWriter &operator=(const RecoveryWriter &) = delete;

    // A scan window starts being kept, in the state it was opened in. A new
    // window empties the shared buffer's rows (its fin stays); its own
    // buffer, when it has one, then becomes the shared buffer, as opening
    // puts it there. Nothing is written for it before its first change.
    // `unsaved`: the state is itself work to keep (a scan reopened from an
    // entry), written at once.
    void open(int window, ScanFile opened, bool unsaved = false);
    // An operation of the history, made or redone (Redo) or undone (Undo).
    void record(std::shared_ptr<const Operation> op, Direction direction, const RecoverySettings &settings);
    // The window's work is in a scan file of the user's, or it closed with
    // nothing to keep: its entry goes.
    void discard(int window);
    // The window closed: its entry, if it has one, stays for the next start.
    void close(int window);
    // Returns once everything handed over is on disk.
    void flush();

    QString folder() const { return folder_; }
    // Where the window's entry is written (whether or not it exists yet).
    QString entryFileName(int window) const;
    // The message of the last write that failed (a full disk), or empty.
    QString lastError() const;

private:
    struct Message;
    struct Kept {
        ScanFile scan;    // photograph and settings
        PlainTrace trace; // table and ligne_courante
        bool changed = false;
    };

    void post(Message message);
    void run();
    void handle(Message &message);
    void markDirty(int window);
    void writeDirty();
    void write(int window, Kept &kept);

    QString folder_;
    QString instance_;
    std::chrono::milliseconds delay_;
    int lockFd_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Message> queue_;
    bool stopping_ = false;
    QString lastError_;

    // The writer thread's own state.
    std::map<int, Kept> kept_;
    PlainShared shared_;
    std::optional<ToolbarValues> toolbar_; // none before the first change
    ExportValues exportValues_;
    std::map<int, std::chrono::steady_clock::time_point> dirty_; // window, first unwritten change
    std::thread thread_;
};

} // namespace scan
