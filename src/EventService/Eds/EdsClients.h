#pragma once

#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Eds/EdsConnection.h"
#include "EventService/Eds/EdsConversions.h"
#include "EventService/Eds/EdsGlib.h"
#include "EventService/Eds/EdsLoop.h"
#include "EventService/Eds/EdsReadCache.h"
#include "EventService/Eds/EdsWatchdog.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/EventRecordList.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::eds {

// A query asked of an open client without waiting, so the store can work
// on one calendar while the services read the next (see Clients::ask).
// Dropped unanswered, it is cancelled and its answer let go.
class AskedQuery {
public:
    AskedQuery() = default;
    AskedQuery(AskedQuery&&) noexcept = default;
    AskedQuery& operator=(AskedQuery&& other) noexcept;
    AskedQuery(const AskedQuery&) = delete;
    AskedQuery& operator=(const AskedQuery&) = delete;
    ~AskedQuery();

    // Whether waiting for the answer is over: it came (or failed), or
    // there is none to wait for (the query was not asked).
    bool answered() const;
    // Cancels the query: its answer counts as too slow.
    void giveUp();

    // Shared with the callback, which may come after the asker gave up.
    struct State;

private:
    friend class Clients;
    void drop();

    std::shared_ptr<State> state_;
    std::string uid_;
    std::uint64_t stamp_ = 0;
};

// One open calendar or task list: its client and, once changes are watched,
// the view that reports changes to it.
struct Client {
    std::string uid;
    bool isTaskList = false;
    ECalClient* client = nullptr;
    ECalClientView* view = nullptr;
    // Set once the view has started in the service: changes from then on
    // are reported.
    bool viewComplete = false;
    // A calendar read-only by kind needs no answer from its backend: it
    // reads as read-only until the client's read-only flag changes; the
    // flag counts from then, and for every other calendar.
    bool readOnlyByKind = false;
    std::vector<std::string> userAddresses;
    // Detached occurrences by UID: while the view watches, read once per UID
    // until it changes; without a view, for one operation only.
    std::map<std::string, std::vector<NativeComponent>> detached;
    // What is kept of its reads, and what changed since; its stamp changes
    // with every change the view reports, each write of ours and each change
    // of the sources.
    ReadCache reads;
    using EventsRead = ReadCache::EventsRead;
    using Window = ReadCache::Window;
    // The queries of an expected read, asked as the client connected (see
    // Clients::expect), until the read takes them.
    std::vector<std::string> earlyQueries;
    std::vector<AskedQuery> early;
    // The zone each TZID of this calendar resolved to (see
    // Clients::readContext).
    std::map<std::string, icaltimezone*, std::less<>> zones;
};

// A stored component read for an item; `timedOut` when the calendar did not
// answer in time (the item may well exist).
struct StoredRead {
    std::optional<NativeComponent> component;
    bool timedOut = false;
};

// The failure of a read of one item that the calendar service did not
// answer in time (the item may well exist): what a change that reads it
// first fails with.
[[noreturn]] void failUnansweredRead();

// The enabled sources and one open client per source, for the store's life
// (loop thread only). A client opens on first use and stays open; once
// changes are watched, its view reports changes to its items. A client whose
// backend died, or whose source was removed or disabled, closes (the next use
// opens it again).
// Every call into EDS is bounded by the watchdog. Defined by concern:
// EdsClients.cpp (sources, the clients' lives, their backends' answers),
// EdsClientOpenings.cpp (opening), EdsClientChanges.cpp (watching changes,
// and telling each client's read cache, ReadCache, what changed) and
// EdsClientQueries.cpp (the queries on open clients: query, ask and answer,
// the stored reads).
class Clients {
public:
    struct Limits {
        std::chrono::milliseconds connect;
        std::chrono::milliseconds read;
        std::vector<std::pair<std::string, bool>> capabilityOverrides;
    };

    // `changed` is called when items or calendars changed.
    Clients(Loop& loop, Connection& connection, Watchdog& watchdog, Limits limits, std::function<void()> changed);
    ~Clients();
    Clients(const Clients&) = delete;
    Clients& operator=(const Clients&) = delete;

    Watchdog& watchdog() { return watchdog_; }
    ESourceRegistry* registry() const { return connection_.registry(); }
    // How long a read may take before it counts as hanging: far longer than
    // any query of a working service.
    std::chrono::milliseconds readLimit() const { return limits_.read; }
    std::chrono::milliseconds connectLimit() const { return limits_.connect; }

    static const char* extensionName(bool taskList);
    std::vector<ObjectRef<ESource>> enabledSources(bool taskList);
    // The enabled source of the kind with the UID, or none.
    ObjectRef<ESource> sourceFor(const std::string& uid, bool taskList);
    std::string titleOf(const std::string& uid);

    // Opens every calendar, and the task lists while they are in use.
    void openAll();
    // The queries a read will ask of every calendar next (the only call
    // from any thread): until it does, each calendar that connects is asked
    // them at once, and the read takes their answers (takeEarly). Only
    // while changes are not watched (a one-shot report); none: no longer.
    void expect(std::vector<std::string> queries);
    // The queries the client was asked as it connected, when they are
    // `queries` (one AskedQuery each, in their order); none otherwise.
    // Either way the client keeps none.
    static std::vector<AskedQuery> takeEarly(Client& client, const std::vector<std::string>& queries);
    // Runs the loop until `answered` holds or the read time-out passes;
    // answers whether it holds.
    bool awaitAnswers(const std::function<bool()>& answered);
    // Task lists are in use while reminders are read: only then do they
    // open before a read needs them (turning it on opens them all at once).
    void setTaskListsInUse(bool inUse);
    // Calendars always open eagerly; task lists while in use.
    bool opensEagerly(bool taskList) const { return !taskList || taskListsInUse_; }
    // The source's client when it is open; none otherwise (never opens one).
    Client* openClient(const std::string& uid, bool taskList);
    // Whether a source that is not open can be written to, as far as is
    // known without opening it: read-only by kind (subscriptions,
    // birthdays) or by its local file setting, writable otherwise.
    static bool presumablyWritable(ESource* source, CalendarInfo::SourceKind kind);
    // The source's open client, opened when needed; none when it does not
    // open (the next use tries again).
    Client* clientFor(ESource* source, bool taskList);
    Client* clientFor(const std::string& uid, bool taskList);
    // Opens the clients of those sources that are not open yet, all at once
    // rather than one after another. Answers the UIDs of those that did not
    // open (within the connection time-out): callers do not try them again
    // one by one in the same read; a later use does.
    std::set<std::string> openMany(const std::vector<ObjectRef<ESource>>& sources, bool taskList);
    // The open client of a calendar or task list that exists; a calendar
    // that was removed or disabled is not found, one whose service does not
    // answer is a store error.
    Client& existingClient(const std::string& uid, bool taskList);
    // existingClient() for a read: none when the calendar is not there.
    Client* readableClient(const std::string& uid, bool taskList);
    // A writable client of the calendar or task list, or the matching error.
    Client& writableClient(const std::string& uid, bool taskList);
    // Closes every client (the connection is going).
    void closeAll();
    // A source that changed: its client closes when it was removed or
    // disabled; answers whether it did.
    bool sourceChanged(const std::string& uid);
    // Forgets every detached occurrence and every events read kept.
    void forgetReads();
    // Something of the client changed, which items is not known: what was
    // read of it before is not reused.
    void touched(Client& client);
    // These items of the client changed (the view's report, a write of
    // ours): what was read of them, their detached occurrences and the
    // calendar's reads as a whole are not reused; what was read of its other
    // items is.
    void itemsTouched(Client& client, const std::vector<std::string>& uids);
    // Notes the texts of the components of changed items as read again
    // (from the answer to their query), so that the view's later report of
    // the same texts does not count as another change.
    void readAgainAs(Client& client, const GSList* components);
    // A component's text, hashed.
    static std::size_t textOf(icalcomponent* component);
    // The client's kept reads (ReadCache), as far as its view has come.
    const Client::EventsRead* keptEvents(const Client& client, Instant from, Instant to,
                                         const PlatformCalendar& calendar) const;
    std::optional<Client::EventsRead> coveringEvents(const Client& client, Instant from, Instant to,
                                                     const PlatformCalendar& calendar) const;
    std::optional<Client::EventsRead> takeEvents(Client& client, Instant from, Instant to,
                                                 const PlatformCalendar& calendar);
    // Keeps a calendar's events read for a window, as of the client's stamp
    // `stamp` (ReadCache::keepEvents); a read to make again is made (see
    // onWatching).
    void keepEvents(Client& client, std::uint64_t stamp, Instant from, Instant to, const PlatformCalendar& calendar,
                    EventRecordList::Block records);
    // Called on the loop thread, after the view of a calendar started,
    // with the windows read before it did (see ReadCache::watchStarted).
    void onWatching(std::function<void(const std::string& uid, std::vector<Client::Window> windows)> readAgain)
    {
        readAgain_ = std::move(readAgain);
    }
    // From now on every open client has a view reporting changes to its
    // items, and clients opened later start theirs at once. Until then
    // (a one-shot report) nothing is watched, which spares the services a
    // query over every item of every calendar.
    void watchChanges();
    // How many reports of changed items the views have made (for tests: a
    // change notification does not say what changed, and the sources and
    // read-only flags of calendars change too).
    std::uint64_t viewReports() const { return viewReports_; }
    // Forgets the detached occurrences of clients without a view: nothing
    // would tell when they change. Called as each read or write of events
    // starts.
    void forgetUnwatched();

    bool hasCapability(const Client& client, const char* capability) const;
    bool isReadOnly(const Client& client) const;
    // The backend's own "readonly" answer, as libecal last had it (it
    // reaches the client later than the flag does).
    bool backendReadOnly(const Client& client);

    // What reading the client's components needs. Its zones are those its
    // calendar defines, each one shared with every other calendar that
    // defines it alike: libical works out a zone's changes over the years
    // once per zone object, and each client holds copies of its own.
    ReadContext readContext(Client& client, const PlatformCalendar& calendar);

    // Runs a query on the source's client; when it fails (a backend that went
    // away), once more on a newly opened client. The client, or none. A query
    // that ran out of time is not repeated (the calendar is slow, not gone);
    // one that could not be run has the store try again later.
    Client* query(ESource* source, bool taskList, const char* query, GSList** components);
    // The same query in two steps: ask() sends it to the source's client if
    // it is open and returns at once; answer() waits for it, within the read
    // time-out, and answers as query() does. A query that could not be asked,
    // or whose client failed, goes through query() there.
    // `stamp` is the client's stamp when the query was asked, or none when
    // the answer came the long way.
    AskedQuery ask(ESource* source, bool taskList, const char* query);
    Client* answer(AskedQuery& asked, ESource* source, bool taskList, const char* query, GSList** components,
                   std::optional<std::uint64_t>& stamp);
    // The stored master of a UID (or the only component), cloned.
    StoredRead storedComponent(Client& client, const std::string& uid);
    // The detached occurrences of a UID (read once until it changes).
    const std::vector<NativeComponent>& detachedOf(Client& client, const std::string& uid);
    // Keeps the detached occurrences of the UIDs not read yet, taken from
    // the calendar's answer to a query that matched every series: the
    // services match a detached occurrence wherever they match series
    // ("has-recurrences?"), so that answer holds them all and no second
    // query is needed. The masters with repeat rules among `components`
    // for the UIDs in `masters` are kept there.
    void keepDetached(Client& client, const std::vector<std::string>& uids, const GSList* components,
                      std::map<std::string, NativeComponent>* masters = nullptr);

private:
    // How far the client's view has come.
    static ReadCache::Watch watchOf(const Client& client);
    // Keeps a newly connected client (owning it), with its view while
    // changes are watched. `probed`: a first query of the client has already
    // answered.
    Client* adopt(ESource* source, bool taskList, EClient* client, bool probed);
    // Whether a source is read-only by kind (see presumablyWritable): its
    // client's answer is known without waiting for its backend to open.
    static bool readOnlyByKind(ESource* source);
    void close(Client& client);
    void startView(Client& client);
    // A read that ran out of time: the calendar is slow, not gone.
    void readTooSlow(const std::string& uid) const;
    // Sends a query to a connected client; its answer is taken as of the
    // client's `stamp`.
    static AskedQuery send(ECalClient* client, const std::string& uid, std::uint64_t stamp, const char* query);
    // The expected queries for a calendar that just connected: asked of it
    // (see expect), or none.
    std::pair<std::vector<std::string>, std::vector<AskedQuery>> askExpected(ECalClient* client, const std::string& uid,
                                                                             bool taskList);
    // The user's mail addresses (lower case) from the mail identities, for
    // telling which attendee is the user in calendars without an owner
    // address of their own.
    std::vector<std::string> identityAddresses();
    // The zone a calendar's TZID names: the one copy of its definition's
    // text, kept here for every client; none when the calendar does not
    // know the TZID.
    icaltimezone* sharedZone(Client& client, const char* tzid);

    static void objectsChanged(ECalClientView* view, const GSList* objects, gpointer data);
    static void objectsRemoved(ECalClientView* view, const GSList* ids, gpointer data);
    static void viewCompleted(ECalClientView* view, const GError* error, gpointer data);
    static void backendDied(EClient* died, gpointer data);
    static void readOnlyChanged(EClient* changed, GParamSpec*, gpointer data);
    // One component a view reported: its UID and its text (hashed), none
    // for a removal.
    struct Reported {
        std::string uid;
        std::optional<std::size_t> text;
    };
    void objectsTouched(ECalClientView* view, std::vector<Reported> reported);

    Loop& loop_;
    Connection& connection_;
    Watchdog& watchdog_;
    Limits limits_;
    std::function<void()> changed_;
    std::function<void(const std::string&, std::vector<Client::Window>)> readAgain_;
    std::map<std::string, std::unique_ptr<Client>> clients_;
    std::vector<std::string> identities_;
    bool identitiesRead_ = false;
    // One zone per VTIMEZONE text (see sharedZone).
    std::map<std::string, std::unique_ptr<icaltimezone, void (*)(icaltimezone*)>, std::less<>> sharedZones_;
    StampCounter stamps_;
    bool taskListsInUse_ = false;
    bool watching_ = false;
    std::mutex expectedMutex_;
    std::vector<std::string> expected_;
    std::uint64_t viewReports_ = 0;
};

} // namespace vantrel::eds
