/*
 * Builds the sentence for a repeat rule from fragments: a head such as "Every 2 weeks", a clause
 * that depends on the frequency, and a clause for the end. A rule with an unread part takes its
 * own path and skips the frequency clauses. Names is built first and lent to the helpers that need
 * locale text; where ICU fails it falls back to English names, plain digits or the day's own
 * description. Fragments bring their own leading space or comma, so they are simply appended.
 */
#include "CalendarCore/Recurrence/RecurrenceDescriber.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/rbnf.h>
#include <unicode/smpdtfmt.h>

#include "CalendarCore/Time/IcuText.h"

namespace vantrel {

namespace {

// Used when ICU gives no weekday names. Sunday comes first, the order ICU's list has once its
// empty slot is skipped.
constexpr std::array<const char*, 7> englishWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                        "Thursday", "Friday", "Saturday"};
// The last resort of weekdayName, for a symbol list too short to hold the weekday's position.
constexpr std::array<const char*, 7> weekdayCaseNames = {"sunday",   "monday", "tuesday", "wednesday",
                                                         "thursday", "friday", "saturday"};
constexpr std::array<const char*, 12> englishMonths = {"January",   "February", "March",    "April",
                                                       "May",       "June",     "July",     "August",
                                                       "September", "October",  "November", "December"};

// The locale-dependent pieces of one sentence, built afresh for each call.
class Names {
public:
    Names(const PlatformCalendar& calendar, std::string_view localeId)
        : calendar_(calendar), locale_(PlatformCalendar::gregorianLocale(
                                   icu::Locale::createCanonical(std::string(localeId).c_str()).getName()))
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::DateFormatSymbols symbols(locale_, status);
        if (U_SUCCESS(status)) {
            int32_t count = 0;
            const icu::UnicodeString* days =
                symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
            // ICU's list starts with an empty slot; Sunday is at 1.
            for (int32_t i = 1; days != nullptr && i < count; ++i)
                weekdaySymbols_.push_back(toUtf8(days[i]));
            // The month list has no empty slot in front, unlike the weekdays: January is at 0.
            const icu::UnicodeString* months =
                symbols.getMonths(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
            for (int32_t i = 0; months != nullptr && i < count; ++i)
                monthSymbols_.push_back(toUtf8(months[i]));
        }
        // Covers both a failed lookup and a list that came back null or empty, so the two symbol
        // lists are never empty after this point.
        if (weekdaySymbols_.empty())
            weekdaySymbols_.assign(englishWeekdays.begin(), englishWeekdays.end());
        if (monthSymbols_.empty())
            monthSymbols_.assign(englishMonths.begin(), englishMonths.end());

        // ICU calls return at once when handed a failing status. Without this reset a failed
        // symbol lookup would cost the ordinals as well.
        status = U_ZERO_ERROR;
        ordinal_ = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_ORDINAL, locale_, status);
        if (U_FAILURE(status))
            ordinal_.reset();

        // Skeletons say which fields are wanted, not their order: day, short month and year here,
        // day and full month without a year below. The locale decides order and punctuation.
        dateFormatter_ = makeFormatter("dMMMy");
        dayMonthFormatter_ = makeFormatter("dMMMM");
    }

    std::string weekdayName(Weekday weekday) const
    {
        const auto index = static_cast<std::size_t>(weekdayPosition(weekday));
        if (index < weekdaySymbols_.size())
            return weekdaySymbols_[index];
        return weekdayCaseNames[index];
    }

    std::string monthName(std::int64_t month) const
    {
        // Months count from 1 and the list from 0, so 3 reads slot 2. A month with no name, such
        // as 0 or 13, is written as its number.
        if (month >= 1 && static_cast<std::uint64_t>(month) <= monthSymbols_.size()) {
            return monthSymbols_[static_cast<std::size_t>(month - 1)];
        }
        return std::to_string(month);
    }

    std::string ordinal(std::int64_t n) const
    {
        // Without a formatter, or when it gives no text, the bare number is used: "15" in place of
        // "15th".
        if (ordinal_) {
            icu::UnicodeString text;
            ordinal_->format(n, text);
            if (!text.isEmpty())
                return toUtf8(text);
        }
        return std::to_string(n);
    }

    // "last day", "2nd last day", "15th".
    std::string dayOfMonth(std::int64_t day) const
    {
        if (day == -1)
            return "last day";
        // A negative day counts from the month's end, so -2 gives "2nd last day" in an English
        // locale. INT64_MIN has no positive counterpart, so INT64_MAX takes its place; negating it
        // would overflow.
        if (day < 0)
            return ordinal(day == INT64_MIN ? INT64_MAX : -day) + " last day";
        return ordinal(day);
    }

    // "Monday", "the last Friday", "the 2nd last Monday", "the first Monday", "the 6th Monday".
    std::string weekdayPhrase(const RecurrenceRule::WeekdayOccurrence& occurrence) const
    {
        static constexpr std::array<const char*, 5> words = {"first", "second", "third", "fourth", "fifth"};
        const std::string name = weekdayName(occurrence.weekday);
        const std::int64_t k = occurrence.ordinal;
        // An ordinal of 0 means each such weekday, so the name stands alone without "the".
        if (k == 0)
            return name;
        if (k == -1)
            return "the last " + name;
        if (k < 0)
            return "the " + ordinal(k == INT64_MIN ? INT64_MAX : -k) + " last " + name;
        // Only positive values get here, so k - 1 is a valid slot: 2 reads "second". These five
        // words are English in any locale; from 6 on the locale's ordinal is used.
        if (k <= 5)
            return std::string("the ") + words[static_cast<std::size_t>(k - 1)] + " " + name;
        return "the " + ordinal(k) + " " + name;
    }

    std::string date(DayDate day) const { return format(dateFormatter_.get(), day); }
    std::string dayAndMonth(DayDate day) const { return format(dayMonthFormatter_.get(), day); }

private:
    // Gives null on any ICU failure instead of passing an error on; format checks for that and
    // writes the day's own description.
    std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const char* skeleton) const
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale_, status));
        if (U_FAILURE(status) || !generator)
            return nullptr;
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        if (U_FAILURE(status))
            return nullptr;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale_, status);
        if (U_FAILURE(status))
            return nullptr;
        // The caller's calendar settings and time zone, with the locale's names.
        if (auto cal = calendar_.makeIcuCalendar())
            formatter->setCalendar(*cal);
        return formatter;
    }

    std::string format(const icu::SimpleDateFormat* formatter, DayDate day) const
    {
        // Formatting an instant in the middle of the day keeps it well away from midnight, where a
        // time zone shift could show the neighbouring day.
        const Instant noon = day.noon(calendar_);
        if (!formatter)
            return day.description();
        icu::UnicodeString text;
        formatter->format(toUDate(noon), text);
        return toUtf8(text);
    }

    // Held by reference and read again on each date, so the calendar must outlive this object.
    const PlatformCalendar& calendar_;
    icu::Locale locale_;
    std::vector<std::string> weekdaySymbols_;
    std::vector<std::string> monthSymbols_;
    // Null when ICU could not create it; ordinal then writes digits.
    std::unique_ptr<icu::RuleBasedNumberFormat> ordinal_;
    std::unique_ptr<icu::SimpleDateFormat> dateFormatter_;
    std::unique_ptr<icu::SimpleDateFormat> dayMonthFormatter_;
};

// The rule's weekdays once each, in the calendar's week order (not the rule's).
std::vector<Weekday> orderedWeekdaysOf(const RecurrenceRule& rule, const PlatformCalendar& calendar)
{
    std::vector<Weekday> out;
    // Walking the week and not the rule gives both the order and the removal of duplicates:
    // Friday, Monday, Friday becomes Monday, Friday in a week that starts on Monday. Ordinals are
    // not looked at.
    for (Weekday w : orderedWeekdays(firstWeekday(calendar))) {
        const bool listed = std::any_of(rule.daysOfTheWeek.begin(), rule.daysOfTheWeek.end(),
                                        [w](const RecurrenceRule::WeekdayOccurrence& o) { return o.weekday == w; });
        if (listed)
            out.push_back(w);
    }
    return out;
}

// "Every day", "Every 3 days".
std::string every(std::int64_t interval, const char* singular)
{
    // An interval of 1, 0 or less takes the singular form, "Every day". The plural simply adds an
    // "s", which suits the units passed in here.
    if (interval >= 2)
        return "Every " + std::to_string(interval) + " " + singular + "s";
    return std::string("Every ") + singular;
}

std::string head(const RecurrenceRule& rule)
{
    const char* singular = "day";
    switch (rule.frequency) {
    case RecurrenceRule::Frequency::daily:
        singular = "day";
        break;
    case RecurrenceRule::Frequency::weekly:
        singular = "week";
        break;
    case RecurrenceRule::Frequency::monthly:
        singular = "month";
        break;
    case RecurrenceRule::Frequency::yearly:
        singular = "year";
        break;
    }
    return every(rule.interval, singular);
}

std::string endClause(const RecurrenceRule::End& end, const Names& names)
{
    // The comma belongs to the clause, so a rule that never ends adds nothing at all.
    switch (end.kind()) {
    case RecurrenceRule::End::Kind::count: {
        // A count below 2 reads "once", in line with the expander, where the start alone uses up a
        // count of 1.
        const std::int64_t n = *end.countValue();
        return n >= 2 ? ", " + std::to_string(n) + " times" : std::string(", once");
    }
    case RecurrenceRule::End::Kind::until:
        return ", until " + names.date(*end.untilDay());
    case RecurrenceRule::End::Kind::never:
        break;
    }
    return {};
}

// A rule the store holds in a form the fields cannot: its period when that
// is all it says ("Every 15 minutes"), else no more than that it repeats in
// a way of its own; its end unless further rules add their occurrences.
std::string unreadSentence(const RecurrenceRule& rule, const Names& names)
{
    const RecurrenceRule::Unread& unread = *rule.unread;
    // The period may speak for the whole rule only if nothing narrows or extends it. An hourly
    // period together with a weekday list, for example, stays "Custom repeat", since "Every hour"
    // would promise too much.
    const bool onlyPeriod = unread.period && !unread.hasOtherParts && !unread.hasMoreRules() &&
                            rule.daysOfTheWeek.empty() && rule.daysOfTheMonth.empty() && rule.monthsOfTheYear.empty() &&
                            rule.weeksOfTheYear.empty() && rule.daysOfTheYear.empty() && rule.setPositions.empty();
    std::string sentence = "Custom repeat";
    if (onlyPeriod) {
        switch (*unread.period) {
        case RecurrenceRule::Unread::Period::hour:
            sentence = every(unread.periodInterval, "hour");
            break;
        case RecurrenceRule::Unread::Period::minute:
            sentence = every(unread.periodInterval, "minute");
            break;
        case RecurrenceRule::Unread::Period::second:
            sentence = every(unread.periodInterval, "second");
            break;
        }
    }
    // With further rules this rule's end need not be the end of the series, so naming it could
    // mislead.
    if (!unread.hasMoreRules())
        sentence += endClause(rule.end, names);
    return sentence;
}

std::vector<std::string> dayPhrases(const std::vector<std::int64_t>& days, const Names& names)
{
    std::vector<std::string> out;
    out.reserve(days.size());
    // Keeps the rule's own order and repeats, unlike the weekdays of a weekly rule, which are
    // sorted and made unique.
    for (auto d : days)
        out.push_back(names.dayOfMonth(d));
    return out;
}

std::vector<std::string> weekdayPhrases(const RecurrenceRule& rule, const Names& names)
{
    std::vector<std::string> out;
    out.reserve(rule.daysOfTheWeek.size());
    for (const auto& o : rule.daysOfTheWeek)
        out.push_back(names.weekdayPhrase(o));
    return out;
}

std::vector<std::string> monthNames(const RecurrenceRule& rule, const Names& names)
{
    std::vector<std::string> out;
    out.reserve(rule.monthsOfTheYear.size());
    for (auto m : rule.monthsOfTheYear)
        out.push_back(names.monthName(m));
    return out;
}

std::string monthlyClause(const RecurrenceRule& rule, DayDate start, const Names& names)
{
    // The first list that is not empty decides the clause. Month days 1 and -1 give " on the 1st
    // and last day"; a Monday with ordinal 2 gives " on the second Monday"; with neither list, a
    // start on the 15th gives " on the 15th".
    if (!rule.daysOfTheMonth.empty())
        return " on the " + RecurrenceDescriber::list(dayPhrases(rule.daysOfTheMonth, names));
    if (!rule.daysOfTheWeek.empty())
        return " on " + RecurrenceDescriber::list(weekdayPhrases(rule, names));
    return " on the " + names.dayOfMonth(start.day());
}

std::string yearlyClause(const RecurrenceRule& rule, DayDate start, const Names& names)
{
    // Weekdays come first because the months then qualify them: the first Monday with month 9
    // gives " on the first Monday of September".
    if (!rule.daysOfTheWeek.empty()) {
        std::string out = " on " + RecurrenceDescriber::list(weekdayPhrases(rule, names));
        if (!rule.monthsOfTheYear.empty())
            out += " of " + RecurrenceDescriber::list(monthNames(rule, names));
        return out;
    }
    // Months without weekdays lead the clause, with month days after them: " in March and June on
    // the 15th". With neither weekdays nor months, the start's day and month are named.
    if (!rule.monthsOfTheYear.empty()) {
        std::string out = " in " + RecurrenceDescriber::list(monthNames(rule, names));
        if (!rule.daysOfTheMonth.empty()) {
            out += " on the " + RecurrenceDescriber::list(dayPhrases(rule.daysOfTheMonth, names));
        }
        return out;
    }
    return " on " + names.dayAndMonth(start);
}

} // namespace

std::string RecurrenceDescriber::describe(const RecurrenceRule& rule, DayDate start, const PlatformCalendar& calendar,
                                          std::string_view localeId)
{
    const Names names(calendar, localeId);
    // Must come before head, which knows only the four plain frequencies and would state a period
    // the unread rule does not have.
    if (rule.unread)
        return unreadSentence(rule, names);
    std::string sentence = head(rule);

    switch (rule.frequency) {
    case RecurrenceRule::Frequency::daily:
        break;
    case RecurrenceRule::Frequency::weekly: {
        std::vector<std::string> days;
        // The start's weekday fills the gap here, the same day the expander falls back on for a
        // weekly rule without weekdays.
        if (rule.daysOfTheWeek.empty()) {
            days.push_back(names.weekdayName(start.weekday()));
        } else {
            // Only the names are used: an ordinal has no effect in a weekly rule, and the expander
            // ignores it there too.
            for (Weekday w : orderedWeekdaysOf(rule, calendar))
                days.push_back(names.weekdayName(w));
        }
        sentence += " on " + list(days);
        break;
    }
    case RecurrenceRule::Frequency::monthly:
        sentence += monthlyClause(rule, start, names);
        break;
    case RecurrenceRule::Frequency::yearly:
        sentence += yearlyClause(rule, start, names);
        break;
    }

    return sentence + endClause(rule.end, names);
}

std::string RecurrenceDescriber::list(const std::vector<std::string>& items)
{
    if (items.empty())
        return {};
    if (items.size() == 1)
        return items.front();
    std::string out;
    // Stops before the last item, which is joined with " and " below: for a, b, c the loop builds
    // "a, b".
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += items[i];
    }
    return out + " and " + items.back();
}

} // namespace vantrel
