#pragma once
// How an event or reminder repeats: Vantrel's own repeat rule. The fields
// mirror the rule parts of an iCalendar RRULE (FREQ, INTERVAL, WKST, BYDAY,
// BYMONTHDAY, BYMONTH, BYWEEKNO, BYYEARDAY, BYSETPOS, COUNT, UNTIL). The value
// only checks itself; RecurrenceExpander turns it into days.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/Weekday.h"

namespace vantrel {

struct RecurrenceRule {
    // The period: a day, a week, a month or a year.
    enum class Frequency { daily, weekly, monthly, yearly };

    // "daily", "weekly", "monthly" or "yearly" (case-sensitive); none otherwise.
    static std::optional<Frequency> frequencyFromRaw(std::string_view raw) noexcept;

    // A weekday, optionally the n-th of the month or year: ordinal 0 means
    // every such weekday, n > 0 the n-th, n < 0 the n-th from the end (-1 = last).
    struct WeekdayOccurrence {
        Weekday weekday;
        std::int64_t ordinal;

        constexpr WeekdayOccurrence(Weekday day, std::int64_t n) noexcept : weekday(day), ordinal(n) {}

        friend constexpr bool operator==(const WeekdayOccurrence&, const WeekdayOccurrence&) noexcept = default;
    };

    // When the repetition stops: never, after n occurrences in total (the start
    // included), or on a day (inclusive).
    class End {
    public:
        enum class Kind { never, count, until };

        static constexpr End never() noexcept { return End(Kind::never, 0, DayDate::minimum); }
        static constexpr End count(std::int64_t n) noexcept { return End(Kind::count, n, DayDate::minimum); }
        static constexpr End until(DayDate day) noexcept { return End(Kind::until, 0, day); }

        constexpr Kind kind() const noexcept { return kind_; }
        // n of count(n); none for the other cases.
        constexpr std::optional<std::int64_t> countValue() const noexcept
        {
            return kind_ == Kind::count ? std::optional<std::int64_t>(count_) : std::nullopt;
        }
        // The day of until(day); none for the other cases.
        constexpr std::optional<DayDate> untilDay() const noexcept
        {
            return kind_ == Kind::until ? std::optional<DayDate>(until_) : std::nullopt;
        }

        friend constexpr bool operator==(const End& a, const End& b) noexcept
        {
            if (a.kind_ != b.kind_)
                return false;
            switch (a.kind_) {
            case Kind::never:
                return true;
            case Kind::count:
                return a.count_ == b.count_;
            case Kind::until:
                return a.until_ == b.until_;
            }
            return false;
        }

    private:
        constexpr End(Kind kind, std::int64_t count, DayDate until) noexcept : kind_(kind), count_(count), until_(until)
        {}

        Kind kind_;
        std::int64_t count_;
        DayDate until_;
    };

    // Built by naming the fields that differ from the defaults (a plain rule
    // repeating every day for ever, weeks starting on Monday as in iCalendar):
    //   RecurrenceRule{.frequency = Frequency::weekly, .interval = 2,
    //                  .daysOfTheWeek = {{Weekday::monday, 0}}, .end = End::count(5)}
    Frequency frequency = Frequency::daily;
    // Every n-th period (1 = every period).
    std::int64_t interval = 1;
    // Where weeks start, for weekly periods and for week numbers.
    Weekday firstWeekday = Weekday::monday;
    std::vector<WeekdayOccurrence> daysOfTheWeek;
    // 1...31, or -1...-31 counted back from the month's last day.
    std::vector<std::int64_t> daysOfTheMonth;
    // 1...12.
    std::vector<std::int64_t> monthsOfTheYear;
    // 1...53, or -1...-53 counted back from the year's last week.
    std::vector<std::int64_t> weeksOfTheYear;
    // 1...366, or -1...-366 counted back from 31 December.
    std::vector<std::int64_t> daysOfTheYear;
    // Positions among the days one period yields; 1...366 or -1...-366.
    std::vector<std::int64_t> setPositions;
    End end = End::never();

    // What a rule read from the calendar store says that the fields above
    // cannot: a period shorter than a day, times of day, another calendar
    // system, or further rules beside the first. The fields then hold the
    // nearest rule of whole days, which expansion uses; the rule itself is
    // kept as the store's text, described only as far as these parts tell,
    // not edited, and written back exactly as the store held it.
    struct Unread {
        enum class Period { hour, minute, second };

        // The store's text of each of its repeat rules, in its order
        // ("FREQ=MINUTELY;COUNT=1000000").
        std::vector<std::string> storedTexts;
        // The first rule's period when it is shorter than a day: every
        // `periodInterval`-th hour, minute or second.
        std::optional<Period> period;
        std::int64_t periodInterval = 1;
        // The first rule names times of day (hours, minutes, seconds), months
        // of another calendar, or a calendar system of its own.
        bool hasOtherParts = false;

        // More than one rule: the occurrences of all of them together.
        bool hasMoreRules() const noexcept { return storedTexts.size() > 1; }

        friend bool operator==(const Unread&, const Unread&) = default;
    };
    // None for every rule that the fields above hold in full.
    std::optional<Unread> unread;

    // `interval` when above 1, else 1: what expansion always uses.
    constexpr std::int64_t effectiveInterval() const noexcept { return interval > 1 ? interval : 1; }
    // Ranges of every list, and the lists each frequency allows.
    bool isValid() const noexcept;
    // True for count and until ends.
    constexpr bool isFinite() const noexcept { return end.kind() != End::Kind::never; }

    // The coded form (see below) with its keys in declaration order, for text
    // that people read; the plain json form holds the same values.
    nlohmann::ordered_json toOrderedJson() const;

    // All fields; lists element by element, so order matters.
    friend bool operator==(const RecurrenceRule&, const RecurrenceRule&) = default;
};

// The text form of a frequency: "daily", "weekly", "monthly" or "yearly".
std::string_view rawValue(RecurrenceRule::Frequency frequency) noexcept;

} // namespace vantrel

template <>
struct std::hash<vantrel::RecurrenceRule::WeekdayOccurrence> {
    std::size_t operator()(const vantrel::RecurrenceRule::WeekdayOccurrence& o) const noexcept;
};
template <>
struct std::hash<vantrel::RecurrenceRule::End> {
    std::size_t operator()(const vantrel::RecurrenceRule::End& e) const noexcept;
};
template <>
struct std::hash<vantrel::RecurrenceRule> {
    std::size_t operator()(const vantrel::RecurrenceRule& r) const noexcept;
};

// Coded form: an object with the keys "frequency" (raw text), "interval",
// "firstWeekday" (1...7), "daysOfTheWeek" ([{"weekday", "ordinal"}]),
// "daysOfTheMonth", "monthsOfTheYear", "weeksOfTheYear", "daysOfTheYear",
// "setPositions" and "end", written in that order and all required when read.
// "end" holds exactly one of {"never": {}}, {"count": {"_0": n}} and
// {"until": {"_0": day}}; other keys are ignored, and none or more than one of
// the three fails with type_error "Invalid number of keys found, expected one.".
// Decoding errors are nlohmann's exceptions. The coded form holds the ten
// rule fields only, not `unread`: nothing stores rules in it.
namespace nlohmann {
template <>
struct adl_serializer<vantrel::RecurrenceRule> {
    static vantrel::RecurrenceRule from_json(const json& j);
    static void to_json(json& j, const vantrel::RecurrenceRule& rule);
};
template <>
struct adl_serializer<vantrel::RecurrenceRule::Frequency> {
    static vantrel::RecurrenceRule::Frequency from_json(const json& j);
    static void to_json(json& j, vantrel::RecurrenceRule::Frequency frequency);
};
template <>
struct adl_serializer<vantrel::RecurrenceRule::WeekdayOccurrence> {
    static vantrel::RecurrenceRule::WeekdayOccurrence from_json(const json& j);
    static void to_json(json& j, const vantrel::RecurrenceRule::WeekdayOccurrence& occurrence);
};
template <>
struct adl_serializer<vantrel::RecurrenceRule::End> {
    static vantrel::RecurrenceRule::End from_json(const json& j);
    static void to_json(json& j, const vantrel::RecurrenceRule::End& end);
};
} // namespace nlohmann
