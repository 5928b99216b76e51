#pragma once
// The result of reading one quick-entry line ("Lunch with Vod tomorrow 1pm
// 45m /Work"): finished start and end, the days they fall on, which parts were
// typed, the optional extras and the recognised pieces of the line.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/Instant.h"

namespace vantrel {

struct ParsedEvent {
    enum class TokenKind { date, time, duration, calendar, location, alert, allDay };

    // Positions are byte offsets into the UTF-8 line exactly as it was handed
    // to the parser; `text` is always the line's bytes in [lowerBound, upperBound).
    struct Range {
        std::size_t lowerBound = 0;
        std::size_t upperBound = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    struct Token {
        TokenKind kind = TokenKind::date;
        Range range;
        std::string text;
        friend bool operator==(const Token&, const Token&) = default;
    };

    std::string title;
    Instant start;
    Instant end;
    bool isAllDay = false;
    DayDate startDay = DayDate::minimum;
    DayDate endDay = DayDate::minimum;
    bool hasExplicitDate = false;
    bool hasExplicitTime = false;
    bool hasExplicitEnd = false;
    std::optional<double> duration; // seconds
    std::optional<std::string> calendarHint;
    std::optional<std::string> location;
    std::optional<double> alertOffset; // seconds before the start (positive = before)
    std::vector<Token> tokens;         // ordered by position in the line

    // No date, no time, not all-day and nothing recognised.
    bool isTitleOnly() const noexcept;

    friend bool operator==(const ParsedEvent&, const ParsedEvent&) = default;
};

// "date", "time", "duration", "calendar", "location", "alert", "allDay".
std::string_view rawValue(ParsedEvent::TokenKind kind) noexcept;
std::optional<ParsedEvent::TokenKind> tokenKindFromRaw(std::string_view raw) noexcept;

} // namespace vantrel

// A token kind is coded as its raw string; any other string fails to decode.
namespace nlohmann {
template <>
struct adl_serializer<vantrel::ParsedEvent::TokenKind> {
    static vantrel::ParsedEvent::TokenKind from_json(const json& j);
    static void to_json(json& j, vantrel::ParsedEvent::TokenKind kind);
};
} // namespace nlohmann

template <>
struct std::hash<vantrel::ParsedEvent::Token> {
    std::size_t operator()(const vantrel::ParsedEvent::Token& token) const noexcept;
};

template <>
struct std::hash<vantrel::ParsedEvent> {
    std::size_t operator()(const vantrel::ParsedEvent& event) const noexcept;
};
