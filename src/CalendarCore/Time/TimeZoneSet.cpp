/*
 * Keeps an ordered list of time zones, turns it into clock readings for one moment, and converts
 * it to and from JSON. The list can be filled in two ways: the entries constructor and add() hold
 * each identifier once, while decoding goes through fromDecoded() and keeps what the JSON held, so
 * the lookups have to work with duplicates too. Zones are looked up from the identifier at each
 * reading, and an entry that names none is skipped in the results but stays in the list.
 */
#include "CalendarCore/Time/TimeZoneSet.h"

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>
#include <unicode/utf8.h>

#include "CalendarCore/Support/JsonSupport.h"
#include "CalendarCore/Support/UnicodeSpaces.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {
namespace {

// insert() reports true only for the first sight of an identifier, so a later duplicate is dropped
// together with its label. Identifiers are compared as exact text: two names of one zone, such as
// Asia/Calcutta and Asia/Kolkata, both stay.
std::vector<TimeZoneSet::Entry> firstOfEachIdentifier(const std::vector<TimeZoneSet::Entry>& entries)
{
    std::vector<TimeZoneSet::Entry> kept;
    std::unordered_set<std::string> seen;
    for (const auto& entry : entries) {
        if (seen.insert(entry.identifier).second)
            kept.push_back(entry);
    }
    return kept;
}

} // namespace

// Unlike add(), this does not check that an identifier names a zone; such entries are kept and
// skipped later by zones() and clocks().
TimeZoneSet::TimeZoneSet(const std::vector<Entry>& entries, std::int64_t travelOffsetMinutes)
    : entries_(firstOfEachIdentifier(entries)), travelOffsetMinutes_(travelOffsetMinutes)
{}

TimeZoneSet TimeZoneSet::fromIdentifiers(const std::vector<std::string>& identifiers, std::int64_t travelOffsetMinutes)
{
    std::vector<Entry> entries;
    entries.reserve(identifiers.size());
    for (const auto& id : identifiers)
        entries.push_back(Entry{id, std::nullopt});
    return TimeZoneSet(entries, travelOffsetMinutes);
}

TimeZoneSet TimeZoneSet::fromDecoded(std::vector<Entry> entries, std::int64_t travelOffsetMinutes)
{
    // Filling a default-constructed set goes round the duplicate removal in the entries
    // constructor, so a decoded list keeps its length and order.
    TimeZoneSet set;
    set.entries_ = std::move(entries);
    set.travelOffsetMinutes_ = travelOffsetMinutes;
    return set;
}

bool TimeZoneSet::add(std::string_view identifier, std::optional<std::string> label)
{
    if (!PlatformTimeZone::named(identifier))
        return false;
    if (contains(identifier))
        return false;
    entries_.push_back(Entry{std::string(identifier), std::move(label)});
    return true;
}

bool TimeZoneSet::contains(std::string_view identifier) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.identifier == identifier; });
}

void TimeZoneSet::remove(std::string_view identifier)
{
    std::erase_if(entries_, [&](const Entry& e) { return e.identifier == identifier; });
}

void TimeZoneSet::move(std::int64_t from, std::int64_t to)
{
    const auto count = static_cast<std::int64_t>(entries_.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to)
        return;
    // The entry is taken out before the erase, which shifts the later ones down, so `to` is its
    // index in the finished list: moving 0 to 2 in A, B, C leaves B, C and then gives B, C, A.
    // Since `to` is below the old count, it is at most the end of the shortened list and valid for
    // the insert.
    Entry entry = std::move(entries_[static_cast<std::size_t>(from)]);
    entries_.erase(entries_.begin() + from);
    entries_.insert(entries_.begin() + to, std::move(entry));
}

void TimeZoneSet::setLabel(std::optional<std::string> label, std::string_view identifier)
{
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.identifier == identifier; });
    if (it == entries_.end())
        return;
    // Passing no label and passing one of white space alone both clear it, which brings back the
    // localized name in clocks().
    it->label = label ? trimmedLabel(*label) : std::nullopt;
}

std::optional<std::string> TimeZoneSet::trimmedLabel(const std::string& label)
{
    std::string t(unicode_spaces::trimmedText(label));
    return t.empty() ? std::nullopt : std::optional<std::string>(std::move(t));
}

std::vector<PlatformTimeZone> TimeZoneSet::zones() const
{
    std::vector<PlatformTimeZone> out;
    for (const auto& e : entries_) {
        if (auto z = e.zone())
            out.push_back(*z);
    }
    return out;
}

Instant TimeZoneSet::effectiveInstant(Instant now) const noexcept
{
    // Minutes become seconds, so 90 shifts the moment by 5400 and a negative offset shifts it
    // back.
    return addingSeconds(now, saturatingMul(travelOffsetMinutes_, 60));
}

std::vector<TimeZoneSet::Clock> TimeZoneSet::clocks(Instant now, const PlatformTimeZone& reference,
                                                    std::string_view localeId) const
{
    std::vector<Clock> out;
    if (entries_.empty())
        return out;
    const Instant moment = effectiveInstant(now);
    const std::int64_t referenceOffset = reference.secondsFromGMT(moment);
    // Offsets and days are all taken at the shifted moment, so the differences between zones agree
    // with each other. With a UTC reference at 23:00, a zone two hours ahead reads 01:00 on the
    // next day: secondsFromReference is 7200 and dayDifference is 1.
    const DayDate referenceDay = DayDate::containing(moment, PlatformCalendar::gregorian(reference));
    for (const auto& entry : entries_) {
        const auto zone = entry.zone();
        if (!zone)
            continue;
        const std::int64_t offset = zone->secondsFromGMT(moment);
        const bool dst = zone->isDaylightSavingTime(moment);
        const DayDate day = DayDate::containing(moment, PlatformCalendar::gregorian(*zone));
        using Style = PlatformTimeZone::NameStyle;
        // The localized short name for the season in force comes first, then the zone's own
        // abbreviation, then the written offset, so there is always some text to show.
        std::string abbreviation =
            zone->localizedName(dst ? Style::shortDaylightSaving : Style::shortStandard, localeId, moment)
                .value_or(zone->abbreviation(moment).value_or(offsetString(offset, "GMT")));
        std::string label = entry.label
                                ? *entry.label
                                : zone->localizedName(Style::generic, localeId, moment).value_or(entry.identifier);
        out.push_back(Clock{entry.identifier, std::move(label), *zone, std::move(abbreviation), moment, offset,
                            offset - referenceOffset, referenceDay.daysTo(day), dst});
    }
    return out;
}

std::string TimeZoneSet::offsetString(std::int64_t seconds, std::string_view prefix)
{
    // Zero takes no sign: the prefix stands alone, or "0" when there is no prefix.
    if (seconds == 0)
        return prefix.empty() ? std::string("0") : std::string(prefix);
    std::string out(prefix);
    out += seconds > 0 ? '+' : '-';
    // |INT64_MIN| does not fit; work in unsigned.
    const std::uint64_t a =
        seconds > 0 ? static_cast<std::uint64_t>(seconds) : static_cast<std::uint64_t>(-(seconds + 1)) + 1;
    // For -5400 the magnitude 5400 gives 1 hour and a rest of 1800, hence "-1:30" after the
    // prefix.
    const std::uint64_t hours = a / 3600, rest = a % 3600;
    out += std::to_string(hours);
    // Whole hours get no minutes part, and single-digit minutes are padded: 3900 gives "+1:05".
    if (rest >= 60) {
        const std::uint64_t minutes = rest / 60;
        out += ':';
        if (minutes < 10)
            out += '0';
        out += std::to_string(minutes);
    }
    return out;
}

void to_json(nlohmann::json& j, const TimeZoneSet::Entry& entry)
{
    j = nlohmann::json::object();
    j["identifier"] = entry.identifier;
    if (entry.label)
        j["label"] = *entry.label;
}

void from_json(const nlohmann::json& j, TimeZoneSet::Entry& entry)
{
    entry.identifier = json_support::requireString(j, "identifier");
    // The target may be an entry already in use, so its old label is cleared first; a missing
    // "label" and a null one both mean none.
    entry.label.reset();
    if (auto it = j.find("label"); it != j.end() && !it->is_null()) {
        entry.label = json_support::requireString(j, "label");
    }
}

void to_json(nlohmann::json& j, const TimeZoneSet& set)
{
    j = nlohmann::json{{"entries", set.entries()}, {"travelOffsetMinutes", set.travelOffsetMinutes()}};
}

void from_json(const nlohmann::json& j, TimeZoneSet& set)
{
    const auto& list = j.at("entries");
    if (!list.is_array()) {
        throw nlohmann::json::type_error::create(302, std::string("type must be array, but is ") + list.type_name(),
                                                 &list);
    }
    // The list and the offset are read into locals and the set is assigned last, so an exception
    // from a bad item or offset leaves the caller's set as it was.
    std::vector<TimeZoneSet::Entry> entries;
    entries.reserve(list.size());
    for (const auto& item : list)
        entries.push_back(item.get<TimeZoneSet::Entry>());
    const auto offset = json_support::requireInt64(j, "travelOffsetMinutes");
    set = TimeZoneSet::fromDecoded(std::move(entries), offset);
}

std::string TimeZoneSet::Entry::shortTitle() const
{
    if (label)
        return *label;
    std::string last;
    std::size_t start = 0;
    // The bound includes size() so that a trailing slash ends in one more, empty piece, which does
    // not replace `last`: "Europe/" gives "Europe".
    while (start <= identifier.size()) {
        const auto slash = identifier.find('/', start);
        const auto piece = identifier.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!piece.empty())
            last = piece;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // Reached when the identifier is empty or made of slashes alone; it is then shown as it
    // stands.
    if (last.empty())
        last = identifier;
    std::replace(last.begin(), last.end(), '_', ' ');
    return last;
}

} // namespace vantrel
