#pragma once

// The half of the one-instance rule that needs no application object: where
// the lock and the socket live, the lock itself, and a later process handing
// its URL arguments to the running one. The command-line program uses it
// before anything else starts; the running application's listener
// (SingleInstance) is built on it.
//
// One running Vantrel per user. The first process takes an exclusive lock
// on "vantrel.lock" and listens on the local socket "vantrel.socket", both
// in a directory no other user can write to: $XDG_RUNTIME_DIR when it is a
// real directory of this user that others cannot write to, else "vantrel"
// in the user's cache directory (made 0700). A later process finds the lock
// taken, hands its URL arguments over the socket and exits. The lock dies
// with its process, so a socket left by a crashed one is known to be stale
// and is replaced.
//
// The message: one record per URL, its length in bytes in decimal, ":", the
// bytes and ",", so no byte of a URL can end it or start another (one
// argument is one URL, a line feed in it included); the sender closes the
// connection to end the message.
//
// The lock can be passed on to the program the command line starts (exec):
// passOn() leaves its descriptor open across exec and names it in the
// environment, and takeOver() in the started program adopts it, so the
// lock is never let go between the two. Only a descriptor that holds the
// lock is adopted: anything else the variable says is ignored, and the
// program claims the lock as any launch does.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class InstanceHandOff {
public:
    static constexpr std::size_t maximumMessage = 64 * 1024;

    // The directory of the lock and the socket; the reason when there is
    // no usable one (a temporary directory owned by someone else, ...).
    struct Place {
        std::optional<std::filesystem::path> directory;
        std::string error;
    };
    // placeFor() with $XDG_RUNTIME_DIR and the user's cache directory
    // ($XDG_CACHE_HOME when absolute, else ~/.cache).
    static Place defaultPlace();
    // The runtime directory when it is an absolute path to a directory (not
    // a symbolic link) owned by this user that nobody else can write to;
    // else <cache>/vantrel, created with mode 0700 (its mode is made 0700
    // when it is this user's) and refused unless it is a real directory of
    // this user with no access for others.
    static Place placeFor(const char* runtimeDirectory, const std::filesystem::path& cacheDirectory);

    explicit InstanceHandOff(std::filesystem::path directory);
    ~InstanceHandOff();
    InstanceHandOff(const InstanceHandOff&) = delete;
    InstanceHandOff& operator=(const InstanceHandOff&) = delete;

    enum class Role {
        primary,   // this process is the one instance
        secondary, // another process holds the lock: send to it
        failed,    // no lock (error() says why)
    };
    // Takes the lock. On failure (a symbolic link or anything but a file in
    // the lock's place, ...) writes one warning line.
    Role claim();
    // The lock file's name in the directory.
    static constexpr const char* lockName = "vantrel.lock";
    bool holdsLock() const { return lockFD_ >= 0; }
    const std::string& error() const { return error_; }

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path socketPath() const { return directory_ / "vantrel.socket"; }

    // The environment variable that carries the lock the command line
    // claimed to the program it starts.
    static constexpr const char* environmentVariable = "VANTREL_INSTANCE";
    // Before exec: the lock (held) stays open in the started program and
    // the variable names it and the directory. False (and the variable
    // unset) when that cannot be done: the lock closes at exec and the
    // started program claims it again.
    bool passOn();
    // In the started program: the lock the command line passed on, named
    // by the variable, which is removed so that no program started later
    // sees it. None when the variable is unset or names anything but a
    // descriptor of this process that holds the lock of the default place
    // (a value left over or made up); the program then launches as any
    // other does (launch()).
    static std::unique_ptr<InstanceHandOff> takeOver();

    // What a launching process does first: claims the lock in the default
    // place. When another process holds it, hands the URLs over (none: it
    // only ends) and gives the exit status: 0, or 1 after the line "cannot
    // reach the running Vantrel: <reason>" on standard error. Otherwise
    // gives the claimed lock, or none when there is no private place or the
    // lock failed: the application then runs without the check, which one
    // warning line says unless `givingUp` leaves it to the program started
    // next (the command line: the application tries again and says it).
    struct Launch {
        std::optional<int> exitStatus;
        std::unique_ptr<InstanceHandOff> claimed;
    };
    enum class GivingUp { warn, leaveUnsaid };
    static Launch launch(const std::vector<std::string>& urls, GivingUp givingUp = GivingUp::warn);

    // How long a hand-off may take, from the first attempt to connect to
    // the last byte written: a running instance that does not answer
    // (stopped, hung) ends it with a failure.
    static constexpr std::chrono::milliseconds handOffLimit{3000};
    // From a secondary process: delivers the URLs to the running instance
    // within `limit`. Returns the reason on failure.
    static std::optional<std::string> send(const std::filesystem::path& directory, const std::vector<std::string>& urls,
                                           std::chrono::milliseconds limit = handOffLimit);

    // The message for the URLs, and the URLs of a message (none when it is
    // malformed).
    static std::string encode(const std::vector<std::string>& urls);
    static std::optional<std::vector<std::string>> decode(std::string_view message);
    // Whether a received URL is text the commands may see: UTF-8 without
    // control characters.
    static bool isUrlText(std::string_view url);

private:
    InstanceHandOff(std::filesystem::path directory, int lockFD);

    // claim() without the warning line.
    Role claimSilently();
    static void warnUnchecked(const std::string& reason);

    std::filesystem::path directory_;
    int lockFD_ = -1;
    std::string error_;
};

} // namespace vantrel
