#include "EventService/Eds/EdsEventStore.h"

#include "CalendarCore/Recurrence/RecurrenceExpander.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/DayRange.h"
#include "EventService/Eds/EdsConversions.h"
#include "Platform/Log.h"

#include <libecal/libecal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>

namespace vantrel {

namespace {

using eds::itemIdentifier;
using eds::ReadContext;
using eds::splitItemIdentifier;

// The bus name of EDS's source registry service; while it has no owner the
// registry is gone (D-Bus activation starts it again on the next call).
constexpr const char* registryBusName = "org.gnome.evolution.dataserver.Sources5";

// How far ahead the next due day of a completed repeating task is sought.
constexpr std::int64_t nextDueHorizonDays = 1830;

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() { g_clear_error(&error); }
    GError** out() { return &error; }
    std::string message() const
    {
        return error != nullptr && error->message != nullptr ? error->message : "unknown error";
    }
};

// Owners of GLib objects and native libical components.
template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* pointer) const
    {
        Free(pointer);
    }
};
template <typename T>
using ObjectRef = std::unique_ptr<T, FreeWith<g_object_unref>>;
using NativeComponent = std::unique_ptr<icalcomponent, FreeWith<icalcomponent_free>>;

icalcomponent* nativeOf(ICalComponent* component)
{
    return static_cast<icalcomponent*>(i_cal_object_get_native(I_CAL_OBJECT(component)));
}

icaltimetype nativeTime(ICalTime* time)
{
    return *static_cast<icaltimetype*>(i_cal_object_get_native(I_CAL_OBJECT(time)));
}

NativeComponent cloneNative(ICalComponent* component)
{
    return NativeComponent(icalcomponent_new_clone(nativeOf(component)));
}

// A libical-glib component for EDS calls, made from a native one.
ObjectRef<ICalComponent> glibComponent(icalcomponent* native)
{
    char* text = icalcomponent_as_ical_string_r(native);
    ObjectRef<ICalComponent> result(i_cal_component_new_from_string(text));
    free(text);
    return result;
}

icaltimezone* zoneNamed(const char* tzid)
{
    if (auto platform = eds::platformZone(tzid))
        if (icaltimezone* zone = icaltimezone_get_builtin_timezone(platform->identifier().c_str()))
            return zone;
    return icaltimezone_get_builtin_timezone_from_tzid(tzid);
}

std::optional<icaltimetype> recurrenceIdOf(icalcomponent* component)
{
    icalproperty* property = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY);
    if (property == nullptr)
        return std::nullopt;
    icaltimetype time = icalproperty_get_recurrenceid(property);
    if (icaltime_is_null_time(time))
        return std::nullopt;
    if (!time.is_date && !icaltime_is_utc(time))
        if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER))
            if (const char* name = icalparameter_get_tzid(tzid))
                time.zone = zoneNamed(name);
    return time;
}

bool hasRecurrences(icalcomponent* component)
{
    return icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY) != nullptr ||
           icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY) != nullptr;
}

bool overlaps(const EventRecord& record, Instant from, Instant to)
{
    if (record.end > record.start)
        return record.start < to && record.end > from;
    return record.start >= from && record.start < to;
}

std::string isoTime(Instant instant)
{
    char* text = isodate_from_time_t(static_cast<time_t>(wholeSecondsSince1970(instant)));
    std::string result = text != nullptr ? text : "19700101T000000Z";
    g_free(text);
    return result;
}

Instant systemNow()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

// Cancels a blocking call that runs past its deadline: the store's thread
// arms it around calls that must not hang (opening a calendar), and its own
// thread cancels the call's GCancellable when time is up.
class Watchdog {
public:
    Watchdog() : thread_([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        condition_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Runs `call` with a cancellable that is cancelled after `limit`.
    template <typename Call>
    auto guard(std::chrono::milliseconds limit, Call&& call)
    {
        GCancellable* cancellable = g_cancellable_new();
        {
            std::lock_guard lock(mutex_);
            armed_ = cancellable;
            ++generation_;
            deadline_ = std::chrono::steady_clock::now() + limit;
        }
        condition_.notify_all();
        auto result = call(cancellable);
        {
            std::lock_guard lock(mutex_);
            armed_ = nullptr;
        }
        g_object_unref(cancellable);
        return result;
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (armed_ == nullptr) {
                condition_.wait(lock);
                continue;
            }
            const std::uint64_t watched = generation_;
            const auto deadline = deadline_;
            if (condition_.wait_until(lock, deadline,
                                      [&] { return stop_ || armed_ == nullptr || generation_ != watched; }))
                continue;
            g_cancellable_cancel(armed_);
            armed_ = nullptr;
        }
    }

    std::mutex mutex_;
    std::condition_variable condition_;
    GCancellable* armed_ = nullptr;
    std::uint64_t generation_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

struct EdsEventStore::Impl {
    enum class Connection { idle, connecting, connected, failed };

    struct Client {
        std::string uid;
        bool isTaskList = false;
        ECalClient* client = nullptr;
        ECalClientView* view = nullptr;
        // As the backend answered when the client was opened; the client's
        // own flag follows later changes (and may lag at first).
        bool readOnly = true;
        bool readOnlyKnown = false;
        std::vector<std::string> userAddresses;
        // Detached occurrences by UID, read once per UID until it changes.
        std::map<std::string, std::vector<NativeComponent>> detached;
    };

    enum class Reach { connected, outage, denied };
    // Connected, in an outage after having been connected, or denied.
    Reach reach();
    [[noreturn]] void failWrite(EventEntity entity, Reach reached);

    explicit Impl(Options options) : options(std::move(options))
    {
        if (!this->options.makeCalendar)
            this->options.makeCalendar = [] { return PlatformCalendar::current(); };
        context = g_main_context_new();
        loop = g_main_loop_new(context, FALSE);
        thread = std::thread([this] {
            g_main_context_push_thread_default(context);
            g_main_loop_run(loop);
            g_main_context_pop_thread_default(context);
            // Set when the store was destroyed while this thread was stuck:
            // the store ends here, once the stuck call returned.
            std::shared_ptr<Impl> last = std::move(lastReference);
        });
    }

    ~Impl()
    {
        if (thread.joinable()) {
            g_main_loop_quit(loop);
            thread.join();
        }
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Closes everything and ends the loop thread. When the thread is stuck
    // in a call EDS cannot cancel, the caller does not wait for it: the
    // thread keeps the store alive, closes it and ends once the call returns.
    static void shutDown(std::shared_ptr<Impl> self)
    {
        try {
            self->run([impl = self.get()] { impl->teardown(); });
            return; // ~Impl quits the loop and joins the thread
        } catch (const CallTimedOut&) {
        }
        Log::debug(
            [] { return std::string("events: the calendar service is stuck; closing the store in the background"); });
        Impl* impl = self.get();
        impl->thread.detach();
        impl->post([impl, keep = std::move(self)]() mutable {
            impl->teardown();
            impl->lastReference = std::move(keep);
            g_main_loop_quit(impl->loop);
        });
    }

    // MARK: The loop thread

    // A caller's wait for the loop thread ran out (Options::callTimeout):
    // the loop is stuck in a call EDS cannot cancel. `started` tells whether
    // the abandoned work had begun (a write may still land) or never will.
    struct CallTimedOut {
        bool started = false;
    };

    template <typename Result>
    struct PendingCall {
        enum class State { pending, running, done, abandoned };
        std::mutex mutex;
        std::condition_variable condition;
        State state = State::pending;
        bool abandonedWhileRunning = false;
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
        std::exception_ptr error;
    };

    // Runs `work` on the loop thread and waits for it, at most
    // Options::callTimeout; past it the work is abandoned and CallTimedOut
    // thrown. `work` must own everything it uses (capture by value): an
    // abandoned call may still run after the caller has returned. While an
    // abandoned call is outstanding the loop is taken as stuck and calls
    // fail at once instead of queueing behind it.
    template <typename F>
    auto run(F&& work) -> decltype(work())
    {
        using Result = decltype(work());
        if (g_main_context_is_owner(context))
            return work();
        if (stuckCalls.load() > 0)
            throw CallTimedOut{false};
        auto call = std::make_shared<PendingCall<Result>>();
        post([this, call, work = std::forward<F>(work)]() mutable {
            {
                std::lock_guard lock(call->mutex);
                if (call->state == PendingCall<Result>::State::abandoned) {
                    --stuckCalls;
                    return;
                }
                call->state = PendingCall<Result>::State::running;
            }
            try {
                if (options.callHook)
                    options.callHook();
                if constexpr (std::is_void_v<Result>) {
                    work();
                    call->result.emplace(true);
                } else {
                    call->result.emplace(work());
                }
            } catch (...) {
                call->error = std::current_exception();
            }
            {
                std::lock_guard lock(call->mutex);
                call->state = PendingCall<Result>::State::done;
                if (call->abandonedWhileRunning)
                    --stuckCalls;
            }
            call->condition.notify_all();
        });
        std::unique_lock lock(call->mutex);
        if (!call->condition.wait_for(lock, options.callTimeout,
                                      [&] { return call->state == PendingCall<Result>::State::done; })) {
            const bool started = call->state == PendingCall<Result>::State::running;
            if (started)
                call->abandonedWhileRunning = true;
            else
                call->state = PendingCall<Result>::State::abandoned;
            ++stuckCalls;
            Log::debug(
                [] { return std::string("events: the calendar service did not answer in time; call abandoned"); });
            throw CallTimedOut{started};
        }
        if (call->error)
            std::rethrow_exception(call->error);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*call->result);
    }

    // A write that timed out: the store's error, saying whether it may
    // still land.
    [[noreturn]] static void failTimedOut(const CallTimedOut& timedOut)
    {
        if (timedOut.started)
            throw EventServiceError::store("The calendar service did not answer in time; the change may still be "
                                           "saved once it answers.");
        throw EventServiceError::store("The calendar service is not answering right now; nothing was changed. "
                                       "Try again in a moment.");
    }

    // run(), failing with the store's error when the loop does not answer
    // in time.
    template <typename F>
    auto runOrFail(F&& work) -> decltype(work())
    {
        try {
            return run(std::forward<F>(work));
        } catch (const CallTimedOut& timedOut) {
            failTimedOut(timedOut);
        }
    }

    // run(), answering with `fallback()` when the loop does not answer in
    // time.
    template <typename F, typename G>
    auto runOr(F&& work, G&& fallback) -> decltype(work())
    {
        try {
            return run(std::forward<F>(work));
        } catch (const CallTimedOut&) {
            return fallback();
        }
    }

    // A caller's write: refused unless connected, and a store error when the
    // loop does not answer in time.
    template <typename F>
    auto write(EventEntity entity, F&& work) -> decltype(work())
    {
        if (const auto reached = reach(); reached != Reach::connected)
            failWrite(entity, reached);
        return runOrFail(std::forward<F>(work));
    }

    void post(std::function<void()> work)
    {
        auto* boxed = new std::function<void()>(std::move(work));
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    void teardown()
    {
        stopping = true;
        if (cancellable != nullptr) {
            g_cancellable_cancel(cancellable);
            g_clear_object(&cancellable);
        }
        if (retryTimer != nullptr) {
            g_source_destroy(retryTimer);
            g_source_unref(retryTimer);
            retryTimer = nullptr;
        }
        dropConnection();
    }

    // Closes the clients and the registry and stops watching the services.
    void dropConnection()
    {
        for (auto& [uid, client] : clients)
            closeClient(*client);
        clients.clear();
        if (registry != nullptr) {
            g_signal_handlers_disconnect_by_data(registry, this);
            g_clear_object(&registry);
        }
        if (registryWatch != 0) {
            g_bus_unwatch_name(registryWatch);
            registryWatch = 0;
        }
        if (bus != nullptr) {
            g_signal_handlers_disconnect_by_data(bus, this);
            g_clear_object(&bus);
        }
        registryOwnerSeen = false;
    }

    // MARK: Outages

    // Tries again after a delay that doubles while the service stays away:
    // connects when not connected, else reports a change so the next read
    // opens the calendars that failed (loop thread).
    void scheduleRetry()
    {
        if (retryTimer != nullptr || stopping)
            return;
        retryDelay = retryDelay.count() == 0 ? options.retryDelay : std::min(retryDelay * 2, options.maximumRetryDelay);
        retryTimer = g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(retryDelay.count(), 1)));
        g_source_set_callback(retryTimer, &Impl::retryFired, this, nullptr);
        g_source_attach(retryTimer, context);
    }

    static gboolean retryFired(gpointer data)
    {
        auto* self = static_cast<Impl*>(data);
        g_source_unref(self->retryTimer);
        self->retryTimer = nullptr;
        if (self->isConnected())
            self->changes.notify();
        else
            self->startConnect(true);
        return G_SOURCE_REMOVE;
    }

    // The services went away while connected: everything open is dropped
    // and the store connects again (loop thread).
    void connectionLost(const std::string& why)
    {
        {
            std::lock_guard lock(mutex);
            if (connection != Connection::connected)
                return;
            connection = Connection::failed;
            ++attempt;
            problem = why;
            recovering = true;
        }
        Log::debug([&] { return "events: calendar service lost (" + why + "); connecting again"; });
        lostAt = std::chrono::steady_clock::now();
        dropConnection();
        retryDelay = {};
        scheduleRetry();
        condition.notify_all();
    }

    static void busClosed(GDBusConnection*, gboolean, GError*, gpointer data)
    {
        auto* self = static_cast<Impl*>(data);
        self->onLoop([self] { self->connectionLost("the session bus closed"); });
    }

    static void registryAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data)
    {
        static_cast<Impl*>(data)->registryOwnerSeen = true;
    }

    static void registryVanished(GDBusConnection*, const gchar*, gpointer data)
    {
        auto* self = static_cast<Impl*>(data);
        if (self->registryOwnerSeen)
            self->connectionLost("the calendar source registry went away");
    }

    // MARK: Connection

    // Starts connecting unless connected or connecting (on any thread).
    void startConnect(bool retryFailed)
    {
        {
            std::lock_guard lock(mutex);
            if (connection == Connection::connected || connection == Connection::connecting)
                return;
            if (connection == Connection::failed && !retryFailed)
                return;
            connection = Connection::connecting;
            ++attempt;
        }
        const std::uint64_t thisAttempt = attempt;
        post([this, thisAttempt] {
            if (cancellable != nullptr)
                g_clear_object(&cancellable);
            cancellable = g_cancellable_new();
            auto* data = new std::pair<Impl*, std::uint64_t>(this, thisAttempt);
            g_bus_get(G_BUS_TYPE_SESSION, cancellable, &Impl::busReady, data);
        });
    }

    // The session bus is connected (or not): a bus that goes away must not
    // end the process, which GLib's shared session connection does by
    // default; then the source registry.
    static void busReady(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* info = static_cast<std::pair<Impl*, std::uint64_t>*>(data);
        ErrorHolder error;
        if (GDBusConnection* connection = g_bus_get_finish(result, error.out())) {
            g_dbus_connection_set_exit_on_close(connection, FALSE);
            Impl* self = info->first;
            if (self->bus != nullptr) {
                g_signal_handlers_disconnect_by_data(self->bus, self);
                g_object_unref(self->bus);
            }
            self->bus = connection;
            e_source_registry_new(self->cancellable, &Impl::registryReady, info);
            return;
        }
        std::unique_ptr<std::pair<Impl*, std::uint64_t>> owned(info);
        Impl* self = info->first;
        {
            std::lock_guard lock(self->mutex);
            if (info->second != self->attempt || self->connection != Connection::connecting)
                return;
            self->connection = Connection::failed;
            self->problem = "no session bus: " + error.message();
            self->recovering = true;
        }
        self->scheduleRetry();
        Log::debug([self] {
            std::lock_guard lock(self->mutex);
            return "events: calendar store unavailable: " + self->problem;
        });
        self->condition.notify_all();
    }

    static void registryReady(GObject*, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<std::pair<Impl*, std::uint64_t>> info(static_cast<std::pair<Impl*, std::uint64_t>*>(data));
        ErrorHolder error;
        ESourceRegistry* made = e_source_registry_new_finish(result, error.out());
        bool served = made != nullptr;
        if (made != nullptr) {
            // Without the registry service on the bus the registry comes up
            // empty; a running one always has its built-in sources.
            GList* sources = e_source_registry_list_sources(made, nullptr);
            served = sources != nullptr;
            g_list_free_full(sources, g_object_unref);
            if (!served) {
                g_object_unref(made);
                made = nullptr;
            }
        }
        Impl* self = info->first;
        bool recovered = false;
        {
            std::lock_guard lock(self->mutex);
            if (info->second != self->attempt || self->connection != Connection::connecting) {
                if (made != nullptr)
                    g_object_unref(made);
                return;
            }
            if (made == nullptr) {
                self->recovering = true;
                self->connection = Connection::failed;
                self->problem = error.error != nullptr
                                    ? "the calendar service is not reachable: " + error.message()
                                    : std::string("the calendar service (evolution-data-server) is not running");
            } else {
                self->connection = Connection::connected;
                self->problem.clear();
                self->everConnected = true;
                recovered = std::exchange(self->recovering, false);
            }
        }
        if (made == nullptr) {
            Log::debug([self] {
                std::lock_guard lock(self->mutex);
                return "events: calendar store unavailable: " + self->problem;
            });
            self->scheduleRetry();
        }
        if (made != nullptr) {
            self->registry = made;
            self->retryDelay = {};
            if (self->bus != nullptr) {
                g_signal_connect(self->bus, "closed", G_CALLBACK(&Impl::busClosed), self);
                self->registryOwnerSeen = false;
                self->registryWatch =
                    g_bus_watch_name_on_connection(self->bus, registryBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                   &Impl::registryAppeared, &Impl::registryVanished, self, nullptr);
            }
            if (recovered) {
                if (self->lostAt)
                    Log::debug([self] {
                        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - *self->lostAt);
                        return "events: calendar service back after " + std::to_string(took.count()) + " ms";
                    });
                self->lostAt.reset();
                // Calendars open, then everyone reads afresh.
                self->post([self] {
                    self->openAllClients();
                    self->changes.notify();
                });
            }
            for (const char* name :
                 {"source-added", "source-removed", "source-changed", "source-enabled", "source-disabled"})
                g_signal_connect_swapped(made, name, G_CALLBACK(&Impl::sourcesChanged), self);
            // Calendars open (and their views start) after the connection is
            // reported, so a slow calendar backend delays nobody's answer.
            self->post([self] { self->openAllClients(); });
        }
        self->condition.notify_all();
    }

    // Runs `work` on the loop thread: at once when called there, else
    // posted. Signals of EDS objects may arrive on another thread's context
    // (the registry's objects are shared within the process).
    void onLoop(std::function<void()> work)
    {
        if (g_main_context_is_owner(context))
            work();
        else
            post(std::move(work));
    }

    static void sourcesChanged(Impl* self, ESource* source)
    {
        const char* uid = source != nullptr ? e_source_get_uid(source) : nullptr;
        self->onLoop([self, uid = std::string(uid != nullptr ? uid : "")] { self->sourceChanged(uid); });
    }

    // A calendar that was removed or disabled: its client closes and what
    // it last returned is forgotten.
    void sourceChanged(const std::string& uid)
    {
        identitiesRead = false;
        if (!uid.empty() && registry != nullptr) {
            ObjectRef<ESource> current(e_source_registry_ref_source(registry, uid.c_str()));
            if (!current || !e_source_registry_check_enabled(registry, current.get())) {
                std::lock_guard lock(lastMutex);
                lastReads.erase(uid);
                if (auto found = clients.find(uid); found != clients.end()) {
                    closeClient(*found->second);
                    clients.erase(found);
                }
            }
        }
        changes.notify();
    }

    // Waits (not on the loop thread) until connected, failed or timed out.
    bool ensureConnected(bool retryFailed)
    {
        startConnect(retryFailed);
        std::unique_lock lock(mutex);
        const bool settled =
            condition.wait_for(lock, options.connectTimeout, [this] { return connection != Connection::connecting; });
        if (!settled) {
            connection = Connection::failed;
            ++attempt;
            problem = "the calendar service did not answer in time";
            Log::debug([] {
                return std::string("events: calendar store unavailable: the calendar service did not answer in time");
            });
            recovering = true;
            post([this] {
                if (cancellable != nullptr)
                    g_cancellable_cancel(cancellable);
                scheduleRetry();
            });
            return false;
        }
        return connection == Connection::connected;
    }

    bool isConnected()
    {
        std::lock_guard lock(mutex);
        return connection == Connection::connected;
    }

    // MARK: Sources and clients (loop thread)

    const char* extensionName(bool taskList) const
    {
        return taskList ? E_SOURCE_EXTENSION_TASK_LIST : E_SOURCE_EXTENSION_CALENDAR;
    }

    std::vector<ObjectRef<ESource>> enabledSources(bool taskList)
    {
        std::vector<ObjectRef<ESource>> result;
        if (registry == nullptr)
            return result;
        GList* list = e_source_registry_list_enabled(registry, extensionName(taskList));
        for (GList* item = list; item != nullptr; item = item->next)
            result.emplace_back(static_cast<ESource*>(g_object_ref(item->data)));
        g_list_free_full(list, g_object_unref);
        return result;
    }

    // The enabled source of the kind with the UID, or none.
    ObjectRef<ESource> sourceFor(const std::string& uid, bool taskList)
    {
        if (registry == nullptr)
            return {};
        ObjectRef<ESource> source(e_source_registry_ref_source(registry, uid.c_str()));
        if (!source || !e_source_has_extension(source.get(), extensionName(taskList)) ||
            !e_source_registry_check_enabled(registry, source.get()))
            return {};
        return source;
    }

    void openAllClients()
    {
        for (bool taskList : {false, true})
            for (auto& source : enabledSources(taskList))
                clientFor(source.get(), taskList);
    }

    Client* clientFor(ESource* source, bool taskList)
    {
        const std::string uid = e_source_get_uid(source);
        if (auto found = clients.find(uid); found != clients.end())
            return found->second.get();
        auto entry = std::make_unique<Client>();
        entry->uid = uid;
        entry->isTaskList = taskList;
        ErrorHolder error;
        // A positive wait would sit out the whole time for local calendars,
        // which never report "connected"; -1 skips it.
        // A calendar service that hangs must not hold the store: the
        // opening gives up after the connection time-out.
        EClient* client = watchdog.guard(options.connectTimeout, [&](GCancellable* cancellable) {
            return e_cal_client_connect_sync(
                source, taskList ? E_CAL_CLIENT_SOURCE_TYPE_TASKS : E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                static_cast<guint32>(-1), cancellable, error.out());
        });
        Client* result = nullptr;
        if (client != nullptr) {
            entry->client = E_CAL_CLIENT(client);
            g_signal_connect(client, "backend-died", G_CALLBACK(&Impl::backendDied), this);
            // Right after connecting, the backend may still be opening (and
            // read-only until it is): a query waits for it, then the
            // backend's own answer counts, as the client's flag may lag.
            GSList* none = nullptr;
            if (watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
                    return e_cal_client_get_object_list_sync(entry->client, "#f", &none, cancellable, nullptr);
                }))
                g_slist_free_full(none, g_object_unref);
            gchar* readOnly = nullptr;
            if (watchdog.guard(options.connectTimeout,
                               [&](GCancellable* cancellable) {
                                   return e_client_get_backend_property_sync(client, CLIENT_BACKEND_PROPERTY_READONLY,
                                                                             &readOnly, cancellable, nullptr);
                               }) &&
                readOnly != nullptr) {
                entry->readOnly = g_ascii_strcasecmp(readOnly, "true") == 0;
                entry->readOnlyKnown = true;
            }
            g_free(readOnly);
            g_signal_connect(client, "notify::readonly", G_CALLBACK(&Impl::readOnlyChanged), this);
            gchar* address = nullptr;
            if (watchdog.guard(options.connectTimeout,
                               [&](GCancellable* cancellable) {
                                   return e_client_get_backend_property_sync(client,
                                                                             E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS,
                                                                             &address, cancellable, nullptr);
                               }) &&
                address != nullptr && *address != '\0') {
                std::string lower(address);
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                entry->userAddresses.push_back(lower);
            }
            g_free(address);
            ErrorHolder viewError;
            ECalClientView* view = nullptr;
            if (watchdog.guard(options.connectTimeout,
                               [&](GCancellable* cancellable) {
                                   return e_cal_client_get_view_sync(entry->client, "#t", &view, cancellable,
                                                                     viewError.out());
                               }) &&
                view != nullptr) {
                entry->view = view;
                e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
                g_signal_connect(view, "objects-added", G_CALLBACK(&Impl::objectsChanged), this);
                g_signal_connect(view, "objects-modified", G_CALLBACK(&Impl::objectsChanged), this);
                g_signal_connect(view, "objects-removed", G_CALLBACK(&Impl::objectsRemoved), this);
                e_cal_client_view_start(view, nullptr);
            }
            result = entry.get();
            clients.emplace(uid, std::move(entry));
        } else {
            // Not kept: the next use tries again.
            Log::debug([&] { return "events: calendar " + uid + " did not open: " + error.message(); });
        }
        return result;
    }

    Client* clientFor(const std::string& uid, bool taskList)
    {
        auto source = sourceFor(uid, taskList);
        if (!source)
            return nullptr;
        return clientFor(source.get(), taskList);
    }

    static void objectsChanged(ECalClientView* view, const GSList* objects, gpointer data)
    {
        std::vector<std::string> uids;
        for (const GSList* item = objects; item != nullptr; item = item->next)
            if (const char* uid = i_cal_component_get_uid(static_cast<ICalComponent*>(item->data)))
                uids.emplace_back(uid);
        static_cast<Impl*>(data)->objectsTouched(view, std::move(uids));
    }

    static void objectsRemoved(ECalClientView* view, const GSList* ids, gpointer data)
    {
        std::vector<std::string> uids;
        for (const GSList* item = ids; item != nullptr; item = item->next)
            if (const char* uid = e_cal_component_id_get_uid(static_cast<ECalComponentId*>(item->data)))
                uids.emplace_back(uid);
        static_cast<Impl*>(data)->objectsTouched(view, std::move(uids));
    }

    // Items of a view changed: their detached occurrences are read again.
    void objectsTouched(ECalClientView* view, std::vector<std::string> uids)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(view);
        onLoop([this, address, uids = std::move(uids)] {
            for (auto& [uid, client] : clients)
                if (reinterpret_cast<std::uintptr_t>(client->view) == address)
                    for (const auto& changed : uids)
                        client->detached.erase(changed);
            changes.notify();
        });
    }

    // A calendar backend that crashed: its client is dropped, and the next
    // use opens a new one.
    static void backendDied(EClient* died, gpointer data)
    {
        auto* self = static_cast<Impl*>(data);
        // Only compared, never used: the client may be closed meanwhile.
        const auto address = reinterpret_cast<std::uintptr_t>(died);
        self->onLoop([self, address] {
            for (auto entry = self->clients.begin(); entry != self->clients.end(); ++entry) {
                if (reinterpret_cast<std::uintptr_t>(E_CLIENT(entry->second->client)) == address) {
                    Log::debug([&] { return "events: the backend of calendar " + entry->first + " died"; });
                    self->closeClient(*entry->second);
                    self->clients.erase(entry);
                    break;
                }
            }
            self->changes.notify();
        });
    }

    void closeClient(Client& client)
    {
        if (client.client != nullptr)
            g_signal_handlers_disconnect_by_data(client.client, this);
        if (client.view != nullptr) {
            g_signal_handlers_disconnect_by_data(client.view, this);
            e_cal_client_view_stop(client.view, nullptr);
            g_clear_object(&client.view);
        }
        g_clear_object(&client.client);
        client.detached.clear();
    }

    std::string titleOf(const std::string& uid)
    {
        if (registry == nullptr)
            return uid;
        ObjectRef<ESource> source(e_source_registry_ref_source(registry, uid.c_str()));
        if (!source)
            return uid;
        const char* name = e_source_get_display_name(source.get());
        return name != nullptr ? name : uid;
    }

    // How long a read may take before it counts as hanging: far longer
    // than any query of a working service.
    std::chrono::milliseconds readLimit() const { return options.readTimeout; }

    bool hasCapability(const Client& client, const char* capability)
    {
        for (const auto& [name, present] : options.capabilityOverrides)
            if (name == capability)
                return present;
        return e_client_check_capability(E_CLIENT(client.client), capability);
    }

    bool isReadOnly(const Client& client)
    {
        return client.readOnlyKnown ? client.readOnly : e_client_is_readonly(E_CLIENT(client.client));
    }

    static void readOnlyChanged(EClient* changed, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<Impl*>(data);
        const auto address = reinterpret_cast<std::uintptr_t>(changed);
        self->onLoop([self, address] {
            for (auto& [uid, entry] : self->clients) {
                if (reinterpret_cast<std::uintptr_t>(E_CLIENT(entry->client)) == address) {
                    entry->readOnly = e_client_is_readonly(E_CLIENT(entry->client));
                    entry->readOnlyKnown = true;
                }
            }
            self->changes.notify();
        });
    }

    // Asks the backend afresh whether it is read-only, and keeps the answer.
    bool backendReadOnly(Client& client)
    {
        gchar* readOnly = nullptr;
        if (watchdog.guard(options.connectTimeout,
                           [&](GCancellable* cancellable) {
                               return e_client_get_backend_property_sync(E_CLIENT(client.client),
                                                                         CLIENT_BACKEND_PROPERTY_READONLY, &readOnly,
                                                                         cancellable, nullptr);
                           }) &&
            readOnly != nullptr) {
            client.readOnly = g_ascii_strcasecmp(readOnly, "true") == 0;
            client.readOnlyKnown = true;
        }
        g_free(readOnly);
        return isReadOnly(client);
    }

    // The open client of a calendar or task list that exists; a calendar
    // that was removed or disabled is not found, one whose service does not
    // answer is a store error.
    Client& existingClient(const std::string& uid, bool taskList)
    {
        if (!sourceFor(uid, taskList))
            throw EventServiceError::calendarNotFound(uid);
        Client* client = clientFor(uid, taskList);
        if (client == nullptr) {
            scheduleRetry();
            throw EventServiceError::store("The calendar \"" + titleOf(uid) +
                                           "\" cannot be reached right now; try again in a moment.");
        }
        return *client;
    }

    // A writable client of the calendar or task list, or the matching error.
    Client& writableClient(const std::string& uid, bool taskList)
    {
        Client* client = &existingClient(uid, taskList);
        // A read-only answer may be from before the backend finished opening.
        if (isReadOnly(*client) && backendReadOnly(*client))
            throw EventServiceError::calendarReadOnly(titleOf(uid));
        return *client;
    }

    // The user's mail addresses (lower case) from the mail identities, for
    // telling which attendee is the user in calendars without an owner
    // address of their own.
    std::vector<std::string> identityAddresses()
    {
        std::vector<std::string> addresses;
        if (registry == nullptr)
            return addresses;
        GList* identities = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_MAIL_IDENTITY);
        for (GList* item = identities; item != nullptr; item = item->next) {
            auto* extension = static_cast<ESourceMailIdentity*>(
                e_source_get_extension(static_cast<ESource*>(item->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
            if (const char* address = e_source_mail_identity_get_address(extension); address != nullptr && *address) {
                std::string lower(address);
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                addresses.push_back(std::move(lower));
            }
        }
        g_list_free_full(identities, g_object_unref);
        return addresses;
    }

    ReadContext readContext(const Client& client, const PlatformCalendar& calendar)
    {
        ReadContext context{client.uid, calendar, client.userAddresses, {}};
        if (!identitiesRead) {
            identities = identityAddresses();
            identitiesRead = true;
        }
        context.userAddresses.insert(context.userAddresses.end(), identities.begin(), identities.end());
        ECalClient* ecal = client.client;
        context.resolveZone = [ecal](const char* tzid) -> icaltimezone* {
            ICalTimezone* zone = e_cal_client_tzlookup_cb(tzid, ecal, nullptr, nullptr);
            return zone != nullptr ? static_cast<icaltimezone*>(i_cal_object_get_native(I_CAL_OBJECT(zone))) : nullptr;
        };
        return context;
    }

    // MARK: Reading events

    // The stored master of a UID (or the only component), cloned; none when missing.
    std::optional<NativeComponent> storedComponent(Client& client, const std::string& uid)
    {
        ICalComponent* component = nullptr;
        ErrorHolder error;
        lastReadTimedOut = false;
        if (!watchdog.guard(readLimit(),
                            [&](GCancellable* cancellable) {
                                return e_cal_client_get_object_sync(client.client, uid.c_str(), nullptr, &component,
                                                                    cancellable, error.out());
                            }) ||
            component == nullptr) {
            lastReadTimedOut = g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            return std::nullopt;
        }
        ObjectRef<ICalComponent> owned(component);
        NativeComponent native = cloneNative(component);
        if (icalcomponent_isa(native.get()) == ICAL_VCALENDAR_COMPONENT) {
            icalcomponent* inner = icalcomponent_get_first_real_component(native.get());
            if (inner == nullptr)
                return std::nullopt;
            return NativeComponent(icalcomponent_new_clone(inner));
        }
        return native;
    }

    // A write whose item could not be read in time fails as such, not as a
    // missing item.
    void throwIfReadTimedOut() const
    {
        if (lastReadTimedOut)
            throw EventServiceError::store("The calendar service did not answer in time; nothing was changed.");
    }

    const std::vector<NativeComponent>& detachedOf(Client& client, const std::string& uid)
    {
        if (auto found = client.detached.find(uid); found != client.detached.end())
            return found->second;
        std::vector<NativeComponent> list;
        GSList* components = nullptr;
        if (watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
                return e_cal_client_get_objects_for_uid_sync(client.client, uid.c_str(), &components, cancellable,
                                                             nullptr);
            })) {
            for (GSList* item = components; item != nullptr; item = item->next) {
                ICalComponent* component = e_cal_component_get_icalcomponent(static_cast<ECalComponent*>(item->data));
                if (component != nullptr && recurrenceIdOf(nativeOf(component)))
                    list.push_back(cloneNative(component));
            }
            g_slist_free_full(components, g_object_unref);
        }
        return client.detached.emplace(uid, std::move(list)).first->second;
    }

    struct InstanceCollector {
        std::vector<std::pair<icaltimetype, icaltimetype>> instances;
    };

    static gboolean collectInstance(ICalComponent*, ICalTime* start, ICalTime* end, gpointer data, GCancellable*,
                                    GError**)
    {
        static_cast<InstanceCollector*>(data)->instances.emplace_back(nativeTime(start), nativeTime(end));
        return TRUE;
    }

    // The generated instances of a series master overlapping [from, to).
    std::vector<std::pair<icaltimetype, icaltimetype>> instancesOf(Client& client, icalcomponent* master, Instant from,
                                                                   Instant to, const PlatformCalendar& calendar)
    {
        InstanceCollector collector;
        ObjectRef<ICalComponent> component = glibComponent(master);
        if (!component)
            return {};
        ObjectRef<ICalTime> start(i_cal_time_new_from_timet_with_zone(static_cast<time_t>(wholeSecondsSince1970(from)),
                                                                      0, i_cal_timezone_get_utc_timezone()));
        ObjectRef<ICalTime> end(i_cal_time_new_from_timet_with_zone(static_cast<time_t>(wholeSecondsSince1970(to)), 0,
                                                                    i_cal_timezone_get_utc_timezone()));
        ObjectRef<ICalTimezone> defaultZone(
            i_cal_timezone_get_builtin_timezone(calendar.timeZone().identifier().c_str()));
        // Rules that take long to expand, and time zone look-ups that wait
        // on the service, give up with the read limit.
        watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
            return e_cal_recur_generate_instances_sync(component.get(), start.get(), end.get(), &Impl::collectInstance,
                                                       &collector, e_cal_client_tzlookup_cb, client.client,
                                                       defaultZone ? defaultZone.get() : nullptr, cancellable, nullptr);
        });
        return collector.instances;
    }

    // An occurrence record of a series at one generated instance.
    EventRecord occurrenceRecord(icalcomponent* master, const ReadContext& context, const icaltimetype& start,
                                 const icaltimetype& end)
    {
        EventRecord record = eds::readEvent(master, context, start, end);
        record.occurrenceDate = record.start;
        record.isDetached = false;
        return record;
    }

    EventRecord detachedRecord(icalcomponent* detached, const std::optional<RecurrenceRule>& rule,
                               const ReadContext& context)
    {
        EventRecord record = eds::readEvent(detached, context);
        record.recurrenceRule = rule;
        record.isDetached = true;
        return record;
    }

    // Every occurrence of one series in [from, to), detached ones included.
    void seriesOccurrences(Client& client, icalcomponent* master, const ReadContext& context, Instant from, Instant to,
                           std::vector<EventRecord>& out)
    {
        const char* uidText = icalcomponent_get_uid(master);
        const std::string uid = uidText != nullptr ? uidText : "";
        const auto rule = eds::readEvent(master, context).recurrenceRule;
        std::set<Instant> detachedDates;
        for (const auto& detached : detachedOf(client, uid)) {
            EventRecord record = detachedRecord(detached.get(), rule, context);
            if (record.occurrenceDate)
                detachedDates.insert(*record.occurrenceDate);
            if (overlaps(record, from, to))
                out.push_back(std::move(record));
        }
        for (const auto& [start, end] : instancesOf(client, master, from, to, context.calendar)) {
            EventRecord record = occurrenceRecord(master, context, start, end);
            if (detachedDates.contains(record.start) || !overlaps(record, from, to))
                continue;
            out.push_back(std::move(record));
        }
    }

    // Runs a query on the source's client; when it fails (a backend that went
    // away), once more on a newly opened client. The client, or none. A
    // query that ran out of time is not repeated (the calendar is slow, not
    // gone); one that could not be run has the store try again later.
    Client* queryWithRetry(ESource* source, bool taskList, const char* query, GSList** components)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            Client* client = clientFor(source, taskList);
            if (client == nullptr)
                break;
            ErrorHolder error;
            if (watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
                    return e_cal_client_get_object_list_sync(client->client, query, components, cancellable,
                                                             error.out());
                }))
                return client;
            if (g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                Log::debug([&] {
                    return "events: calendar " + client->uid + " took longer than " +
                           std::to_string(readLimit().count()) + " ms to read; showing what it had";
                });
                return nullptr;
            }
            if (auto found = clients.find(client->uid); found != clients.end()) {
                closeClient(*found->second);
                clients.erase(found);
            }
        }
        scheduleRetry();
        return nullptr;
    }

    // What a calendar last returned for [from, to), when the windows it
    // was read in cover it; the latest read of an item wins.
    std::optional<std::vector<EventRecord>> lastRead(const std::string& uid, Instant from, Instant to)
    {
        std::lock_guard lock(lastMutex);
        return lastReadLocked(uid, from, to);
    }

    std::optional<std::vector<EventRecord>> lastReadLocked(const std::string& uid, Instant from, Instant to)
    {
        auto found = lastReads.find(uid);
        if (found == lastReads.end())
            return std::nullopt;
        const auto& reads = found->second;
        std::vector<std::pair<Instant, Instant>> spans;
        for (const auto& read : reads)
            if (read.from < to && from < read.to)
                spans.emplace_back(read.from, read.to);
        std::sort(spans.begin(), spans.end());
        Instant reached = from;
        for (const auto& [start, end] : spans) {
            if (reached < start)
                break;
            reached = std::max(reached, end);
        }
        if (reached < to)
            return std::nullopt;
        std::vector<EventRecord> result;
        std::set<std::pair<std::string, Instant>> seen;
        for (auto read = reads.rbegin(); read != reads.rend(); ++read)
            for (const auto& record : read->records)
                if (overlaps(record, from, to) &&
                    seen.emplace(record.identifier, record.occurrenceDate.value_or(record.start)).second)
                    result.push_back(record);
        return result;
    }

    // Keeps what a calendar returned for a window: the latest windows, as
    // the service reads the shown days and the days around today apart.
    void remember(const std::string& uid, Instant from, Instant to, std::vector<EventRecord> records)
    {
        std::lock_guard lock(lastMutex);
        auto& reads = lastReads[uid];
        std::erase_if(reads, [&](const LastRead& read) { return !(read.from < from) && !(to < read.to); });
        if (reads.size() >= 16)
            reads.erase(reads.begin());
        reads.push_back(LastRead{from, to, std::move(records)});
    }

    // Reads during an outage: what each calendar last returned.
    std::vector<CalendarInfo> lastCalendarInfos(bool taskList);
    std::optional<std::string> lastDefaultCalendarID(bool taskList);
    std::vector<ReminderRecord> lastRemindersFor(const std::string& key);

    std::vector<EventRecord> lastEvents(Instant from, Instant to,
                                        const std::optional<std::vector<std::string>>& calendarIdentifiers)
    {
        std::vector<EventRecord> result;
        std::lock_guard lock(lastMutex);
        for (const auto& [uid, reads] : lastReads) {
            if (calendarIdentifiers &&
                std::find(calendarIdentifiers->begin(), calendarIdentifiers->end(), uid) == calendarIdentifiers->end())
                continue;
            if (auto records = lastReadLocked(uid, from, to))
                result.insert(result.end(), std::make_move_iterator(records->begin()),
                              std::make_move_iterator(records->end()));
        }
        return result;
    }

    std::vector<EventRecord> events(Instant from, Instant to,
                                    const std::optional<std::vector<std::string>>& calendarIdentifiers)
    {
        std::vector<EventRecord> result;
        const PlatformCalendar calendar = options.makeCalendar();
        std::vector<ObjectRef<ESource>> sources;
        if (calendarIdentifiers) {
            for (const auto& identifier : *calendarIdentifiers)
                if (auto source = sourceFor(identifier, false))
                    sources.push_back(std::move(source));
        } else {
            sources = enabledSources(false);
        }
        const std::string query =
            "(occur-in-time-range? (make-time \"" + isoTime(from) + "\") (make-time \"" + isoTime(to) + "\"))";
        bool allRead = true;
        for (auto& source : sources) {
            GSList* components = nullptr;
            Client* client = queryWithRetry(source.get(), false, query.c_str(), &components);
            if (client == nullptr) {
                allRead = false;
                // Unreadable for now: its last items stay shown.
                if (auto last = lastRead(e_source_get_uid(source.get()), from, to))
                    result.insert(result.end(), std::make_move_iterator(last->begin()),
                                  std::make_move_iterator(last->end()));
                continue;
            }
            const std::size_t firstOfCalendar = result.size();
            const ReadContext context = readContext(*client, calendar);
            std::set<std::string> series;
            std::vector<icalcomponent*> loose;
            for (GSList* item = components; item != nullptr; item = item->next) {
                icalcomponent* component = nativeOf(static_cast<ICalComponent*>(item->data));
                if (icalcomponent_isa(component) != ICAL_VEVENT_COMPONENT)
                    continue;
                if (recurrenceIdOf(component)) {
                    loose.push_back(component);
                    continue;
                }
                if (!hasRecurrences(component)) {
                    EventRecord record = eds::readEvent(component, context);
                    if (overlaps(record, from, to))
                        result.push_back(std::move(record));
                    continue;
                }
                if (const char* uid = icalcomponent_get_uid(component))
                    series.insert(uid);
                seriesOccurrences(*client, component, context, from, to, result);
            }
            // Detached occurrences whose series lies outside the range.
            for (icalcomponent* component : loose) {
                const char* uid = icalcomponent_get_uid(component);
                if (uid == nullptr || series.contains(uid))
                    continue;
                series.insert(uid);
                auto master = storedComponent(*client, uid);
                const auto rule = master ? eds::readEvent(master->get(), context).recurrenceRule : std::nullopt;
                for (const auto& detached : detachedOf(*client, uid)) {
                    EventRecord record = detachedRecord(detached.get(), rule, context);
                    if (overlaps(record, from, to))
                        result.push_back(std::move(record));
                }
            }
            g_slist_free_full(components, g_object_unref);
            remember(client->uid, from, to,
                     {result.begin() + static_cast<std::ptrdiff_t>(firstOfCalendar), result.end()});
        }
        // Every calendar answered: the next trouble starts with a short wait.
        if (allRead && retryTimer == nullptr)
            retryDelay = {};
        return result;
    }

    // The occurrence of a series whose occurrence date is exactly `date`.
    std::optional<EventRecord> occurrenceAt(Client& client, icalcomponent* master, const ReadContext& context,
                                            Instant date)
    {
        std::vector<EventRecord> found;
        seriesOccurrences(client, master, context, addingSeconds(date, std::int64_t{-86'400}),
                          addingSeconds(date, std::int64_t{172'800}), found);
        for (auto& record : found)
            if (record.occurrenceDate == date)
                return std::move(record);
        return std::nullopt;
    }

    std::optional<EventRecord> eventRecord(const ItemKey& key)
    {
        auto parts = splitItemIdentifier(key.identifier);
        if (!parts)
            return std::nullopt;
        Client* client = clientFor(parts->first, false);
        if (client == nullptr)
            return std::nullopt;
        auto master = storedComponent(*client, parts->second);
        if (!master || icalcomponent_isa(master->get()) != ICAL_VEVENT_COMPONENT)
            return std::nullopt;
        const ReadContext context = readContext(*client, options.makeCalendar());
        EventRecord record = eds::readEvent(master->get(), context);
        if (!hasRecurrences(master->get()) || !record.recurrenceRule)
            return record;
        if (key.occurrenceDate)
            if (auto occurrence = occurrenceAt(*client, master->get(), context, *key.occurrenceDate))
                return occurrence;
        if (auto first = occurrenceAt(*client, master->get(), context, record.start))
            return first;
        record.occurrenceDate = record.start;
        return record;
    }

    // MARK: Writing events

    [[noreturn]] void fail(const ErrorHolder& error, const std::string& notFoundText)
    {
        if (error.error != nullptr && error.error->domain == E_CAL_CLIENT_ERROR &&
            error.error->code == E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND)
            throw EventServiceError::itemNotFound(notFoundText);
        if (error.error != nullptr && error.error->domain == E_CLIENT_ERROR &&
            error.error->code == E_CLIENT_ERROR_PERMISSION_DENIED)
            throw EventServiceError::store("The calendar refused the change: " + error.message());
        if (g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            throw EventServiceError::store("The calendar service did not answer in time; the change may not be saved.");
        throw EventServiceError::store(error.message());
    }

    std::string create(Client& client, icalcomponent* component, const std::string& notFoundText)
    {
        ObjectRef<ICalComponent> glib = glibComponent(component);
        gchar* uid = nullptr;
        ErrorHolder error;
        if (!watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
                return e_cal_client_create_object_sync(client.client, glib.get(), E_CAL_OPERATION_FLAG_NONE, &uid,
                                                       cancellable, error.out());
            }))
            fail(error, notFoundText);
        std::string result =
            uid != nullptr ? uid : (icalcomponent_get_uid(component) ? icalcomponent_get_uid(component) : "");
        g_free(uid);
        client.detached.erase(result);
        return result;
    }

    void modify(Client& client, icalcomponent* component, ECalObjModType mod, const std::string& notFoundText)
    {
        ObjectRef<ICalComponent> glib = glibComponent(component);
        ErrorHolder error;
        if (!watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
                return e_cal_client_modify_object_sync(client.client, glib.get(), mod, E_CAL_OPERATION_FLAG_NONE,
                                                       cancellable, error.out());
            }))
            fail(error, notFoundText);
        if (const char* uid = icalcomponent_get_uid(component))
            client.detached.erase(uid);
    }

    void remove(Client& client, const std::string& uid, const std::optional<std::string>& rid, ECalObjModType mod,
                const std::string& notFoundText)
    {
        ErrorHolder error;
        if (!watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
                return e_cal_client_remove_object_sync(client.client, uid.c_str(), rid ? rid->c_str() : nullptr, mod,
                                                       E_CAL_OPERATION_FLAG_NONE, cancellable, error.out());
            }))
            fail(error, notFoundText);
        client.detached.erase(uid);
    }

    // The RECURRENCE-ID value of an occurrence date, in the form of the
    // series' DTSTART: a date, a UTC time, or a wall time in its zone.
    std::pair<icaltimetype, std::optional<std::string>> recurrenceIdFor(icalcomponent* master, Instant date,
                                                                        const PlatformCalendar& calendar)
    {
        icalproperty* start = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
        const icaltimetype startTime = start != nullptr ? icalproperty_get_dtstart(start) : icaltime_null_time();
        if (startTime.is_date)
            return {eds::dateOf(DayDate::containing(date, calendar)), std::nullopt};
        if (icaltime_is_utc(startTime))
            return {eds::timeIn(date, PlatformTimeZone::utc()), std::nullopt};
        std::optional<std::string> tzid;
        if (start != nullptr)
            if (icalparameter* parameter = icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER))
                if (const char* name = icalparameter_get_tzid(parameter))
                    tzid = std::string(name);
        icaltimezone* zone = nullptr;
        if (tzid) {
            zone = zoneNamed(tzid->c_str());
        }
        icaltimetype time =
            zone != nullptr ? icaltime_from_timet_with_zone(static_cast<time_t>(wholeSecondsSince1970(date)), 0, zone)
                            : eds::floatingTime(date, calendar.timeZone());
        time.zone = nullptr;
        time.is_date = 0;
        return {time, tzid};
    }

    // The RECURRENCE-ID text that names an occurrence in EDS calls: a date,
    // or the time in UTC.
    std::string ridFor(icalcomponent* master, Instant date, const PlatformCalendar& calendar)
    {
        const auto [rid, tzid] = recurrenceIdFor(master, date, calendar);
        if (rid.is_date)
            return ridText(rid);
        return ridText(eds::timeIn(date, PlatformTimeZone::utc()));
    }

    std::string ridText(const icaltimetype& time)
    {
        const char* text = icaltime_as_ical_string(time);
        return text != nullptr ? text : "";
    }

    // The component of one occurrence: its detached component, or the
    // master without repetition and with the RECURRENCE-ID.
    NativeComponent occurrenceComponent(Client& client, icalcomponent* master, const std::string& uid, Instant date,
                                        const PlatformCalendar& calendar, const ReadContext& context)
    {
        for (const auto& detached : detachedOf(client, uid)) {
            if (auto rid = recurrenceIdOf(detached.get()))
                if (eds::instantOf(*rid, context.calendar) == date)
                    return NativeComponent(icalcomponent_new_clone(detached.get()));
        }
        NativeComponent component(icalcomponent_new_clone(master));
        eds::removeRepetition(component.get());
        // Alarms, attendees and the rest stay; only times are the occurrence's.
        auto [rid, tzid] = recurrenceIdFor(master, date, calendar);
        icalproperty* property = icalproperty_new_recurrenceid(rid);
        if (rid.is_date)
            icalproperty_add_parameter(property, icalparameter_new_value(ICAL_VALUE_DATE));
        else if (tzid)
            icalproperty_add_parameter(property, icalparameter_new_tzid(tzid->c_str()));
        icalcomponent_add_property(component.get(), property);
        return component;
    }

    // Ends a series before an occurrence: the backend's this-and-future
    // removal where it has one, else a rule that ends the day before and the
    // removal of later detached occurrences.
    void truncate(Client& client, icalcomponent* master, const std::string& uid, Instant date,
                  const PlatformCalendar& calendar, const std::string& notFoundText)
    {
        const auto [rid, tzid] = recurrenceIdFor(master, date, calendar);
        if (!hasCapability(client, E_CAL_STATIC_CAPABILITY_NO_THISANDFUTURE)) {
            remove(client, uid, ridFor(master, date, calendar), E_CAL_OBJ_MOD_THIS_AND_FUTURE, notFoundText);
            return;
        }
        NativeComponent series(icalcomponent_new_clone(master));
        if (icalproperty* rule = icalcomponent_get_first_property(series.get(), ICAL_RRULE_PROPERTY)) {
            icalrecurrencetype value = icalproperty_get_rrule(rule);
            value.count = 0;
            const DayDate day = DayDate::containing(date, calendar).addingDays(-1);
            if (rid.is_date)
                value.until = eds::dateOf(day);
            else
                value.until = eds::timeIn(addingSeconds(date, std::int64_t{-1}), PlatformTimeZone::utc());
            icalproperty_set_rrule(rule, value);
        }
        modify(client, series.get(), E_CAL_OBJ_MOD_ALL, notFoundText);
        const ReadContext context = readContext(client, calendar);
        std::vector<std::string> later;
        for (const auto& detached : detachedOf(client, uid))
            if (auto detachedRid = recurrenceIdOf(detached.get()))
                if (eds::instantOf(*detachedRid, calendar) >= date)
                    later.push_back(ridText(*detachedRid));
        for (const auto& text : later)
            remove(client, uid, text, E_CAL_OBJ_MOD_THIS, notFoundText);
    }

    // Copies a whole event (series and detached occurrences) into another
    // calendar under the same UID.
    void copyEvent(Client& from, Client& to, icalcomponent* master, const std::string& uid,
                   const std::string& notFoundText)
    {
        create(to, master, notFoundText);
        std::vector<NativeComponent> copies;
        for (const auto& detached : detachedOf(from, uid))
            copies.emplace_back(icalcomponent_new_clone(detached.get()));
        for (const auto& detached : copies)
            modify(to, detached.get(), E_CAL_OBJ_MOD_THIS, notFoundText);
    }

    std::string saveEvent(const EventRecord& record, EventSpan span)
    {
        const PlatformCalendar calendar = options.makeCalendar();
        if (record.identifier.empty()) {
            Client& target = writableClient(record.calendarIdentifier, false);
            gchar* generated = e_util_generate_uid();
            const std::string uid = generated;
            g_free(generated);
            NativeComponent component(eds::newComponent(ICAL_VEVENT_COMPONENT, uid));
            eds::applyEvent(record, std::nullopt, component.get(), calendar);
            return itemIdentifier(record.calendarIdentifier, create(target, component.get(), uid));
        }

        const ItemKey key = record.itemKey();
        const std::string notFound = key.string();
        auto parts = splitItemIdentifier(record.identifier);
        if (!parts)
            throw EventServiceError::itemNotFound(notFound);
        const auto& [sourceUid, uid] = *parts;
        Client* sourceClient = &existingClient(sourceUid, false);
        auto master = storedComponent(*sourceClient, uid);
        if (!master) {
            throwIfReadTimedOut();
            throw EventServiceError::itemNotFound(notFound);
        }
        Client& source = writableClient(sourceUid, false);
        Client& target = writableClient(record.calendarIdentifier, false);
        const bool moves = &source != &target;
        const ReadContext context = readContext(source, calendar);
        const EventRecord stored = eds::readEvent(master->get(), context);

        if (!hasRecurrences(master->get()) || !stored.recurrenceRule) {
            NativeComponent updated(icalcomponent_new_clone(master->get()));
            eds::applyEvent(record, stored, updated.get(), calendar, context.resolveZone);
            if (!moves) {
                modify(source, updated.get(), E_CAL_OBJ_MOD_ALL, notFound);
                return record.identifier;
            }
            copyEvent(source, target, updated.get(), uid, notFound);
            remove(source, uid, std::nullopt, E_CAL_OBJ_MOD_ALL, notFound);
            return itemIdentifier(record.calendarIdentifier, uid);
        }

        const Instant date = record.occurrenceDate.value_or(record.start);
        if (span == EventSpan::futureEvents && date <= stored.start) {
            // The whole series, from its first occurrence.
            NativeComponent updated(icalcomponent_new_clone(master->get()));
            EventRecord before = stored;
            before.occurrenceDate = record.occurrenceDate;
            eds::applyEvent(record, before, updated.get(), calendar, context.resolveZone);
            if (!moves) {
                modify(source, updated.get(), E_CAL_OBJ_MOD_ALL, notFound);
                return record.identifier;
            }
            copyEvent(source, target, updated.get(), uid, notFound);
            remove(source, uid, std::nullopt, E_CAL_OBJ_MOD_ALL, notFound);
            return itemIdentifier(record.calendarIdentifier, uid);
        }

        auto occurrence = occurrenceAt(source, master->get(), context, date);
        if (!occurrence)
            throw EventServiceError::itemNotFound(notFound);
        NativeComponent component = occurrenceComponent(source, master->get(), uid, date, calendar, context);
        EventRecord before = *occurrence;

        if (span == EventSpan::thisEvent) {
            before.recurrenceRule = record.recurrenceRule;
            eds::applyEvent(record, before, component.get(), calendar, context.resolveZone);
            if (!moves) {
                modify(source, component.get(), E_CAL_OBJ_MOD_THIS, notFound);
                return record.identifier;
            }
            // The occurrence leaves its series as an event of its own.
            removeAll(component.get(), ICAL_RECURRENCEID_PROPERTY);
            const std::string newUid = newIdentifier();
            icalcomponent_set_uid(component.get(), newUid.c_str());
            create(target, component.get(), notFound);
            remove(source, uid, ridFor(master->get(), date, calendar), E_CAL_OBJ_MOD_THIS, notFound);
            return itemIdentifier(record.calendarIdentifier, newUid);
        }

        // This and later occurrences: a new series from this occurrence on,
        // saved before the old series is ended the day before.
        removeAll(component.get(), ICAL_RECURRENCEID_PROPERTY);
        const std::string newUid = newIdentifier();
        icalcomponent_set_uid(component.get(), newUid.c_str());
        EventRecord written = record;
        if (written.recurrenceRule && stored.recurrenceRule && *written.recurrenceRule == *stored.recurrenceRule) {
            if (auto count = written.recurrenceRule->end.countValue()) {
                const DayDate firstDay = DayDate::containing(stored.start, calendar);
                const DayDate dateDay = DayDate::containing(date, calendar);
                std::int64_t before_ = 0;
                if (auto range = DayRange::make(firstDay, dateDay.addingDays(-1)))
                    before_ = static_cast<std::int64_t>(
                        RecurrenceExpander::occurrences(*written.recurrenceRule, firstDay, *range, *count).size());
                written.recurrenceRule->end = RecurrenceRule::End::count(std::max<std::int64_t>(*count - before_, 1));
            }
        }
        before.recurrenceRule = std::nullopt;
        eds::applyEvent(written, before, component.get(), calendar, context.resolveZone);
        if (!written.recurrenceRule)
            eds::removeRepetition(component.get());
        create(target, component.get(), notFound);
        truncate(source, master->get(), uid, date, calendar, notFound);
        return itemIdentifier(record.calendarIdentifier, newUid);
    }

    static void removeAll(icalcomponent* component, icalproperty_kind kind)
    {
        while (icalproperty* property = icalcomponent_get_first_property(component, kind)) {
            icalcomponent_remove_property(component, property);
            icalproperty_free(property);
        }
    }

    static std::string newIdentifier()
    {
        gchar* generated = e_util_generate_uid();
        std::string uid = generated;
        g_free(generated);
        return uid;
    }

    void removeEvent(const ItemKey& key, EventSpan span)
    {
        const PlatformCalendar calendar = options.makeCalendar();
        const std::string notFound = key.string();
        auto parts = splitItemIdentifier(key.identifier);
        if (!parts)
            throw EventServiceError::itemNotFound(notFound);
        const auto& [sourceUid, uid] = *parts;
        Client* found = &existingClient(sourceUid, false);
        auto master = storedComponent(*found, uid);
        if (!master) {
            throwIfReadTimedOut();
            throw EventServiceError::itemNotFound(notFound);
        }
        Client& client = writableClient(sourceUid, false);
        const ReadContext context = readContext(client, calendar);
        const EventRecord stored = eds::readEvent(master->get(), context);
        if (!hasRecurrences(master->get()) || !key.occurrenceDate) {
            remove(client, uid, std::nullopt, E_CAL_OBJ_MOD_ALL, notFound);
            return;
        }
        const Instant date = *key.occurrenceDate;
        if (span == EventSpan::futureEvents) {
            if (date <= stored.start)
                remove(client, uid, std::nullopt, E_CAL_OBJ_MOD_ALL, notFound);
            else
                truncate(client, master->get(), uid, date, calendar, notFound);
            return;
        }
        if (!occurrenceAt(client, master->get(), context, date))
            throw EventServiceError::itemNotFound(notFound);
        remove(client, uid, ridFor(master->get(), date, calendar), E_CAL_OBJ_MOD_THIS, notFound);
    }

    // MARK: Reminders

    std::vector<ReminderRecord> reminders(const std::vector<std::string>& identifiers, bool completed,
                                          std::optional<Instant> from, std::optional<Instant> to)
    {
        std::vector<ReminderRecord> result;
        const PlatformCalendar calendar = options.makeCalendar();
        const char* query = completed ? "(is-completed?)" : "(not (is-completed?))";
        for (const auto& identifier : identifiers) {
            auto source = sourceFor(identifier, true);
            if (!source)
                continue;
            GSList* components = nullptr;
            Client* client = queryWithRetry(source.get(), true, query, &components);
            if (client == nullptr)
                continue;
            const ReadContext context = readContext(*client, calendar);
            for (GSList* item = components; item != nullptr; item = item->next) {
                icalcomponent* component = nativeOf(static_cast<ICalComponent*>(item->data));
                if (icalcomponent_isa(component) != ICAL_VTODO_COMPONENT || recurrenceIdOf(component))
                    continue;
                ReminderRecord record = eds::readReminder(component, context);
                if (record.isCompleted != completed)
                    continue;
                if (completed && (from || to)) {
                    if (!record.completionDate)
                        continue;
                    if ((from && *record.completionDate < *from) || (to && *record.completionDate > *to))
                        continue;
                }
                result.push_back(std::move(record));
            }
            g_slist_free_full(components, g_object_unref);
        }
        return result;
    }

    std::optional<ReminderRecord> reminderRecord(const std::string& identifier)
    {
        auto parts = splitItemIdentifier(identifier);
        if (!parts)
            return std::nullopt;
        Client* client = clientFor(parts->first, true);
        if (client == nullptr)
            return std::nullopt;
        auto component = storedComponent(*client, parts->second);
        if (!component || icalcomponent_isa(component->get()) != ICAL_VTODO_COMPONENT)
            return std::nullopt;
        return eds::readReminder(component->get(), readContext(*client, options.makeCalendar()));
    }

    void checkTaskCapabilities(Client& client, const ReminderRecord& record,
                               const std::optional<ReminderRecord>& before)
    {
        if (record.recurrenceRule && (!before || before->recurrenceRule != record.recurrenceRule) &&
            !hasCapability(client, E_CAL_STATIC_CAPABILITY_TASK_CAN_RECUR))
            throw EventServiceError::notSupported("A repeating reminder in " + titleOf(client.uid));
        if (!record.alarmOffsets.empty() && (!before || before->alarmOffsets != record.alarmOffsets) &&
            hasCapability(client, E_CAL_STATIC_CAPABILITY_TASK_NO_ALARM))
            throw EventServiceError::notSupported("An alert on a reminder in " + titleOf(client.uid));
        const bool timed = (record.dueDate && record.dueDate->hour) || (record.startDate && record.startDate->hour);
        if (timed && (!before || before->dueDate != record.dueDate || before->startDate != record.startDate) &&
            hasCapability(client, E_CAL_STATIC_CAPABILITY_TASK_DATE_ONLY))
            throw EventServiceError::notSupported("A reminder time in " + titleOf(client.uid));
    }

    static CalendarDateComponents movedTo(CalendarDateComponents components, DayDate day)
    {
        components.year = day.year();
        components.month = day.month();
        components.day = day.day();
        return components;
    }

    std::string saveReminder(const ReminderRecord& record)
    {
        const PlatformCalendar calendar = options.makeCalendar();
        if (record.identifier.empty()) {
            Client& target = writableClient(record.calendarIdentifier, true);
            checkTaskCapabilities(target, record, std::nullopt);
            const std::string uid = newIdentifier();
            NativeComponent component(eds::newComponent(ICAL_VTODO_COMPONENT, uid));
            eds::applyReminder(record, std::nullopt, component.get(), calendar);
            return itemIdentifier(record.calendarIdentifier, create(target, component.get(), uid));
        }
        auto parts = splitItemIdentifier(record.identifier);
        if (!parts)
            throw EventServiceError::itemNotFound(record.identifier);
        const auto& [sourceUid, uid] = *parts;
        Client* found = &existingClient(sourceUid, true);
        auto stored = storedComponent(*found, uid);
        if (!stored)
            throwIfReadTimedOut();
        if (!stored || icalcomponent_isa(stored->get()) != ICAL_VTODO_COMPONENT)
            throw EventServiceError::itemNotFound(record.identifier);
        Client& source = writableClient(sourceUid, true);
        Client& target = writableClient(record.calendarIdentifier, true);
        const ReminderRecord before = eds::readReminder(stored->get(), readContext(source, calendar));
        checkTaskCapabilities(target, record, &source == &target ? std::optional(before) : std::nullopt);

        std::optional<DayDate> nextDay;
        if (record.isCompleted && !before.isCompleted && before.recurrenceRule && before.dueDate &&
            before.dueDate->year && before.dueDate->month && before.dueDate->day &&
            !hasCapability(source, E_CAL_STATIC_CAPABILITY_TASK_HANDLE_RECUR)) {
            if (auto due = DayDate::make(*before.dueDate->year, *before.dueDate->month, *before.dueDate->day))
                nextDay = RecurrenceExpander::nextOccurrence(*before.recurrenceRule, *due, *due, nextDueHorizonDays);
        }
        if (nextDay && &source == &target) {
            // Completing a repeating task: a completed copy keeps this
            // occurrence, and the task moves on to its next day.
            NativeComponent copy(icalcomponent_new_clone(stored->get()));
            const std::string copyUid = newIdentifier();
            icalcomponent_set_uid(copy.get(), copyUid.c_str());
            eds::removeRepetition(copy.get());
            ReminderRecord completedCopy = before;
            completedCopy.recurrenceRule.reset();
            ReminderRecord copyBefore = completedCopy;
            completedCopy.isCompleted = true;
            completedCopy.completionDate = record.completionDate.value_or(systemNow());
            eds::applyReminder(completedCopy, copyBefore, copy.get(), calendar);
            create(source, copy.get(), record.identifier);

            ReminderRecord movedOn = record;
            movedOn.dueDate = movedTo(*before.dueDate, *nextDay);
            if (before.startDate)
                movedOn.startDate = movedTo(*before.startDate, *nextDay);
            movedOn.isCompleted = false;
            movedOn.completionDate.reset();
            movedOn.recurrenceRule = before.recurrenceRule;
            if (auto count = movedOn.recurrenceRule->end.countValue())
                movedOn.recurrenceRule->end = RecurrenceRule::End::count(std::max<std::int64_t>(*count - 1, 1));
            NativeComponent updated(icalcomponent_new_clone(stored->get()));
            eds::applyReminder(movedOn, before, updated.get(), calendar);
            modify(source, updated.get(), E_CAL_OBJ_MOD_ALL, record.identifier);
            return record.identifier;
        }

        NativeComponent updated(icalcomponent_new_clone(stored->get()));
        eds::applyReminder(record, before, updated.get(), calendar);
        if (&source == &target) {
            modify(source, updated.get(), E_CAL_OBJ_MOD_ALL, record.identifier);
            return record.identifier;
        }
        create(target, updated.get(), record.identifier);
        remove(source, uid, std::nullopt, E_CAL_OBJ_MOD_ALL, record.identifier);
        return itemIdentifier(record.calendarIdentifier, uid);
    }

    void removeReminder(const std::string& identifier)
    {
        auto parts = splitItemIdentifier(identifier);
        if (!parts)
            throw EventServiceError::itemNotFound(identifier);
        Client* found = &existingClient(parts->first, true);
        auto stored = storedComponent(*found, parts->second);
        if (!stored)
            throwIfReadTimedOut();
        if (!stored || icalcomponent_isa(stored->get()) != ICAL_VTODO_COMPONENT)
            throw EventServiceError::itemNotFound(identifier);
        Client& client = writableClient(parts->first, true);
        remove(client, parts->second, std::nullopt, E_CAL_OBJ_MOD_ALL, identifier);
    }

    // MARK: Calendars

    std::vector<CalendarInfo> calendarInfos(bool taskList)
    {
        std::vector<CalendarInfo> result;
        for (auto& source : enabledSources(taskList)) {
            ESource* raw = source.get();
            CalendarInfo info;
            info.id = e_source_get_uid(raw);
            const char* name = e_source_get_display_name(raw);
            info.title = name != nullptr ? name : "";
            auto* extension = static_cast<ESourceSelectable*>(e_source_get_extension(raw, extensionName(taskList)));
            const char* color = e_source_selectable_get_color(extension);
            info.color = color != nullptr ? eds::colorFromSpec(color).value_or(RGBAColor::neutral) : RGBAColor::neutral;
            const char* backend = e_source_backend_get_backend_name(E_SOURCE_BACKEND(extension));
            info.sourceKind = eds::sourceKindForBackend(backend != nullptr ? backend : "");
            if (const char* parent = e_source_get_parent(raw)) {
                ObjectRef<ESource> account(e_source_registry_ref_source(registry, parent));
                if (account)
                    if (const char* accountName = e_source_get_display_name(account.get()))
                        info.sourceTitle = accountName;
            }
            Client* client = clientFor(raw, taskList);
            info.allowsModifications = client != nullptr && !isReadOnly(*client);
            info.isReminderList = taskList;
            result.push_back(std::move(info));
        }
        std::lock_guard lock(lastMutex);
        lastCalendars[taskList ? 1 : 0] = result;
        return result;
    }

    std::optional<std::string> defaultCalendarID(bool taskList)
    {
        if (registry == nullptr)
            return std::nullopt;
        ObjectRef<ESource> source(taskList ? e_source_registry_ref_default_task_list(registry)
                                           : e_source_registry_ref_default_calendar(registry));
        if (!source || !e_source_has_extension(source.get(), extensionName(taskList)) ||
            !e_source_registry_check_enabled(registry, source.get())) {
            std::lock_guard lock(lastMutex);
            return lastDefaults[taskList ? 1 : 0] = std::nullopt;
        }
        std::lock_guard lock(lastMutex);
        return lastDefaults[taskList ? 1 : 0] = std::string(e_source_get_uid(source.get()));
    }

    std::string addLocalCalendar(const std::string& title, const std::string& color, bool taskList,
                                 const std::string& file = {})
    {
        ErrorHolder error;
        ObjectRef<ESource> source(e_source_new(nullptr, nullptr, error.out()));
        if (!source)
            throw EventServiceError::store(error.message());
        e_source_set_parent(source.get(), "local-stub");
        e_source_set_display_name(source.get(), title.c_str());
        void* extension = e_source_get_extension(source.get(), extensionName(taskList));
        e_source_backend_set_backend_name(E_SOURCE_BACKEND(extension), "local");
        e_source_selectable_set_color(E_SOURCE_SELECTABLE(extension), color.c_str());
        if (!file.empty()) {
            auto* local = E_SOURCE_LOCAL(e_source_get_extension(source.get(), E_SOURCE_EXTENSION_LOCAL_BACKEND));
            GFile* custom = g_file_new_for_path(file.c_str());
            e_source_local_set_custom_file(local, custom);
            g_object_unref(custom);
            e_source_local_set_writable(local, TRUE);
        }
        GList list{source.get(), nullptr, nullptr};
        if (!watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
                return e_source_registry_create_sources_sync(registry, &list, cancellable, error.out());
            }))
            throw EventServiceError::store(error.message());
        const std::string uid = e_source_get_uid(source.get());
        // The registry learns of the new source through this thread's
        // context; let it before answering (a maintenance call only).
        const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        while (!sourceFor(uid, taskList) && g_get_monotonic_time() < deadline)
            if (!g_main_context_iteration(context, FALSE))
                g_usleep(5000);
        // A new calendar's backend reads as read-only until it has opened.
        while (g_get_monotonic_time() < deadline) {
            Client* client = clientFor(uid, taskList);
            if (client != nullptr && !backendReadOnly(*client))
                break;
            g_usleep(10'000);
        }
        return uid;
    }

    std::string importICalendar(const std::string& calendarIdentifier, const std::string& text, bool taskList)
    {
        Client& client = writableClient(calendarIdentifier, taskList);
        NativeComponent parsed(icalparser_parse_string(text.c_str()));
        if (parsed.get() == nullptr)
            throw EventServiceError::invalidRequest("Not iCalendar text.");
        const icalcomponent_kind kind = taskList ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT;
        std::vector<icalcomponent*> components;
        if (icalcomponent_isa(parsed.get()) == kind) {
            components.push_back(parsed.get());
        } else {
            for (icalcomponent* inner = icalcomponent_get_first_component(parsed.get(), kind); inner != nullptr;
                 inner = icalcomponent_get_next_component(parsed.get(), kind))
                components.push_back(inner);
        }
        if (components.empty())
            throw EventServiceError::invalidRequest("No event or task in the text.");
        for (icalcomponent* zone = icalcomponent_get_first_component(parsed.get(), ICAL_VTIMEZONE_COMPONENT);
             zone != nullptr; zone = icalcomponent_get_next_component(parsed.get(), ICAL_VTIMEZONE_COMPONENT)) {
            ObjectRef<ICalComponent> glib = glibComponent(zone);
            ObjectRef<ICalTimezone> timezone(i_cal_timezone_new());
            if (glib && i_cal_timezone_set_component(timezone.get(), glib.get())) {
                ErrorHolder error;
                if (!watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
                        return e_cal_client_add_timezone_sync(client.client, timezone.get(), cancellable, error.out());
                    }))
                    fail(error, calendarIdentifier);
            }
        }
        const std::string uid = create(client, components.front(), calendarIdentifier);
        for (std::size_t i = 1; i < components.size(); ++i)
            modify(client, components[i], E_CAL_OBJ_MOD_THIS, calendarIdentifier);
        return itemIdentifier(calendarIdentifier, uid);
    }

    std::optional<std::string> storedICalendar(const std::string& identifier, bool taskList)
    {
        auto parts = splitItemIdentifier(identifier);
        if (!parts)
            return std::nullopt;
        Client* client = clientFor(parts->first, taskList);
        if (client == nullptr)
            return std::nullopt;
        GSList* components = nullptr;
        if (!watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
                return e_cal_client_get_objects_for_uid_sync(client->client, parts->second.c_str(), &components,
                                                             cancellable, nullptr);
            }))
            return std::nullopt;
        std::string text;
        for (GSList* item = components; item != nullptr; item = item->next) {
            gchar* one = e_cal_component_get_as_string(static_cast<ECalComponent*>(item->data));
            if (one != nullptr)
                text += one;
            g_free(one);
        }
        g_slist_free_full(components, g_object_unref);
        if (text.empty())
            return std::nullopt;
        return text;
    }

    void reset()
    {
        for (auto& [uid, client] : clients)
            client->detached.clear();
    }

    void disableCalendar(const std::string& uid)
    {
        if (registry == nullptr)
            throw EventServiceError::store("The calendar service is not available.");
        ObjectRef<ESource> source(e_source_registry_ref_source(registry, uid.c_str()));
        if (!source)
            throw EventServiceError::calendarNotFound(uid);
        e_source_set_enabled(source.get(), FALSE);
        ErrorHolder error;
        if (!watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
                return e_source_write_sync(source.get(), cancellable, error.out());
            }))
            throw EventServiceError::store(error.message());
    }

    // Only a calendar kept in a file of its own can be made read-only (the
    // local backend follows the setting while open).
    void setCalendarWritable(const std::string& uid, bool writable)
    {
        if (registry == nullptr)
            throw EventServiceError::store("The calendar service is not available.");
        ObjectRef<ESource> source(e_source_registry_ref_source(registry, uid.c_str()));
        if (!source)
            throw EventServiceError::calendarNotFound(uid);
        if (!e_source_has_extension(source.get(), E_SOURCE_EXTENSION_LOCAL_BACKEND))
            throw EventServiceError::notSupported("Making this calendar read-only");
        auto* local = E_SOURCE_LOCAL(e_source_get_extension(source.get(), E_SOURCE_EXTENSION_LOCAL_BACKEND));
        GFile* custom = e_source_local_dup_custom_file(local);
        if (custom == nullptr)
            throw EventServiceError::notSupported("Making this calendar read-only");
        g_object_unref(custom);
        e_source_local_set_writable(local, writable ? TRUE : FALSE);
        ErrorHolder error;
        if (!watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
                return e_source_write_sync(source.get(), cancellable, error.out());
            }))
            throw EventServiceError::store(error.message());
    }

    void removeCalendar(const std::string& uid)
    {
        if (registry == nullptr)
            throw EventServiceError::store("The calendar service is not available.");
        ObjectRef<ESource> source(e_source_registry_ref_source(registry, uid.c_str()));
        if (!source)
            throw EventServiceError::calendarNotFound(uid);
        ErrorHolder error;
        if (!watchdog.guard(readLimit(), [&](GCancellable* cancellable) {
                return e_source_remove_sync(source.get(), cancellable, error.out());
            }))
            throw EventServiceError::store(error.message());
        // Let the registry learn of it before answering (maintenance only).
        const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        while (g_get_monotonic_time() < deadline) {
            ObjectRef<ESource> still(e_source_registry_ref_source(registry, uid.c_str()));
            if (!still)
                break;
            if (!g_main_context_iteration(context, FALSE))
                g_usleep(5000);
        }
    }

    Options options;
    Watchdog watchdog;
    // The store itself, held by the loop thread after the store was
    // destroyed while the thread was stuck (loop thread only by then).
    std::shared_ptr<Impl> lastReference;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    ChangeBroadcaster changes;

    // Callers that gave up on the loop thread and whose work it has not
    // finished or skipped yet.
    std::atomic<int> stuckCalls{0};

    std::mutex mutex;
    std::condition_variable condition;
    Connection connection = Connection::idle;
    std::uint64_t attempt = 0;
    std::string problem;

    // Through an outage: true once connected, and while connecting again.
    bool everConnected = false;
    bool recovering = false;

    struct LastRead {
        Instant from;
        Instant to;
        std::vector<EventRecord> records;
    };

    // What the calendars last returned, for outages and a stuck loop:
    // written on the loop thread, read on any, under lastMutex.
    std::mutex lastMutex;
    std::map<std::string, std::vector<LastRead>> lastReads;
    std::vector<CalendarInfo> lastCalendars[2];
    std::optional<std::string> lastDefaults[2];
    std::map<std::string, std::vector<ReminderRecord>> lastReminders;

    // Loop thread only.
    bool stopping = false;
    bool lastReadTimedOut = false;
    GSource* retryTimer = nullptr;
    std::chrono::milliseconds retryDelay{};
    GDBusConnection* bus = nullptr;
    guint registryWatch = 0;
    bool registryOwnerSeen = false;
    std::optional<std::chrono::steady_clock::time_point> lostAt;
    GCancellable* cancellable = nullptr;
    ESourceRegistry* registry = nullptr;
    std::map<std::string, std::unique_ptr<Client>> clients;
    std::vector<std::string> identities;
    bool identitiesRead = false;
};

EdsEventStore::EdsEventStore() : EdsEventStore(Options{}) {}

EdsEventStore::EdsEventStore(Options options) : impl_(std::make_shared<Impl>(std::move(options))) {}

EdsEventStore::~EdsEventStore()
{
    Impl::shutDown(std::move(impl_));
}

std::string EdsEventStore::connectionProblem() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->problem;
}

bool EdsEventStore::isConnected() const
{
    return impl_->isConnected();
}

namespace {

std::string reminderQueryKey(bool completed, const std::vector<std::string>& identifiers, std::optional<Instant> from,
                             std::optional<Instant> to)
{
    std::string key = completed ? "done" : "open";
    for (const auto& identifier : identifiers)
        key += "\n" + identifier;
    key += "\n" + (from ? std::to_string(from->time_since_epoch().count()) : std::string("-"));
    key += "\n" + (to ? std::to_string(to->time_since_epoch().count()) : std::string("-"));
    return key;
}

} // namespace

EdsEventStore::Impl::Reach EdsEventStore::Impl::reach()
{
    if (ensureConnected(false))
        return Reach::connected;
    std::lock_guard lock(mutex);
    return everConnected ? Reach::outage : Reach::denied;
}

[[noreturn]] void EdsEventStore::Impl::failWrite(EventEntity entity, Reach reached)
{
    if (reached == Reach::denied)
        throw EventServiceError::accessNotGranted(entity);
    std::string why;
    {
        std::lock_guard lock(mutex);
        why = problem;
    }
    throw EventServiceError::store("The calendar service is not available right now (" + why +
                                   "); nothing was changed. Try again in a moment.");
}

EventStoreProtocol::AccessState EdsEventStore::authorizationStatus(EventEntity)
{
    return impl_->reach() != Impl::Reach::denied ? AccessState::fullAccess : AccessState::denied;
}

bool EdsEventStore::requestFullAccess(EventEntity)
{
    if (impl_->ensureConnected(true))
        return true;
    std::lock_guard lock(impl_->mutex);
    return impl_->everConnected;
}

// Reads during an outage, or while the loop is stuck: what was last read.
std::vector<CalendarInfo> EdsEventStore::Impl::lastCalendarInfos(bool taskList)
{
    std::lock_guard lock(lastMutex);
    // Shown as before, but nothing can be changed until the service answers.
    auto infos = lastCalendars[taskList ? 1 : 0];
    for (auto& info : infos)
        info.allowsModifications = false;
    return infos;
}

std::optional<std::string> EdsEventStore::Impl::lastDefaultCalendarID(bool taskList)
{
    std::lock_guard lock(lastMutex);
    return lastDefaults[taskList ? 1 : 0];
}

std::vector<ReminderRecord> EdsEventStore::Impl::lastRemindersFor(const std::string& key)
{
    std::lock_guard lock(lastMutex);
    auto found = lastReminders.find(key);
    return found != lastReminders.end() ? found->second : std::vector<ReminderRecord>{};
}

std::vector<CalendarInfo> EdsEventStore::calendarInfos(EventEntity entity)
{
    const bool taskList = entity == EventEntity::reminder;
    switch (impl_->reach()) {
    case Impl::Reach::denied:
        return {};
    case Impl::Reach::outage:
        return impl_->lastCalendarInfos(taskList);
    case Impl::Reach::connected:
        break;
    }
    return impl_->runOr([impl = impl_.get(), taskList] { return impl->calendarInfos(taskList); },
                        [&] { return impl_->lastCalendarInfos(taskList); });
}

std::optional<std::string> EdsEventStore::defaultCalendarID(EventEntity entity)
{
    const bool taskList = entity == EventEntity::reminder;
    switch (impl_->reach()) {
    case Impl::Reach::denied:
        return std::nullopt;
    case Impl::Reach::outage:
        return impl_->lastDefaultCalendarID(taskList);
    case Impl::Reach::connected:
        break;
    }
    return impl_->runOr([impl = impl_.get(), taskList] { return impl->defaultCalendarID(taskList); },
                        [&] { return impl_->lastDefaultCalendarID(taskList); });
}

std::vector<EventRecord> EdsEventStore::events(Instant from, Instant to,
                                               const std::optional<std::vector<std::string>>& calendarIdentifiers)
{
    if (!(from < to))
        return {};
    switch (impl_->reach()) {
    case Impl::Reach::denied:
        return {};
    case Impl::Reach::outage:
        return impl_->lastEvents(from, to, calendarIdentifiers);
    case Impl::Reach::connected:
        break;
    }
    return impl_->runOr(
        [impl = impl_.get(), from, to, calendarIdentifiers] { return impl->events(from, to, calendarIdentifiers); },
        [&] { return impl_->lastEvents(from, to, calendarIdentifiers); });
}

std::optional<EventRecord> EdsEventStore::eventRecord(const ItemKey& key)
{
    if (impl_->reach() != Impl::Reach::connected)
        return std::nullopt;
    return impl_->runOr([impl = impl_.get(), key] { return impl->eventRecord(key); }, [] { return std::nullopt; });
}

std::string EdsEventStore::saveEvent(const EventRecord& record, EventSpan span)
{
    return impl_->write(EventEntity::event,
                        [impl = impl_.get(), record, span] { return impl->saveEvent(record, span); });
}

void EdsEventStore::removeEvent(const ItemKey& key, EventSpan span)
{
    impl_->write(EventEntity::event, [impl = impl_.get(), key, span] { impl->removeEvent(key, span); });
}

std::vector<ReminderRecord> EdsEventStore::incompleteReminders(const std::vector<std::string>& calendarIdentifiers)
{
    return completedOrNot(false, std::nullopt, std::nullopt, calendarIdentifiers);
}

std::vector<ReminderRecord> EdsEventStore::completedReminders(std::optional<Instant> from, std::optional<Instant> to,
                                                              const std::vector<std::string>& calendarIdentifiers)
{
    return completedOrNot(true, from, to, calendarIdentifiers);
}

std::vector<ReminderRecord> EdsEventStore::completedOrNot(bool completed, std::optional<Instant> from,
                                                          std::optional<Instant> to,
                                                          const std::vector<std::string>& calendarIdentifiers)
{
    if (calendarIdentifiers.empty())
        return {};
    const std::string key = reminderQueryKey(completed, calendarIdentifiers, from, to);
    switch (impl_->reach()) {
    case Impl::Reach::denied:
        return {};
    case Impl::Reach::outage:
        return impl_->lastRemindersFor(key);
    case Impl::Reach::connected:
        break;
    }
    return impl_->runOr(
        [impl = impl_.get(), key, completed, from, to, calendarIdentifiers] {
            auto result = impl->reminders(calendarIdentifiers, completed, from, to);
            // Only the latest few queries are kept for an outage.
            std::lock_guard lock(impl->lastMutex);
            if (impl->lastReminders.size() >= 8 && !impl->lastReminders.contains(key))
                impl->lastReminders.erase(impl->lastReminders.begin());
            impl->lastReminders[key] = result;
            return result;
        },
        [&] { return impl_->lastRemindersFor(key); });
}

std::optional<ReminderRecord> EdsEventStore::reminderRecord(const std::string& identifier)
{
    if (impl_->reach() != Impl::Reach::connected)
        return std::nullopt;
    return impl_->runOr([impl = impl_.get(), identifier] { return impl->reminderRecord(identifier); },
                        [] { return std::nullopt; });
}

std::string EdsEventStore::saveReminder(const ReminderRecord& record)
{
    return impl_->write(EventEntity::reminder, [impl = impl_.get(), record] { return impl->saveReminder(record); });
}

void EdsEventStore::removeReminder(const std::string& identifier)
{
    impl_->write(EventEntity::reminder, [impl = impl_.get(), identifier] { impl->removeReminder(identifier); });
}

void EdsEventStore::disableCalendar(const std::string& calendarIdentifier)
{
    impl_->write(EventEntity::event,
                 [impl = impl_.get(), calendarIdentifier] { impl->disableCalendar(calendarIdentifier); });
}

void EdsEventStore::removeCalendar(const std::string& calendarIdentifier)
{
    impl_->write(EventEntity::event,
                 [impl = impl_.get(), calendarIdentifier] { impl->removeCalendar(calendarIdentifier); });
}

std::string EdsEventStore::addLocalCalendar(const std::string& title, const std::string& color, EventEntity entity)
{
    if (!impl_->ensureConnected(false))
        throw EventServiceError::accessNotGranted(entity);
    return impl_->runOrFail([impl = impl_.get(), title, color, entity] {
        return impl->addLocalCalendar(title, color, entity == EventEntity::reminder);
    });
}

std::string EdsEventStore::addFileCalendar(const std::string& title, const std::string& color, EventEntity entity,
                                           const std::string& path)
{
    if (!impl_->ensureConnected(false))
        throw EventServiceError::accessNotGranted(entity);
    return impl_->runOrFail([impl = impl_.get(), title, color, entity, path] {
        return impl->addLocalCalendar(title, color, entity == EventEntity::reminder, path);
    });
}

void EdsEventStore::setCalendarWritable(const std::string& calendarIdentifier, bool writable)
{
    impl_->write(EventEntity::event, [impl = impl_.get(), calendarIdentifier, writable] {
        impl->setCalendarWritable(calendarIdentifier, writable);
    });
}

std::string EdsEventStore::importICalendar(const std::string& calendarIdentifier, const std::string& text,
                                           EventEntity entity)
{
    if (!impl_->ensureConnected(false))
        throw EventServiceError::accessNotGranted(entity);
    return impl_->runOrFail([impl = impl_.get(), calendarIdentifier, text, entity] {
        return impl->importICalendar(calendarIdentifier, text, entity == EventEntity::reminder);
    });
}

std::optional<std::string> EdsEventStore::storedICalendar(const std::string& itemIdentifier, EventEntity entity)
{
    if (!impl_->ensureConnected(false))
        return std::nullopt;
    return impl_->runOr([impl = impl_.get(), itemIdentifier,
                         entity] { return impl->storedICalendar(itemIdentifier, entity == EventEntity::reminder); },
                        [] { return std::nullopt; });
}

void EdsEventStore::reset()
{
    if (!impl_->isConnected())
        return;
    try {
        impl_->run([impl = impl_.get()] { impl->reset(); });
    } catch (const Impl::CallTimedOut&) {
        // Nothing to undo: the loop drops its state once it answers again.
    }
}

ChangeBroadcaster::Subscription EdsEventStore::changeNotifications(std::function<void()> onChange)
{
    auto subscription = impl_->changes.subscribe(std::move(onChange));
    // Views start with the connection; changes before it need no report.
    impl_->startConnect(false);
    return subscription;
}

} // namespace vantrel
