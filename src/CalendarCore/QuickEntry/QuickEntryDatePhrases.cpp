// The two date passes of the quick-entry parser (a range of days, a single
// day or weekday) and the readers they share.

#include <algorithm>

#include "CalendarCore/QuickEntry/QuickEntryClaims.h"
#include "CalendarCore/QuickEntry/QuickEntryParser.h"
#include "CalendarCore/Support/QuickEntryText.h"

namespace vantrel {
namespace {

using TokenKind = ParsedEvent::TokenKind;
using Readers = QuickEntryReaders;

std::optional<int> yearAt(const QuickEntryScan& scan, std::size_t index)
{
    const auto key = scan.freeKey(index);
    return key ? Readers::parseYear(*key) : std::nullopt;
}

// Looks at the ending only, so "month" passes because of its "th". The caller must also check that
// the word reads as a day number.
bool endsWithOrdinalSuffix(std::string_view key)
{
    for (std::string_view suffix : {"st", "nd", "rd", "th"})
        if (QuickEntryText::endsWith(key, suffix))
            return true;
    return false;
}

// A day pair followed by a month, or a month followed by a day pair, with an
// optional year: sets the range and answers the last word used.
std::optional<std::size_t> dayPairRange(int month, const QuickEntryClaims::DayPair& pair, std::size_t yearIndex,
                                        const QuickEntryScan& scan, DayDate today, QuickEntryFindings& found)
{
    std::optional<DayDate> first;
    // `yearIndex` is the word right after the phrase, so without a year the last word used is the
    // one before it. For "march 12-14" at word 0 the year index is 2 and the answer is 1.
    std::size_t last = yearIndex - 1;
    if (const auto year = yearAt(scan, yearIndex)) {
        first = DayDate::make(*year, month, pair.first);
        last = yearIndex;
    } else {
        // The first day alone chooses the year. On 13 March, "12-14 march" means next year,
        // because the 12th has passed.
        first = QuickEntryClaims::comingDate(month, pair.first, today);
    }
    if (!first)
        return std::nullopt;
    // Clamps the second day to the month's length, so "feb 27-31" in 2026 ends on the 28th. The
    // dereference below depends on this: year and month come from a valid date, and the day cannot
    // exceed the month.
    const std::int64_t second = std::min<std::int64_t>(pair.second, first->daysInMonth());
    const DayDate secondDay = *DayDate::make(first->year(), first->month(), second);
    found.day = first;
    // A reversed pair such as "14-12" becomes a range of one day, so the end does not fall before
    // the start.
    found.endDay = std::max(*first, secondDay);
    return last;
}

} // namespace

// Keeps the answer in the mutable member, so later calls reuse it and an order given to the
// constructor is used without a lookup. The locale is held as a view, so its string must live as
// long as the context.
bool QuickEntryDateContext::monthFirstNumericDates() const
{
    if (!monthFirst_)
        monthFirst_ = QuickEntryParser::localeWritesMonthFirst(localeId_);
    return *monthFirst_;
}

// Reads "12-14" as one word or "12 - 14" and "12 to 14" as three. `next` is then index + 1 or
// index + 3, which tells the caller where to look for a month or year.
std::optional<QuickEntryClaims::DayPair> QuickEntryClaims::dayPair(const QuickEntryScan& scan, std::size_t index)
{
    const auto key = scan.freeKey(index);
    if (!key)
        return std::nullopt;
    // Once the word contains a dash, both halves must be day numbers; there is no fallback to the
    // three-word form.
    if (const auto dash = Readers::firstDash(*key)) {
        const auto first = Readers::parseDayNumber(key->substr(0, dash->first));
        const auto second = Readers::parseDayNumber(key->substr(dash->first + dash->second));
        if (!first || !second)
            return std::nullopt;
        return DayPair{*first, *second, index + 1};
    }
    const auto first = scan.dayNumberAt(index);
    if (!first || !Readers::isRangeSeparator(scan.freeKey(index + 1)))
        return std::nullopt;
    const auto second = scan.dayNumberAt(index + 2);
    if (!second)
        return std::nullopt;
    return DayPair{*first, *second, index + 3};
}

std::optional<QuickEntryClaims::DayAndMonth> QuickEntryClaims::dayAndMonth(const QuickEntryScan& scan,
                                                                           std::size_t index)
{
    if (!scan.isFree(index) || !scan.isFree(index + 1))
        return std::nullopt;
    DayAndMonth result;
    // Both words must fit the same order: day then month ("3 march"), or else month then day
    // ("march 3"). Whether the month has that day is not checked here; callers find out when they
    // build the DayDate.
    if (const auto day = scan.dayNumberAt(index), month = scan.monthAt(index + 1); day && month) {
        result.day = *day;
        result.month = *month;
    } else if (const auto month2 = scan.monthAt(index), day2 = scan.dayNumberAt(index + 1); month2 && day2) {
        result.day = *day2;
        result.month = *month2;
    } else {
        return std::nullopt;
    }
    result.next = index + 2;
    if (const auto year = yearAt(scan, index + 2)) {
        result.year = year;
        result.next = index + 3;
    }
    return result;
}

// Today itself counts as coming. With today at 10 March 2026, 10 March stays in 2026, while 5
// March moves to 2027.
std::optional<DayDate> QuickEntryClaims::comingDate(int month, int day, DayDate today)
{
    const auto thisYear = DayDate::make(today.year(), month, day);
    if (thisYear && *thisYear >= today)
        return thisYear;
    if (const auto nextYear = DayDate::make(today.year() + 1, month, day))
        return nextYear;
    // Reached when next year lacks the date. On 10 March 2024, 29 February has passed and 2025 has
    // none, so the past 2024 date is returned; in 2026 neither year has it and the result is
    // empty.
    return thisYear;
}

std::optional<DayDate> QuickEntryClaims::parseNumericDate(std::string_view word, const QuickEntryDateContext& context)
{
    std::string_view pieces[3];
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = word.find('/', start);
        // Tested before the write below, so a fourth piece makes the word fail and does not land
        // outside the array.
        if (count == 3)
            return std::nullopt;
        pieces[count++] = word.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    if (count < 2)
        return std::nullopt;
    const auto first = Readers::parseInteger(pieces[0]);
    const auto second = Readers::parseInteger(pieces[1]);
    if (!first || !second)
        return std::nullopt;
    std::optional<std::int64_t> year;
    if (count == 3) {
        year = Readers::parseInteger(pieces[2]);
        if (!year)
            return std::nullopt;
        // Short years belong to this century: "26" becomes 2026.
        if (*year < 100)
            *year += 2000;
    }
    const bool monthFirst = context.monthFirstNumericDates();
    // "3/4" is 4 March when the month comes first and 3 April otherwise. The order is not swapped
    // to rescue a date, so "13/4" is refused in a month-first locale.
    const std::int64_t month = monthFirst ? *first : *second;
    const std::int64_t day = monthFirst ? *second : *first;
    // The range check also guarantees that the casts to int further down lose nothing.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    if (year)
        return DayDate::make(*year, month, day);
    return comingDate(static_cast<int>(month), static_cast<int>(day), context.today());
}

// Tries four forms at each start word, and one that does not fit falls through to the next. An
// optional "from" shifts the reading to `o` but stays inside the token. This pass must run before
// claimDates, which could otherwise take the first day of a range as a single date.
void QuickEntryClaims::claimDateRanges(QuickEntryScan& scan, QuickEntryFindings& found,
                                       const QuickEntryDateContext& context)
{
    const DayDate today = context.today();
    for (std::size_t s = 0; s < scan.size(); ++s) {
        const auto startKey = scan.freeKey(s);
        if (!startKey)
            continue;
        const std::size_t o = *startKey == "from" ? s + 1 : s;
        const auto key = scan.freeKey(o);
        if (!key)
            continue;

        // 1. ISO range: "2024-04-01 to 2024-04-03".
        if (const auto first = Readers::parseISODate(*key)) {
            if (Readers::isRangeSeparator(scan.freeKey(o + 1))) {
                const auto secondKey = scan.freeKey(o + 2);
                if (const auto second = secondKey ? Readers::parseISODate(*secondKey) : std::nullopt) {
                    found.day = first;
                    // When the second date is earlier, the end is set to the first and the range
                    // covers one day.
                    found.endDay = std::max(*first, *second);
                    scan.consume(s, o + 2, TokenKind::date);
                    return;
                }
            }
        }

        // 2. Day pair, then month: "12-14 march", "12 to 14 march 2026".
        if (const auto pair = dayPair(scan, o)) {
            // In "12 to 14 march 2026" the pair ends with next = 3, which is the month, so the
            // year is looked for at 4 and words 0 to 4 are consumed.
            if (const auto month = scan.monthAt(pair->next)) {
                if (const auto last = dayPairRange(*month, *pair, pair->next + 1, scan, today, found)) {
                    scan.consume(s, *last, TokenKind::date);
                    return;
                }
            }
        }

        // 3. Month, then day pair: "march 12-14", "mar 3 - 5".
        if (const auto month = scan.monthAt(o)) {
            if (const auto pair = dayPair(scan, o + 1)) {
                if (const auto last = dayPairRange(*month, *pair, pair->next, scan, today, found)) {
                    scan.consume(s, *last, TokenKind::date);
                    return;
                }
            }
        }

        // 4. Day and month, separator, day and month: "dec 28 - jan 3".
        if (const auto from = dayAndMonth(scan, o)) {
            // For "dec 28 - jan 3" `from->next` is 2, the separator; the second phrase starts at 3
            // and its `next` is 5, so the token ends at word 4.
            if (Readers::isRangeSeparator(scan.freeKey(from->next))) {
                if (const auto to = dayAndMonth(scan, from->next + 1)) {
                    const auto first = from->year ? DayDate::make(*from->year, from->month, from->day)
                                                  : comingDate(from->month, from->day, today);
                    std::optional<DayDate> second;
                    if (first) {
                        if (to->year) {
                            second = DayDate::make(*to->year, to->month, to->day);
                        } else {
                            // An end without a year borrows the year of the start, and moves on
                            // one year if that would put it earlier: from 28 December 2026, "jan
                            // 3" becomes 3 January 2027.
                            second = DayDate::make(first->year(), to->month, to->day);
                            if (second && *second < *first)
                                second = DayDate::make(first->year() + 1, to->month, to->day);
                        }
                    }
                    if (first && second) {
                        found.day = first;
                        found.endDay = second;
                        scan.consume(s, to->next - 1, TokenKind::date);
                        return;
                    }
                }
            }
        }
    }
}

void QuickEntryClaims::claimDates(QuickEntryScan& scan, QuickEntryFindings& found, const QuickEntryDateContext& context)
{
    // A range of days has already set the day.
    if (found.day)
        return;
    const DayDate today = context.today();
    for (std::size_t s = 0; s < scan.size(); ++s) {
        const auto startKey = scan.freeKey(s);
        if (!startKey)
            continue;
        const std::size_t o = *startKey == "on" ? s + 1 : s;
        const auto key = scan.freeKey(o);
        if (!key)
            continue;

        // Consumes from `s`, not `o`, so a leading "on" becomes part of the date token.
        auto take = [&](std::size_t last) { scan.consume(s, last, TokenKind::date); };

        if (Readers::isTodayWord(*key)) {
            found.day = today;
            return take(o);
        }
        if (Readers::isTomorrowWord(*key)) {
            found.day = today.addingDays(1);
            return take(o);
        }
        if (*key == "day" && scan.freeKeyIs(o + 1, "after")) {
            const auto third = scan.freeKey(o + 2);
            if (third && Readers::isTomorrowWord(*third)) {
                found.day = today.addingDays(2);
                return take(o + 2);
            }
        }
        if (const auto iso = Readers::parseISODate(*key)) {
            found.day = iso;
            return take(o);
        }
        if (const auto phrase = dayAndMonth(scan, o)) {
            const auto date = phrase->year ? DayDate::make(*phrase->year, phrase->month, phrase->day)
                                           : comingDate(phrase->month, phrase->day, today);
            // A day the month does not have, such as 31 April, gives no date, and the remaining
            // forms are still tried.
            if (date) {
                found.day = date;
                return take(phrase->next - 1);
            }
        }
        if (key->find('/') != std::string_view::npos) {
            if (const auto numeric = parseNumericDate(*key, context)) {
                found.day = numeric;
                return take(o);
            }
        }
        // Only the weekday and its form are stored; `found.day` stays empty, so turning them into
        // a day is left to whoever reads the findings.
        if (*key == "next" || *key == "this") {
            if (const auto weekday = scan.weekdayAt(o + 1)) {
                found.weekday = {*weekday, *key == "next" ? QuickEntryWeekdayForm::strictlyAfter
                                                          : QuickEntryWeekdayForm::onOrAfter};
                return take(o + 1);
            }
        }
        if (const auto weekday = scan.weekdayAt(o)) {
            found.weekday = {*weekday, QuickEntryWeekdayForm::onOrAfter};
            return take(o);
        }

        // Ordinal day: "the 15th" is the next 15th, today included.
        const std::size_t w = *key == "the" ? o + 1 : o;
        if (const auto ordinalKey = scan.freeKey(w); ordinalKey && endsWithOrdinalSuffix(*ordinalKey)) {
            if (const auto d = scan.dayNumberAt(w)) {
                auto candidateIn = [&](DayDate month) {
                    // Clamping to the month's last day keeps the dereference valid, but it can
                    // yield a different day from the one typed, which the loop below checks for.
                    return *DayDate::make(month.year(), month.month(), std::min<std::int64_t>(*d, month.daysInMonth()));
                };
                DayDate candidate = candidateIn(today);
                // Moves on while the candidate has passed or was clamped. On 20 March "the 15th"
                // becomes 15 April; on 10 April "the 31st" is first clamped to 30 April and then
                // becomes 31 May. The limit of 24 steps guarantees an end.
                for (int steps = 0; (candidate < today || candidate.day() != *d) && steps < 24; ++steps)
                    candidate = candidateIn(candidate.firstOfMonth().addingMonths(1));
                found.day = candidate;
                return take(w);
            }
        }

        // Relative day: "in 3 days", "in a week", "in 2 months".
        if (*key == "in") {
            const auto countKey = scan.freeKey(o + 1);
            const auto unitKey = scan.freeKey(o + 2);
            if (countKey && unitKey) {
                std::optional<std::int64_t> count;
                if (*countKey == "a" || *countKey == "an")
                    count = 1;
                else
                    count = Readers::parseInteger(*countKey);
                const auto unit = Readers::parseDayUnit(*unitKey);
                // A count below 1 or a unit that parseDayUnit does not know leaves the words free,
                // so claimRelativeStarts can try them as a length of time.
                if (count && *count >= 1 && unit) {
                    found.day =
                        *unit == 0 ? today.addingMonths(*count) : today.addingDays(saturatingMul(*count, *unit));
                    return take(o + 2);
                }
            }
        }
    }
}

} // namespace vantrel
