// Clients: the queries run on the open clients: a query that opens the
// client again when it failed, the same in two steps (ask, then answer)
// with the AskedQuery that carries it, and the reads of stored components
// and detached occurrences built on them.

#include "EventService/Eds/EdsClients.h"

#include "Platform/Log.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

namespace vantrel::eds {

// Runs the query at most twice. A client that fails for a reason other than the time-out is closed
// and removed, so the second round's clientFor opens a new one. On success the caller owns the
// list in components and gets the client that answered.
Client* Clients::query(ESource* source, bool taskList, const char* query, GSList** components)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        Client* client = clientFor(source, taskList);
        if (client == nullptr)
            break;
        ErrorHolder error;
        if (watchdog_.guard(limits_.read, [&](GCancellable* cancellable) {
                return e_cal_client_get_object_list_sync(client->client, query, components, cancellable, error.out());
            }))
            return client;
        // Cancellation means the read limit ran out. Another attempt could take as long again, so
        // the client stays open and the query ends here.
        if (error.cancelled()) {
            readTooSlow(client->uid);
            return nullptr;
        }
        if (auto found = clients_.find(client->uid); found != clients_.end()) {
            close(*found->second);
            clients_.erase(found);
        }
    }
    // Reached when no client could be had or both attempts failed.
    connection_.scheduleRetry();
    return nullptr;
}

// Shared by the AskedQuery and the pending callback, so it outlives whichever of them goes first.
struct AskedQuery::State {
    ObjectRef<GCancellable> cancellable{g_cancellable_new()};
    GSList* components = nullptr;
    bool done = false;
    bool listed = false;
    bool cancelled = false;
    // Set once nobody waits for the answer: it is let go on arrival.
    bool abandoned = false;
};

AskedQuery& AskedQuery::operator=(AskedQuery&& other) noexcept
{
    if (this != &other) {
        // The query held so far is cancelled or its list freed before the other's state takes its
        // place.
        drop();
        state_ = std::move(other.state_);
        uid_ = std::move(other.uid_);
        stamp_ = other.stamp_;
    }
    return *this;
}

AskedQuery::~AskedQuery()
{
    drop();
}

bool AskedQuery::answered() const
{
    // A query that was never sent counts as answered, so waiting for a group does not hang on it.
    return !state_ || state_->done;
}

// Cancels without letting go: the callback still arrives and sets done, and answer then treats the
// query as timed out.
void AskedQuery::giveUp()
{
    if (state_ && !state_->done)
        g_cancellable_cancel(state_->cancellable.get());
}

// After the answer, the list is ours to free. Before it, the callback still holds the state, so it
// is marked abandoned and cancelled, and the callback frees whatever arrives.
void AskedQuery::drop()
{
    if (!state_)
        return;
    if (state_->done) {
        g_slist_free_full(std::exchange(state_->components, nullptr), g_object_unref);
    } else {
        state_->abandoned = true;
        g_cancellable_cancel(state_->cancellable.get());
    }
    state_.reset();
}

namespace {

void listed(GObject* object, GAsyncResult* result, gpointer data)
{
    // Takes over the heap-allocated pointer that send passed along, so this reference to the state
    // is released on every return.
    std::unique_ptr<std::shared_ptr<AskedQuery::State>> held(static_cast<std::shared_ptr<AskedQuery::State>*>(data));
    auto& state = **held;
    GSList* components = nullptr;
    ErrorHolder error;
    const bool listed = e_cal_client_get_object_list_finish(E_CAL_CLIENT(object), result, &components, error.out());
    if (state.abandoned) {
        g_slist_free_full(components, g_object_unref);
        return;
    }
    state.components = components;
    state.listed = listed;
    // Keeps a time-out apart from other failures: answer asks again only after the latter.
    state.cancelled = !listed && error.cancelled();
    state.done = true;
}

// Passes a cancellation of the watchdog's cancellable on to the query's own, which was fixed when
// the query was sent.
void cancelAsked(GCancellable*, gpointer asked)
{
    g_cancellable_cancel(static_cast<GCancellable*>(asked));
}

} // namespace

AskedQuery Clients::send(ECalClient* client, const std::string& uid, std::uint64_t stamp, const char* query)
{
    AskedQuery asked;
    asked.uid_ = uid;
    asked.stamp_ = stamp;
    asked.state_ = std::make_shared<AskedQuery::State>();
    // The callback gets its own shared_ptr on the heap, freed in listed, since the AskedQuery may
    // be dropped before the answer comes.
    e_cal_client_get_object_list(client, query, asked.state_->cancellable.get(), &listed,
                                 new std::shared_ptr<AskedQuery::State>(asked.state_));
    return asked;
}

// Sends the query without waiting. The empty AskedQuery returned when no client is open makes
// answer fall back to query.
AskedQuery Clients::ask(ESource* source, bool taskList, const char* query)
{
    const char* uid = e_source_get_uid(source);
    Client* client = uid != nullptr ? openClient(uid, taskList) : nullptr;
    if (client == nullptr)
        return {};
    // The stamp is taken as the query is sent, so the result can be dated by when it was asked,
    // not by when it arrived.
    return send(client->client, uid, client->reads.stamp(), query);
}

void Clients::expect(std::vector<std::string> queries)
{
    std::lock_guard lock(expectedMutex_);
    expected_ = std::move(queries);
}

std::pair<std::vector<std::string>, std::vector<AskedQuery>> Clients::askExpected(ECalClient* client,
                                                                                  const std::string& uid, bool taskList)
{
    std::vector<std::string> queries;
    {
        std::lock_guard lock(expectedMutex_);
        // Copied out so that the lock is not held while the queries are sent.
        queries = expected_;
    }
    // A watched calendar's reads are kept as of when they were asked, which
    // a query asked before its client was kept cannot say.
    if (taskList || watching_ || queries.empty())
        return {};
    std::vector<AskedQuery> asked;
    for (const auto& query : queries)
        asked.push_back(send(client, uid, 0, query.c_str()));
    return {std::move(queries), std::move(asked)};
}

std::vector<AskedQuery> Clients::takeEarly(Client& client, const std::vector<std::string>& queries)
{
    // Early queries are handed out once. The list must match in content and order: asked as A, B
    // and wanted as B, A, they are dropped, which cancels those still pending.
    std::vector<AskedQuery> early = std::move(client.early);
    const bool same = client.earlyQueries == queries;
    client.early.clear();
    client.earlyQueries.clear();
    if (!same)
        return {};
    for (auto& asked : early)
        asked.stamp_ = client.reads.stamp();
    return early;
}

bool Clients::awaitAnswers(const std::function<bool()>& answered)
{
    if (answered())
        return true;
    // A timer of the loop's own ends the wait: nothing else may come.
    bool late = false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(limits_.read.count()));
    // The callback writes to a local variable, so the source has to be destroyed before this
    // function returns.
    g_source_set_callback(
        timer,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &late, nullptr);
    g_source_attach(timer, loop_.context());
    loop_.iterateUntil([&] { return late || answered(); });
    g_source_destroy(timer);
    g_source_unref(timer);
    // Asks again instead of testing late: answers that came in together with the timer still
    // count.
    return answered();
}

Client* Clients::answer(AskedQuery& asked, ESource* source, bool taskList, const char* query, GSList** components,
                        std::optional<std::uint64_t>& stamp)
{
    // Set again only when the asked query itself supplies the result; after the fallback to query
    // it stays empty.
    stamp.reset();
    const char* uid = e_source_get_uid(source);
    if (!asked.state_ || uid == nullptr || asked.uid_ != uid) {
        asked.drop();
        return this->query(source, taskList, query, components);
    }
    auto& state = *asked.state_;
    // The time-out counts from here: the answer may have waited while the
    // store worked on another calendar.
    const auto deadline = std::chrono::steady_clock::now() + limits_.read + std::chrono::seconds(1);
    watchdog_.guard(limits_.read, [&](GCancellable* cancellable) {
        const gulong handler =
            g_cancellable_connect(cancellable, G_CALLBACK(&cancelAsked), state.cancellable.get(), nullptr);
        // The extra second lets a cancelled query report back. With a limit of 5000 ms,
        // cancellation comes at 5000 and the wait is given up after 6000.
        loop_.iterateUntil([&] { return state.done || std::chrono::steady_clock::now() > deadline; });
        g_cancellable_disconnect(cancellable, handler);
        return true;
    });
    // The client may have closed meanwhile (its backend died): the query
    // then goes the long way, which opens it again.
    Client* client = openClient(asked.uid_, taskList);
    if (state.done && state.listed && client != nullptr) {
        *components = std::exchange(state.components, nullptr);
        // The list has already moved to the caller, so drop finds nothing left to free.
        stamp = asked.stamp_;
        asked.drop();
        return client;
    }
    // No answer or a cancelled one ends the read; a plain failure, or a client closed meanwhile,
    // goes through query.
    const bool timedOut = !state.done || state.cancelled;
    asked.drop();
    if (!timedOut)
        return this->query(source, taskList, query, components);
    readTooSlow(uid);
    return nullptr;
}

void Clients::readTooSlow(const std::string& uid) const
{
    Log::debug([&] {
        return "events: calendar " + uid + " took longer than " + std::to_string(limits_.read.count()) +
               " ms to read; showing what it had";
    });
}

// Returns a copy the caller owns. Without a component, the second value tells whether the read was
// cancelled by the time-out.
StoredRead Clients::storedComponent(Client& client, const std::string& uid)
{
    ICalComponent* component = nullptr;
    ErrorHolder error;
    if (!watchdog_.guard(limits_.read,
                         [&](GCancellable* cancellable) {
                             return e_cal_client_get_object_sync(client.client, uid.c_str(), nullptr, &component,
                                                                 cancellable, error.out());
                         }) ||
        component == nullptr)
        return StoredRead{std::nullopt, error.cancelled()};
    ObjectRef<ICalComponent> owned(component);
    NativeComponent native = cloneNative(component);
    // The store may answer with a VCALENDAR around the item. The inner component belongs to that
    // wrapper, so it is cloned before the wrapper is freed.
    if (icalcomponent_isa(native.get()) == ICAL_VCALENDAR_COMPONENT) {
        icalcomponent* inner = icalcomponent_get_first_real_component(native.get());
        if (inner == nullptr)
            return {};
        return StoredRead{cloneNative(inner), false};
    }
    return StoredRead{std::move(native), false};
}

// Reads an item's detached occurrences on first use and keeps them, an empty list included, so
// items without any are not asked for again. The reference points into client.detached and ends
// when that entry is forgotten.
const std::vector<NativeComponent>& Clients::detachedOf(Client& client, const std::string& uid)
{
    if (auto found = client.detached.find(uid); found != client.detached.end())
        return found->second;
    std::vector<NativeComponent> list;
    GSList* components = nullptr;
    if (watchdog_.guard(limits_.read, [&](GCancellable* cancellable) {
            return e_cal_client_get_objects_for_uid_sync(client.client, uid.c_str(), &components, cancellable, nullptr);
        })) {
        for (GSList* item = components; item != nullptr; item = item->next) {
            ICalComponent* component = e_cal_component_get_icalcomponent(static_cast<ECalComponent*>(item->data));
            // The answer also holds the series itself; only components with a RECURRENCE-ID are
            // detached occurrences.
            if (component != nullptr && recurrenceIdOf(nativeOf(component)))
                list.push_back(cloneNative(component));
        }
        g_slist_free_full(components, g_object_unref);
    }
    return client.detached.emplace(uid, std::move(list)).first->second;
}

// Fills the same store as detachedOf from a list already read, sparing one query per item.
void Clients::keepDetached(Client& client, const std::vector<std::string>& uids, const GSList* components,
                           std::map<std::string, NativeComponent>* masters)
{
    std::map<std::string, std::vector<NativeComponent>> found;
    for (const auto& uid : uids)
        if (!client.detached.contains(uid))
            found[uid];
    if (found.empty())
        return;
    for (const GSList* item = components; item != nullptr; item = item->next) {
        icalcomponent* component = nativeOf(static_cast<ICalComponent*>(item->data));
        const char* uid = icalcomponent_get_uid(component);
        auto entry = uid != nullptr ? found.find(uid) : found.end();
        if (entry == found.end())
            continue;
        if (recurrenceIdOf(component))
            entry->second.push_back(cloneNative(component));
        else if (masters != nullptr && masters->contains(uid) && hasRecurrences(component))
            (*masters)[uid] = cloneNative(component);
    }
    for (auto& [uid, list] : found)
        client.detached.emplace(uid, std::move(list));
}

} // namespace vantrel::eds
