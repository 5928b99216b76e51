#pragma once

// The running application's side of the one-instance rule: it holds the
// instance lock (InstanceHandOff) and listens on the local socket for the
// URL arguments later processes hand over.
//
// The receiver takes at most `maximumMessage` bytes and gives a peer a few
// seconds to finish; a message over the limit, cut off, malformed or empty
// is dropped with one debug line, and so is a URL that is not UTF-8 text or
// holds a control character (the others run). When the lock or the socket
// cannot be had, one warning line says so and the application runs without
// the check (it never runs beside another one silently).

#include "Vantrel/App/InstanceHandOff.h"

#include <QLocalServer>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

class SingleInstance final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(std::vector<std::string> urls)>;

    static constexpr qint64 maximumMessage = InstanceHandOff::maximumMessage;
    static constexpr int defaultPeerTimeoutMs = 3000;
    using Role = InstanceHandOff::Role;

    explicit SingleInstance(std::filesystem::path directory, int peerTimeoutMs = defaultPeerTimeoutMs);
    // With a lock already held (InstanceHandOff::takeOver()).
    explicit SingleInstance(std::unique_ptr<InstanceHandOff> claimed, int peerTimeoutMs = defaultPeerTimeoutMs);
    ~SingleInstance() override;

    // Takes the lock (InstanceHandOff::claim()).
    Role claim() { return lock_->claim(); }
    // With the lock held and the application object made:
    // listens on the socket, replacing a stale one. False on failure (a
    // directory in the socket's place, ...), with one warning line.
    bool listen();
    // Why the lock or the socket could not be had.
    const std::string& error() const { return error_.empty() ? lock_->error() : error_; }

    // Called on the main thread with each complete, accepted message.
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    std::filesystem::path socketPath() const { return lock_->socketPath(); }

private:
    void accept();

    std::unique_ptr<InstanceHandOff> lock_;
    int peerTimeoutMs_;
    QLocalServer server_;
    Handler handler_;
    std::string error_;
};

} // namespace vantrel
