/*
 * Keeps unsaved scans on disk while the program runs, and lists, prunes or sets aside what ended
 * programs left. Calls such as open() and record() queue a message under mutex_; the thread in
 * run() takes the queue in batches and replays it in handle(), which updates kept_ and shared_ and
 * notes in dirty_ the windows whose entry is out of date. Those are written once the oldest change
 * has waited delay_, or earlier at a flush, a close or the end. The free functions tell a running
 * program's entries from the others by its lock file, which shares the start of their names.
 */
#include "scan/recovery.h"

#include "platform/codecs/error.h"
#include "platform/textfile/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <future>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace scan {

namespace {

const QString kEntrySuffix = QStringLiteral(".tramivo");
const QString kLockSuffix = QStringLiteral(".lock");

// "<instance>-<window>.tramivo" belongs to "<instance>.lock".
QString instanceOf(const QString &entryName)
{
    const QString base = entryName.chopped(kEntrySuffix.size());
    // The cut is at the last dash because an instance has dashes of its own: "a-b-7-2.tramivo"
    // gives "a-b-7".
    return base.left(base.lastIndexOf(QLatin1Char('-')));
}

// Takes the lock of a program, or tells that it is held: a program that
// runs holds its own, and the system frees it when the program ends, even
// by a kill.
int tryLock(const QString &lockFile, int create = 0)
{
    // Without O_CREAT in `create`, a missing file is a failure and is not made. O_CLOEXEC keeps a
    // child program from inheriting the descriptor, and with it the lock.
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CLOEXEC | create, 0600);
    if (fd < 0)
        return -1;
    // flock ties the lock to this opening of the file, so a second opening is refused even within
    // the program that holds it: a program finds its own entries held too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the program that wrote entries under `instance` has ended.
bool ended(const QDir &dir, const QString &instance)
{
    const QString lockFile = dir.filePath(instance + kLockSuffix);
    // With no lock file, nothing can be holding it. pruneRecoveryFolder relies on this when it
    // removes one.
    if (!QFile::exists(lockFile))
        return true;
    // A lock file that cannot be opened counts as held, so in doubt the entries are neither
    // offered nor pruned.
    const int fd = tryLock(lockFile);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

struct FoundEntry {
    QFileInfo info;
    bool ended;
};

std::vector<FoundEntry> entriesIn(const QDir &dir)
{
    std::vector<FoundEntry> found;
    // Each instance's lock is tried once per listing, so all its entries get the same answer.
    std::map<QString, bool> endedByInstance;
    for (const QFileInfo &info :
         dir.entryInfoList({QLatin1Char('*') + kEntrySuffix}, QDir::Files, QDir::Time)) {
        const QString instance = instanceOf(info.fileName());
        auto it = endedByInstance.find(instance);
        if (it == endedByInstance.end())
            it = endedByInstance.emplace(instance, ended(dir, instance)).first;
        found.push_back({info, it->second});
    }
    return found; // newest first
}

} // namespace

QString defaultRecoveryFolder()
{
    return platform::userFolder("XDG_STATE_HOME", QStringLiteral(".local/state"))
        + QStringLiteral("/tramivo");
}

std::vector<RecoveryEntry> listRecoveryEntries(const QString &folder)
{
    std::vector<RecoveryEntry> entries;
    for (const FoundEntry &e : entriesIn(QDir(folder)))
        if (e.ended)
            entries.push_back({e.info.absoluteFilePath(), e.info.lastModified()});
    return entries;
}

void pruneRecoveryFolder(const QString &folder, const QDateTime &now)
{
    const QDir dir(folder);
    const std::vector<FoundEntry> found = entriesIn(dir);
    std::map<QString, int> keptByInstance;
    const QDateTime oldest = now.addDays(-kRecoveryKeepDays);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const FoundEntry &e = found[i];
        // The position counts among all entries, those of running programs included: if 3 of the
        // newest 100 belong to running programs, 97 ended ones are kept. Index 100 is the first
        // too many.
        const bool tooMany = i >= std::size_t(kRecoveryKeepScans);
        if (e.ended && (tooMany || e.info.lastModified() < oldest))
            QFile::remove(e.info.absoluteFilePath());
        else
            ++keptByInstance[instanceOf(e.info.fileName())];
    }
    for (const QFileInfo &info :
         dir.entryInfoList({QLatin1Char('*') + kEntrySuffix + kSetAsideSuffix}, QDir::Files))
        if (info.lastModified() < oldest)
            QFile::remove(info.absoluteFilePath());
    for (const QFileInfo &info : dir.entryInfoList({QLatin1Char('*') + kLockSuffix}, QDir::Files)) {
        const QString instance = info.fileName().chopped(kLockSuffix.size());
        if (keptByInstance.count(instance))
            continue;
        // A running program without entries yet, this one included, still holds its lock, so the
        // attempt fails and its file stays.
        const int fd = tryLock(info.absoluteFilePath());
        if (fd >= 0) { // removed while held, so that no program takes it meanwhile
            QFile::remove(info.absoluteFilePath());
            ::close(fd);
        }
    }
}

void removeRecoveryEntry(const QString &fileName)
{
    QFile::remove(fileName);
}

QString setAsideRecoveryEntry(const QString &fileName)
{
    const QString aside = fileName + kSetAsideSuffix;
    // QFile::rename does not overwrite: a file left under that name would make it fail.
    QFile::remove(aside); // an earlier one of the same name
    return QFile::rename(fileName, aside) ? aside : QString();
}

// ------------------------------------------------------------------ writer

struct RecoveryWriter::Message {
    enum Kind { Open, Record, Discard, Close, Flush };
    Message(Kind k, int w) : kind(k), window(w) { }
    Kind kind;
    int window;
    std::optional<ScanFile> opened;
    std::shared_ptr<const Operation> op;
    Direction direction = Direction::Redo;
    RecoverySettings settings;
    // Points to a promise on the stack of flush(), which stays alive because flush() waits for it.
    std::promise<void> *done = nullptr;
    bool unsaved = false;
};

RecoveryWriter::RecoveryWriter(QString folder, std::chrono::milliseconds delay)
    : folder_(std::move(folder)), delay_(delay)
{
    QDir().mkpath(folder_);
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    instance_ = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz-"))
        + QString::number(::getpid());
    // The lock is taken before the thread starts, so it is tried before any entry is written.
    lockFd_ = tryLock(QDir(folder_).filePath(instance_ + kLockSuffix), O_CREAT);
    thread_ = std::thread([this] { run(); });
}

RecoveryWriter::~RecoveryWriter()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so that the change cannot fall between the thread's check and its
        // wait and be missed.
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
    // Released only after the join: until the last write is done, no other program may take these
    // entries for those of an ended one.
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

QString RecoveryWriter::entryFileName(int window) const
{
    return QDir(folder_).filePath(instance_ + QLatin1Char('-') + QString::number(window) + kEntrySuffix);
}

QString RecoveryWriter::lastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}

void RecoveryWriter::post(Message message)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(message));
    }
    wake_.notify_one();
}

void RecoveryWriter::open(int window, ScanFile opened, bool unsaved)
{
    Message m(Message::Open, window);
    m.opened = std::move(opened);
    m.unsaved = unsaved;
    post(std::move(m));
}

void RecoveryWriter::record(std::shared_ptr<const Operation> op, Direction direction,
                            const RecoverySettings &settings)
{
    Message m(Message::Record, op->window);
    m.op = std::move(op);
    m.direction = direction;
    m.settings = settings;
    post(std::move(m));
}

void RecoveryWriter::discard(int window)
{
    post(Message(Message::Discard, window));
}

void RecoveryWriter::close(int window)
{
    post(Message(Message::Close, window));
}

void RecoveryWriter::flush()
{
    std::promise<void> done;
    Message m(Message::Flush, 0);
    m.done = &done;
    post(std::move(m));
    done.get_future().wait();
}

void RecoveryWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // A wake without cause does no harm: the pass finds an empty queue, writes only what is
        // due and waits again.
        if (queue_.empty() && !stopping_) {
            if (dirty_.empty()) {
                wake_.wait(lock);
            } else {
                auto due = std::min_element(dirty_.begin(), dirty_.end(), [](const auto &a, const auto &b) {
                               return a.second < b.second;
                           })->second;
                // The oldest unwritten change sets the time. With a delay of 300 ms, changes at 0,
                // 100 and 200 ms are written together at about 300 ms.
                wake_.wait_until(lock, due + delay_);
            }
        }
        std::deque<Message> messages;
        // The whole queue is taken at once and handled unlocked, so a thread that posts never
        // waits for the disk.
        messages.swap(queue_);
        const bool stop = stopping_;
        lock.unlock();
        for (Message &m : messages)
            handle(m);
        const auto now = std::chrono::steady_clock::now();
        const bool due = std::any_of(dirty_.begin(), dirty_.end(),
                                     [&](const auto &d) { return d.second + delay_ <= now; });
        if (due || stop)
            writeDirty();
        for (Message &m : messages)
            if (m.done)
                m.done->set_value();
        lock.lock();
        // A stop set after `stop` was read is seen on the next pass, which does not wait, so
        // messages queued before it are still handled.
        if (stop && queue_.empty())
            return;
    }
}

void RecoveryWriter::handle(Message &m)
{
    switch (m.kind) {
    case Message::Open: {
        Kept &kept = kept_[m.window];
        kept.scan = std::move(*m.opened);
        // The rows live in the trace, where applyOperation changes them; scan.lignes stays empty
        // except during write().
        kept.trace = {std::move(kept.scan.lignes), kept.scan.ligne_courante};
        kept.scan.lignes.clear();
        // The entry that held the buffer must lose what the opening took from it.
        markDirty(shared_.fenetre_tampon);
        if (kept.scan.tampon) {
            shared_.tampon = std::move(*kept.scan.tampon);
            shared_.fenetre_tampon = m.window;
        } else {
            shared_.tampon.points.clear(); // as every new window empties it; fin stays
        }
        kept.scan.tampon.reset();
        // Set before markDirty, which passes over a window without changes: a scan opened with
        // nothing to save gets no entry yet.
        kept.changed = m.unsaved;
        markDirty(m.window);
        break;
    }
    case Message::Record: {
        // An operation for a window already discarded or closed is dropped.
        const auto it = kept_.find(m.window);
        if (it == kept_.end())
            break;
        // Read before the operation is applied, which may hand the buffer to another window.
        const int bufferWindow = shared_.fenetre_tampon;
        applyOperation(*m.op, m.direction, it->second.trace, shared_);
        // The toolbar and the export dialog are the program's: every entry
        // written from now on takes their latest values.
        toolbar_ = m.settings.toolbar;
        exportValues_ = m.settings.exportValues;
        it->second.scan.zoom = m.settings.zoom;
        it->second.changed = true;
        markDirty(m.window);
        // The shared buffer is kept in the entry of the window it was last
        // traced in: both entries change when it changes hands or points.
        if (!m.op->tampon.empty() || m.op->before.fin != m.op->after.fin
            || bufferWindow != shared_.fenetre_tampon) {
            markDirty(bufferWindow);
            markDirty(shared_.fenetre_tampon);
        }
        break;
    }
    case Message::Discard:
        kept_.erase(m.window);
        // Without this, a pending write would bring the removed file back.
        dirty_.erase(m.window);
        QFile::remove(entryFileName(m.window));
        break;
    case Message::Close:
        // A window that is not dirty has its latest state on disk already, or has no entry because
        // it never changed.
        if (dirty_.count(m.window)) {
            write(m.window, kept_[m.window]);
            dirty_.erase(m.window);
        }
        kept_.erase(m.window);
        break;
    case Message::Flush:
        writeDirty();
        break;
    }
}

void RecoveryWriter::markDirty(int window)
{
    const auto it = kept_.find(window);
    // emplace leaves an earlier time in place, so steady work cannot keep putting the write off.
    // Only windows in kept_ enter dirty_, which lets writeDirty() index kept_ without creating an
    // empty scan.
    if (it != kept_.end() && it->second.changed)
        dirty_.emplace(window, std::chrono::steady_clock::now());
}

void RecoveryWriter::writeDirty()
{
    for (const auto &[window, since] : dirty_)
        write(window, kept_[window]);
    dirty_.clear();
}

void RecoveryWriter::write(int window, Kept &kept)
{
    ScanFile &scan = kept.scan;
    scan.ligne_courante = kept.trace.ligne_courante;
    // Until a first change brings the program's values, the scan keeps those it was opened with.
    if (toolbar_) {
        scan.toolbar = *toolbar_;
        scan.exportValues = exportValues_;
    }
    // Copied, not lent as the rows are, and dropped again below, so that only the entry of the
    // window holding the buffer contains it.
    if (shared_.fenetre_tampon == window)
        scan.tampon = shared_.tampon;
    std::swap(scan.lignes, kept.trace.lignes); // lent to the file, not copied
    try {
        // The user's work, for the user alone (as the folder is).
        const QString entry = entryFileName(window);
        saveScanFile(scan, entry);
        // Set at each write, since saving puts a new file in place of the old one.
        QFile::setPermissions(entry, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } catch (const platform::Error &e) {
        std::lock_guard lock(mutex_);
        lastError_ = e.message();
    }
    // Reached after a failed save as well: the next operation needs the rows back in the trace.
    std::swap(scan.lignes, kept.trace.lignes);
    scan.tampon.reset();
}

} // namespace scan
