#pragma once
// The user's ordered list of extra time zones, each with an optional label,
// plus a travel offset in minutes that shifts the moment the clocks show.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformTimeZone.h"

namespace vantrel {

class TimeZoneSet {
public:
    struct Entry {
        std::string identifier;           // a zone of the time-zone database, e.g. Europe/Paris
        std::optional<std::string> label; // none: the zone's localized name is shown

        // The zone named by `identifier`, or none when there is no such zone.
        std::optional<PlatformTimeZone> zone() const { return PlatformTimeZone::named(identifier); }

        // The label, else the identifier's last non-empty piece with blanks
        // for underscores ("America/New_York" gives "New York").
        std::string shortTitle() const;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // One zone's clock at one moment; built only by clocks().
    struct Clock {
        std::string identifier;
        std::string label; // what to show as the zone's name
        PlatformTimeZone zone;
        std::string abbreviation; // short name at the moment
        Instant instant;          // the moment shown: now plus the travel offset
        std::int64_t secondsFromGMT = 0;
        std::int64_t secondsFromReference = 0; // secondsFromGMT minus the reference zone's offset
        std::int64_t dayDifference = 0;        // the zone's day minus the reference zone's day
        bool isDaylightSavingTime = false;

        friend bool operator==(const Clock&, const Clock&) = default;
    };

    TimeZoneSet() = default;
    // Keeps the first entry of each identifier, in order.
    explicit TimeZoneSet(const std::vector<Entry>& entries, std::int64_t travelOffsetMinutes = 0);
    // One unlabelled entry per identifier, then as above.
    static TimeZoneSet fromIdentifiers(const std::vector<std::string>& identifiers,
                                       std::int64_t travelOffsetMinutes = 0);
    // Entries exactly as given (duplicates kept): the decoded form.
    static TimeZoneSet fromDecoded(std::vector<Entry> entries, std::int64_t travelOffsetMinutes);

    const std::vector<Entry>& entries() const noexcept { return entries_; }
    std::int64_t travelOffsetMinutes() const noexcept { return travelOffsetMinutes_; }
    void setTravelOffsetMinutes(std::int64_t minutes) noexcept { travelOffsetMinutes_ = minutes; }

    // Appends an entry; false (and no change) when the identifier names no zone
    // or is already present. The label is stored as given.
    bool add(std::string_view identifier, std::optional<std::string> label = std::nullopt);
    bool contains(std::string_view identifier) const;
    // Removes every entry with the identifier.
    void remove(std::string_view identifier);
    // Moves the entry at `from` to `to` when both are valid indices and differ.
    void move(std::int64_t from, std::int64_t to);
    // Sets the label of the first entry with the identifier: trimmed of white
    // space and newlines, and none when nothing is left.
    void setLabel(std::optional<std::string> label, std::string_view identifier);
    // A label as setLabel keeps it: trimmed of white space and newlines, none
    // when nothing is left.
    static std::optional<std::string> trimmedLabel(const std::string& label);
    bool isEmpty() const noexcept { return entries_.empty(); }

    // The zones of the entries that name one, in entry order.
    std::vector<PlatformTimeZone> zones() const;
    // `now` plus the travel offset (saturating).
    Instant effectiveInstant(Instant now) const noexcept;
    // One clock per entry that names a zone, in entry order.
    std::vector<Clock> clocks(Instant now, const PlatformTimeZone& reference, std::string_view localeId) const;

    // "GMT+5:30", "GMT-1", "GMT" (prefix and a signed offset in hours and
    // minutes; seconds below a whole minute are dropped).
    static std::string offsetString(std::int64_t seconds, std::string_view prefix);

    friend bool operator==(const TimeZoneSet&, const TimeZoneSet&) = default;

private:
    std::vector<Entry> entries_;
    std::int64_t travelOffsetMinutes_ = 0;
};

// Coded forms: an entry is {"identifier": ..., "label": ...} with "label"
// left out when none; a set is {"entries": [...], "travelOffsetMinutes": n}.
void to_json(nlohmann::json& j, const TimeZoneSet::Entry& entry);
void from_json(const nlohmann::json& j, TimeZoneSet::Entry& entry);
void to_json(nlohmann::json& j, const TimeZoneSet& set);
void from_json(const nlohmann::json& j, TimeZoneSet& set);

} // namespace vantrel

template <>
struct std::hash<vantrel::TimeZoneSet::Entry> {
    std::size_t operator()(const vantrel::TimeZoneSet::Entry& e) const noexcept
    {
        std::size_t h = std::hash<std::string>{}(e.identifier);
        return h * 31 + (e.label ? std::hash<std::string>{}(*e.label) + 1 : 0);
    }
};

template <>
struct std::hash<vantrel::TimeZoneSet::Clock> {
    std::size_t operator()(const vantrel::TimeZoneSet::Clock& c) const noexcept
    {
        std::size_t h = std::hash<std::string>{}(c.identifier);
        auto mix = [&h](std::size_t v) { h = h * 31 + v; };
        mix(std::hash<std::string>{}(c.label));
        mix(std::hash<vantrel::PlatformTimeZone>{}(c.zone));
        mix(std::hash<std::string>{}(c.abbreviation));
        mix(std::hash<std::int64_t>{}(vantrel::millisecondsSince1970(c.instant)));
        mix(std::hash<std::int64_t>{}(c.secondsFromGMT));
        mix(std::hash<std::int64_t>{}(c.secondsFromReference));
        mix(std::hash<std::int64_t>{}(c.dayDifference));
        mix(c.isDaylightSavingTime ? 1 : 0);
        return h;
    }
};

template <>
struct std::hash<vantrel::TimeZoneSet> {
    std::size_t operator()(const vantrel::TimeZoneSet& s) const noexcept
    {
        std::size_t h = std::hash<std::int64_t>{}(s.travelOffsetMinutes());
        for (const auto& e : s.entries())
            h = h * 31 + std::hash<vantrel::TimeZoneSet::Entry>{}(e);
        return h;
    }
};
