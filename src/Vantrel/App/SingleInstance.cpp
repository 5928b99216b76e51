#include "Vantrel/App/SingleInstance.h"

#include "Platform/Log.h"

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

std::string errorText(int error)
{
    return std::strerror(error);
}

// Text a URL may be: UTF-8 without control characters.
bool isUrlText(const std::string& url)
{
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    const QByteArray bytes(url.data(), static_cast<qsizetype>(url.size()));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Reads one message from a peer: until it closes, the limit or the timeout.
class PeerConnection final : public QObject {
public:
    PeerConnection(QLocalSocket* socket, SingleInstance::Handler& handler, int timeoutMs, QObject* parent)
        : QObject(parent), socket_(socket), handler_(handler)
    {
        socket_->setParent(this);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this, timeoutMs] {
            Log::debug([&] {
                return "url commands: peer sent no complete message in " + std::to_string(timeoutMs) + " ms; dropped";
            });
            finish(false);
        });
        connect(socket_, &QLocalSocket::readyRead, this, [this] { read(); });
        connect(socket_, &QLocalSocket::disconnected, this, [this] {
            read();
            finish(true);
        });
        timer_.start(timeoutMs);
        read();
    }

private:
    void read()
    {
        if (done_)
            return;
        buffer_ += socket_->read(SingleInstance::maximumMessage + 1 - buffer_.size());
        if (buffer_.size() > SingleInstance::maximumMessage) {
            Log::debug([] {
                return "url commands: message over " + std::to_string(SingleInstance::maximumMessage) +
                       " bytes; dropped";
            });
            finish(false);
        }
    }

    void finish(bool complete)
    {
        if (done_)
            return;
        done_ = true;
        timer_.stop();
        socket_->abort();
        if (complete)
            deliver();
        deleteLater();
    }

    void deliver()
    {
        auto decoded =
            SingleInstance::decode(std::string_view(buffer_.constData(), static_cast<std::size_t>(buffer_.size())));
        if (!decoded) {
            Log::debug([] { return "url commands: malformed message; dropped"; });
            return;
        }
        std::vector<std::string> urls;
        bool refused = false;
        for (std::string& url : *decoded) {
            if (url.empty())
                continue;
            if (isUrlText(url)) {
                urls.push_back(std::move(url));
            } else {
                refused = true;
                Log::debug(
                    [] { return "url commands: a URL that is not UTF-8 text or holds control characters; dropped"; });
            }
        }
        if (urls.empty() && !refused)
            Log::debug([] { return "url commands: empty message; dropped"; });
        else if (!urls.empty() && handler_)
            handler_(std::move(urls));
    }

    QLocalSocket* socket_;
    SingleInstance::Handler& handler_;
    QTimer timer_;
    QByteArray buffer_;
    bool done_ = false;
};

} // namespace

namespace {

// Why the directory is not private to this user; empty when it is.
std::string notPrivate(const std::filesystem::path& directory, mode_t forbidden)
{
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0)
        return directory.string() + ": " + errorText(errno);
    if (S_ISLNK(info.st_mode))
        return directory.string() + " is a symbolic link";
    if (!S_ISDIR(info.st_mode))
        return directory.string() + " is not a directory";
    if (info.st_uid != ::getuid())
        return directory.string() + " belongs to another user";
    if ((info.st_mode & forbidden) != 0)
        return directory.string() + " is open to other users";
    return {};
}

std::filesystem::path userCacheDirectory()
{
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        return cache;
    std::string home;
    if (const char* value = std::getenv("HOME"); value != nullptr && value[0] == '/') {
        home = value;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr)
            home = found->pw_dir;
    }
    if (home.empty())
        return {};
    return std::filesystem::path(home) / ".cache";
}

} // namespace

SingleInstance::Place SingleInstance::defaultPlace()
{
    return placeFor(std::getenv("XDG_RUNTIME_DIR"), userCacheDirectory());
}

SingleInstance::Place SingleInstance::placeFor(const char* runtimeDirectory,
                                               const std::filesystem::path& cacheDirectory)
{
    if (runtimeDirectory != nullptr && runtimeDirectory[0] == '/') {
        const std::filesystem::path runtime(runtimeDirectory);
        // What the XDG specification promises: this user's, and nobody
        // else may write to it (or create the lock and socket first).
        if (const std::string reason = notPrivate(runtime, S_IWGRP | S_IWOTH); reason.empty())
            return {runtime, {}};
        else
            Log::debug([&] { return "single instance: not using $XDG_RUNTIME_DIR: " + reason; });
    }
    if (cacheDirectory.empty() || !cacheDirectory.is_absolute())
        return {std::nullopt, "no home or cache directory"};
    // The parents are the user's own; made 0700 when created here.
    std::filesystem::path partial;
    for (const auto& part : cacheDirectory) {
        partial /= part;
        if (partial == partial.root_path())
            continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return {std::nullopt, partial.string() + ": " + errorText(errno)};
    }
    const std::filesystem::path directory = cacheDirectory / "vantrel";
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return {std::nullopt, directory.string() + ": " + errorText(errno)};
    if (notPrivate(directory, 0).empty()) {
        // This user's own directory (not a link): make it private.
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, 0700);
            ::close(fd);
        }
    }
    if (std::string reason = notPrivate(directory, S_IRWXG | S_IRWXO); !reason.empty())
        return {std::nullopt, std::move(reason)};
    return {directory, {}};
}

SingleInstance::SingleInstance(std::filesystem::path directory, int peerTimeoutMs)
    : directory_(std::move(directory)), peerTimeoutMs_(peerTimeoutMs)
{
    connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

SingleInstance::~SingleInstance()
{
    if (server_.isListening()) {
        server_.close();
        ::unlink(socketPath().c_str());
    }
    if (lockFD_ >= 0)
        ::close(lockFD_);
}

SingleInstance::Role SingleInstance::claim()
{
    const auto lockPath = directory_ / "vantrel.lock";
    const auto failed = [&](std::string reason) {
        error_ = std::move(reason);
        Log::write("single instance: " + error_ +
                   "; running without the check, so another Vantrel may run beside this one");
        return Role::failed;
    };
    lockFD_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (lockFD_ < 0) {
        const int error = errno;
        return failed(lockPath.string() +
                      (error == ELOOP ? std::string(" is a symbolic link") : ": " + errorText(error)));
    }
    struct stat info {};
    if (::fstat(lockFD_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(lockFD_);
        lockFD_ = -1;
        return failed(lockPath.string() + " is not a regular file");
    }
    if (::flock(lockFD_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lockFD_);
        lockFD_ = -1;
        if (error == EWOULDBLOCK)
            return Role::secondary;
        return failed(lockPath.string() + ": " + errorText(error));
    }
    return Role::primary;
}

bool SingleInstance::listen()
{
    const auto path = socketPath();
    const auto failed = [&](std::string reason) {
        error_ = std::move(reason);
        Log::write("single instance: " + error_ + "; other Vantrel processes cannot reach this one");
        return false;
    };
    if (lockFD_ < 0)
        return failed("listen without the instance lock");
    // The lock is ours, so a socket file here was left by a process that
    // ended without removing it. Anything else in its place stays.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return failed(path.string() + " is in the way (not a socket)");
        if (::unlink(path.c_str()) == 0)
            Log::debug([] { return "single instance: replaced a stale socket"; });
    }
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(8);
    if (!server_.listen(QString::fromStdString(path.string())))
        return failed(path.string() + ": " + server_.errorString().toStdString());
    ::chmod(path.c_str(), 0600);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_.nextPendingConnection())
        new PeerConnection(socket, handler_, peerTimeoutMs_, this); // deletes itself when the message ends
}

std::optional<std::string> SingleInstance::send(const std::filesystem::path& directory,
                                                const std::vector<std::string>& urls)
{
    const std::string encoded = encode(urls);
    const QByteArray message(encoded.data(), static_cast<qsizetype>(encoded.size()));
    QLocalSocket socket;
    const QString path = QString::fromStdString((directory / "vantrel.socket").string());
    // The running instance may have taken the lock a moment before it
    // listens: try again a few times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        socket.connectToServer(path, QIODevice::WriteOnly);
        if (socket.waitForConnected(1000))
            break;
        ::usleep(50'000);
    }
    if (socket.state() != QLocalSocket::ConnectedState)
        return socket.errorString().toStdString();
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(3000))
            return socket.errorString().toStdString();
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(3000);
    return std::nullopt;
}

std::string SingleInstance::encode(const std::vector<std::string>& urls)
{
    std::string message;
    for (const std::string& url : urls)
        message += std::to_string(url.size()) + ':' + url + ',';
    return message;
}

std::optional<std::vector<std::string>> SingleInstance::decode(std::string_view message)
{
    std::vector<std::string> urls;
    std::size_t at = 0;
    while (at < message.size()) {
        std::size_t length = 0;
        std::size_t digits = 0;
        while (at < message.size() && message[at] >= '0' && message[at] <= '9' && digits < 7) {
            length = length * 10 + static_cast<std::size_t>(message[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || at >= message.size() || message[at] != ':')
            return std::nullopt;
        ++at;
        if (message.size() - at < length + 1 || message[at + length] != ',')
            return std::nullopt;
        urls.emplace_back(message.substr(at, length));
        at += length + 1;
    }
    return urls;
}

} // namespace vantrel
