#pragma once

#include "EventService/Eds/EdsLoop.h"

#include <libedataserver/libedataserver.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel::eds {

// The store's connection to the calendar services: the session bus and
// EDS's source registry. It connects in the background, notices the
// services going away (the bus closing, the registry leaving the bus) and
// connects again with a delay that doubles while they stay away.
//
// State is kept under a mutex and read on any thread; the bus, the
// registry and the retry timer belong to the loop thread.
class Connection {
public:
    enum class Reach { connected, outage, denied };

    // What the rest of the store does as the connection changes, called on
    // the loop thread.
    struct Hooks {
        // Connected; `recovered` after an outage or a failed first attempt.
        std::function<void(bool recovered)> connected;
        // Closing: everything opened through the registry must close now.
        std::function<void()> closing;
        // A source was added, removed, changed, enabled or disabled.
        std::function<void(const std::string& uid)> sourceChanged;
        // The store's contents may read differently now.
        std::function<void()> changed;
    };

    Connection(Loop& loop, std::chrono::milliseconds connectTimeout, std::chrono::milliseconds retryDelay,
               std::chrono::milliseconds maximumRetryDelay, Hooks hooks);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts connecting unless connected or connecting; a failed connection
    // is tried again only with `retryFailed` (any thread).
    void startConnect(bool retryFailed);
    // Waits (not on the loop thread) until connected, failed or timed out;
    // true when connected.
    bool ensureConnected(bool retryFailed);
    bool isConnected() const;
    // After ensureConnected(retryFailed): connected; in an outage after
    // having connected, when `hasShown` (the store has read what to show
    // meanwhile); else denied.
    Reach reach(bool hasShown, bool retryFailed = false);
    // Why the store is not connected: empty while connected or before it
    // tried.
    std::string problem() const;

    // Loop thread only.
    ESourceRegistry* registry() const { return registry_; }
    // Tries again after a delay that doubles while the service stays away:
    // connects when not connected, else reports a change so the next read
    // opens the calendars that failed.
    void scheduleRetry();
    // Every calendar answered: the next trouble starts with a short wait.
    void readSucceeded();
    // Closes the registry, stops watching the services and any retry.
    void close();
    // Whether no step of connecting is on its way back.
    bool settled() const { return stepsUnderway_ == 0; }
    // After close(): runs `then` once no step of connecting is on its way
    // back, at once when none is. A step the close cancelled still answers
    // on this loop, and only then lets go of what it made: EDS keeps one
    // source registry per process and hands it to every later store while
    // it lives, so one left half-made would fail them all.
    void whenSettled(std::function<void()> then);

private:
    enum class State { idle, connecting, connected, failed };
    struct AttemptData;

    void connectionLost(const std::string& why);
    void dropConnection();
    void failAttempt(std::uint64_t attempt, std::string why);
    void registryMade(std::uint64_t attempt, ESourceRegistry* made, std::string failure);
    // A step's answer came (loop thread): false when the connection was
    // closed meanwhile and the answer is to be let go.
    bool stepAnswered();

    static void busReady(GObject*, GAsyncResult* result, gpointer data);
    static void registryReady(GObject*, GAsyncResult* result, gpointer data);
    static gboolean retryFired(gpointer data);
    static void busClosed(GDBusConnection*, gboolean, GError*, gpointer data);
    static void registryAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data);
    static void registryVanished(GDBusConnection*, const gchar*, gpointer data);
    static void sourcesChanged(Connection* self, ESource* source);

    Loop& loop_;
    const std::chrono::milliseconds connectTimeout_;
    const std::chrono::milliseconds firstRetryDelay_;
    const std::chrono::milliseconds maximumRetryDelay_;
    Hooks hooks_;

    mutable std::mutex mutex_;
    std::condition_variable condition_;
    State state_ = State::idle;
    std::uint64_t attempt_ = 0;
    std::string problem_;
    // Through an outage: true once connected, and while connecting again.
    bool everConnected_ = false;
    bool recovering_ = false;

    // Loop thread only.
    bool closed_ = false;
    // Steps of connecting (the bus, the registry) whose answer has not come.
    int stepsUnderway_ = 0;
    std::function<void()> settled_;
    GSource* retryTimer_ = nullptr;
    std::chrono::milliseconds retryDelay_{};
    GDBusConnection* bus_ = nullptr;
    guint registryWatch_ = 0;
    bool registryOwnerSeen_ = false;
    std::optional<std::chrono::steady_clock::time_point> lostAt_;
    GCancellable* cancellable_ = nullptr;
    ESourceRegistry* registry_ = nullptr;
};

} // namespace vantrel::eds
