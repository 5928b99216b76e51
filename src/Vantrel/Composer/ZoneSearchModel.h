#pragma once

// The composer's search for a time zone beyond the few its picker offers
// ("Other…"): whether the search is open, the typed query, the zones that
// match it (every known zone for an empty query; zones with a word starting
// with the query first, then the others containing it) and the choice that
// stores a zone in the host's event draft and closes the search. Labels are
// the zones' offsets at the draft's start.
//
// Main executor only; owned by the host and living no longer than it.

#include "CalendarCore/Time/Instant.h"
#include "Vantrel/Composer/EventDraftHost.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class ZoneSearchModel {
public:
    struct Option {
        std::string id;
        std::string label;
        friend bool operator==(const Option&, const Option&) = default;
    };

    explicit ZoneSearchModel(EventDraftHost& host);
    ZoneSearchModel(const ZoneSearchModel&) = delete;
    ZoneSearchModel& operator=(const ZoneSearchModel&) = delete;

    bool isShowing() const { return showing_; }
    void setShowing(bool on);
    const std::string& query() const { return query_; }
    void setQuery(std::string query);
    std::vector<Option> results() const;
    // Stores the zone in the draft, closes the search and empties the query.
    void choose(std::string identifier);

    // "New York, America (UTC-5)".
    static std::string longLabel(const std::string& identifier, Instant at);
    // "New York (UTC-5)"; none for an unknown zone.
    static std::optional<Option> option(const std::string& identifier, Instant at);

private:
    // Every known zone with its label and the folded text a query is looked
    // up in, for one start instant and locale: reading them from ICU takes
    // long enough that doing it on each typed key kept the window from
    // answering.
    struct Entry {
        Option option;
        std::string searched;
    };
    struct Index {
        Instant at{};
        std::string localeId;
        std::vector<Entry> entries;
    };
    const std::vector<Entry>& entries() const;

    EventDraftHost& host_;
    bool showing_ = false;
    std::string query_;
    mutable std::optional<Index> index_;
};

} // namespace vantrel
