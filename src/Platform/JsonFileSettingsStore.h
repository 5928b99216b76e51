#pragma once

#include "Platform/SettingsStore.h"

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

private:
    SettingsWriteResult write(std::optional<std::pair<std::string, std::optional<Value>>> change, bool clearAll);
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
    bool readBlocked_ = false;                   // the file exists but could not be read
    std::vector<std::string> reportedMalformed_; // keys with malformed values already reported

    std::mutex watchMutex_;
    std::thread watchThread_;
    int watchStopFd_ = -1;
};

} // namespace vantrel
