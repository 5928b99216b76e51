// Clients: the enabled sources, one client per source over its life (opened
// on first use, closed when its backend dies or its source goes), and what
// the store asks of a client's backend (read-only, capabilities, the user's
// addresses). Opening several at once and what a new client is asked before
// it is kept: EdsClientOpenings.cpp; watching changes and what is kept of
// the reads: EdsClientChanges.cpp; the queries: EdsClientQueries.cpp.

#include "EventService/Eds/EdsClients.h"

#include "EventService/Records/EventServiceError.h"
#include "Platform/Log.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace vantrel::eds {

void failUnansweredRead()
{
    throw EventServiceError::store("The calendar service did not answer in time; nothing was changed.");
}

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

Client* Clients::readableClient(const std::string& uid, bool taskList)
{
    if (!sourceFor(uid, taskList))
        return nullptr;
    return &existingClient(uid, taskList);
}

Client& Clients::writableClient(const std::string& uid, bool taskList)
{
    Client& client = existingClient(uid, taskList);
    // A calendar made a moment ago says read-only for a moment after its
    // first query (its backend turns writable off and on again): a write
    // is refused only when the backend's answer, which follows later, says
    // so too. A calendar that is read-only says so in both.
    if (isReadOnly(client) && backendReadOnly(client))
        throw EventServiceError::calendarReadOnly(titleOf(uid));
    return client;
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
    client.reads.closed();
    client.early.clear();
    client.earlyQueries.clear();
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
        for (auto& [uid, entry] : self->clients_)
            if (reinterpret_cast<std::uintptr_t>(E_CLIENT(entry->client)) == address)
                entry->readOnlyByKind = false;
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
    return client.readOnlyByKind || e_client_is_readonly(E_CLIENT(client.client));
}

bool Clients::backendReadOnly(const Client& client)
{
    gchar* readOnly = nullptr;
    const bool answered = watchdog_.guard(limits_.connect, [&](GCancellable* cancellable) {
        return e_client_get_backend_property_sync(E_CLIENT(client.client), CLIENT_BACKEND_PROPERTY_READONLY, &readOnly,
                                                  cancellable, nullptr);
    });
    const bool result = !answered || readOnly == nullptr || g_ascii_strcasecmp(readOnly, "true") == 0;
    g_free(readOnly);
    return result;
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

ReadContext Clients::readContext(Client& client, const PlatformCalendar& calendar)
{
    ReadContext context{client.uid, calendar, client.userAddresses, {}};
    if (!identitiesRead_) {
        identities_ = identityAddresses();
        identitiesRead_ = true;
    }
    context.userAddresses.insert(context.userAddresses.end(), identities_.begin(), identities_.end());
    Client* reading = &client;
    context.resolveZone = [this, reading](const char* tzid) { return sharedZone(*reading, tzid); };
    return context;
}

icaltimezone* Clients::sharedZone(Client& client, const char* tzid)
{
    if (const auto known = client.zones.find(std::string_view(tzid)); known != client.zones.end())
        return known->second;
    icaltimezone* zone = nullptr;
    if (ICalTimezone* found = e_cal_client_tzlookup_cb(tzid, client.client, nullptr, nullptr))
        zone = static_cast<icaltimezone*>(i_cal_object_get_native(I_CAL_OBJECT(found)));
    // A copy of the calendar's definition, the same for every calendar
    // that defines the zone alike, so each conversion is worked out once.
    if (icalcomponent* definition = zone != nullptr ? icaltimezone_get_component(zone) : nullptr) {
        char* text = icalcomponent_as_ical_string_r(definition);
        std::string key = text != nullptr ? text : "";
        free(text);
        auto shared = sharedZones_.find(key);
        if (shared == sharedZones_.end()) {
            std::unique_ptr<icaltimezone, void (*)(icaltimezone*)> copy(
                icaltimezone_new(), [](icaltimezone* owned) { icaltimezone_free(owned, 1); });
            NativeComponent owned(icalcomponent_new_clone(definition));
            // The zone owns the definition once it took it.
            if (copy && owned && icaltimezone_set_component(copy.get(), owned.get()) != 0) {
                owned.release();
                shared = sharedZones_.emplace(std::move(key), std::move(copy)).first;
            }
        }
        if (shared != sharedZones_.end())
            zone = shared->second.get();
    }
    // A TZID not found is asked again next time, as the client would.
    if (zone != nullptr)
        client.zones.emplace(tzid, zone);
    return zone;
}

} // namespace vantrel::eds
