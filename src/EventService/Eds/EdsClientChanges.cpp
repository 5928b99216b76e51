// Clients: changes. Once changes are watched, each client's view reports
// changes to its items; each client's read cache (ReadCache) is told, and
// forgets what was read of them item by item as changes come.

#include "EventService/Eds/EdsClients.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::eds {

// Gives the client a view over all its items and connects it to the callbacks below. If none can
// be had in time, client.view stays null, and watchOf goes on answering none for the client.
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
    // The handlers are connected before the view starts, so that its first reports and its
    // completion are not missed.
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
    // Runs its body once. Clients opened later get their view in adopt, which looks at watching_.
    if (watching_)
        return;
    watching_ = true;
    for (auto& [uid, client] : clients_)
        if (client->view == nullptr)
            startView(*client);
}

// Detached occurrences of a client without a view cannot be dropped by a change report, so they
// are dropped here; watched clients keep theirs.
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
        client->reads.forgetReads();
    }
}

void Clients::touched(Client& client)
{
    client.reads.touched(stamps_);
}

void Clients::itemsTouched(Client& client, const std::vector<std::string>& uids)
{
    // When the read cache does not settle the change item by item, the detached occurrences of the
    // whole client go; otherwise only those of the named items do.
    if (!client.reads.itemsTouched(stamps_, uids)) {
        client.detached.clear();
        return;
    }
    for (const auto& uid : uids)
        client.detached.erase(uid);
}

// Reduces a component to a hash of its iCalendar text, so a reported component can be compared
// with one read earlier without keeping either. The _r variant returns memory the caller must
// free.
std::size_t Clients::textOf(icalcomponent* component)
{
    char* text = icalcomponent_as_ical_string_r(component);
    const std::size_t hash = std::hash<std::string_view>()(text != nullptr ? std::string_view(text) : "");
    free(text);
    return hash;
}

void Clients::readAgainAs(Client& client, const GSList* components)
{
    // A recurring item and its detached occurrences share a UID, so each UID maps to a set of
    // hashes: a series with two changed occurrences gives one key with three hashes. isReadAgain
    // later checks reported components against what is handed over here.
    std::map<std::string, std::set<std::size_t>> read;
    for (const GSList* item = components; item != nullptr; item = item->next) {
        icalcomponent* component = nativeOf(static_cast<ICalComponent*>(item->data));
        if (const char* uid = icalcomponent_get_uid(component))
            read[uid].insert(textOf(component));
    }
    client.reads.readAgainAs(std::move(read));
}

// Tells the read cache how far a client's reads can be relied on: none without a view, starting
// until the view has completed without error, watching from then on.
ReadCache::Watch Clients::watchOf(const Client& client)
{
    if (client.view == nullptr)
        return ReadCache::Watch::none;
    return client.viewComplete ? ReadCache::Watch::watching : ReadCache::Watch::starting;
}

const Client::EventsRead* Clients::keptEvents(const Client& client, Instant from, Instant to,
                                              const PlatformCalendar& calendar) const
{
    return client.reads.keptEvents(watchOf(client), from, to, calendar);
}

std::optional<Client::EventsRead> Clients::coveringEvents(const Client& client, Instant from, Instant to,
                                                          const PlatformCalendar& calendar) const
{
    return client.reads.coveringEvents(watchOf(client), from, to, calendar);
}

std::optional<Client::EventsRead> Clients::takeEvents(Client& client, Instant from, Instant to,
                                                      const PlatformCalendar& calendar)
{
    return client.reads.takeEvents(watchOf(client), from, to, calendar);
}

void Clients::keepEvents(Client& client, std::uint64_t stamp, Instant from, Instant to,
                         const PlatformCalendar& calendar, EventRecordList::Block records)
{
    const auto readAgain = client.reads.keepEvents(watchOf(client), stamp, from, to, calendar, std::move(records));
    // The window to read again is posted to the loop, so readAgain_ is not called from inside
    // keepEvents. The lambda carries the UID rather than the client, which may be closed by the
    // time it runs.
    if (readAgain && readAgain_)
        loop_.post([this, uid = client.uid, window = *readAgain] { readAgain_(uid, {window}); });
}

// The list belongs to the signal's sender, so UIDs and text hashes are copied out before the work
// is handed to the loop.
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
        // A removed item has no text to compare, and the empty optional makes objectsTouched count
        // it as changed in every case.
        reported.push_back(Reported{uid != nullptr ? uid : "", std::nullopt});
    }
    static_cast<Clients*>(data)->objectsTouched(view, std::move(reported));
}

// A view started in the service: reads asked from now on can be reused
// until it reports a change.
void Clients::viewCompleted(ECalClientView* view, const GError* error, gpointer data)
{
    auto* self = static_cast<Clients*>(data);
    // The view is carried as a number, to be compared and not dereferenced: its client may have
    // closed before the lambda runs, and then no client matches.
    const auto address = reinterpret_cast<std::uintptr_t>(view);
    const bool started = error == nullptr;
    self->loop_.onLoop([self, address, started] {
        for (auto& [uid, client] : self->clients_)
            if (reinterpret_cast<std::uintptr_t>(client->view) == address && started) {
                client->viewComplete = true;
                // Starting the watch can yield windows to read again; they are posted in one call
                // per client, after the loop over clients_ is done.
                auto windows = client->reads.watchStarted(self->stamps_);
                if (!windows.empty() && self->readAgain_)
                    self->loop_.post([self, uid, windows = std::move(windows)]() mutable {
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
            // One differing component is enough to mark its item. If a series reports two
            // components and only one matches what was read again, its UID goes in once and the
            // whole item is forgotten.
            std::set<std::string> changed;
            for (const auto& item : reported)
                if (item.uid.empty() || !item.text || !client->reads.isReadAgain(item.uid, *item.text))
                    changed.insert(item.uid);
            const std::vector<std::string> uids(changed.begin(), changed.end());
            // A report made up of echoes alone forgets nothing, but still counts in viewReports_
            // and still leads to changed_.
            if (!uids.empty())
                itemsTouched(*client, uids);
            ++viewReports_;
        }
        changed_();
    });
}

} // namespace vantrel::eds
