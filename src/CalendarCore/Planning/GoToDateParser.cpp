/*
 * Turns typed text into a day and writes the day a field starts with. `parse` cuts the text into
 * number and word tokens, drops the words a locale writes into its dates, and then takes one of
 * three paths: a month name with numbers, a single run of eight digits, or two or three numbers in
 * the locale's order. Each path ends in `make`, which checks the ranges and clamps the year.
 * `format` uses the same skeleton that `parse` takes its field order from, which is what lets the
 * two agree.
 */
#include "CalendarCore/Planning/GoToDateParser.h"

#include "CalendarCore/Time/IcuText.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace vantrel {

namespace {

struct Token {
    bool isNumber = false;
    std::int64_t number = 0;
    // Counts every digit typed, leading zeros included, while `number` takes in just the first
    // nine. Length tells a year from a day or month, so "0025" is a full year and "25" a short
    // one.
    std::size_t digits = 0;
    std::string word; // case-folded
};

bool isWordCharacter(UChar32 c)
{
    // Letters, and the marks that letters of many scripts carry.
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

// Runs of decimal digits of any one or more scripts make numbers, runs of
// letters make words; everything else (punctuation, spaces, direction marks)
// only separates them.
std::vector<Token> tokens(std::string_view text)
{
    std::vector<Token> out;
    const icu::UnicodeString unicode = toUnicode(text);
    enum class Run { none, number, word } run = Run::none;
    icu::UnicodeString word;
    // Stores the collected word in the last token, so it has to run before another token is
    // pushed.
    const auto endWord = [&] {
        if (run == Run::word)
            out.back().word = toUtf8(word.foldCase());
        word.remove();
    };
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
            if (run != Run::number) {
                endWord();
                out.push_back(Token{true});
                run = Run::number;
            }
            Token& t = out.back();
            // Stopping at nine digits keeps `number` below 1,000,000,000 however long the run is,
            // and leaves an eight-digit date whole.
            if (t.digits < 9)
                t.number = t.number * 10 + u_charDigitValue(c);
            ++t.digits;
        } else if (isWordCharacter(c)) {
            // No `endWord` is needed before a word that follows digits, as no word is pending
            // then: "14th" gives the number 14 and the word "th".
            if (run != Run::word) {
                out.push_back(Token{});
                run = Run::word;
            }
            word.append(c);
        } else {
            endWord();
            run = Run::none;
        }
    }
    endWord();
    return out;
}

std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    for (Token& t : tokens(text)) {
        if (!t.isNumber)
            out.push_back(std::move(t.word));
    }
    return out;
}

// What a date pattern writes besides its fields: quoted text and every
// character other than the ASCII letters that name fields.
std::string literalText(std::string_view pattern)
{
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                out += '\'';
                ++i;
            } else {
                quoted = !quoted;
            }
            continue;
        }
        const bool field = !quoted && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        // A field letter leaves a space so the literals around it stay separate: "y年M月d日" yields
        // three words, where dropping the letters would run them together as "年月日".
        out += field ? ' ' : c;
    }
    return out;
}

// The order of year, month and day in a date pattern ('y', 'M', 'd'); none
// when the pattern lacks one of them.
std::optional<std::array<char, 3>> fieldOrder(std::string_view pattern)
{
    std::array<char, 3> order{};
    std::size_t found = 0;
    bool quoted = false;
    for (const char c : pattern) {
        if (c == '\'') {
            quoted = !quoted; // a doubled quote toggles twice
            continue;
        }
        if (quoted)
            continue;
        // The standalone month `L` counts as `M`, and a repeated letter is recorded once, so
        // "dd/MM/yyyy" gives d, M, y.
        const char field = c == 'L' ? 'M' : c;
        if ((field == 'y' || field == 'M' || field == 'd') &&
            std::find(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(found), field) ==
                order.begin() + static_cast<std::ptrdiff_t>(found)) {
            if (found == order.size())
                return std::nullopt;
            order[found++] = field;
        }
    }
    if (found != order.size())
        return std::nullopt;
    return order;
}

constexpr std::string_view writtenSkeleton = "yyyyMMdd";

// The locale's words around the numbers of its dates ("г" in Bulgarian,
// "年", "月" and "日" in Chinese), which a typed date may carry.
std::vector<std::string> localeDateWords(const DateRangeFormatting& f)
{
    std::vector<std::string> out;
    for (const std::string_view skeleton : {writtenSkeleton, std::string_view("yMd"), std::string_view("yMMMd")}) {
        for (std::string& w : words(literalText(f.patternForSkeleton(skeleton))))
            out.push_back(std::move(w));
    }
    return out;
}

std::optional<int> monthFromWord(const std::string& word, const DateRangeFormatting& f)
{
    static constexpr std::array<std::string_view, 12> english{"january",   "february", "march",    "april",
                                                              "may",       "june",     "july",     "august",
                                                              "september", "october",  "november", "december"};
    // The size is in UTF-8 bytes: three English letters at least, though a single Chinese
    // character already passes. Three letters are enough to tell the English months apart, so
    // "mar" is March and "sept" September.
    if (word.size() < 3)
        return std::nullopt;
    for (int m = 1; m <= 12; ++m) {
        const std::string_view name = english[static_cast<std::size_t>(m - 1)];
        if (word.size() <= name.size() && name.substr(0, word.size()) == word)
            return m;
        // The year and the day are arbitrary; noon in mid-month only has to fall inside month `m`.
        // `words` folds the formatted name as the typed word was folded and drops any full stop,
        // so case and punctuation don't matter.
        const Instant noon = DayDate::make(2026, m, 15)->noon(f.calendar());
        for (const char* skeleton : {"MMMM", "MMM"}) {
            const std::vector<std::string> local = words(f.format(noon, skeleton));
            if (local.size() == 1 && local.front() == word)
                return m;
        }
    }
    return std::nullopt;
}

std::optional<DayDate> make(std::int64_t year, std::int64_t month, std::int64_t day)
{
    // Month and day are checked before the year is clamped, so month 13 is refused in any year,
    // while a day such as 30 February in a year out of range still gives the first or last
    // supported day.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    if (year < DayDate::minimumYear)
        return DayDate::minimum;
    if (year > DayDate::maximumYear)
        return DayDate::maximum;
    return DayDate::make(year, month, day);
}

std::int64_t fullYear(const Token& t, DayDate initial)
{
    if (t.digits > 2)
        return t.number;
    // Two digits: the year of that ending within 50 years of the initial day's.
    const std::int64_t century = initial.year() / 100 * 100;
    std::int64_t y = century + t.number;
    // With an initial year of 2026, "76" stays 2076 but "85" makes 2085, which is past 2076, and
    // becomes 1985. With 1960, "05" makes 1905, which is before 1910, and becomes 2005.
    if (y > initial.year() + 50)
        y -= 100;
    else if (y < initial.year() - 50)
        y += 100;
    return y;
}

} // namespace

std::optional<DayDate> GoToDateParser::parse(std::string_view text, DayDate initial,
                                             const DateRangeFormatting& formatting)
{
    // ICU string lengths are `int32_t`, so longer text is refused before conversion.
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return std::nullopt;
    const std::vector<Token> all = tokens(text);
    std::optional<int> month;
    std::vector<Token> numbers;
    std::optional<std::vector<std::string>> dateWords;
    for (const Token& t : all) {
        if (t.isNumber) {
            numbers.push_back(t);
            continue;
        }
        if (t.word == "st" || t.word == "nd" || t.word == "rd" || t.word == "th" || t.word == "of")
            continue;
        // Looked up at the first word that needs it, so purely numeric input skips these pattern
        // lookups.
        if (!dateWords)
            dateWords = localeDateWords(formatting);
        // Date words are passed over before the month lookup, where an unmatched word would make
        // the whole text fail.
        if (std::find(dateWords->begin(), dateWords->end(), t.word) != dateWords->end())
            continue;
        // A second month name is refused just like an unknown word.
        if (auto m = monthFromWord(t.word, formatting); m && !month)
            month = m;
        else
            return std::nullopt;
    }
    if (month) {
        // A month name with a day and an optional year, in either order.
        if (numbers.empty() || numbers.size() > 2)
            return std::nullopt;
        Token dayToken = numbers[0];
        std::optional<Token> yearToken;
        if (numbers.size() == 2) {
            // In "2025 March 14" the first number has over two digits and is the year; in "14
            // March 25" the second one is, completed to 2025 when the initial day is in 2026.
            if (numbers[0].digits > 2) {
                yearToken = numbers[0];
                dayToken = numbers[1];
            } else {
                yearToken = numbers[1];
            }
        }
        if (dayToken.digits > 2)
            return std::nullopt;
        return make(yearToken ? fullYear(*yearToken, initial) : initial.year(), *month, dayToken.number);
    }
    if (numbers.size() == 1 && numbers[0].digits == 8) {
        const std::int64_t n = numbers[0].number;
        // 20250314 splits into 2025, then 202503 % 100 = 3, then 14.
        return make(n / 10000, n / 100 % 100, n % 100);
    }
    if (numbers.size() != 2 && numbers.size() != 3)
        return std::nullopt;
    // The order the field writes; a year typed first where the locale writes
    // it last is ISO's year, month, day.
    std::array<char, 3> order =
        fieldOrder(formatting.patternForSkeleton(writtenSkeleton)).value_or(std::array<char, 3>{'M', 'd', 'y'});
    if (numbers.size() == 3 && numbers[0].digits >= 3 && order[0] != 'y')
        order = {'y', 'M', 'd'};
    std::int64_t y = initial.year(), m = 0, d = 0;
    std::size_t next = 0;
    for (const char field : order) {
        if (field == 'y') {
            // With two numbers the year's place in the order is skipped without using one up, so
            // "3/14" in month-first order gives month 3 and day 14 of the initial year.
            if (numbers.size() == 3)
                y = fullYear(numbers[next++], initial);
            continue;
        }
        if (next >= numbers.size() || numbers[next].digits > 2)
            return std::nullopt;
        (field == 'M' ? m : d) = numbers[next++].number;
    }
    return make(y, m, d);
}

std::string GoToDateParser::format(DayDate day, const DateRangeFormatting& formatting)
{
    // Noon lies well inside the day, away from the midnight where the date changes.
    return formatting.format(day.noon(formatting.calendar()), writtenSkeleton);
}

} // namespace vantrel
