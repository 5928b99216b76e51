// Clients: changes. Once changes are watched, each client's view reports
// changes to its items; what is kept of each client's reads (the events of
// its latest windows, and which items changed since) is reused while the
// view watches and forgotten item by item as changes come.

#include "EventService/Eds/EdsClients.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>

namespace vantrel::eds {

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
    client.textsRead.clear();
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
        client.textsRead.erase(uid);
        client.changedAt.insert_or_assign(uid, client.stamp);
    }
}

std::size_t Clients::textOf(icalcomponent* component)
{
    char* text = icalcomponent_as_ical_string_r(component);
    const std::size_t hash = std::hash<std::string_view>()(text != nullptr ? std::string_view(text) : "");
    free(text);
    return hash;
}

void Clients::readAgainAs(Client& client, const GSList* components)
{
    // Items read again after a change are few; past this many, the oldest
    // notes are not worth their memory (their echo is read again instead).
    constexpr std::size_t itemsNoted = 256;
    std::map<std::string, std::set<std::size_t>> read;
    for (const GSList* item = components; item != nullptr; item = item->next) {
        icalcomponent* component = nativeOf(static_cast<ICalComponent*>(item->data));
        if (const char* uid = icalcomponent_get_uid(component))
            read[uid].insert(textOf(component));
    }
    if (client.textsRead.size() + read.size() > itemsNoted)
        client.textsRead.clear();
    for (auto& [uid, texts] : read)
        client.textsRead.insert_or_assign(uid, std::move(texts));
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
    std::vector<Reported> reported;
    for (const GSList* item = objects; item != nullptr; item = item->next) {
        auto* component = static_cast<ICalComponent*>(item->data);
        const char* uid = i_cal_component_get_uid(component);
        reported.push_back(Reported{uid != nullptr ? uid : "", textOf(nativeOf(component))});
    }
    static_cast<Clients*>(data)->objectsTouched(view, std::move(reported));
}

void Clients::objectsRemoved(ECalClientView* view, const GSList* ids, gpointer data)
{
    std::vector<Reported> reported;
    for (const GSList* item = ids; item != nullptr; item = item->next) {
        const char* uid = e_cal_component_id_get_uid(static_cast<ECalComponentId*>(item->data));
        reported.push_back(Reported{uid != nullptr ? uid : "", std::nullopt});
    }
    static_cast<Clients*>(data)->objectsTouched(view, std::move(reported));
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
// occurrences. An item whose every reported component reads as it was read
// again after its latest change (the echo of that change, which a write of
// ours reads back at once) has not changed since.
void Clients::objectsTouched(ECalClientView* view, std::vector<Reported> reported)
{
    const auto address = reinterpret_cast<std::uintptr_t>(view);
    loop_.onLoop([this, address, reported = std::move(reported)] {
        for (auto& [uid, client] : clients_) {
            if (reinterpret_cast<std::uintptr_t>(client->view) != address)
                continue;
            std::set<std::string> changed;
            for (const auto& item : reported) {
                const auto read = client->textsRead.find(item.uid);
                if (item.uid.empty() || !item.text || read == client->textsRead.end() ||
                    !read->second.contains(*item.text))
                    changed.insert(item.uid);
            }
            const std::vector<std::string> uids(changed.begin(), changed.end());
            if (!uids.empty())
                itemsTouched(*client, uids);
            ++viewReports_;
        }
        changed_();
    });
}

} // namespace vantrel::eds
