#pragma once
// What the menu-bar item shows at one moment (date badge, clock, next event,
// video glyph, second clock) and when it must be planned again, with the
// planner that computes it from the time and the day items around it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Planning/ClockPatternAnalyzer.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"

U_NAMESPACE_BEGIN
class Calendar;
class DateFormat;
U_NAMESPACE_END

namespace vantrel {

struct MenuBarTitlePlan {
    enum class IconStyle { filled, outlined, glyph };
    enum class NextEventWindow { oneHour, twoHours, threeHours, sixHours, twelveHours, today };
    enum class NextEventWidth { compact, regular, wide };
    // Ordered: a plan raises its cadence by taking the larger of two.
    enum class Cadence : int { none = 0, minute = 1, second = 2 };
    enum class NextEventPhase { upcoming, startingNow, inProgress, ending };

    struct SecondClock {
        std::string zoneIdentifier;
        std::string label;
        friend bool operator==(const SecondClock&, const SecondClock&) = default;
    };

    // The wording of the next-event text; templates may hold "{next}" and "{countdown}".
    struct Strings {
        std::string upcoming;
        std::string startingNow;
        std::string inProgress;
        std::string ending;
        std::string untitled;
        static const Strings english;
        friend bool operator==(const Strings&, const Strings&) = default;
    };

    struct Options {
        IconStyle iconStyle;
        bool showMonth;
        bool showWeekday;
        bool iconHidden;
        std::string clockPattern;
        bool nextEventEnabled;
        NextEventWindow nextEventWindow;
        NextEventWidth nextEventWidth;
        bool meetingsOnly;
        bool videoGlyph;
        std::optional<SecondClock> secondClock;
        double joinLead; // seconds before a meeting's start from which it can be joined
        friend bool operator==(const Options&, const Options&) = default;
    };

    struct NextEvent {
        DayItem item;
        NextEventPhase phase;
        std::string title;  // the cleaned title
        std::string prefix; // template text before the title, countdown filled in
        std::string suffix; // template text after the title, countdown filled in
        std::optional<std::string> countdown;
        bool isJoinable;
        std::string text() const { return prefix + title + suffix; }
        friend bool operator==(const NextEvent&, const NextEvent&) = default;
    };

    // One word of the badge text. The text is cut at its spaces and where one
    // of the locale's fields begins right after other text ("12月17日(木)"
    // gives 12月, 17日 and (木)), so each field is a word of its own with
    // the signs the locale writes to it; `field` names the field the word
    // carries (none: a word of the pattern's own, such as "de") and `value`
    // is that field's text alone (17 of 17日; empty for none).
    struct IconWord {
        enum class Field { none, day, month, weekday };
        std::string text;
        Field field = Field::none;
        std::string value;
        friend bool operator==(const IconWord&, const IconWord&) = default;
    };

    class Context;
    class DateTexts;

    std::optional<std::string> iconText;
    // The words of iconText (empty without it).
    std::vector<IconWord> iconWords;
    bool showsIcon = true;
    std::optional<std::string> clock;
    std::optional<NextEvent> nextEvent;
    bool showsVideoGlyph = false;
    std::optional<std::string> secondClock;
    Cadence cadence = Cadence::none;
    std::optional<Instant> nextChange;

    // Whether the title has any text part beside the badge.
    bool hasText() const;
    friend bool operator==(const MenuBarTitlePlan&, const MenuBarTitlePlan&) = default;

    // Raw texts of the enumerations; parsing is exact and case-sensitive.
    static std::string_view rawValue(IconStyle style);
    static std::string_view rawValue(NextEventWindow window);
    static std::string_view rawValue(NextEventWidth width);
    static std::optional<IconStyle> iconStyleFromRawValue(std::string_view raw);
    static std::optional<NextEventWindow> nextEventWindowFromRawValue(std::string_view raw);
    static std::optional<NextEventWidth> nextEventWidthFromRawValue(std::string_view raw);
    static std::optional<Cadence> cadenceFromRawValue(int raw);

    static std::optional<int> hours(NextEventWindow window);
    // How far ahead (seconds) an upcoming event may start and still be named;
    // `today` reaches to the next start of day and is never negative.
    static double lookahead(NextEventWindow window, Instant now, const PlatformCalendar& calendar);
    static double points(NextEventWidth width);

    // "d", then "MMM" with the month, then "EEE" with the weekday.
    static std::string iconTemplate(bool showMonth, bool showWeekday);
    // The locale id with its calendar set to Gregorian.
    static std::string gregorianLocale(std::string_view localeId);
    // The badge's localized date pattern, tidied.
    static std::string iconPattern(bool showMonth, bool showWeekday, std::string_view localeId);
    // Removes commas (also the Arabic one), folds runs of U+0020 and trims space separators and tabs.
    static std::string tidy(std::string_view text);
    // Runs of white space and line breaks become one space; blank titles become `untitled`.
    static std::string cleanTitle(std::string_view title, std::string_view untitled);
    // 168 sample moments in 2028 over which the widest clock text is measured.
    static std::vector<Instant> referenceDates(const PlatformTimeZone& timeZone);
    // The same in another calendar (in its zone): days 23 to 29 of each of
    // its months in the year that holds 23 January 2028, at 23:59:59 and
    // 10:59:59. Every day number has two digits in that calendar too.
    static std::vector<Instant> referenceDates(const icu::Calendar& calendar);
};

// The dates the menu-bar item speaks and its tooltip shows, in the calendar
// of its clock (a Thai clock's year is the Buddhist one), so that they never
// name another year or day than the clock; without a clock in the Gregorian
// calendar, as the badge. A value; copies share immutable formatters. Main
// thread only.
class MenuBarTitlePlan::DateTexts {
public:
    DateTexts() = default;
    // "Friday 18 December 2026" of the skeleton EEEEdMMMMy, for the spoken title.
    std::string spoken(Instant at) const;
    // The locale's full date style, for the tooltip.
    std::string full(Instant at) const;

private:
    friend class MenuBarTitlePlan::Context;
    std::shared_ptr<const icu::DateFormat> spoken_;
    std::shared_ptr<const icu::DateFormat> full_;
};

// The planner: built once for a set of options, strings, locale, calendar and
// zone (it prepares the formatters), then asked for plans as often as the
// title is redrawn. Immutable; share it by pointer.
class MenuBarTitlePlan::Context {
public:
    Context(Options options, Strings strings, std::string_view localeId, const PlatformCalendar& calendar,
            const PlatformTimeZone& timeZone);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const Options& options() const noexcept { return options_; }
    const Strings& strings() const noexcept { return strings_; }
    const std::string& locale() const noexcept { return locale_; }
    const PlatformCalendar& calendar() const noexcept { return calendar_; }
    const PlatformTimeZone& timeZone() const noexcept { return timeZone_; }
    const std::optional<ClockPatternAnalyzer::Analysis>& clockAnalysis() const noexcept { return clockAnalysis_; }

    std::optional<std::string> iconText(Instant at) const;
    // The badge text at `at` in words (empty without a badge text).
    std::vector<IconWord> iconWords(Instant at) const;
    std::optional<std::string> clockText(Instant at) const;
    std::optional<std::string> secondClockText(Instant at) const;
    // The sample moments of the widest clock text, in the clock's own
    // calendar (referenceDates); Gregorian without a clock.
    std::vector<Instant> clockReferenceDates() const;
    const DateTexts& dateTexts() const noexcept { return dateTexts_; }

    // The plan for `now`; `items` are the day items around it, in any order.
    MenuBarTitlePlan plan(Instant now, const std::vector<DayItem>& items) const;

private:
    NextEvent describe(const DayItem& item, int phase, Instant now) const;
    bool isJoinable(const DayItem& item, Instant now) const;

    Options options_;
    Strings strings_;
    std::string locale_;
    PlatformCalendar calendar_;
    PlatformTimeZone timeZone_;
    std::optional<ClockPatternAnalyzer::Analysis> clockAnalysis_;
    std::unique_ptr<icu::DateFormat> iconFormatter_;
    std::unique_ptr<icu::DateFormat> clockFormatter_;
    std::unique_ptr<icu::DateFormat> secondClockFormatter_;
    std::unique_ptr<icu::Calendar> clockCalendar_; // the clock's, with its zone; none without a clock
    DateTexts dateTexts_;
    DateRangeFormatting formatting_;
};

} // namespace vantrel
