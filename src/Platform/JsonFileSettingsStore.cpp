/*
 * Keeps a suite of settings in a JSON file and answers reads from a copy in memory. A change goes
 * into values_ and pending_ first; flush() then merges what is pending into whatever the file
 * holds by then, under a lock shared with other processes, and replaces the file by a rename. With
 * an executor set, the flush runs there and is retried while the lock is busy. A watcher thread
 * calls reload() when the file changes. writeMutex_ is taken before stateMutex_, and neither is
 * held while problems are reported or changes are notified.
 */
#include "Platform/JsonFileSettingsStore.h"

#include "CalendarCore/Support/OneLineText.h"
#include "Platform/Log.h"
#include "Platform/SettingsStoreText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

// ---------------------------------------------------------------------------
// JsonFileSettingsStore: file helpers

namespace {

using Path = std::filesystem::path;

std::string errnoText(int error)
{
    return std::strerror(error);
}

// Owns a descriptor and closes it when it goes. A negative number stands for none, so the result
// of a failed open can be wrapped as it is and tested with valid().
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it, for a caller that must see the result of close()
    // or keep it longer than this object.
    int release() { return std::exchange(fd_, -1); }
    void adopt(int fd)
    {
        reset();
        fd_ = fd;
    }
    void reset()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

// The callers act on the difference: a missing file counts as empty, a corrupt one is moved aside,
// and an unreadable one is left where it is.
enum class ReadStatus { missing, ok, corrupt, unreadable };

struct FileRead {
    ReadStatus status = ReadStatus::missing;
    nlohmann::json values = nlohmann::json::object();
    std::vector<std::string> malformedKeys;
    std::vector<std::string> unreadableKeys; // kept in `values`; reads leave them out
    std::string detail;                      // why it is corrupt or unreadable
};

// Reads the settings file once. Nothing here can block or run without end:
// the file is opened without blocking (a FIFO), anything but a regular file
// (a FIFO, a device, a directory) is unreadable and left alone, and a file
// over the size limit is damaged without reading more than the limit.
FileRead readSettingsFile(const Path& path)
{
    FileRead result;
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Only a name that does not exist counts as missing. With another error, such as a refused
        // permission, there may be settings in the file, and treating it as empty would let a save
        // replace them.
        if (errno == ENOENT) {
            result.status = ReadStatus::missing;
        } else {
            result.status = ReadStatus::unreadable;
            result.detail = errnoText(errno);
        }
        return result;
    }
    FileDescriptor file(fd);
    struct stat st;
    // Asks about the open descriptor rather than the path, so the type and size belong to the very
    // file that is read below.
    if (::fstat(file.get(), &st) != 0) {
        result.status = ReadStatus::unreadable;
        result.detail = errnoText(errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.status = ReadStatus::unreadable;
        result.detail = "not a regular file";
        return result;
    }
    if (SettingsExport::exceedsSizeLimit(static_cast<std::uint64_t>(st.st_size))) {
        result.status = ReadStatus::corrupt;
        result.detail = "larger than 1 MiB";
        return result;
    }
    int readError = 0;
    // The file can grow after fstat, so the limit is applied again to the bytes that arrive. The
    // callback returns an empty optional on an error and keeps errno in readError, because later
    // calls may change errno before the message is made.
    auto bounded = SettingsExport::readBounded([&](char* buffer, std::size_t capacity) -> std::optional<std::size_t> {
        for (;;) {
            ssize_t n = ::read(file.get(), buffer, capacity);
            if (n >= 0) {
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) {
                readError = errno;
                return std::nullopt;
            }
        }
    });
    switch (bounded.status) {
    case SettingsExport::BoundedRead::Status::failed:
        result.status = ReadStatus::unreadable;
        result.detail = errnoText(readError);
        return result;
    case SettingsExport::BoundedRead::Status::tooLarge:
        result.status = ReadStatus::corrupt;
        result.detail = "larger than 1 MiB";
        return result;
    case SettingsExport::BoundedRead::Status::complete:
        break;
    }
    SettingsStoreText text = SettingsStoreText::parse(bounded.data);
    if (text.status == SettingsStoreText::Status::damaged) {
        result.status = ReadStatus::corrupt;
        result.detail = std::move(text.detail);
        return result;
    }
    result.status = ReadStatus::ok;
    // A text that parses can still have faults in single keys. They are listed for the caller
    // instead of making the whole file count as damaged.
    result.values = std::move(text.values);
    result.malformedKeys = std::move(text.malformedKeys);
    result.unreadableKeys = std::move(text.unreadableKeys);
    return result;
}

// Creates the directory and any missing parent with mode 0700.
std::string ensureDirectory(const Path& directory)
{
    std::error_code ec;
    if (std::filesystem::is_directory(directory, ec)) {
        return {};
    }
    Path partial;
    // For /a/b this tries /a and then /a/b. EEXIST is accepted because a parent may be there
    // already or another process may have just made it. mkdir gives the same error for a plain
    // file, so the check after the loop has the last word.
    for (const auto& part : directory) {
        partial /= part;
        if (partial.empty() || partial == partial.root_path()) {
            continue;
        }
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return "cannot create " + partial.string() + ": " + errnoText(errno);
        }
    }
    if (!std::filesystem::is_directory(directory, ec)) {
        return directory.string() + " is not a directory";
    }
    return {};
}

// An exclusive advisory lock on the suite's lock file, held for one
// read-modify-write of the settings file. Taken only when it is free, or
// after waiting a bounded time for another process to let go of it.
class FileLock {
public:
    struct Attempt {
        std::string error; // empty: the lock is held
        bool busy = false; // another process held it all the time allowed
    };

    Attempt acquire(const Path& lockFile, std::chrono::milliseconds limit,
                    const std::function<void(std::chrono::milliseconds)>& sleep)
    {
        // Never through a symbolic link (it could make the lock create a
        // file anywhere), and only on a regular file.
        int fd;
        do {
            fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            return {"cannot lock " + lockFile.string() + ": " +
                    (errno == ELOOP ? std::string("it is a symbolic link") : errnoText(errno))};
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return {"cannot lock " + lockFile.string() + ": not a regular file"};
        }
        fd_.reset();
        fd_.adopt(fd);
        std::chrono::milliseconds waited{0};
        std::chrono::milliseconds delay{10};
        for (;;) {
            // The lock belongs to this opening of the file, so it also keeps out a second store in
            // the same process that opened the lock file for itself.
            if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
                return {};
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno != EWOULDBLOCK) {
                std::string error = "cannot lock " + lockFile.string() + ": " + errnoText(errno);
                fd_.reset();
                return {error};
            }
            if (waited >= limit) {
                fd_.reset();
                return {
                    "cannot lock " + lockFile.string() + ": another process holds it" +
                        (waited.count() > 0 ? " (waited " + std::to_string(waited.count()) + " ms)" : std::string()),
                    true};
            }
            // The steps double from 10 ms up to 500 ms, and the last is cut to what is left. With
            // a limit of 100 ms they are 10, 20, 40 and 30, which makes five tries; with a limit
            // of 0 there is one try and no sleep.
            const auto step = std::min(delay, limit - waited);
            sleep(step);
            waited += step;
            delay = std::min(delay * 2, std::chrono::milliseconds(500));
        }
    }
    ~FileLock()
    {
        // Unlocks explicitly because a forked child may still hold a copy of the descriptor, which
        // would keep the lock after the close. The lock file itself stays: if it were deleted, one
        // process could lock the old file while another locks a new one.
        if (fd_.valid()) {
            ::flock(fd_.get(), LOCK_UN);
        }
    }

private:
    FileDescriptor fd_;
};

// Makes a rename last through a crash, since syncing a file does not cover its directory entry.
// EINVAL passes because some file systems cannot sync a directory.
std::string syncDirectory(const Path& directory)
{
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        return "cannot open " + directory.string() + ": " + errnoText(errno);
    }
    if (::fsync(dir.get()) != 0 && errno != EINVAL) {
        return "cannot sync " + directory.string() + ": " + errnoText(errno);
    }
    return {};
}

// Writes the values to a temporary file in the same directory, syncs it and
// renames it over the settings file.
std::string writeSettingsFile(const Path& file, const nlohmann::json& values)
{
    std::string text;
    try {
        text = SettingsStoreText::encode(values);
    } catch (const nlohmann::json::exception&) {
        return "cannot encode the settings as JSON";
    }
    static std::atomic<unsigned> counter{0};
    Path directory = file.parent_path();
    // The process id and the counter keep writers apart: for app.json in process 42 the first name
    // is .app.json.tmp-42-0. It has to be in the same directory because a rename cannot cross file
    // systems. The watcher skips it, as the name is not that of the settings file.
    Path temporary = directory / ("." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(counter.fetch_add(1)));
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (!fd.valid()) {
        return "cannot write " + file.string() + ": " + errnoText(errno);
    }
    auto fail = [&](const std::string& what) {
        // Saved first, because closing and unlinking can overwrite errno.
        int saved = errno;
        fd.reset();
        ::unlink(temporary.c_str());
        return "cannot write " + file.string() + ": " + what + (saved ? ": " + errnoText(saved) : std::string());
    };
    // The mode given to open() is reduced by the process's umask; this sets exactly 0600.
    if (::fchmod(fd.get(), 0600) != 0) {
        return fail("cannot set its permissions");
    }
    std::size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so the loop goes on from done.
        ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("write failed");
        }
        done += static_cast<std::size_t>(n);
    }
    // The contents must be on disk before the rename. Otherwise a crash could leave the settings
    // name on an empty or partial file after the old one is gone.
    if (::fsync(fd.get()) != 0) {
        return fail("sync failed");
    }
    // Closed by hand because close() can still report a failed write. release() comes first so
    // that the destructor does not close the same number again, which another thread may have been
    // given by then.
    if (::close(fd.release()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return "cannot write " + file.string() + ": " + errnoText(saved);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return "cannot replace " + file.string() + ": " + errnoText(saved);
    }
    // An error here comes after the rename: the file already has the new values, while the caller
    // sees a failure and keeps its changes pending.
    return syncDirectory(directory);
}

std::string utcStampForFileName()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[32];
    // Gives 16 characters without colons, in an order that sorts by time.
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &tm);
    return buffer;
}

// Renames a damaged settings file to a name of its own beside it. The caller
// holds the suite's lock. Returns the new path, or an error.
std::pair<Path, std::string> setAside(const Path& file)
{
    std::string base = file.string() + ".corrupt-" + utcStampForFileName();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        Path target = attempt == 0 ? Path(base) : Path(base + "-" + std::to_string(attempt));
        struct stat st;
        // rename() would silently replace an existing target, so a free name is looked for first:
        // the base name, then -1, -2 and so on for copies made within the same second. lstat also
        // counts a symbolic link that points nowhere as taken.
        if (::lstat(target.c_str(), &st) == 0) {
            continue;
        }
        if (::rename(file.c_str(), target.c_str()) != 0) {
            return {{}, errnoText(errno)};
        }
        syncDirectory(file.parent_path());
        return {target, {}};
    }
    return {{}, "too many damaged copies already"};
}

// An empty optional means that the key is removed. Clearing comes first so that values set after a
// removeAll() survive it: a base of a=1, b=2 with clearAll and a pending a=3 gives just a=3.
// Applying the same changes twice gives the same result, which write() relies on.
nlohmann::json applyPending(nlohmann::json base, const std::map<std::string, std::optional<nlohmann::json>>& pending,
                            bool clearAll)
{
    if (clearAll) {
        base = nlohmann::json::object();
    }
    for (const auto& [key, value] : pending) {
        if (value) {
            base[key] = *value;
        } else {
            base.erase(key);
        }
    }
    return base;
}

void writeToStandardError(const std::string& line)
{
    std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Gives up quietly, as there is nowhere left to report a failure to.
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// JsonFileSettingsStore

std::filesystem::path JsonFileSettingsStore::defaultDirectory()
{
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask. HOME is likewise passed over
    // for the user database when it is empty or relative, so that the settings do not depend on
    // the working directory.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return Path(xdg) / "vantrel";
    }
    const char* home = std::getenv("HOME");
    std::string homeText = home != nullptr ? home : "";
    if (homeText.empty() || homeText[0] != '/') {
        struct passwd pwd;
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &pwd, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr) {
            homeText = found->pw_dir;
        }
    }
    if (homeText.empty()) {
        homeText = "/";
    }
    return Path(homeText) / ".config" / "vantrel";
}

// Lets a queued save find out that its store is gone, and makes the store
// wait for a save that is running when it goes.
struct JsonFileSettingsStore::SaveGuard {
    std::mutex mutex;
    JsonFileSettingsStore* store = nullptr;
};

JsonFileSettingsStore::JsonFileSettingsStore(std::filesystem::path directory, std::string suite,
                                             ProblemHandler problems)
    : directory_(std::move(directory)), suite_(std::move(suite)), file_(directory_ / (suite_ + ".json")),
      lockFile_(directory_ / ("." + suite_ + ".json.lock")), problems_(std::move(problems))
{
    if (!problems_) {
        problems_ = [](const std::string& line) { writeToStandardError(line); };
    }
    // Lines name paths and keys taken from outside: keep each one line.
    problems_ = [handler = std::move(problems_)](const std::string& line) { handler(oneLineText(line)); };
    // Must come before reload(): a damaged file makes reload() take the file lock, and waiting for
    // that calls the sleep function installed here.
    setLockWait({});
    reload();
}

JsonFileSettingsStore::~JsonFileSettingsStore()
{
    // The pointer is copied under stateMutex_, which is let go before guard->mutex is taken. A
    // running save holds guard->mutex and then needs stateMutex_, so holding both here in the
    // opposite order could deadlock.
    std::shared_ptr<SaveGuard> guard;
    {
        std::lock_guard lock(stateMutex_);
        guard = saveGuard_;
    }
    if (guard) {
        // Waits for a save that is running; none starts after this.
        std::lock_guard guardLock(guard->mutex);
        guard->store = nullptr;
    }
    // The hook captures this, so it is dropped first. Once stopWatching() has joined the thread,
    // no reload from the watcher can touch the store.
    watchStopBeforeExit_.reset();
    stopWatching();
    if (guard && hasUnsavedChanges()) {
        // The last changes of a run that saves in the background: waiting
        // a bounded time here beats losing them.
        if (auto result = flush(Waiting::bounded); !result.error.empty()) {
            problems_("settings: " + result.error + "; the last change was not saved");
        }
    }
}

std::optional<SettingsStore::Value> JsonFileSettingsStore::storedObject(std::string_view key) const
{
    std::lock_guard lock(stateMutex_);
    auto it = values_.find(key);
    if (it == values_.end()) {
        return std::nullopt;
    }
    // Returned as a copy, because another thread may replace values_ as soon as the lock is
    // released.
    return *it;
}

SettingsStore::Value JsonFileSettingsStore::storedValues() const
{
    std::lock_guard lock(stateMutex_);
    return values_;
}

SettingsWriteResult JsonFileSettingsStore::set(std::string_view key, Value value)
{
    if (auto error = validateWrite(key, value); !error.empty()) {
        return {error};
    }
    return write(std::make_pair(std::string(key), std::optional<Value>(std::move(value))), false);
}

SettingsWriteResult JsonFileSettingsStore::remove(std::string_view key)
{
    if (key.empty()) {
        return {};
    }
    // Goes ahead even when reads do not show the key: the file may hold it with a value that reads
    // leave out, or another process may have added it.
    return write(std::make_pair(std::string(key), std::optional<Value>()), false);
}

SettingsWriteResult JsonFileSettingsStore::removeAll()
{
    return write(std::nullopt, true);
}

SettingsWriteResult JsonFileSettingsStore::synchronize()
{
    // Saves on the calling thread even when a background saver is set, and may wait for the file
    // lock up to the set limit.
    return {flush(Waiting::bounded).error};
}

// Puts the change into memory first and then sees to the file. Once past the size check the change
// is visible to reads, so an error returned later means that it is not saved yet, not that it was
// undone. With a background saver the result is empty before anything reaches the disk, and
// failures go to the problem handler.
SettingsWriteResult JsonFileSettingsStore::write(std::optional<std::pair<std::string, std::optional<Value>>> change,
                                                 bool clearAll)
{
    Value before;
    Value after;
    bool inBackground;
    {
        std::lock_guard lock(stateMutex_);
        // Only a new value can make the file too large, so removals skip the check.
        if (change && change->second) {
            // Refused before anything changes: a file this large would be
            // set aside by the next read.
            Value candidate = values_;
            candidate[change->first] = *change->second;
            if (auto tooLarge = validateSize(change->first, candidate); !tooLarge.empty()) {
                return {tooLarge};
            }
        }
        // A clear drops the earlier pending changes, which it would undo anyway. pending_ keeps
        // the last change for each key, so several sets of one key cost one entry.
        if (clearAll) {
            pending_.clear();
            pendingClearAll_ = true;
        }
        if (change) {
            pending_[change->first] = change->second;
        }
        if (clearAll || change) {
            // Lets flush() notice a change that was made while it was writing the file.
            ++changeCount_;
        }
        // What reads see from now on, whatever happens to the file.
        before = values_;
        values_ = applyPending(values_, pending_, pendingClearAll_);
        after = values_;
        inBackground = saver_ != nullptr;
    }
    // Sent after the lock is released, so that a listener can read the store, and before the save,
    // so that listeners do not wait for the disk.
    notify({changedKeys(before, after), false});
    if (inBackground) {
        scheduleSave();
        return {};
    }
    return {flush(Waiting::bounded).error};
}

// writeMutex_ is held throughout, so one flush or reload works on the file at a time. stateMutex_
// is held just to copy the pending changes and to publish the result, so reads do not wait for the
// disk. The file is read again and merged, which keeps keys written by other processes. On an
// error pending_ stays as it is for a later flush.
JsonFileSettingsStore::FlushResult JsonFileSettingsStore::flush(Waiting waiting)
{
    std::vector<std::string> problems;
    FlushResult result;
    Value before;
    Value after;
    {
        std::lock_guard writeLock(writeMutex_);
        std::map<std::string, std::optional<Value>> pending;
        bool pendingClearAll;
        std::uint64_t changeCount;
        LockWait lockWait;
        {
            std::lock_guard lock(stateMutex_);
            if (pending_.empty() && !pendingClearAll_) {
                return {};
            }
            pending = pending_;
            pendingClearAll = pendingClearAll_;
            changeCount = changeCount_;
            lockWait = lockWait_;
        }

        std::string& error = result.error;
        Value merged;
        // Declared outside the branches below so that the lock covers the read, the merge and the
        // write. Released in between, another process could save and have its keys overwritten.
        FileLock fileLock;
        error = ensureDirectory(directory_);
        if (error.empty()) {
            auto attempt = fileLock.acquire(
                lockFile_, waiting == Waiting::bounded ? lockWait.limit : std::chrono::milliseconds(0), lockWait.sleep);
            error = std::move(attempt.error);
            result.lockBusy = attempt.busy;
        }
        if (error.empty()) {
            FileRead current = readSettingsFile(file_);
            Value base = Value::object();
            switch (current.status) {
            case ReadStatus::ok:
                base = std::move(current.values);
                break;
            // The base stays empty, so the pending changes alone make up the new file. The same
            // holds for a damaged file once it has been moved aside.
            case ReadStatus::missing:
                break;
            case ReadStatus::unreadable:
                error = "cannot read " + file_.string() + " (" + current.detail + "), so it was left unchanged";
                break;
            case ReadStatus::corrupt: {
                auto [aside, asideError] = setAside(file_);
                if (!asideError.empty()) {
                    error = file_.string() + " is damaged (" + current.detail +
                            ") and could not be moved aside: " + asideError;
                } else {
                    problems.push_back("settings: " + file_.string() + " was damaged (" + current.detail +
                                       "); kept it as " + aside.string() + " and started from defaults");
                }
                break;
            }
            }
            if (error.empty()) {
                merged = applyPending(base, pending, pendingClearAll);
                if (!SettingsStoreText::fitsInFile(merged)) {
                    // Another writer's keys and ours together: keep the file
                    // as it is rather than write one its reader refuses.
                    error = "cannot write " + file_.string() + ": the settings would no longer fit in 1 MiB";
                } else if (current.status != ReadStatus::ok || merged != base) {
                    // Skipped when the file already says the same, which also spares the watchers
                    // of other processes an event. A missing or damaged file is written even if
                    // the result is empty.
                    error = writeSettingsFile(file_, merged);
                }
            }
        }
        {
            std::lock_guard lock(stateMutex_);
            before = values_;
            if (error.empty()) {
                // Changes made while the file was written stay pending.
                if (changeCount == changeCount_) {
                    // If the counts differ, all of pending_ stays, including what was just
                    // written. In the background saveTask() then posts another pass; otherwise the
                    // other caller's own flush follows once writeMutex_ is free.
                    pending_.clear();
                    pendingClearAll_ = false;
                }
                readBlocked_ = false;
                // Built from the merged file, so keys that another process saved show up in memory
                // too. readable() is applied to the copy in memory, not to what was written.
                values_ = SettingsStoreText::readable(applyPending(std::move(merged), pending_, pendingClearAll_));
            }
            after = values_;
        }
    }
    for (const auto& line : problems) {
        problems_(line);
    }
    // The keys changed here are those that came from the file; the caller's own change was
    // announced by write().
    notify({changedKeys(before, after), false});
    return result;
}

void JsonFileSettingsStore::setLockWait(LockWait wait)
{
    if (!wait.sleep) {
        wait.sleep = [](std::chrono::milliseconds step) { std::this_thread::sleep_for(step); };
    }
    std::lock_guard lock(stateMutex_);
    lockWait_ = std::move(wait);
}

void JsonFileSettingsStore::saveInBackground(Executor& saver)
{
    auto guard = std::make_shared<SaveGuard>();
    guard->store = this;
    std::lock_guard lock(stateMutex_);
    // Kept as a bare pointer and used by later changes and retries, so the executor has to outlive
    // them.
    saver_ = &saver;
    saveGuard_ = std::move(guard);
}

bool JsonFileSettingsStore::hasUnsavedChanges() const
{
    std::lock_guard lock(stateMutex_);
    return !pending_.empty() || pendingClearAll_;
}

// The task holds the guard weakly, so one that starts after the store is gone finds no guard or a
// null store and does nothing. The guard's mutex stays locked for the whole save, which is what
// the destructor waits on.
Executor::Task JsonFileSettingsStore::saveTaskFor(const std::shared_ptr<SaveGuard>& guard)
{
    return [weak = std::weak_ptr<SaveGuard>(guard)] {
        auto held = weak.lock();
        if (!held) {
            return;
        }
        std::lock_guard guardLock(held->mutex);
        if (held->store != nullptr) {
            held->store->saveTask();
        }
    };
}

void JsonFileSettingsStore::scheduleSave()
{
    std::lock_guard lock(stateMutex_);
    // One task is queued at a time, and changes made before it runs are saved together by it.
    if (saver_ == nullptr || saveScheduled_) {
        return;
    }
    saveScheduled_ = true;
    // Posted with stateMutex_ held, so the executor must not run the task inside post():
    // saveTask() needs the same mutex.
    saver_->post(saveTaskFor(saveGuard_));
}

void JsonFileSettingsStore::saveTask()
{
    // Makes a single try for the lock, so that other work on the executor is not held up. The
    // waiting is done by posting the task again with a delay.
    const FlushResult result = flush(Waiting::never);
    std::vector<std::string> logLines;
    std::vector<std::string> problems;
    {
        std::lock_guard lock(stateMutex_);
        // Looked up again after the flush. A change made meanwhile found saveScheduled_ set and
        // posted nothing, so this task has to take care of it.
        const bool unsaved = !pending_.empty() || pendingClearAll_;
        if (result.lockBusy && saveWaited_ < saveRetryLimit) {
            // Logged on the first busy try; saveWaited_ grows with each retry, so the line does
            // not repeat. It adds up the delays asked for: after 50, 100 and 200 ms it stands at
            // 350.
            if (saveWaited_.count() == 0) {
                logLines.push_back("settings: another process holds " + lockFile_.string() +
                                   "; the change is kept and saved when it lets go");
            }
            // 50 ms, 100 ms, 200 ms, ... up to the maximum.
            saveWaited_ += saveDelay_;
            saver_->postAfter(saveDelay_, saveTaskFor(saveGuard_));
            saveDelay_ = std::min(saveDelay_ * 2, saveRetryMaximum);
            // Still scheduled: a change meanwhile waits for this retry.
        } else {
            if (result.lockBusy) {
                problems.push_back("settings: " + lockFile_.string() + " stayed locked by another process for " +
                                   std::to_string(saveWaited_.count() / 1000) +
                                   " s; the change is kept and saved with the next one");
            } else if (!result.error.empty()) {
                problems.push_back("settings: " + result.error + "; the change is kept and saved with the next one");
            } else if (saveWaited_.count() > 0) {
                logLines.push_back("settings: saved after waiting for " + lockFile_.string());
            }
            // The next busy lock starts again with the short delay and the full time allowed.
            saveWaited_ = std::chrono::milliseconds(0);
            saveDelay_ = saveRetryDelay;
            if (result.error.empty() && unsaved) {
                saver_->post(saveTaskFor(saveGuard_)); // changed while it was being saved
            } else {
                // After an error nothing is posted, so a lasting failure such as a full disk does
                // not run in a loop. Clearing the flag lets the next change schedule a save, which
                // takes the kept changes along.
                saveScheduled_ = false;
            }
        }
    }
    for (const auto& line : logLines) {
        Log::write(line);
    }
    for (const auto& line : problems) {
        problems_(line);
    }
}

// Takes the file's values and lays the pending changes over them, so an edit from outside does not
// undo a change that is still to be saved. Runs in the constructor, when watching starts and on
// the watcher thread.
void JsonFileSettingsStore::reload()
{
    std::vector<std::string> problems;
    Value before;
    Value after;
    {
        std::lock_guard writeLock(writeMutex_);
        // Needs no file lock: savers replace the file by a rename, so a read meets the old
        // contents or the new ones, not a mixture.
        FileRead current = readSettingsFile(file_);
        if (current.status == ReadStatus::corrupt) {
            // Set it aside under the suite's lock, after checking that no
            // other process has replaced it with a good file meanwhile.
            FileLock fileLock;
            LockWait lockWait;
            {
                std::lock_guard lock(stateMutex_);
                lockWait = lockWait_;
            }
            std::string lockError = fileLock.acquire(lockFile_, lockWait.limit, lockWait.sleep).error;
            if (lockError.empty()) {
                current = readSettingsFile(file_);
            }
            if (current.status == ReadStatus::corrupt) {
                // Without the lock the file is not moved, because another process might be putting
                // a good one in its place at that moment.
                std::string asideError = lockError;
                Path aside;
                if (asideError.empty()) {
                    std::tie(aside, asideError) = setAside(file_);
                }
                if (asideError.empty()) {
                    problems.push_back("settings: " + file_.string() + " was damaged (" + current.detail +
                                       "); kept it as " + aside.string() + " and started from defaults");
                } else {
                    problems.push_back("settings: " + file_.string() + " is damaged (" + current.detail +
                                       ") and could not be moved aside (" + asideError +
                                       "); using defaults and leaving the file as it is");
                }
            }
        }
        std::lock_guard lock(stateMutex_);
        before = values_;
        Value base = Value::object();
        if (current.status == ReadStatus::ok) {
            base = std::move(current.values);
            readBlocked_ = false;
            // Reports the keys that were not in the list from the last successful read. Repeated
            // reloads therefore stay quiet about a known fault, while a key that was repaired and
            // then broken again is reported anew.
            for (const auto& key : current.malformedKeys) {
                if (std::find(reportedMalformed_.begin(), reportedMalformed_.end(), key) == reportedMalformed_.end()) {
                    problems.push_back("settings: " + file_.string() + ": the value of " + key +
                                       " is a number out of range; using its default");
                }
            }
            reportedMalformed_ = current.malformedKeys;
            for (const auto& key : current.unreadableKeys) {
                if (std::find(reportedUnreadable_.begin(), reportedUnreadable_.end(), key) ==
                    reportedUnreadable_.end()) {
                    problems.push_back("settings: " + file_.string() + ": the value of " + key +
                                       " holds a control character; using its default and leaving the file as it is");
                }
            }
            reportedUnreadable_ = current.unreadableKeys;
        } else if (current.status == ReadStatus::unreadable) {
            // Reported once; readBlocked_ is cleared when a later read or flush gets through, and
            // after that a new failure is reported again.
            if (!readBlocked_) {
                problems.push_back("settings: cannot read " + file_.string() + " (" + current.detail +
                                   "); using defaults and leaving the file as it is");
            }
            readBlocked_ = true;
            base = before; // keep what was read last rather than forgetting it
        } else {
            readBlocked_ = false;
        }
        // In the blocked case the old values already include the pending changes, since write()
        // put them there.
        after = readBlocked_ ? base : SettingsStoreText::readable(applyPending(base, pending_, pendingClearAll_));
        values_ = after;
    }
    for (const auto& line : problems) {
        problems_(line);
    }
    // The flag is true for values taken from a reread of the file; write() and flush() pass false.
    notify({changedKeys(before, after), true});
}

bool JsonFileSettingsStore::startWatching()
{
    std::lock_guard lock(watchMutex_);
    if (watchThread_.joinable()) {
        return true;
    }
    if (auto error = ensureDirectory(directory_); !error.empty()) {
        problems_("settings: cannot watch for changes: " + error);
        return false;
    }
    // The directory is watched rather than the file. A save replaces the file by a rename, and a
    // watch on the file itself would stay with the old one. This also works before the file
    // exists.
    FileDescriptor inotifyFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotifyFd.valid()) {
        problems_("settings: cannot watch for changes: " + errnoText(errno));
        return false;
    }
    // Only finished writes count: a file that was just created or is being
    // written in place is not read half-way (it would look damaged).
    if (::inotify_add_watch(inotifyFd.get(), directory_.c_str(),
                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE) < 0) {
        problems_("settings: cannot watch " + directory_.string() + ": " + errnoText(errno));
        return false;
    }
    FileDescriptor stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stopFd.valid()) {
        problems_("settings: cannot watch for changes: " + errnoText(errno));
        return false;
    }
    // Until here a failure closes both descriptors through their owners. From now on the thread
    // owns the inotify descriptor, and the store owns the stop descriptor, which stopWatching()
    // closes.
    watchStopFd_ = stopFd.release();
    int watchFd = inotifyFd.release();
    int stop = watchStopFd_;
    watchThread_ = std::thread([this, watchFd, stop] { watchLoop(watchFd, stop); });
    if (!watchStopBeforeExit_)
        watchStopBeforeExit_.emplace([this] { stopWatching(); });
    // Catch changes made between reading the file and starting the watch.
    reload();
    return true;
}

// Must not run on the watcher thread, for example from a problem handler called by reload() there,
// because the join would wait for itself. Calling it when nothing is watched does nothing.
void JsonFileSettingsStore::stopWatching()
{
    std::lock_guard lock(watchMutex_);
    if (!watchThread_.joinable()) {
        return;
    }
    std::uint64_t one = 1;
    // watchLoop() does not read the counter back, so the descriptor stays readable and the signal
    // is not lost if the thread is in the middle of a reload.
    while (::write(watchStopFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    // The join comes before the close, so the loop cannot poll a number that has been closed or
    // given to another file.
    watchThread_.join();
    ::close(watchStopFd_);
    watchStopFd_ = -1;
}

void JsonFileSettingsStore::watchLoop(int inotifyFd, int stopFd)
{
    FileDescriptor owned(inotifyFd);
    const std::string name = file_.filename().string();
    // Aligned for inotify_event, because the records are read in place through a pointer of that
    // type.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Looked at before the file events, so a stop request is not put off by more reloads.
        if (fds[1].revents != 0) {
            return;
        }
        bool relevant = false;
        // Empties the queue before acting, so a burst of events leads to one reload. The
        // descriptor does not block, and read() fails once nothing is left.
        for (;;) {
            ssize_t n = ::read(inotifyFd, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                // An overflow means that events were dropped, and one of them may have been about
                // this file, so it counts as a change. Other names in the directory, such as the
                // lock file and the temporary files, are passed over.
                if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && name == event->name)) {
                    relevant = true;
                }
                // len includes the padding after the name. With a 16-byte header and a len of 16
                // the next record starts 32 bytes on.
                p += sizeof(inotify_event) + event->len;
            }
        }
        if (relevant) {
            reload();
        }
    }
}

} // namespace vantrel
