/*
 * Splits calendar items into one piece per day, orders the pieces within a day, and converts their
 * ids and status names to and from text. splitAcrossDays asks coveredDays for the item's days and
 * sets the flags that dayClass later reads, so sorting relies on pieces whose startsToday fits
 * their day. precedesInDay and sortedForDay share one comparison, precedes, and differ only in how
 * they get the locale. Ids are compared byte by byte through IdView, which must stay in step with
 * the format makeID writes.
 */
#include "CalendarCore/Items/DayItem.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include <unicode/locid.h>

#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Time/Collation.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {
namespace {

// The day part of an id: the Julian day number in decimal.
struct JulianDayDigits {
    // Room for a 64-bit value in decimal, which takes at most 20 characters with its sign, so
    // to_chars cannot run out of space.
    char digits[24];
    std::size_t count;

    explicit JulianDayDigits(DayDate day)
    {
        const auto result = std::to_chars(digits, digits + sizeof digits, day.julianDay());
        count = static_cast<std::size_t>(result.ptr - digits);
    }
    // Points into digits, so the view is valid only while this object lives.
    std::string_view text() const { return {digits, count}; }
};

// 0 all-day, 1 carried over from an earlier day, 2 starts on its day.
int dayClass(const DayItem& item)
{
    if (item.isAllDay)
        return 0;
    return item.startsToday ? 2 : 1;
}

// An id (DayItem::makeID) read in place, without building the string.
struct IdView {
    std::string_view source;
    JulianDayDigits day;

    explicit IdView(const DayItem& item) : source(item.sourceIdentifier), day(item.day) {}
    std::size_t size() const { return source.size() + 1 + day.count; }
    // For source "ab" and day 2460000, indexes 0 and 1 give the source, 2 gives the separator and
    // 3 to 9 give the digits.
    unsigned char at(std::size_t i) const
    {
        if (i < source.size())
            return static_cast<unsigned char>(source[i]);
        if (i == source.size())
            return DayItem::idSeparator;
        return static_cast<unsigned char>(day.digits[i - source.size() - 1]);
    }
};

// Plain ordinal comparison of the two ids (the same as comparing id() texts).
bool idLess(const DayItem& a, const DayItem& b)
{
    const IdView x(a), y(b);
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned bytes make non-ASCII characters sort after ASCII ones, as std::string
        // comparison does, whether or not char is signed.
        const unsigned char cx = x.at(i), cy = y.at(i);
        if (cx != cy)
            return cx < cy;
    }
    return x.size() < y.size();
}

} // namespace

std::string_view DayItem::rawValue(ParticipationStatus status)
{
    switch (status) {
    case ParticipationStatus::unknown:
        return "unknown";
    case ParticipationStatus::pending:
        return "pending";
    case ParticipationStatus::accepted:
        return "accepted";
    case ParticipationStatus::declined:
        return "declined";
    case ParticipationStatus::tentative:
        return "tentative";
    case ParticipationStatus::delegated:
        return "delegated";
    case ParticipationStatus::completed:
        return "completed";
    case ParticipationStatus::inProcess:
        return "inProcess";
    }
    return "unknown";
}

std::optional<DayItem::ParticipationStatus> DayItem::participationStatusFromRawValue(std::string_view raw)
{
    for (ParticipationStatus status : allParticipationStatuses)
        if (rawValue(status) == raw)
            return status;
    return std::nullopt;
}

std::string DayItem::id() const
{
    return makeID(sourceIdentifier, day);
}

std::string DayItem::makeID(std::string_view sourceIdentifier, DayDate day)
{
    const JulianDayDigits digits(day);
    std::string out;
    out.reserve(sourceIdentifier.size() + 1 + digits.count);
    out += sourceIdentifier;
    out += idSeparator;
    out += digits.text();
    return out;
}

std::optional<DayItem::IDParts> DayItem::parseID(std::string_view id)
{
    // Searching from the end lets the source identifier contain the separator itself:
    // "a#b#2460000" gives "a#b" and 2460000.
    const auto separator = id.rfind(idSeparator);
    if (separator == std::string_view::npos)
        return std::nullopt;
    const std::string_view digits = id.substr(separator + 1);
    std::int64_t julianDay = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), julianDay);
    // The whole tail must be a number: "a#12x" stops at the x and is refused, and a number too
    // large for 64 bits sets error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    // The source part is a view into id, so the caller must keep that text alive while using it.
    return IDParts{id.substr(0, separator), julianDay};
}

std::vector<RGBAColor> DayItem::allCalendarColors() const
{
    std::vector<RGBAColor> out;
    out.reserve(1 + mergedCalendarColors.size());
    out.push_back(calendarColor);
    out.insert(out.end(), mergedCalendarColors.begin(), mergedCalendarColors.end());
    return out;
}

namespace {

// Case-insensitive collation in `locale`, or in the current locale when that
// is null. Identical texts are equal without asking the collator.
int collated(const std::string& a, const std::string& b, const char* locale)
{
    if (a == b)
        return 0;
    return locale == nullptr ? Collation::caseInsensitive(a, b) : Collation::caseInsensitive(a, b, locale);
}

bool precedes(const DayItem& a, const DayItem& b, const char* locale)
{
    const int classA = dayClass(a);
    const int classB = dayClass(b);
    if (classA != classB)
        return classA < classB;
    if (a.isCompleted != b.isCompleted)
        return !a.isCompleted;
    // Only items that start on this day compare by start; carried-over ones skip to the end, so
    // the one that finishes first leads.
    if (classA == 2 && a.start != b.start)
        return a.start < b.start;
    if (classA != 0 && a.end != b.end)
        return a.end < b.end;
    if (const int c = collated(a.title, b.title, locale); c != 0)
        return c < 0;
    if (const int c = collated(a.calendarTitle, b.calendarTitle, locale); c != 0)
        return c < 0;
    // Settles ties the collator leaves, such as titles that differ only in case.
    return idLess(a, b);
}

} // namespace

bool DayItem::precedesInDay(const DayItem& a, const DayItem& b)
{
    return precedes(a, b, nullptr);
}

std::vector<DayItem> DayItem::sortedForDay(std::vector<DayItem> items)
{
    if (items.size() < 2)
        return items;
    // The current locale is read once per sort rather than once per
    // comparison (reading it takes ICU's lock).
    const std::string locale = icu::Locale::getDefault().getName();
    const auto precedesHere = [&](const DayItem& a, const DayItem& b) { return precedes(a, b, locale.c_str()); };
    if (std::is_sorted(items.begin(), items.end(), precedesHere))
        return items;
    // Sort positions rather than the items themselves, so each item moves once.
    std::vector<std::size_t> order(items.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return precedesHere(items[a], items[b]); });
    std::vector<DayItem> out;
    out.reserve(items.size());
    for (std::size_t k : order)
        out.push_back(std::move(items[k]));
    return out;
}

DayRange DayItem::coveredDays(Instant start, Instant end, const PlatformCalendar& calendar)
{
    const DayDate first = DayDate::containing(start, calendar);
    // An empty or reversed span still belongs to the day it starts on.
    if (end <= start)
        return DayRange::single(first);
    Instant last = end;
    // An end on the exact start of a day does not reach into that day: Monday 22:00 to Tuesday
    // 00:00 becomes an end of Monday 23:59:59 and covers Monday alone.
    if (const auto dayStart = calendar.startOfDay(end); dayStart && *dayStart == end)
        last = addingMilliseconds(end, -1000);
    const DayDate lastDay = DayDate::containing(last, calendar);
    return DayRange{first, lastDay < first ? first : lastDay};
}

std::vector<DayItem> DayItem::splitAcrossDays(const DayItem& item, const PlatformCalendar& calendar)
{
    // Passing the item's own days as the limit leaves nothing clipped, which is why this overload
    // yields at least one piece.
    const DayRange covered = coveredDays(item.start, item.end, calendar);
    return splitAcrossDays(item, calendar, covered);
}

std::vector<DayItem> DayItem::splitAcrossDays(const DayItem& item, const PlatformCalendar& calendar,
                                              const DayRange& within)
{
    const DayRange covered = coveredDays(item.start, item.end, calendar);
    const DayDate from = std::max(covered.lower, within.lower);
    const DayDate to = std::min(covered.upper, within.upper);
    std::vector<DayItem> pieces;
    if (to < from)
        return pieces;
    // Both ends count, so days 12 to 14 need 2 + 1 pieces; the size follows the clipped range, not
    // the item's full length.
    pieces.reserve(static_cast<std::size_t>(from.daysTo(to) + 1));
    DayRange{from, to}.forEachDay([&](DayDate day) {
        DayItem piece = item;
        piece.day = day;
        // The flags compare with the unclipped days. For an item on days 10 to 14 limited to 12 to
        // 14, no piece starts today, 12 and 13 span the day if the item is timed, and 14 ends
        // today.
        piece.startsToday = day == covered.lower;
        piece.endsToday = day == covered.upper;
        piece.spansDay = !item.isAllDay && !piece.startsToday && !piece.endsToday;
        pieces.push_back(std::move(piece));
    });
    return pieces;
}

std::size_t DayItem::hash() const
{
    std::size_t seed = 0;
    using namespace modelhash;
    add(seed, sourceIdentifier);
    add(seed, title);
    add(seed, calendarIdentifier);
    add(seed, calendarTitle);
    mix(seed, calendarColor.hash());
    add(seed, day);
    add(seed, millisecondsSince1970(start));
    add(seed, millisecondsSince1970(end));
    // The seven flags take one bit each: an all-day item that starts and ends on its day gives 1 +
    // 4 + 8 = 13.
    const unsigned flags = (isAllDay ? 1u : 0u) | (spansDay ? 2u : 0u) | (startsToday ? 4u : 0u) |
                           (endsToday ? 8u : 0u) | (isReminder ? 16u : 0u) | (isCompleted ? 32u : 0u) |
                           (isFutureOccurrence ? 64u : 0u);
    add(seed, flags);
    add(seed, static_cast<int>(participationStatus));
    for (const auto* text : {&location, &notes, &url})
        addOptional(seed, *text);
    add(seed, meetingLink.has_value());
    if (meetingLink)
        mix(seed, meetingLink->hash());
    add(seed, mergedCalendarColors.size());
    for (const RGBAColor& c : mergedCalendarColors)
        mix(seed, c.hash());
    return seed;
}

} // namespace vantrel
