/*
 * Builds the searchable catalogue of time zones and narrows it to what the user types. make()
 * turns one identifier into display and search texts, all() collects and sorts the known ones, and
 * the model's constructor keeps those not excluded in options_, which does not change afterwards.
 * A new query runs refilter(), which rebuilds results_ from options_ and settles the highlight
 * before observers are notified. moveHighlight() and highlightedOption() work on results_ alone,
 * so they follow the order shown.
 */
#include "Vantrel/Settings/Model/TimeZonePickerModel.h"

#include "CalendarCore/Time/PlatformTimeZone.h"
#include "CalendarCore/Time/TimeZoneSearch.h"
#include "CalendarCore/Time/TimeZoneSet.h"

#include <unicode/locid.h>

#include <algorithm>
#include <chrono>

namespace vantrel {

std::optional<TimeZoneOption> TimeZoneOption::make(const std::string& identifier, Instant now,
                                                   const std::string& localeId)
{
    const auto zone = PlatformTimeZone::named(identifier);
    if (!zone)
        return std::nullopt;
    const auto place = TimeZoneSearch::place(identifier);
    // The offset is the one in force at now, so a zone with daylight saving gets a different title
    // and search text in summer than in winter.
    const std::string offset = TimeZoneSet::offsetString(zone->secondsFromGMT(now), "GMT");
    TimeZoneOption o;
    o.id = identifier;
    o.city = place.city;
    o.title = place.city + (place.region.empty() ? "" : ", " + place.region) + " (" + offset + ")";
    const std::string words[] = {place.city,
                                 place.region,
                                 identifier,
                                 TimeZoneSearch::olderName(identifier), // "Calcutta" finds Asia/Kolkata
                                 TimeZoneSearch::genericName(identifier, now, localeId),
                                 TimeZoneSearch::abbreviation(identifier, now, localeId),
                                 offset};
    std::string joined;
    for (const auto& w : words) {
        if (&w != &words[0])
            joined += ' ';
        joined += w;
    }
    o.searchText = TimeZoneSearch::folded(joined);
    o.cityKey = TimeZoneSearch::folded(place.city);
    return o;
}

std::vector<TimeZoneOption> TimeZoneOption::all(Instant now, const std::string& localeId)
{
    std::vector<TimeZoneOption> result;
    for (const auto& id : TimeZoneSearch::knownIdentifiers()) {
        if (auto o = make(id, now, localeId))
            result.push_back(std::move(*o));
    }
    std::stable_sort(result.begin(), result.end(), [](const TimeZoneOption& a, const TimeZoneOption& b) {
        return a.cityKey != b.cityKey ? a.cityKey < b.cityKey : a.id < b.id;
    });
    return result;
}

TimeZonePickerModel::TimeZonePickerModel(const std::set<std::string>& excluding, Instant now,
                                         const std::string& localeId)
{
    // A zone the user listed under an older name (Asia/Calcutta) is the
    // catalogue's current one (Asia/Kolkata).
    std::set<std::string> listed;
    for (const auto& id : excluding)
        listed.insert(TimeZoneSearch::currentName(id));
    for (auto& o : TimeZoneOption::all(now, localeId)) {
        // Both sets are tested: excluding catches an identifier as the user stored it, listed
        // catches it under its current name.
        if (!excluding.count(o.id) && !listed.count(o.id))
            options_.push_back(std::move(o));
    }
    refilter();
}

TimeZonePickerModel::TimeZonePickerModel(const std::set<std::string>& excluding)
    : TimeZonePickerModel(excluding, std::chrono::time_point_cast<Instant::duration>(std::chrono::system_clock::now()),
                          icu::Locale::getDefault().getName())
{}

void TimeZonePickerModel::setQuery(std::string query)
{
    if (query == query_)
        return;
    query_ = std::move(query);
    refilter();
    observers_.notify();
}

void TimeZonePickerModel::setHighlighted(std::optional<std::string> id)
{
    if (id == highlighted_)
        return;
    highlighted_ = std::move(id);
    observers_.notify();
}

// The tests run from strictest to loosest and the first hit decides. With the city key "new york",
// the token "new" gives 0, "york" gives 1, "ork" gives 2 and "america" gives 3. The token must be
// folded like cityKey, as the comparison is plain text.
int TimeZonePickerModel::rank(const TimeZoneOption& option, const std::string& token)
{
    if (option.cityKey.rfind(token, 0) == 0)
        return 0;
    if (TimeZoneSearch::hasWordStartingWith(option.cityKey, token))
        return 1;
    if (option.cityKey.find(token) != std::string::npos)
        return 2;
    return 3;
}

void TimeZonePickerModel::refilter()
{
    const auto tokens = TimeZoneSearch::tokens(query_);
    if (tokens.empty()) {
        results_ = options_;
    } else {
        // The pointers refer into options_, which stays untouched here, so clearing results_ below
        // does not invalidate them.
        std::vector<std::pair<int, const TimeZoneOption*>> ranked;
        for (const auto& o : options_) {
            // Words may match in different fields and in any order, but only the first one ranks:
            // for Europe/Paris, "paris europe" ranks 0 and "europe paris" ranks 3.
            const bool all = std::all_of(tokens.begin(), tokens.end(), [&](const std::string& t) {
                return o.searchText.find(t) != std::string::npos;
            });
            if (all)
                ranked.emplace_back(rank(o, tokens.front()), &o);
        }
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : a.second->cityKey < b.second->cityKey;
        });
        results_.clear();
        for (const auto& r : ranked)
            results_.push_back(*r.second);
    }
    const bool kept = highlighted_ && std::any_of(results_.begin(), results_.end(),
                                                  [&](const TimeZoneOption& o) { return o.id == *highlighted_; });
    // Assigned directly, not through setHighlighted(), so that setQuery() notifies once for the
    // new results and highlight together.
    if (!kept)
        highlighted_ = results_.empty() ? std::nullopt : std::optional(results_.front().id);
}

std::optional<TimeZoneOption> TimeZonePickerModel::highlightedOption() const
{
    if (!highlighted_)
        return std::nullopt;
    for (const auto& o : results_) {
        if (o.id == *highlighted_)
            return o;
    }
    return std::nullopt;
}

void TimeZonePickerModel::moveHighlight(int step)
{
    if (results_.empty())
        return;
    const auto count = static_cast<long>(results_.size());
    // Without a highlighted row the start lies just outside the list: a step down goes from -1 to
    // 0, a step up from count to count - 1.
    long position = step > 0 ? -1 : count;
    for (long i = 0; i < count; ++i) {
        if (highlighted_ && results_[static_cast<std::size_t>(i)].id == *highlighted_)
            position = i;
    }
    // At an end row the clamp yields the same row, and setHighlighted() then returns without
    // notifying.
    const long next = std::clamp(position + step, 0L, count - 1);
    setHighlighted(results_[static_cast<std::size_t>(next)].id);
}

} // namespace vantrel
