/*
 * Connects to the session bus and then to the EDS source registry, and starts over when either
 * goes away. An attempt is claimed under the mutex, then runs on the loop thread as a chain of
 * asynchronous steps that ends in registryMade or failAttempt. Both compare the attempt's number
 * with the current one, so an answer that comes after a timeout changes nothing. Failures and
 * losses lead to one retry timer, which starts the next attempt. Threads waiting in
 * ensureConnected are woken through the condition variable once the state settles.
 */
#include "EventService/Eds/EdsConnection.h"

#include "EventService/Eds/EdsGlib.h"
#include "Platform/Log.h"
#include "Platform/SessionBus.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace vantrel::eds {

namespace {

// The bus name of EDS's source registry service; while it has no owner the
// registry is gone (D-Bus activation starts it again on the next call).
constexpr const char* registryBusName = "org.gnome.evolution.dataserver.Sources5";

} // namespace

// One connection attempt, for the asynchronous steps of connecting.
struct Connection::AttemptData {
    Connection* self;
    // The value of `attempt_` when this attempt began; the answer counts only while the two are
    // still equal.
    std::uint64_t attempt;
};

Connection::Connection(Loop& loop, std::chrono::milliseconds connectTimeout, std::chrono::milliseconds retryDelay,
                       std::chrono::milliseconds maximumRetryDelay, Hooks hooks)
    : loop_(loop), connectTimeout_(connectTimeout), firstRetryDelay_(retryDelay), maximumRetryDelay_(maximumRetryDelay),
      hooks_(std::move(hooks))
{}

// Frees no GLib object and stops no timer: close() does that and must run first. Steps under way
// hold a plain pointer to the connection, so it must also outlive their answers (see whenSettled).
Connection::~Connection() = default;

void Connection::startConnect(bool retryFailed)
{
    std::uint64_t thisAttempt = 0;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::connected || state_ == State::connecting)
            return;
        if (state_ == State::failed && !retryFailed)
            return;
        // Claimed before the lock is released, so a second caller sees `connecting` and does not
        // start another attempt beside this one.
        state_ = State::connecting;
        thisAttempt = ++attempt_;
    }
    loop_.post([this, thisAttempt] {
        if (closed_)
            return;
        if (cancellable_ != nullptr)
            g_clear_object(&cancellable_);
        // Asked for a bus that the session did not set up, GIO would try to
        // start one: the service is not reachable then.
        if (!SessionBus::isSetUp()) {
            failAttempt(thisAttempt, "no session bus: none is set up for this session");
            return;
        }
        cancellable_ = g_cancellable_new();
        // Counted up here and down in stepAnswered: each asynchronous call needs exactly one of
        // both, or whenSettled would run too early or not at all.
        ++stepsUnderway_;
        g_bus_get(G_BUS_TYPE_SESSION, cancellable_, &Connection::busReady, new AttemptData{this, thisAttempt});
    });
}

// The session bus is connected (or not): a bus that goes away must not end
// the process, which GLib's shared session connection does by default; then
// the source registry.
void Connection::busReady(GObject*, GAsyncResult* result, gpointer data)
{
    auto* info = static_cast<AttemptData*>(data);
    ErrorHolder error;
    GDBusConnection* connection = g_bus_get_finish(result, error.out());
    if (!info->self->stepAnswered()) {
        // The chain ends here, so the attempt's data is freed here; on success it is handed on to
        // registryReady instead.
        std::unique_ptr<AttemptData> owned(info);
        if (connection != nullptr)
            g_object_unref(connection);
        return;
    }
    if (connection != nullptr) {
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        Connection* self = info->self;
        // A failed registry step leaves its bus in place, so a retry can find one here; its
        // handlers and reference go before the new one is stored.
        if (self->bus_ != nullptr) {
            g_signal_handlers_disconnect_by_data(self->bus_, self);
            g_object_unref(self->bus_);
        }
        self->bus_ = connection;
        // The bus step was just counted down, so the count goes 1, 0, 1 within this callback;
        // nothing else on the loop thread sees the 0.
        ++self->stepsUnderway_;
        e_source_registry_new(self->cancellable_, &Connection::registryReady, info);
        return;
    }
    std::unique_ptr<AttemptData> owned(info);
    info->self->failAttempt(info->attempt, "no session bus: " + error.message());
}

void Connection::registryReady(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<AttemptData> info(static_cast<AttemptData*>(data));
    ErrorHolder error;
    ESourceRegistry* made = e_source_registry_new_finish(result, error.out());
    if (!info->self->stepAnswered()) {
        if (made != nullptr)
            g_object_unref(made);
        return;
    }
    if (made != nullptr) {
        // Without the registry service on the bus the registry comes up
        // empty; a running one always has its built-in sources.
        GList* sources = e_source_registry_list_sources(made, nullptr);
        const bool served = sources != nullptr;
        g_list_free_full(sources, g_object_unref);
        // Treated as a failure without a GError, which is why the message below has a second
        // wording for an empty error.
        if (!served) {
            g_object_unref(made);
            made = nullptr;
        }
    }
    info->self->registryMade(info->attempt, made,
                             error.error != nullptr ? "the calendar service is not reachable: " + error.message()
                                                    : std::string("evolution-data-server is not running"));
}

// Once closed, the last answer runs the callback whenSettled stored, taken out first so that it
// runs once. After false, both callers touch only the answer and their own attempt data, not the
// connection.
bool Connection::stepAnswered()
{
    --stepsUnderway_;
    if (!closed_)
        return true;
    if (stepsUnderway_ == 0 && settled_)
        std::exchange(settled_, nullptr)();
    return false;
}

void Connection::failAttempt(std::uint64_t attempt, std::string why)
{
    {
        std::lock_guard lock(mutex_);
        // A late answer stops here without a retry. Example: attempt 1 times out and
        // ensureConnected raises the number to 2, so the answer carrying 1 is dropped; the timeout
        // has posted its own retry.
        if (attempt != attempt_ || state_ != State::connecting)
            return;
        state_ = State::failed;
        problem_ = std::move(why);
        recovering_ = true;
    }
    scheduleRetry();
    // Outside the lock above, because problem() takes the same mutex, which is not recursive.
    Log::debug([this] { return "events: calendar store unavailable: " + problem(); });
    condition_.notify_all();
}

void Connection::registryMade(std::uint64_t attempt, ESourceRegistry* made, std::string failure)
{
    if (made == nullptr) {
        failAttempt(attempt, std::move(failure));
        return;
    }
    bool recovered = false;
    {
        std::lock_guard lock(mutex_);
        if (attempt != attempt_ || state_ != State::connecting) {
            // The reference was handed over with the call, so a registry nobody will use is
            // released here.
            g_object_unref(made);
            return;
        }
        state_ = State::connected;
        problem_.clear();
        everConnected_ = true;
        recovered = std::exchange(recovering_, false);
    }
    registry_ = made;
    // Zero means no wait so far: the next scheduleRetry begins with the first delay again.
    retryDelay_ = {};
    if (bus_ != nullptr) {
        g_signal_connect(bus_, "closed", G_CALLBACK(&Connection::busClosed), this);
        // Cleared before the watch starts, as the watch also reports a name that has no owner yet
        // as vanished.
        registryOwnerSeen_ = false;
        registryWatch_ =
            g_bus_watch_name_on_connection(bus_, registryBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                           &Connection::registryAppeared, &Connection::registryVanished, this, nullptr);
    }
    // `recovering_` is also set by a failed first attempt, but `lostAt_` only by a lost
    // connection, so a duration is logged only after a real outage.
    if (recovered && lostAt_)
        Log::debug([this] {
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *lostAt_);
            return "events: calendar service back after " + std::to_string(took.count()) + " ms";
        });
    if (recovered)
        lostAt_.reset();
    // Swapped, so the handler gets the connection as its first argument and the source as its
    // second.
    for (const char* name : {"source-added", "source-removed", "source-changed", "source-enabled", "source-disabled"})
        g_signal_connect_swapped(made, name, G_CALLBACK(&Connection::sourcesChanged), this);
    hooks_.connected(recovered);
    condition_.notify_all();
}

void Connection::sourcesChanged(Connection* self, ESource* source)
{
    const char* uid = source != nullptr ? e_source_get_uid(source) : nullptr;
    // The uid is copied into the call, which then does not depend on how long the source lives; a
    // missing uid is passed as an empty string.
    self->loop_.onLoop([self, uid = std::string(uid != nullptr ? uid : "")] { self->hooks_.sourceChanged(uid); });
}

bool Connection::ensureConnected(bool retryFailed)
{
    startConnect(retryFailed);
    std::unique_lock lock(mutex_);
    // Returns at once when the state is already settled, a failure included; `settled` is false
    // only if the attempt is still running at the timeout.
    const bool settled = condition_.wait_for(lock, connectTimeout_, [this] { return state_ != State::connecting; });
    if (!settled) {
        state_ = State::failed;
        // Makes the running attempt stale, so that its late success or failure cannot overwrite
        // the timeout recorded here.
        ++attempt_;
        problem_ = "the calendar service did not answer in time";
        Log::debug([] {
            return std::string("events: calendar store unavailable: the calendar service did not answer in time");
        });
        recovering_ = true;
        // The cancellable and the timer belong to the loop thread. The retry is scheduled here
        // because the cancelled step's own failure is stale by then and failAttempt ignores it.
        loop_.post([this] {
            if (cancellable_ != nullptr)
                g_cancellable_cancel(cancellable_);
            scheduleRetry();
        });
        return false;
    }
    return state_ == State::connected;
}

bool Connection::isConnected() const
{
    std::lock_guard lock(mutex_);
    return state_ == State::connected;
}

Connection::Reach Connection::reach(bool hasShown, bool retryFailed)
{
    if (ensureConnected(retryFailed))
        return Reach::connected;
    std::lock_guard lock(mutex_);
    // A store that never connected, or has nothing read to show, reports `denied` even if the
    // service is merely away.
    return everConnected_ && hasShown ? Reach::outage : Reach::denied;
}

std::string Connection::problem() const
{
    std::lock_guard lock(mutex_);
    return problem_;
}

// MARK: Outages (loop thread)

void Connection::scheduleRetry()
{
    // One timer at a time: further failures while it is pending neither move it nor double the
    // delay.
    if (retryTimer_ != nullptr || closed_)
        return;
    // With a first delay of 500 ms and a maximum of 3000 ms the waits are 500, 1000, 2000, 3000
    // and 3000 ms.
    retryDelay_ = retryDelay_.count() == 0 ? firstRetryDelay_ : std::min(retryDelay_ * 2, maximumRetryDelay_);
    retryTimer_ = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(retryDelay_.count(), 1)));
    g_source_set_callback(retryTimer_, &Connection::retryFired, this, nullptr);
    g_source_attach(retryTimer_, loop_.context());
}

gboolean Connection::retryFired(gpointer data)
{
    auto* self = static_cast<Connection*>(data);
    g_source_unref(self->retryTimer_);
    // Cleared before startConnect, since a failing attempt calls scheduleRetry, which does nothing
    // while a timer is set. The return value makes the loop drop its own reference.
    self->retryTimer_ = nullptr;
    if (self->isConnected())
        self->hooks_.changed();
    else
        self->startConnect(true);
    return G_SOURCE_REMOVE;
}

void Connection::readSucceeded()
{
    if (retryTimer_ == nullptr)
        retryDelay_ = {};
}

// The services went away while connected: everything open is dropped and
// the store connects again.
void Connection::connectionLost(const std::string& why)
{
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::connected)
            return;
        state_ = State::failed;
        // Answers of any earlier attempt no longer match; the retry takes a new number in
        // startConnect.
        ++attempt_;
        problem_ = why;
        recovering_ = true;
    }
    Log::debug([&] { return "events: calendar service lost (" + why + "); connecting again"; });
    lostAt_ = std::chrono::steady_clock::now();
    dropConnection();
    retryDelay_ = {};
    scheduleRetry();
    condition_.notify_all();
    // Readers learn that nothing can be changed until the service is back.
    hooks_.changed();
}

void Connection::busClosed(GDBusConnection*, gboolean, GError*, gpointer data)
{
    auto* self = static_cast<Connection*>(data);
    self->loop_.onLoop([self] { self->connectionLost("the session bus closed"); });
}

void Connection::registryAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data)
{
    static_cast<Connection*>(data)->registryOwnerSeen_ = true;
}

void Connection::registryVanished(GDBusConnection*, const gchar*, gpointer data)
{
    auto* self = static_cast<Connection*>(data);
    // Ignores the report that the name has no owner when the watch has just begun; only an owner
    // that was seen can be lost.
    if (self->registryOwnerSeen_)
        self->connectionLost("the calendar source registry went away");
}

void Connection::dropConnection()
{
    // First, while the registry still exists, so that whatever was opened through it can close
    // before its reference is given up.
    hooks_.closing();
    if (registry_ != nullptr) {
        g_signal_handlers_disconnect_by_data(registry_, this);
        g_clear_object(&registry_);
    }
    if (registryWatch_ != 0) {
        g_bus_unwatch_name(registryWatch_);
        registryWatch_ = 0;
    }
    if (bus_ != nullptr) {
        g_signal_handlers_disconnect_by_data(bus_, this);
        g_clear_object(&bus_);
    }
    registryOwnerSeen_ = false;
}

void Connection::close()
{
    // Set before cancelling: a cancelled step answers later, and stepAnswered must then find the
    // connection closed and let the result go. It also keeps scheduleRetry from setting a new
    // timer.
    closed_ = true;
    if (cancellable_ != nullptr) {
        g_cancellable_cancel(cancellable_);
        g_clear_object(&cancellable_);
    }
    if (retryTimer_ != nullptr) {
        g_source_destroy(retryTimer_);
        g_source_unref(retryTimer_);
        retryTimer_ = nullptr;
    }
    dropConnection();
}

void Connection::whenSettled(std::function<void()> then)
{
    if (stepsUnderway_ == 0)
        then();
    else
        settled_ = std::move(then);
}

} // namespace vantrel::eds
