#pragma once

#include "Platform/Executor.h"
#include "Platform/SettingsStore.h"
#include "Platform/StopBeforeExit.h"

#include <chrono>
#include <cstdint>
#include <memory>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel {

// The JSON-file store of one suite.
class JsonFileSettingsStore final : public SettingsStore {
public:
    // Receives one line for each problem worth telling the user about (a
    // corrupt file set aside, a file that cannot be read). Called on the
    // thread that found it, with no store lock held.
    using ProblemHandler = std::function<void(const std::string&)>;

    // $XDG_CONFIG_HOME/vantrel, or $HOME/.config/vantrel when the variable is
    // unset, empty or not an absolute path.
    static std::filesystem::path defaultDirectory();

    // Opens the suite in the directory (created with mode 0700 on the first
    // write) and reads its file. The default problem handler writes the line
    // to standard error.
    JsonFileSettingsStore(std::filesystem::path directory, std::string suite, ProblemHandler problems = {});
    ~JsonFileSettingsStore() override;

    const std::filesystem::path& filePath() const { return file_; }

    std::optional<Value> storedObject(std::string_view key) const override;
    SettingsWriteResult set(std::string_view key, Value value) override;
    SettingsWriteResult remove(std::string_view key) override;
    SettingsWriteResult removeAll() override;
    Value storedValues() const override;
    SettingsWriteResult synchronize() override;

    // Re-reads the file now (what the watch does on a change).
    void reload();

    // Starts or stops the inotify watch thread (idempotent). Returns false
    // when the watch cannot be set up (the reason goes to the problem handler).
    bool startWatching();
    void stopWatching();

    // How long a write waits for the suite's lock while another process
    // holds it, and how it waits (tests pass a sleep that only records).
    // Without a saver every write waits like this; so do synchronize() and
    // the last save when the store goes.
    struct LockWait {
        std::chrono::milliseconds limit{std::chrono::seconds(10)};
        std::function<void(std::chrono::milliseconds)> sleep; // default: the thread sleeps
    };
    void setLockWait(LockWait wait);

    // Saving in the background (the running application: its main thread
    // never waits for the lock). From the call on, set(), remove() and
    // removeAll() change what reads see and tell the observers at once, and
    // a task on the saver writes the file. It takes the suite's lock only
    // when it is free: while another process holds it, the task tries again
    // after a delay (doubling from saveRetryDelay up to saveRetryMaximum),
    // says once in the log that the save waits, and gives up after
    // saveRetryLimit in all (one problem line); the change stays in memory
    // and is saved with the next one. Any failure to write is one problem
    // line. The saver must outlive the store.
    static constexpr std::chrono::milliseconds saveRetryDelay{50};
    static constexpr std::chrono::milliseconds saveRetryMaximum{std::chrono::seconds(2)};
    static constexpr std::chrono::milliseconds saveRetryLimit{std::chrono::seconds(60)};
    void saveInBackground(Executor& saver);

    // Whether changes are waiting to be written.
    bool hasUnsavedChanges() const;

private:
    struct SaveGuard;
    enum class Waiting { bounded, never };
    struct FlushResult {
        std::string error;
        bool lockBusy = false;
    };

    SettingsWriteResult write(std::optional<std::pair<std::string, std::optional<Value>>> change, bool clearAll);
    FlushResult flush(Waiting waiting);
    static Executor::Task saveTaskFor(const std::shared_ptr<SaveGuard>& guard);
    void scheduleSave();
    void saveTask();
    void watchLoop(int inotifyFd, int stopFd);

    std::filesystem::path directory_;
    std::string suite_;
    std::filesystem::path file_;
    std::filesystem::path lockFile_;
    ProblemHandler problems_;

    std::mutex writeMutex_;          // serialises writes and reloads in this process
    mutable std::mutex stateMutex_;  // guards the fields below (held briefly)
    Value values_ = Value::object(); // what reads see: the file plus pending changes
    std::map<std::string, std::optional<Value>> pending_;
    bool pendingClearAll_ = false;
    std::uint64_t changeCount_ = 0; // raised by every change made here
    LockWait lockWait_;

    // Background saving (all but the guard under stateMutex_).
    Executor* saver_ = nullptr;
    std::shared_ptr<SaveGuard> saveGuard_;
    bool saveScheduled_ = false;
    std::chrono::milliseconds saveWaited_{0}; // while the lock is busy
    std::chrono::milliseconds saveDelay_ = saveRetryDelay;
    bool readBlocked_ = false;                    // the file exists but could not be read
    std::vector<std::string> reportedMalformed_;  // keys with malformed values already reported
    std::vector<std::string> reportedUnreadable_; // keys with control characters already reported

    std::mutex watchMutex_;
    std::thread watchThread_;
    // Stops the watch before any object of static storage duration is
    // destroyed, also when the store never is (StopBeforeExit).
    std::optional<StopBeforeExit> watchStopBeforeExit_;
    int watchStopFd_ = -1;
};

} // namespace vantrel
