#pragma once

// The state of the time-zone picker: a catalogue of every known zone less the
// ones the user already lists, each with its city, region and current GMT
// offset, narrowed by a typed query and ranked, with a highlight that the
// arrow keys move. The picker never closes or stores anything itself; its
// owner reacts to the chosen option.
//
// Matching uses TimeZoneSearch's folding: every word of the query must occur
// somewhere in an option's search text (city, region, identifier, localized
// name, abbreviation and offset), and the first word ranks the results:
// 0 when the city begins with it, 1 when a word of the city does, 2 when the
// city contains it elsewhere, 3 when only the other texts do. Ties keep the
// catalogue's order (city, then identifier).
//
// Main thread only.

#include "CalendarCore/Time/Instant.h"
#include "Platform/Signal.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

struct TimeZoneOption {
    std::string id;         // Europe/Paris
    std::string city;       // the identifier's last piece, "_" as spaces
    std::string title;      // "Kolkata, Asia (GMT+5:30)"
    std::string cityKey;    // the city folded: sorting and ranking
    std::string searchText; // what the query is searched in, folded

    // Every known zone at the instant, for the locale's names, sorted by
    // city key and then identifier (plain text order).
    static std::vector<TimeZoneOption> all(Instant now, const std::string& localeId);
    // The option of one identifier; none for a zone the database lacks.
    static std::optional<TimeZoneOption> make(const std::string& identifier, Instant now, const std::string& localeId);

    friend bool operator==(const TimeZoneOption&, const TimeZoneOption&) = default;
};

class TimeZonePickerModel {
public:
    // The catalogue at `now` in the locale, without the excluded zones.
    TimeZonePickerModel(const std::set<std::string>& excluding, Instant now, const std::string& localeId);
    // The same at the current instant in the default locale.
    explicit TimeZonePickerModel(const std::set<std::string>& excluding);

    const std::string& query() const { return query_; }
    // Refilters when the text differs from the current query.
    void setQuery(std::string query);
    const std::vector<TimeZoneOption>& results() const { return results_; }
    const std::vector<TimeZoneOption>& options() const { return options_; }
    const std::optional<std::string>& highlighted() const { return highlighted_; }
    void setHighlighted(std::optional<std::string> id);
    // The result under the highlight; none when nothing shown is highlighted.
    std::optional<TimeZoneOption> highlightedOption() const;
    // Moves the highlight by a step without wrapping around; from nothing,
    // down reaches the first row and up the last.
    void moveHighlight(int step);

    // The rank of an option for the first query word (0 ... 3).
    static int rank(const TimeZoneOption& option, const std::string& token);

    // Calls the observer after every change until the connection ends.
    [[nodiscard]] Connection observe(std::function<void()> observer) { return observers_.connect(std::move(observer)); }

private:
    void refilter();

    std::string query_;
    std::vector<TimeZoneOption> options_;
    std::vector<TimeZoneOption> results_;
    std::optional<std::string> highlighted_;
    Signal<> observers_;
};

} // namespace vantrel
