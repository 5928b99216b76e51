/*
 * Converts calendar days to and from instants, text and JSON. An instant becomes a day through the
 * calendar's fields, which make checks. In the other direction noon calls date, startOfDay works
 * from that noon, and endOfDay is the start of the following day. Parsed text passes the same
 * check and gives none when it fails, while decoded JSON skips it, so a day read from JSON can lie
 * outside the supported years.
 */
#include "CalendarCore/Time/DayDate.h"

#include <charconv>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "CalendarCore/Support/JsonSupport.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {
namespace {

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An optional "+" followed by one or more ASCII digits, fitting 64 bits.
std::optional<std::int64_t> parsePiece(std::string_view piece)
{
    // from_chars accepts no leading plus, so one is dropped here. It would accept a minus, which
    // the digit test below keeps out.
    if (!piece.empty() && piece.front() == '+')
        piece.remove_prefix(1);
    if (piece.empty())
        return std::nullopt;
    for (char c : piece) {
        if (!isAsciiDigit(c))
            return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // A number too large for 64 bits sets the error, so it gives none instead of a wrapped value.
    if (error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return value;
}

} // namespace

DayDate DayDate::containing(Instant at, const PlatformCalendar& calendar,
                            const std::optional<PlatformTimeZone>& timeZone)
{
    const auto parts = calendar.withTimeZone(timeZone).components(at);
    if (!parts)
        return minimum;
    // Years before Christ count upwards in the era field; the proleptic year
    // (the calendar is a Gregorian one) puts an instant in 1994 BC before the
    // range instead of reading as a day of 1994.
    const std::int64_t year = parts->extendedYear;
    // With valid calendar fields only the year can make this fail, so one comparison below picks
    // the nearer end: 1200 gives minimum, 4000 gives maximum.
    if (auto day = make(year, parts->month, parts->day))
        return *day;
    return year >= minimumYear ? maximum : minimum;
}

std::optional<DayDate> DayDate::parse(std::string_view text)
{
    std::string_view pieces[3];
    if (text.find('-') != std::string_view::npos) {
        std::size_t count = 0, start = 0;
        while (true) {
            const std::size_t dash = text.find('-', start);
            const std::string_view piece =
                text.substr(start, dash == std::string_view::npos ? text.npos : dash - start);
            // The count test stops a fourth piece before it is written past the array. An empty
            // piece comes from a leading, trailing or doubled dash, so "-5-1-1" gives none.
            if (count == 3 || piece.empty())
                return std::nullopt;
            pieces[count++] = piece;
            if (dash == std::string_view::npos)
                break;
            start = dash + 1;
        }
        if (count != 3)
            return std::nullopt;
    } else {
        if (text.size() != 8)
            return std::nullopt;
        for (char c : text) {
            if (!isAsciiDigit(c))
                return std::nullopt;
        }
        pieces[0] = text.substr(0, 4);
        pieces[1] = text.substr(4, 2);
        pieces[2] = text.substr(6, 2);
    }
    const auto y = parsePiece(pieces[0]), m = parsePiece(pieces[1]), d = parsePiece(pieces[2]);
    if (!y || !m || !d)
        return std::nullopt;
    return make(*y, *m, *d);
}

std::string DayDate::description() const
{
    // Decoded fields can be any 64-bit numbers: three of up to 20 characters, two dashes and the
    // terminator need 63 bytes.
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%lld-%02lld-%02lld", static_cast<long long>(year_),
                  static_cast<long long>(month_), static_cast<long long>(day_));
    return buffer;
}

Instant DayDate::date(const PlatformCalendar& calendar, const std::optional<PlatformTimeZone>& timeZone,
                      std::int64_t hour, std::int64_t minute, std::int64_t second) const
{
    if (auto t = calendar.withTimeZone(timeZone).instant(year_, month_, day_, hour, minute, second))
        return *t;
    return utcMidnight();
}

Instant DayDate::noon(const PlatformCalendar& calendar, const std::optional<PlatformTimeZone>& timeZone) const
{
    return date(calendar, timeZone, 12, 0, 0);
}

Instant DayDate::startOfDay(const PlatformCalendar& calendar, const std::optional<PlatformTimeZone>& timeZone) const
{
    const PlatformCalendar cal = calendar.withTimeZone(timeZone);
    // Noon is the way in because a clock change can skip midnight in some zones. The zone is
    // already replaced in cal, so none is passed again.
    const Instant noonInstant = noon(cal);
    if (auto start = cal.startOfDay(noonInstant))
        return *start;
    return noonInstant;
}

Instant DayDate::endOfDay(const PlatformCalendar& calendar, const std::optional<PlatformTimeZone>& timeZone) const
{
    // Adding 24 hours to the start would be wrong on a day of 23 or 25 hours, so the next day's
    // own start is looked up.
    return fromJulianDay(saturatingAdd(julianDay(), 1)).startOfDay(calendar, timeZone);
}

bool DayDate::isWeekend(const PlatformCalendar& calendar) const
{
    return calendar.isWeekend(noon(calendar));
}

} // namespace vantrel

namespace nlohmann {

vantrel::DayDate adl_serializer<vantrel::DayDate>::from_json(const json& j)
{
    using vantrel::json_support::requireInt64;
    const auto year = requireInt64(j, "year");
    const auto month = requireInt64(j, "month");
    const auto day = requireInt64(j, "day");
    return vantrel::DayDate::unchecked(year, month, day);
}

void adl_serializer<vantrel::DayDate>::to_json(json& j, const vantrel::DayDate& d)
{
    j = json{{"year", d.year()}, {"month", d.month()}, {"day", d.day()}};
}

} // namespace nlohmann
