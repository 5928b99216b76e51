#include "EventService/Eds/EdsClients.h"

#include "EventService/Records/EventServiceError.h"
#include "Platform/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <tuple>
#include <utility>

namespace vantrel::eds {

Clients::Clients(Loop& loop, Connection& connection, Watchdog& watchdog, Limits limits, std::function<void()> changed)
    : loop_(loop), connection_(connection), watchdog_(watchdog), limits_(std::move(limits)),
      changed_(std::move(changed))
{}

Clients::~Clients()
{
    closeAll();
}

const char* Clients::extensionName(bool taskList)
{
    return taskList ? E_SOURCE_EXTENSION_TASK_LIST : E_SOURCE_EXTENSION_CALENDAR;
}

std::vector<ObjectRef<ESource>> Clients::enabledSources(bool taskList)
{
    std::vector<ObjectRef<ESource>> result;
    if (registry() == nullptr)
        return result;
    GList* list = e_source_registry_list_enabled(registry(), extensionName(taskList));
    for (GList* item = list; item != nullptr; item = item->next)
        result.emplace_back(static_cast<ESource*>(g_object_ref(item->data)));
    g_list_free_full(list, g_object_unref);
    return result;
}

ObjectRef<ESource> Clients::sourceFor(const std::string& uid, bool taskList)
{
    if (registry() == nullptr)
        return {};
    ObjectRef<ESource> source(e_source_registry_ref_source(registry(), uid.c_str()));
    if (!source || !e_source_has_extension(source.get(), extensionName(taskList)) ||
        !e_source_registry_check_enabled(registry(), source.get()))
        return {};
    return source;
}

std::string Clients::titleOf(const std::string& uid)
{
    if (registry() == nullptr)
        return uid;
    ObjectRef<ESource> source(e_source_registry_ref_source(registry(), uid.c_str()));
    if (!source)
        return uid;
    const char* name = e_source_get_display_name(source.get());
    return name != nullptr ? name : uid;
}

void Clients::openAll()
{
    for (bool taskList : {false, true}) {
        if (!opensEagerly(taskList))
            continue;
        const auto sources = enabledSources(taskList);
        const auto failed = openMany(sources, taskList);
        for (const auto& source : sources)
            if (!failed.contains(e_source_get_uid(source.get())))
                clientFor(source.get(), taskList);
    }
}

void Clients::setTaskListsInUse(bool inUse)
{
    const bool opens = inUse && !taskListsInUse_;
    taskListsInUse_ = inUse;
    if (opens && registry() != nullptr)
        openMany(enabledSources(true), true);
}

Client* Clients::openClient(const std::string& uid, bool taskList)
{
    const auto found = clients_.find(uid);
    if (found == clients_.end() || found->second->isTaskList != taskList)
        return nullptr;
    return found->second.get();
}

bool Clients::presumablyWritable(ESource* source, CalendarInfo::SourceKind kind)
{
    if (kind == CalendarInfo::SourceKind::subscribed || kind == CalendarInfo::SourceKind::birthdays)
        return false;
    // A local calendar kept in a file of its own follows its writable
    // setting; the others of the local backend are writable.
    if (kind == CalendarInfo::SourceKind::local && e_source_has_extension(source, E_SOURCE_EXTENSION_LOCAL_BACKEND)) {
        auto* local = E_SOURCE_LOCAL(e_source_get_extension(source, E_SOURCE_EXTENSION_LOCAL_BACKEND));
        if (GFile* custom = e_source_local_dup_custom_file(local)) {
            g_object_unref(custom);
            return e_source_local_get_writable(local) != FALSE;
        }
    }
    return true;
}

Client* Clients::clientFor(ESource* source, bool taskList)
{
    const std::string uid = e_source_get_uid(source);
    if (auto found = clients_.find(uid); found != clients_.end())
        return found->second.get();
    ErrorHolder error;
    // A positive wait would sit out the whole time for local calendars,
    // which never report "connected"; -1 skips it. A calendar service that
    // hangs must not hold the store: the opening gives up after the
    // connection time-out.
    EClient* client = watchdog_.guard(limits_.connect, [&](GCancellable* cancellable) {
        return e_cal_client_connect_sync(source,
                                         taskList ? E_CAL_CLIENT_SOURCE_TYPE_TASKS : E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                         static_cast<guint32>(-1), cancellable, error.out());
    });
    if (client == nullptr) {
        // Not kept: the next use tries again.
        Log::debug([&] { return "events: calendar " + uid + " did not open: " + error.message(); });
        return nullptr;
    }
    return adopt(source, taskList, client, false);
}

namespace {

// The calendars being opened at once by openMany; shared with the
// callbacks, which may come after openMany gave up waiting.
struct Openings {
    struct One {
        std::string uid;
        ESource* source = nullptr;
        EClient* client = nullptr;
        std::string error;
        bool done = false;
    };
    std::vector<One> all;
    std::size_t connecting = 0;
    std::size_t probing = 0;
    // Set once openMany stopped waiting for the openings: a late client is
    // let go.
    bool abandoned = false;
};

struct Opened {
    std::shared_ptr<Openings> openings;
    std::size_t index;
};

// The first query of a newly opened client has answered (see adopt).
void probed(GObject* object, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Opened> opened(static_cast<Opened*>(data));
    GSList* none = nullptr;
    if (e_cal_client_get_object_list_finish(E_CAL_CLIENT(object), result, &none, nullptr))
        g_slist_free_full(none, g_object_unref);
    --opened->openings->probing;
}

void connected(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<Opened> opened(static_cast<Opened*>(data));
    auto& one = opened->openings->all[opened->index];
    ErrorHolder error;
    one.client = e_cal_client_connect_finish(result, error.out());
    if (one.client == nullptr)
        one.error = error.message();
    if (opened->openings->abandoned) {
        g_clear_object(&one.client);
        return;
    }
    one.done = true;
    --opened->openings->connecting;
}

} // namespace

std::set<std::string> Clients::openMany(const std::vector<ObjectRef<ESource>>& sources, bool taskList)
{
    std::set<std::string> failed;
    auto openings = std::make_shared<Openings>();
    std::vector<ESource*> pending;
    for (const auto& source : sources) {
        const char* uid = e_source_get_uid(source.get());
        if (uid == nullptr || clients_.contains(uid))
            continue;
        openings->all.push_back(Openings::One{uid, source.get(), nullptr, {}, false});
        pending.push_back(source.get());
    }
    if (pending.size() < 2)
        return failed;
    openings->connecting = pending.size();
    // Every calendar asks at once (EDS opens them side by side); the whole
    // opening gives up after the connection time-out, as one does.
    const auto deadline = std::chrono::steady_clock::now() + limits_.connect + std::chrono::seconds(1);
    watchdog_.guard(limits_.connect, [&](GCancellable* cancellable) {
        for (std::size_t i = 0; i < pending.size(); ++i)
            e_cal_client_connect(pending[i],
                                 taskList ? E_CAL_CLIENT_SOURCE_TYPE_TASKS : E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                 static_cast<guint32>(-1), cancellable, &connected, new Opened{openings, i});
        // A cancelled opening still answers; the deadline is for a service
        // that would not even do that.
        loop_.iterateUntil([&] { return openings->connecting == 0 || std::chrono::steady_clock::now() > deadline; });
        return true;
    });
    openings->abandoned = true;
    // The first query of each new client that may still be opening, all at
    // once too (see adopt). Decided once: the backend's answer may change
    // meanwhile.
    std::vector<std::size_t> probes;
    for (std::size_t i = 0; i < openings->all.size(); ++i)
        if (const auto& one = openings->all[i];
            one.done && one.client != nullptr && mayBeOpening(one.source, one.client))
            probes.push_back(i);
    openings->probing = probes.size();
    const auto probeDeadline = std::chrono::steady_clock::now() + limits_.read + std::chrono::seconds(1);
    if (!probes.empty())
        watchdog_.guard(limits_.read, [&](GCancellable* cancellable) {
            for (const std::size_t i : probes)
                e_cal_client_get_object_list(E_CAL_CLIENT(openings->all[i].client), "#f", cancellable, &probed,
                                             new Opened{openings, i});
            loop_.iterateUntil(
                [&] { return openings->probing == 0 || std::chrono::steady_clock::now() > probeDeadline; });
            return true;
        });
    for (auto& one : openings->all) {
        if (!one.done || one.client == nullptr) {
            Log::debug([&] {
                return "events: calendar " + one.uid + " did not open: " + (one.done ? one.error : "no answer");
            });
            failed.insert(one.uid);
            continue;
        }
        EClient* client = std::exchange(one.client, nullptr);
        if (clients_.contains(one.uid)) {
            g_object_unref(client);
            continue;
        }
        adopt(one.source, taskList, client, true);
    }
    return failed;
}

bool Clients::mayBeOpening(ESource* source, EClient* client)
{
    // Both the backend's answer and the client's flag (which may lag it at
    // first) must say writable.
    gchar* readOnly = nullptr;
    const bool answered =
        e_client_get_backend_property_sync(client, CLIENT_BACKEND_PROPERTY_READONLY, &readOnly, nullptr, nullptr) &&
        readOnly != nullptr;
    const bool saysReadOnly = !answered || g_ascii_strcasecmp(readOnly, "true") == 0 || e_client_is_readonly(client);
    g_free(readOnly);
    if (!saysReadOnly)
        return false;
    auto* extension = static_cast<ESourceBackend*>(e_source_get_extension(
        source, e_source_has_extension(source, E_SOURCE_EXTENSION_TASK_LIST) ? E_SOURCE_EXTENSION_TASK_LIST
                                                                             : E_SOURCE_EXTENSION_CALENDAR));
    const char* backend = e_source_backend_get_backend_name(extension);
    return presumablyWritable(source, sourceKindForBackend(backend != nullptr ? backend : ""));
}

Client* Clients::adopt(ESource* source, bool taskList, EClient* client, bool probed)
{
    const std::string uid = e_source_get_uid(source);
    auto entry = std::make_unique<Client>();
    entry->uid = uid;
    entry->isTaskList = taskList;
    entry->client = E_CAL_CLIENT(client);
    touched(*entry);
    g_signal_connect(client, "backend-died", G_CALLBACK(&Clients::backendDied), this);
    // Right after connecting, the backend may still be opening (and
    // read-only until it is): a query waits for it, then the backend's own
    // answer counts, as the client's flag may lag.
    GSList* none = nullptr;
    if (!probed && mayBeOpening(source, client) && watchdog_.guard(limits_.read, [&](GCancellable* cancellable) {
            return e_cal_client_get_object_list_sync(entry->client, "#f", &none, cancellable, nullptr);
        }))
        g_slist_free_full(none, g_object_unref);
    backendReadOnly(*entry);
    g_signal_connect(client, "notify::readonly", G_CALLBACK(&Clients::readOnlyChanged), this);
    gchar* address = nullptr;
    if (watchdog_.guard(limits_.connect,
                        [&](GCancellable* cancellable) {
                            return e_client_get_backend_property_sync(client, E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS,
                                                                      &address, cancellable, nullptr);
                        }) &&
        address != nullptr && *address != '\0')
        entry->userAddresses.push_back(lowerAscii(address));
    g_free(address);
    if (watching_)
        startView(*entry);
    Client* result = entry.get();
    clients_.emplace(uid, std::move(entry));
    return result;
}

void Clients::startView(Client& client)
{
    ECalClientView* view = nullptr;
    if (!watchdog_.guard(limits_.connect,
                         [&](GCancellable* cancellable) {
                             return e_cal_client_get_view_sync(client.client, "#t", &view, cancellable, nullptr);
                         }) ||
        view == nullptr)
        return;
    client.view = view;
    e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
    g_signal_connect(view, "objects-added", G_CALLBACK(&Clients::objectsChanged), this);
    g_signal_connect(view, "objects-modified", G_CALLBACK(&Clients::objectsChanged), this);
    g_signal_connect(view, "objects-removed", G_CALLBACK(&Clients::objectsRemoved), this);
    g_signal_connect(view, "complete", G_CALLBACK(&Clients::viewCompleted), this);
    e_cal_client_view_start(view, nullptr);
    // What was read before the view watched may have changed since.
    client.detached.clear();
    touched(client);
}

void Clients::watchChanges()
{
    if (watching_)
        return;
    watching_ = true;
    for (auto& [uid, client] : clients_)
        if (client->view == nullptr)
            startView(*client);
}

void Clients::forgetUnwatched()
{
    for (auto& [uid, client] : clients_)
        if (client->view == nullptr)
            client->detached.clear();
}

Client* Clients::clientFor(const std::string& uid, bool taskList)
{
    auto source = sourceFor(uid, taskList);
    if (!source)
        return nullptr;
    return clientFor(source.get(), taskList);
}

Client& Clients::existingClient(const std::string& uid, bool taskList)
{
    if (!sourceFor(uid, taskList))
        throw EventServiceError::calendarNotFound(uid);
    Client* client = clientFor(uid, taskList);
    if (client == nullptr) {
        connection_.scheduleRetry();
        throw EventServiceError::store("The calendar \"" + titleOf(uid) +
                                       "\" cannot be reached right now; try again in a moment.");
    }
    return *client;
}

Client& Clients::writableClient(const std::string& uid, bool taskList)
{
    Client* client = &existingClient(uid, taskList);
    // A read-only answer may be from before the backend finished opening.
    if (isReadOnly(*client) && backendReadOnly(*client))
        throw EventServiceError::calendarReadOnly(titleOf(uid));
    return *client;
}

void Clients::close(Client& client)
{
    if (client.client != nullptr)
        g_signal_handlers_disconnect_by_data(client.client, this);
    if (client.view != nullptr) {
        g_signal_handlers_disconnect_by_data(client.view, this);
        e_cal_client_view_stop(client.view, nullptr);
        g_clear_object(&client.view);
    }
    g_clear_object(&client.client);
    client.viewComplete = false;
    client.detached.clear();
    client.eventsRead.clear();
    client.readBeforeWatching.clear();
    client.items.clear();
}

void Clients::closeAll()
{
    for (auto& [uid, client] : clients_)
        close(*client);
    clients_.clear();
}

bool Clients::sourceChanged(const std::string& uid)
{
    // The owner's addresses may have changed with it, and with them the
    // answers read.
    identitiesRead_ = false;
    for (auto& [each, client] : clients_)
        touched(*client);
    if (uid.empty() || registry() == nullptr)
        return false;
    ObjectRef<ESource> current(e_source_registry_ref_source(registry(), uid.c_str()));
    if (current && e_source_registry_check_enabled(registry(), current.get()))
        return false;
    if (auto found = clients_.find(uid); found != clients_.end()) {
        close(*found->second);
        clients_.erase(found);
    }
    return true;
}

void Clients::forgetReads()
{
    for (auto& [uid, client] : clients_) {
        client->detached.clear();
        client->eventsRead.clear();
        client->items.clear();
    }
}

void Clients::touched(Client& client)
{
    client.stamp = ++lastStamp_;
    client.forgottenAt = client.stamp;
    client.items.clear();
    client.eventsRead.clear();
    client.changedAt.clear();
}

void Clients::itemsTouched(Client& client, const std::vector<std::string>& uids)
{
    // Past this many changed items not read again yet, a read of the whole
    // calendar costs less than keeping track of them.
    constexpr std::size_t changesTracked = 2000;
    client.stamp = ++lastStamp_;
    for (const auto& uid : uids) {
        if (uid.empty() || client.changedAt.size() >= changesTracked) {
            // An item without UID: any may have changed.
            client.detached.clear();
            touched(client);
            return;
        }
        client.detached.erase(uid);
        client.items.forget(uid);
        client.changedAt.insert_or_assign(uid, client.stamp);
    }
}

const Client::EventsRead* Clients::keptEvents(const Client& client, Instant from, Instant to,
                                              const PlatformCalendar& calendar) const
{
    if (client.view == nullptr || !client.viewComplete)
        return nullptr;
    for (const auto& read : client.eventsRead)
        if (read.from == from && read.to == to && read.calendar == calendar)
            return &read;
    return nullptr;
}

std::optional<Client::EventsRead> Clients::coveringEvents(const Client& client, Instant from, Instant to,
                                                          const PlatformCalendar& calendar) const
{
    if (client.view == nullptr || !client.viewComplete)
        return std::nullopt;
    std::vector<const Client::EventsRead*> pieces;
    for (const auto& read : client.eventsRead)
        if (read.calendar == calendar && read.from < to && from < read.to)
            pieces.push_back(&read);
    std::sort(pieces.begin(), pieces.end(),
              [](const Client::EventsRead* a, const Client::EventsRead* b) { return a->from < b->from; });
    Instant covered = from;
    for (const auto* piece : pieces)
        if (piece->from <= covered && covered < piece->to)
            covered = piece->to;
    if (covered < to)
        return std::nullopt;
    Client::EventsRead result{from, to, calendar, client.stamp, {}};
    // An event or occurrence in two windows is listed in both.
    std::set<std::tuple<std::string, std::optional<Instant>, Instant>> listed;
    std::vector<EventRecord> records;
    for (const auto* piece : pieces) {
        result.stamp = std::min(result.stamp, piece->stamp);
        for (const auto& record : *piece->records)
            if (overlaps(record, from, to) &&
                listed.emplace(record.identifier, record.occurrenceDate, record.start).second)
                records.push_back(record);
    }
    result.records = EventRecordList::block(std::move(records));
    return result;
}

std::optional<Client::EventsRead> Clients::takeEvents(Client& client, Instant from, Instant to,
                                                      const PlatformCalendar& calendar)
{
    const auto* kept = keptEvents(client, from, to, calendar);
    if (kept == nullptr)
        return std::nullopt;
    const auto found = client.eventsRead.begin() + (kept - client.eventsRead.data());
    std::optional<Client::EventsRead> taken(std::move(*found));
    client.eventsRead.erase(found);
    return taken;
}

bool Clients::unchangedSince(const Client& client, const std::string& uid, std::uint64_t stamp)
{
    if (stamp < client.forgottenAt)
        return false;
    const auto found = client.changedAt.find(uid);
    return found == client.changedAt.end() || found->second <= stamp;
}

std::vector<std::string> Clients::changedSince(const Client& client, std::uint64_t stamp)
{
    std::vector<std::string> uids;
    for (const auto& [uid, changed] : client.changedAt)
        if (changed > stamp)
            uids.push_back(uid);
    return uids;
}

void Clients::keepEvents(Client& client, std::uint64_t stamp, Instant from, Instant to,
                         const PlatformCalendar& calendar, EventRecordList::Block records)
{
    // The service reads the shown days and the days around today apart.
    constexpr std::size_t windowsKept = 3;
    std::erase_if(client.eventsRead,
                  [&](const Client::EventsRead& read) { return read.from == from && read.to == to; });
    // Asked for before a change of items not known one by one: the read
    // may miss it.
    if (client.view != nullptr && !client.viewComplete && stamp >= client.forgottenAt) {
        constexpr std::size_t windowsRemembered = 3;
        auto& windows = client.readBeforeWatching;
        std::erase_if(windows, [&](const Client::Window& window) { return window.from == from && window.to == to; });
        if (windows.size() >= windowsRemembered)
            windows.erase(windows.begin());
        windows.push_back(Client::Window{from, to, calendar});
    }
    if (client.view != nullptr && client.viewComplete && stamp < client.watchingFrom && readAgain_)
        loop_.post(
            [this, uid = client.uid, window = Client::Window{from, to, calendar}] { readAgain_(uid, {window}); });
    if (client.view == nullptr || !client.viewComplete || stamp < client.forgottenAt)
        return;
    if (client.eventsRead.size() >= windowsKept)
        client.eventsRead.erase(client.eventsRead.begin());
    client.eventsRead.push_back(Client::EventsRead{from, to, calendar, stamp, std::move(records)});
    // Changes every kept read has seen are of no further use: reads are
    // asked and kept within one call of the store, so no read in flight
    // is older.
    std::uint64_t oldest = stamp;
    for (const auto& read : client.eventsRead)
        oldest = std::min(oldest, read.stamp);
    std::erase_if(client.changedAt, [oldest](const auto& entry) { return entry.second <= oldest; });
}

void Clients::objectsChanged(ECalClientView* view, const GSList* objects, gpointer data)
{
    std::vector<std::string> uids;
    for (const GSList* item = objects; item != nullptr; item = item->next)
        if (const char* uid = i_cal_component_get_uid(static_cast<ICalComponent*>(item->data)))
            uids.emplace_back(uid);
        else
            uids.emplace_back();
    static_cast<Clients*>(data)->objectsTouched(view, std::move(uids));
}

void Clients::objectsRemoved(ECalClientView* view, const GSList* ids, gpointer data)
{
    std::vector<std::string> uids;
    for (const GSList* item = ids; item != nullptr; item = item->next)
        if (const char* uid = e_cal_component_id_get_uid(static_cast<ECalComponentId*>(item->data)))
            uids.emplace_back(uid);
        else
            uids.emplace_back();
    static_cast<Clients*>(data)->objectsTouched(view, std::move(uids));
}

// A view started in the service: reads asked from now on can be reused
// until it reports a change.
void Clients::viewCompleted(ECalClientView* view, const GError* error, gpointer data)
{
    auto* self = static_cast<Clients*>(data);
    const auto address = reinterpret_cast<std::uintptr_t>(view);
    const bool started = error == nullptr;
    self->loop_.onLoop([self, address, started] {
        for (auto& [uid, client] : self->clients_)
            if (reinterpret_cast<std::uintptr_t>(client->view) == address && started) {
                client->viewComplete = true;
                self->touched(*client);
                client->watchingFrom = client->stamp;
                if (!client->readBeforeWatching.empty() && self->readAgain_)
                    self->loop_.post([self, uid, windows = std::exchange(client->readBeforeWatching, {})]() mutable {
                        self->readAgain_(uid, std::move(windows));
                    });
            }
    });
}

// Items of a view changed: they are read again, and their detached
// occurrences.
void Clients::objectsTouched(ECalClientView* view, std::vector<std::string> uids)
{
    const auto address = reinterpret_cast<std::uintptr_t>(view);
    loop_.onLoop([this, address, uids = std::move(uids)] {
        for (auto& [uid, client] : clients_)
            if (reinterpret_cast<std::uintptr_t>(client->view) == address)
                itemsTouched(*client, uids);
        changed_();
    });
}

// A calendar backend that crashed: its client is dropped, and the next use
// opens a new one.
void Clients::backendDied(EClient* died, gpointer data)
{
    auto* self = static_cast<Clients*>(data);
    // Only compared, never used: the client may be closed meanwhile.
    const auto address = reinterpret_cast<std::uintptr_t>(died);
    self->loop_.onLoop([self, address] {
        for (auto entry = self->clients_.begin(); entry != self->clients_.end(); ++entry) {
            if (reinterpret_cast<std::uintptr_t>(E_CLIENT(entry->second->client)) == address) {
                Log::debug([&] { return "events: the backend of calendar " + entry->first + " died"; });
                self->close(*entry->second);
                self->clients_.erase(entry);
                break;
            }
        }
        self->changed_();
    });
}

void Clients::readOnlyChanged(EClient* changed, GParamSpec*, gpointer data)
{
    auto* self = static_cast<Clients*>(data);
    const auto address = reinterpret_cast<std::uintptr_t>(changed);
    self->loop_.onLoop([self, address] {
        for (auto& [uid, entry] : self->clients_) {
            if (reinterpret_cast<std::uintptr_t>(E_CLIENT(entry->client)) == address) {
                entry->readOnly = e_client_is_readonly(E_CLIENT(entry->client));
                entry->readOnlyKnown = true;
            }
        }
        self->changed_();
    });
}

bool Clients::hasCapability(const Client& client, const char* capability) const
{
    for (const auto& [name, present] : limits_.capabilityOverrides)
        if (name == capability)
            return present;
    return e_client_check_capability(E_CLIENT(client.client), capability);
}

bool Clients::isReadOnly(const Client& client) const
{
    return client.readOnlyKnown ? client.readOnly : e_client_is_readonly(E_CLIENT(client.client));
}

bool Clients::backendReadOnly(Client& client)
{
    gchar* readOnly = nullptr;
    if (watchdog_.guard(limits_.connect,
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

std::vector<std::string> Clients::identityAddresses()
{
    std::vector<std::string> addresses;
    if (registry() == nullptr)
        return addresses;
    GList* identities = e_source_registry_list_enabled(registry(), E_SOURCE_EXTENSION_MAIL_IDENTITY);
    for (GList* item = identities; item != nullptr; item = item->next) {
        auto* extension = static_cast<ESourceMailIdentity*>(
            e_source_get_extension(static_cast<ESource*>(item->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
        if (const char* address = e_source_mail_identity_get_address(extension); address != nullptr && *address)
            addresses.push_back(lowerAscii(address));
    }
    g_list_free_full(identities, g_object_unref);
    return addresses;
}

ReadContext Clients::readContext(const Client& client, const PlatformCalendar& calendar)
{
    ReadContext context{client.uid, calendar, client.userAddresses, {}};
    if (!identitiesRead_) {
        identities_ = identityAddresses();
        identitiesRead_ = true;
    }
    context.userAddresses.insert(context.userAddresses.end(), identities_.begin(), identities_.end());
    ECalClient* ecal = client.client;
    context.resolveZone = [ecal](const char* tzid) -> icaltimezone* {
        ICalTimezone* zone = e_cal_client_tzlookup_cb(tzid, ecal, nullptr, nullptr);
        return zone != nullptr ? static_cast<icaltimezone*>(i_cal_object_get_native(I_CAL_OBJECT(zone))) : nullptr;
    };
    return context;
}

} // namespace vantrel::eds
