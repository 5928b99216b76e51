#pragma once
// Checks a clock pattern typed by the user (ICU / UTS #35 date-format letters)
// before it is used: which fields it holds, the first problem that makes it
// unusable, and how often its rendered text can change.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"

namespace vantrel {

class ClockPatternAnalyzer {
public:
    // A field letter is ASCII, so letters are kept as chars.
    struct Problem {
        enum class Kind { unknownField, empty, unbalancedQuote, noFields };
        Kind kind = Kind::empty;
        char letter = 0; // the first unknown letter, for `unknownField`

        static Problem unknownField(char c) { return {Kind::unknownField, c}; }
        static Problem empty() { return {Kind::empty, 0}; }
        static Problem unbalancedQuote() { return {Kind::unbalancedQuote, 0}; }
        static Problem noFields() { return {Kind::noFields, 0}; }

        // The message the settings window shows under the pattern field; none for `empty`.
        std::optional<std::string> message() const;

        friend bool operator==(const Problem&, const Problem&) = default;
    };

    struct Analysis {
        std::string pattern;   // exactly as passed in
        std::set<char> fields; // field letters found outside quotes
        bool needsSecondTicks = false;
        bool needsMinuteTicks = false;
        bool hasDateFields = false;
        std::optional<Problem> problem;

        bool isValid() const noexcept { return !problem.has_value(); }
        friend bool operator==(const Analysis&, const Analysis&) = default;
    };

    static constexpr std::string_view fieldLetters = "GyYuUrQqMLlwWdDFgEecabBhHKkjJCmsSAzZOvVXx";
    static constexpr std::string_view secondFields = "sSA";
    static constexpr std::string_view minuteFields = "abBhHKkjJCmsSA";
    static constexpr std::string_view dateFields = "GyYuUrQqMLwWdDFgEec";

    static Analysis analyze(std::string_view pattern);
    static std::optional<Problem> validate(std::string_view pattern) { return analyze(pattern).problem; }

    // The instant formatted with the pattern. Letters that ICU only expands
    // through its pattern generator (j, J, C) are expanded first, so a valid
    // pattern never renders as nothing. Nothing is cached.
    static std::string render(std::string_view pattern, Instant date, std::string_view localeId,
                              const PlatformTimeZone& timeZone, const std::optional<PlatformCalendar>& calendar);

    // The pattern with the generator-only hour letters (j, J, C) outside quotes
    // replaced by the locale's own hour fields.
    static std::string expandHourSkeletonLetters(std::string_view pattern, std::string_view localeId);
};

} // namespace vantrel
