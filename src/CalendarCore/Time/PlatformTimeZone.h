#pragma once
// A time zone as a cheap, immutable, thread-safe value (copies share one ICU
// zone that is only ever read). Its rules are the system's (its zone files,
// see SystemZoneDatabase), for every zone the system has; ICU's own rules
// serve only the zones the system lacks (custom offsets such as
// "GMT+05:30") or whose file it refused. ICU supplies the names either way,
// as it names its own zone of the identifier where the rules agree.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

#include "CalendarCore/Time/Instant.h"

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace vantrel {

class PlatformTimeZone {
public:
    enum class NameStyle { standard, shortStandard, daylightSaving, shortDaylightSaving, generic, shortGeneric };

    // The zone for an identifier of the time-zone database ("Europe/Berlin") or
    // a custom offset id ("GMT+05:30"); none when neither the system nor ICU
    // knows such a zone.
    static std::optional<PlatformTimeZone> named(std::string_view identifier);
    // The system's zone, with the system's rules, as resetCurrentToSystem()
    // last put it in ICU's default (on first use when nothing did).
    static PlatformTimeZone current();
    // Makes ICU's default the system's zone again (after the system zone
    // changed): the zone the C library reads for this environment, under
    // its name in the database when it has one, with its exact rules either
    // way (HostZone). Later calls of current() and PlatformCalendar::current()
    // see the new zone. The one place that sets ICU's default zone.
    static void resetCurrentToSystem();
    static PlatformTimeZone utc();
    // A zone with a fixed offset from UTC (seconds, clamped to +-18 hours).
    static PlatformTimeZone fixedOffset(int seconds);

    // The identifier as given when the zone was made (never empty).
    const std::string& identifier() const noexcept { return id_; }

    // Offset from UTC at the instant, in seconds (standard plus daylight-saving).
    int secondsFromGMT(Instant at) const;
    bool isDaylightSavingTime(Instant at) const;
    // Daylight-saving amount in force at the instant, in seconds.
    int daylightSavingSeconds(Instant at) const;
    // The first offset change strictly after the instant, if the zone has one.
    std::optional<Instant> nextTransition(Instant after) const;

    // ICU's localized name in the given style and locale ("Central European
    // Time", "CET", "GMT+1"); none when ICU gives no name.
    std::optional<std::string> localizedName(NameStyle style, std::string_view localeId, Instant at) const;
    // The zone's city in the locale ("New York", "Tokyo", "São Paulo" in
    // Portuguese): ICU's exemplar location; none for zones without one
    // ("UTC", custom offsets).
    std::optional<std::string> exemplarCity(std::string_view localeId) const;
    // Short specific name for the instant in English ("CET", "EDT", "GMT+10:30").
    std::optional<std::string> abbreviation(Instant at) const;

    const icu::TimeZone& icuZone() const noexcept { return *zone_; }

    friend bool operator==(const PlatformTimeZone& a, const PlatformTimeZone& b) noexcept { return a.id_ == b.id_; }

private:
    PlatformTimeZone(std::shared_ptr<const icu::TimeZone> zone, std::string id);
    std::shared_ptr<const icu::TimeZone> zone_;
    std::string id_;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::PlatformTimeZone> {
    std::size_t operator()(const vantrel::PlatformTimeZone& z) const noexcept
    {
        return std::hash<std::string>{}(z.identifier());
    }
};
