#pragma once

#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Eds/EdsItemReads.h"
#include "EventService/Records/EventRecordList.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel::eds {

// Stamps unique among the store's calendars: each change of one takes the
// next, so a stamp taken from a calendar that closed never matches its
// successor's.
class StampCounter {
public:
    std::uint64_t next() { return ++last_; }

private:
    std::uint64_t last_ = 0;
};

// What is kept of one calendar's reads, and what changed since: the events
// of its latest windows, what was read of each item (ItemReads), and the
// stamp of each change reported item by item (by its view, or by a write of
// ours). A read is asked for at the calendar's current stamp(); what it
// returned is reused while nothing it read changed since, or with the items
// that changed read again alone.
//
// The cache keeps events only while the calendar's view watches it (Watch:
// the owner says at each call, from its view): without a view nothing tells
// when they change. Reads of a calendar whose view is still starting are
// remembered as windows to read again once it watches.
//
// A value, owned by the calendar's client; not thread-safe (the store's
// loop thread).
class ReadCache {
public:
    // How far the calendar's view has come.
    enum class Watch { none, starting, watching };

    // Events read for a window, as of the stamp the read was asked at.
    struct EventsRead {
        Instant from;
        Instant to;
        PlatformCalendar calendar;
        std::uint64_t stamp;
        // Shared with the store's last reads and its answers.
        EventRecordList::Block records;
    };
    // A window whose events were read.
    struct Window {
        Instant from;
        Instant to;
        PlatformCalendar calendar;
    };

    // The calendar's stamp: a read asked now is asked at it.
    std::uint64_t stamp() const { return stamp_; }
    // What was read of each item; forgotten with the item.
    ItemReads& items() { return items_; }
    const ItemReads& items() const { return items_; }

    // Something of the calendar changed, which items is not known: nothing
    // read before is reused.
    void touched(StampCounter& stamps);
    // These items changed: what was read of them, and the calendar's reads
    // as a whole, are not reused; what was read of its other items is.
    // False when any item may have changed instead (an item without UID, or
    // more changed items than are worth tracking): then as touched().
    bool itemsTouched(StampCounter& stamps, const std::vector<std::string>& uids);
    // The view has started watching: as touched(); reads asked for before
    // this and answered after are read again (see keepEvents). Answers the
    // windows read while it was starting, to be read again now.
    std::vector<Window> watchStarted(StampCounter& stamps);
    // Forgets the events and items read (the calendar's other notes stay).
    void forgetReads();
    // Forgets everything read, and the windows to read again (the calendar
    // closed).
    void closed();

    // Notes the texts (hashed) of the components of items read again after
    // a change, by UID, so that the view's later report of the same texts
    // (the echo of a change already read, ours above all) does not count as
    // another change.
    void readAgainAs(std::map<std::string, std::set<std::size_t>> texts);
    // Whether a reported component of the item is one read again after its
    // latest change (see readAgainAs).
    bool isReadAgain(const std::string& uid, std::size_t text) const;

    // The events last read for exactly this window and calendar while
    // watching, whatever changed since; none otherwise. See changedSince for
    // what they miss.
    const EventsRead* keptEvents(Watch watch, Instant from, Instant to, const PlatformCalendar& calendar) const;
    // The events in [from, to) made of the kept reads of windows that
    // together cover it (each record once), as of the oldest of them; none
    // when they do not cover it.
    std::optional<EventsRead> coveringEvents(Watch watch, Instant from, Instant to,
                                             const PlatformCalendar& calendar) const;
    // keptEvents, taken out of the cache (to be read again and kept anew).
    std::optional<EventsRead> takeEvents(Watch watch, Instant from, Instant to, const PlatformCalendar& calendar);
    // Keeps the events read for a window, asked at `stamp` (the latest few
    // windows; only while watching, and while what changed since is known
    // item by item). Answers the window when the read must be made again: it
    // was asked before the view started watching and answered after.
    std::optional<Window> keepEvents(Watch watch, std::uint64_t stamp, Instant from, Instant to,
                                     const PlatformCalendar& calendar, EventRecordList::Block records);

    // The UIDs of the items reported changed after `stamp` (a kept read's),
    // in no particular order.
    std::vector<std::string> changedSince(std::uint64_t stamp) const;
    // Whether what was asked of the item at `stamp` still holds: neither it
    // nor the calendar as a whole was reported changed since.
    bool unchangedSince(const std::string& uid, std::uint64_t stamp) const;

private:
    std::uint64_t stamp_ = 0;
    // The latest events read, reused while watching: as they are while no
    // item changed since they were asked for, else with the changed items
    // read again alone. Kept here, not only in the store's last reads: those
    // drop a window once a larger one covers it, and the service reads both
    // the shown days and the days around today within them.
    std::vector<EventsRead> eventsRead_;
    // The stamp of each item's latest reported change, for the events read
    // before it; emptied with them when it cannot be told which items
    // changed.
    std::map<std::string, std::uint64_t> changedAt_;
    // The stamp of the latest change of items not known one by one (or of
    // the calendar itself): events asked for before it are not kept.
    std::uint64_t forgottenAt_ = 0;
    // The windows whose events were read while the view was starting (they
    // could not be kept): read again once it watches, so a change soon after
    // the calendar opened reads only the changed items too.
    std::vector<Window> readBeforeWatching_;
    // The stamp as the view started watching: a read asked for before it
    // and answered after is read again too (several reads are in flight).
    std::uint64_t watchingFrom_ = 0;
    // What was read of each item (a series' occurrences, records read one
    // by one), kept only while watching: an item reported changed is
    // forgotten alone, so a change to one series expands that series again
    // and no other.
    ItemReads items_;
    // The texts (hashed) of the components of the items read again after a
    // change, by UID.
    std::map<std::string, std::set<std::size_t>> textsRead_;
};

} // namespace vantrel::eds
