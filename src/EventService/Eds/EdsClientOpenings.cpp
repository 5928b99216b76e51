// Clients: opening clients. The calendars of a read open all at once
// (openMany), each asked its first queries as soon as it connects, and a
// newly opened client is asked what the store keeps of it
// (adopt): whether it is read-only, once its backend has opened, and the
// owner's address.

#include "EventService/Eds/EdsClients.h"

#include "Platform/Log.h"

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace vantrel::eds {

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
        // The queries of an expected read, asked as it connected.
        std::pair<std::vector<std::string>, std::vector<AskedQuery>> early;
    };
    std::vector<One> all;
    std::size_t connecting = 0;
    std::size_t probing = 0;
    // Set once openMany stopped waiting for the openings: a late client is
    // let go.
    bool abandoned = false;
    // Called with each calendar as it connects, while openMany waits;
    // answers whether it is asked a first query (see adopt).
    std::function<bool(One&)> connected;
    // Cancels the first queries that run past the read time-out.
    ObjectRef<GCancellable> probes{g_cancellable_new()};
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
    auto& openings = *opened->openings;
    auto& one = openings.all[opened->index];
    ErrorHolder error;
    one.client = e_cal_client_connect_finish(result, error.out());
    if (one.client == nullptr)
        one.error = error.message();
    if (openings.abandoned) {
        g_clear_object(&one.client);
        return;
    }
    one.done = true;
    --openings.connecting;
    // Its first query at once, while the others still open.
    if (one.client != nullptr && openings.connected(one)) {
        ++openings.probing;
        e_cal_client_get_object_list(E_CAL_CLIENT(one.client), "#f", openings.probes.get(), &probed,
                                     new Opened{opened->openings, opened->index});
    }
}

void cancelProbes(GCancellable*, gpointer probes)
{
    g_cancellable_cancel(static_cast<GCancellable*>(probes));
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
        openings->all.push_back(Openings::One{uid, source.get(), nullptr, {}, false, {}});
        pending.push_back(source.get());
    }
    if (pending.size() < 2)
        return failed;
    openings->connecting = pending.size();
    // Each calendar that connects is asked its first query (see adopt), and
    // the queries of an expected read, at once, while the others still
    // open: none waits for the slowest. Decided once for each: the
    // backend's answer may change meanwhile.
    openings->connected = [this, taskList](Openings::One& one) {
        one.early = askExpected(E_CAL_CLIENT(one.client), one.uid, taskList);
        return !readOnlyByKind(one.source);
    };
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
    openings->connected = nullptr;
    const auto probeDeadline = std::chrono::steady_clock::now() + limits_.read + std::chrono::seconds(1);
    if (openings->probing > 0)
        watchdog_.guard(limits_.read, [&](GCancellable* cancellable) {
            const gulong handler =
                g_cancellable_connect(cancellable, G_CALLBACK(&cancelProbes), openings->probes.get(), nullptr);
            loop_.iterateUntil(
                [&] { return openings->probing == 0 || std::chrono::steady_clock::now() > probeDeadline; });
            g_cancellable_disconnect(cancellable, handler);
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
        Client* adopted = adopt(one.source, taskList, client, true);
        adopted->earlyQueries = std::move(one.early.first);
        adopted->early = std::move(one.early.second);
    }
    return failed;
}

bool Clients::readOnlyByKind(ESource* source)
{
    auto* extension = static_cast<ESourceBackend*>(e_source_get_extension(
        source, e_source_has_extension(source, E_SOURCE_EXTENSION_TASK_LIST) ? E_SOURCE_EXTENSION_TASK_LIST
                                                                             : E_SOURCE_EXTENSION_CALENDAR));
    const char* backend = e_source_backend_get_backend_name(extension);
    return !presumablyWritable(source, sourceKindForBackend(backend != nullptr ? backend : ""));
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
    // The client's read-only flag is the answer, read only once its changes
    // are followed, so none is missed. The backend's "readonly" property is
    // not: libecal keeps it in a cache that reaches the backend's own answer
    // later than the flag, and may still say read-only for a calendar that
    // is writable (and whose flag, already right, never changes again).
    g_signal_connect(client, "notify::readonly", G_CALLBACK(&Clients::readOnlyChanged), this);
    // Right after connecting, the backend may still be opening: a query
    // waits for it. A calendar read-only by kind needs none.
    if (readOnlyByKind(source)) {
        entry->readOnlyByKind = true;
    } else if (!probed) {
        GSList* none = nullptr;
        if (watchdog_.guard(limits_.read, [&](GCancellable* cancellable) {
                return e_cal_client_get_object_list_sync(entry->client, "#f", &none, cancellable, nullptr);
            }))
            g_slist_free_full(none, g_object_unref);
    }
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

} // namespace vantrel::eds
