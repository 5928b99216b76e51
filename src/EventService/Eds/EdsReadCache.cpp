#include "EventService/Eds/EdsReadCache.h"

#include "EventService/Eds/EdsGlib.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace vantrel::eds {

void ReadCache::touched(StampCounter& stamps)
{
    stamp_ = stamps.next();
    forgottenAt_ = stamp_;
    items_.clear();
    eventsRead_.clear();
    changedAt_.clear();
    textsRead_.clear();
}

bool ReadCache::itemsTouched(StampCounter& stamps, const std::vector<std::string>& uids)
{
    // Past this many changed items not read again yet, a read of the whole
    // calendar costs less than keeping track of them.
    constexpr std::size_t changesTracked = 2000;
    stamp_ = stamps.next();
    for (const auto& uid : uids) {
        if (uid.empty() || changedAt_.size() >= changesTracked) {
            // An item without UID: any may have changed.
            touched(stamps);
            return false;
        }
        items_.forget(uid);
        textsRead_.erase(uid);
        changedAt_.insert_or_assign(uid, stamp_);
    }
    return true;
}

std::vector<ReadCache::Window> ReadCache::watchStarted(StampCounter& stamps)
{
    touched(stamps);
    watchingFrom_ = stamp_;
    return std::exchange(readBeforeWatching_, {});
}

void ReadCache::forgetReads()
{
    eventsRead_.clear();
    items_.clear();
}

void ReadCache::closed()
{
    eventsRead_.clear();
    readBeforeWatching_.clear();
    items_.clear();
}

void ReadCache::readAgainAs(std::map<std::string, std::set<std::size_t>> texts)
{
    // Items read again after a change are few; past this many, the oldest
    // notes are not worth their memory (their echo is read again instead).
    constexpr std::size_t itemsNoted = 256;
    if (textsRead_.size() + texts.size() > itemsNoted)
        textsRead_.clear();
    for (auto& [uid, read] : texts)
        textsRead_.insert_or_assign(uid, std::move(read));
}

bool ReadCache::isReadAgain(const std::string& uid, std::size_t text) const
{
    const auto read = textsRead_.find(uid);
    return read != textsRead_.end() && read->second.contains(text);
}

const ReadCache::EventsRead* ReadCache::keptEvents(Watch watch, Instant from, Instant to,
                                                   const PlatformCalendar& calendar) const
{
    if (watch != Watch::watching)
        return nullptr;
    for (const auto& read : eventsRead_)
        if (read.from == from && read.to == to && read.calendar == calendar)
            return &read;
    return nullptr;
}

std::optional<ReadCache::EventsRead> ReadCache::coveringEvents(Watch watch, Instant from, Instant to,
                                                               const PlatformCalendar& calendar) const
{
    if (watch != Watch::watching)
        return std::nullopt;
    std::vector<const EventsRead*> pieces;
    for (const auto& read : eventsRead_)
        if (read.calendar == calendar && read.from < to && from < read.to)
            pieces.push_back(&read);
    std::sort(pieces.begin(), pieces.end(), [](const EventsRead* a, const EventsRead* b) { return a->from < b->from; });
    Instant covered = from;
    for (const auto* piece : pieces)
        if (piece->from <= covered && covered < piece->to)
            covered = piece->to;
    if (covered < to)
        return std::nullopt;
    EventsRead result{from, to, calendar, stamp_, {}};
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

std::optional<ReadCache::EventsRead> ReadCache::takeEvents(Watch watch, Instant from, Instant to,
                                                           const PlatformCalendar& calendar)
{
    const auto* kept = keptEvents(watch, from, to, calendar);
    if (kept == nullptr)
        return std::nullopt;
    const auto found = eventsRead_.begin() + (kept - eventsRead_.data());
    std::optional<EventsRead> taken(std::move(*found));
    eventsRead_.erase(found);
    return taken;
}

std::optional<ReadCache::Window> ReadCache::keepEvents(Watch watch, std::uint64_t stamp, Instant from, Instant to,
                                                       const PlatformCalendar& calendar, EventRecordList::Block records)
{
    // The service reads the shown days and the days around today apart.
    constexpr std::size_t windowsKept = 3;
    std::erase_if(eventsRead_, [&](const EventsRead& read) { return read.from == from && read.to == to; });
    // Asked for before a change of items not known one by one: the read
    // may miss it.
    if (watch == Watch::starting && stamp >= forgottenAt_) {
        constexpr std::size_t windowsRemembered = 3;
        std::erase_if(readBeforeWatching_,
                      [&](const Window& window) { return window.from == from && window.to == to; });
        if (readBeforeWatching_.size() >= windowsRemembered)
            readBeforeWatching_.erase(readBeforeWatching_.begin());
        readBeforeWatching_.push_back(Window{from, to, calendar});
    }
    std::optional<Window> readAgain;
    if (watch == Watch::watching && stamp < watchingFrom_)
        readAgain = Window{from, to, calendar};
    if (watch != Watch::watching || stamp < forgottenAt_)
        return readAgain;
    if (eventsRead_.size() >= windowsKept)
        eventsRead_.erase(eventsRead_.begin());
    eventsRead_.push_back(EventsRead{from, to, calendar, stamp, std::move(records)});
    // Changes every kept read has seen are of no further use: reads are
    // asked and kept within one call of the store, so no read in flight
    // is older.
    std::uint64_t oldest = stamp;
    for (const auto& read : eventsRead_)
        oldest = std::min(oldest, read.stamp);
    std::erase_if(changedAt_, [oldest](const auto& entry) { return entry.second <= oldest; });
    return readAgain;
}

std::vector<std::string> ReadCache::changedSince(std::uint64_t stamp) const
{
    std::vector<std::string> uids;
    for (const auto& [uid, changed] : changedAt_)
        if (changed > stamp)
            uids.push_back(uid);
    return uids;
}

bool ReadCache::unchangedSince(const std::string& uid, std::uint64_t stamp) const
{
    if (stamp < forgottenAt_)
        return false;
    const auto found = changedAt_.find(uid);
    return found == changedAt_.end() || found->second <= stamp;
}

} // namespace vantrel::eds
