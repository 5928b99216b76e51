#pragma once

// One running Vantrel per user. The first process takes an exclusive lock
// on "vantrel.lock" and listens on the local socket "vantrel.socket", both
// in a directory no other user can write to: $XDG_RUNTIME_DIR when it is a
// real directory of this user that others cannot write to, else "vantrel"
// in the user's cache directory (made 0700). A later process finds the lock
// taken, hands its URL arguments over the socket and exits. The lock dies
// with its process, so a socket left by a crashed one is known to be stale
// and is replaced. When there is no such place, or the lock or the socket
// cannot be had, one warning line says so and the application runs without
// the check (it never runs beside another one silently).
//
// The message: one record per URL, its length in bytes in decimal, ":", the
// bytes and ",", so no byte of a URL can end it or start another (one
// argument is one URL, a line feed in it included); the sender closes the
// connection to end the message. The receiver takes at most `maximumMessage`
// bytes and gives a peer a few seconds to finish; a message over the limit,
// cut off, malformed or empty is dropped with one debug line, and so is a URL
// that is not UTF-8 text or holds a control character (the others run).

#include <QLocalServer>
#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(std::vector<std::string> urls)>;

    static constexpr qint64 maximumMessage = 64 * 1024;
    static constexpr int defaultPeerTimeoutMs = 3000;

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

    explicit SingleInstance(std::filesystem::path directory, int peerTimeoutMs = defaultPeerTimeoutMs);
    ~SingleInstance() override;

    enum class Role {
        primary,   // this process is the one instance and listens
        secondary, // another process holds the lock: send to it
        failed,    // no lock or no socket (error() says why)
    };
    // Takes the lock. Needs no application object, so a secondary process
    // can hand its URLs over before any window system is touched. On
    // failure (a symbolic link or anything but a file in the lock's place,
    // ...) writes one warning line.
    Role claim();
    // After claim() answered primary, with the application object made:
    // listens on the socket, replacing a stale one. False on failure (a
    // directory in the socket's place, ...), with one warning line.
    bool listen();
    const std::string& error() const { return error_; }

    // Called on the main thread with each complete, accepted message.
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    std::filesystem::path socketPath() const { return directory_ / "vantrel.socket"; }

    // From a secondary process: delivers the URLs to the running instance.
    // Blocks for at most a few seconds. Returns the reason on failure.
    static std::optional<std::string> send(const std::filesystem::path& directory,
                                           const std::vector<std::string>& urls);

    // The message for the URLs, and the URLs of a message (none when it is
    // malformed).
    static std::string encode(const std::vector<std::string>& urls);
    static std::optional<std::vector<std::string>> decode(std::string_view message);

private:
    void accept();

    std::filesystem::path directory_;
    int peerTimeoutMs_;
    int lockFD_ = -1;
    QLocalServer server_;
    Handler handler_;
    std::string error_;
};

} // namespace vantrel
