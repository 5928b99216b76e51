/*
 * Gives each event a key made of day, title and time span, and replaces events whose keys match by
 * one survivor. merge makes a first pass that keys and counts, returns early if no key repeats,
 * then collects the members of the repeated groups and writes the result in input order through
 * fold. Items without a key, which are the reminders, pass straight through. While groups are
 * being folded their members are read through pointers into items, so that vector must not be
 * resized and grouped items must not be moved out.
 */
#include "CalendarCore/Items/DuplicateMerger.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Support/UnicodeSpaces.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {
namespace {

// Two events are copies when all five fields match. lower and upper change meaning with isAllDay,
// which is part of the key, so a day number can never match a time in milliseconds.
struct DuplicateKey {
    std::int64_t day = 0;
    std::string title;
    bool isAllDay = false;
    std::int64_t lower = 0; // ms since 1970 for timed items, Julian day for all-day items
    std::int64_t upper = 0;

    friend bool operator==(const DuplicateKey&, const DuplicateKey&) = default;
};

struct DuplicateKeyHash {
    std::size_t operator()(const DuplicateKey& k) const noexcept
    {
        std::size_t seed = 0;
        modelhash::add(seed, k.day);
        modelhash::add(seed, k.title);
        modelhash::add(seed, k.isAllDay);
        modelhash::add(seed, k.lower);
        modelhash::add(seed, k.upper);
        return seed;
    }
};

// The white space of plain ASCII text: tab, line feed, vertical tab, form
// feed, carriage return and space (as u_isUWhiteSpace has them).
bool isAsciiWhiteSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// White space and line breaks removed from both ends, then full Unicode case
// folding with no locale.
std::string foldedTitle(const std::string& title)
{
    // Plain ASCII titles (most of them) fold to lower case letters without
    // converting to UTF-16 and back.
    if (std::all_of(title.begin(), title.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // This path must give the same text as the ICU path below, since "STRASSE" takes this one,
        // "Straße" takes the other, and both have to end as "strasse". An empty or blank title
        // becomes an empty string.
        std::size_t first = 0;
        std::size_t last = title.size();
        while (first < last && isAsciiWhiteSpace(title[first]))
            ++first;
        while (last > first && isAsciiWhiteSpace(title[last - 1]))
            --last;
        std::string out = title.substr(first, last - first);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString trimmed =
        unicode_spaces::trimmed(icu::UnicodeString::fromUTF8(title), [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
    trimmed.foldCase(U_FOLD_CASE_DEFAULT);
    std::string out;
    trimmed.toUTF8String(out);
    return out;
}

// The days all-day items cover, asked of the calendar once per start and
// end within one merge (the all-day items of a day mostly share both).
class CoveredDays {
public:
    explicit CoveredDays(const PlatformCalendar& calendar) : calendar_(calendar) {}

    DayRange of(Instant start, Instant end)
    {
        const std::pair key{start, end};
        if (const auto found = known_.find(key); found != known_.end())
            return found->second;
        const DayRange days = DayItem::coveredDays(start, end, calendar_);
        known_.emplace(key, days);
        return days;
    }

private:
    const PlatformCalendar& calendar_;
    std::map<std::pair<Instant, Instant>, DayRange> known_;
};

std::optional<DuplicateKey> keyOf(const DayItem& item, CoveredDays& coveredDays)
{
    if (item.isReminder)
        return std::nullopt;
    DuplicateKey key;
    // Keeps the pieces of one event on different days apart, should several days be passed in
    // together.
    key.day = item.day.julianDay();
    key.title = foldedTitle(item.title);
    key.isAllDay = item.isAllDay;
    if (item.isAllDay) {
        // Days rather than instants, so that copies ending at 23:59:59 and at the following
        // midnight match: coveredDays gives both the same last day.
        const DayRange days = coveredDays.of(item.start, item.end);
        key.lower = days.lower.julianDay();
        key.upper = days.upper.julianDay();
    } else {
        key.lower = millisecondsSince1970(item.start);
        key.upper = millisecondsSince1970(item.end);
    }
    return key;
}

using Rank = std::unordered_map<std::string, std::size_t>;

// Needs at least one member. Sorts the copies by calendar rank, copies the first as survivor and
// gathers the other colours in that same order.
DayItem fold(std::vector<const DayItem*> members, const Rank& rank)
{
    auto position = [&](const DayItem* item) {
        const auto it = rank.find(item->calendarIdentifier);
        // A calendar absent from the order ranks behind the listed ones. The identifiers then
        // break ties, so input order matters only when both of them are equal.
        return it == rank.end() ? std::numeric_limits<std::size_t>::max() : it->second;
    };
    std::stable_sort(members.begin(), members.end(), [&](const DayItem* a, const DayItem* b) {
        const std::size_t pa = position(a), pb = position(b);
        if (pa != pb)
            return pa < pb;
        if (a->calendarIdentifier != b->calendarIdentifier)
            return a->calendarIdentifier < b->calendarIdentifier;
        return a->sourceIdentifier < b->sourceIdentifier;
    });
    DayItem survivor = *members.front();
    // The survivor's own colour takes the first of the three places. With red surviving and red,
    // blue, green and yellow offered, the list ends as red, blue, green and the item keeps blue
    // and green.
    std::vector<RGBAColor> colors{survivor.calendarColor};
    auto offer = [&](const RGBAColor& c) {
        if (colors.size() < static_cast<std::size_t>(DuplicateMerger::maximumColors) &&
            std::find(colors.begin(), colors.end(), c) == colors.end())
            colors.push_back(c);
    };
    for (const RGBAColor& c : survivor.mergedCalendarColors)
        offer(c);
    for (std::size_t k = 1; k < members.size(); ++k) {
        offer(members[k]->calendarColor);
        for (const RGBAColor& c : members[k]->mergedCalendarColors)
            offer(c);
    }
    survivor.mergedCalendarColors.assign(colors.begin() + 1, colors.end());
    return survivor;
}

} // namespace

std::vector<DayItem> DuplicateMerger::merge(std::vector<DayItem> items, const std::vector<std::string>& calendarOrder,
                                            const PlatformCalendar& calendar)
{
    if (items.size() < 2)
        return items;

    // Each keyed item's group (an index into groupSizes); only the groups
    // that repeat get the list of their members.
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    CoveredDays coveredDays(calendar);
    std::unordered_map<DuplicateKey, std::size_t, DuplicateKeyHash> groupOfKey;
    groupOfKey.reserve(items.size());
    std::vector<std::size_t> groupSizes;
    std::vector<std::size_t> groupOfItem(items.size(), none);
    bool anyRepeat = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto key = keyOf(items[i], coveredDays);
        if (!key)
            continue;
        // The next free index is groupSizes.size(), read before the push below, so the index
        // stored in the map and the place in groupSizes agree.
        const auto [it, inserted] = groupOfKey.try_emplace(std::move(*key), groupSizes.size());
        if (inserted)
            groupSizes.push_back(0);
        const std::size_t size = ++groupSizes[it->second];
        groupOfItem[i] = it->second;
        anyRepeat = anyRepeat || size > 1;
    }
    if (!anyRepeat)
        return items;

    std::unordered_map<std::size_t, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t g = groupOfItem[i];
        if (g != none && groupSizes[g] > 1)
            groups[g].push_back(i);
    }

    Rank rank;
    rank.reserve(calendarOrder.size());
    // If an identifier is listed twice, try_emplace keeps its first and better position.
    for (std::size_t p = 0; p < calendarOrder.size(); ++p)
        rank.try_emplace(calendarOrder[p], p);

    std::vector<DayItem> out;
    out.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t g = groupOfItem[i];
        if (g == none || groupSizes[g] < 2) {
            out.push_back(std::move(items[i]));
            continue;
        }
        const std::vector<std::size_t>& positions = groups.at(g);
        // Positions were added in ascending order, so the front is the group's earliest member;
        // the later ones are already part of its result.
        if (positions.front() != i)
            continue;
        std::vector<const DayItem*> members;
        members.reserve(positions.size());
        for (std::size_t p : positions)
            members.push_back(&items[p]);
        out.push_back(fold(std::move(members), rank));
    }
    return out;
}

} // namespace vantrel
