/*
 * Listens on a local socket while holding the instance lock, and passes the URLs that other
 * processes send to the handler. Each accepted connection becomes a PeerConnection, which buffers
 * bytes until the peer closes, then decodes and filters them. The size limit and the timer end a
 * connection without delivering anything. The lock has to be held before listen() is called, since
 * listen() removes a socket file it finds at the path.
 */
#include "Vantrel/App/SingleInstance.h"

#include "Platform/Log.h"

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Reads one message from a peer: until it closes, the limit or the timeout.
class PeerConnection final : public QObject {
public:
    // Takes the socket over from the server, so the two are deleted together. The handler is kept
    // by reference: one set while a message is still arriving is the one that gets it.
    PeerConnection(QLocalSocket* socket, SingleInstance::Handler& handler, int timeoutMs, QObject* parent)
        : QObject(parent), socket_(socket), handler_(handler)
    {
        socket_->setParent(this);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this, timeoutMs] {
            // On a busy machine the time can run out before the loop has read
            // what the peer sent and its close: take what is waiting first.
            takeWaiting();
            // Taking the waiting input may have seen the peer's close and delivered the message,
            // or passed the limit and dropped it.
            if (done_)
                return;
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
        // Picks up bytes that arrived before readyRead was connected.
        read();
    }

private:
    // Reads what has arrived without waiting; the socket's signals carry it
    // to read() and, at the peer's close, to finish().
    void takeWaiting()
    {
        while (!done_ && socket_->waitForReadyRead(0)) {
        }
    }

    void read()
    {
        if (done_)
            return;
        // Asks for one byte more than the limit leaves, so a message of exactly maximumMessage
        // bytes passes while a longer one shows itself. A full buffer still asks for 1 byte, never
        // 0.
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
        // Set before abort(), so a disconnected signal raised by it finds the message already
        // ended and cannot deliver a dropped one.
        done_ = true;
        timer_.stop();
        socket_->abort();
        if (complete)
            deliver();
        // Deferred because finish() runs inside signals of the socket and timer this object owns.
        deleteLater();
    }

    void deliver()
    {
        auto decoded =
            InstanceHandOff::decode(std::string_view(buffer_.constData(), static_cast<std::size_t>(buffer_.size())));
        if (!decoded) {
            Log::debug([] { return "url commands: malformed message; dropped"; });
            return;
        }
        std::vector<std::string> urls;
        // Keeps a message whose URLs were all refused from also being logged as empty. One bad URL
        // does not stop the others: an empty, a good and a bad one deliver just the good one.
        bool refused = false;
        for (std::string& url : *decoded) {
            if (url.empty())
                continue;
            if (InstanceHandOff::isUrlText(url)) {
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

SingleInstance::SingleInstance(std::filesystem::path directory, int peerTimeoutMs)
    : SingleInstance(std::make_unique<InstanceHandOff>(std::move(directory)), peerTimeoutMs)
{}

SingleInstance::SingleInstance(std::unique_ptr<InstanceHandOff> claimed, int peerTimeoutMs)
    : lock_(std::move(claimed)), peerTimeoutMs_(peerTimeoutMs)
{
    connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

SingleInstance::~SingleInstance()
{
    // A failed listen() leaves whatever is at the path alone. The file goes while lock_ still
    // exists, before another process can claim the lock and put its own socket there.
    if (server_.isListening()) {
        server_.close();
        ::unlink(socketPath().c_str());
    }
}

bool SingleInstance::listen()
{
    const auto path = socketPath();
    const auto failed = [&](std::string reason) {
        error_ = std::move(reason);
        Log::write("single instance: " + error_ + "; other Vantrel processes cannot reach this one");
        return false;
    };
    // Without the lock, the socket at this path could belong to a running instance, and the unlink
    // below would cut it off.
    if (!lock_->holdsLock())
        return failed("listen without the instance lock");
    // The lock is ours, so a socket file here was left by a process that
    // ended without removing it. Anything else in its place stays.
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link counts as "in the way" even when it
    // points to a socket.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return failed(path.string() + " is in the way (not a socket)");
        if (::unlink(path.c_str()) == 0)
            Log::debug([] { return "single instance: replaced a stale socket"; });
    }
    // Takes effect only when set before listen().
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(8);
    if (!server_.listen(QString::fromStdString(path.string())))
        return failed(path.string() + ": " + server_.errorString().toStdString());
    ::chmod(path.c_str(), 0600);
    return true;
}

void SingleInstance::accept()
{
    // Takes every pending connection, as several may be queued by the time the signal is handled.
    while (QLocalSocket* socket = server_.nextPendingConnection())
        new PeerConnection(socket, handler_, peerTimeoutMs_, this); // deletes itself when the message ends
}

} // namespace vantrel
