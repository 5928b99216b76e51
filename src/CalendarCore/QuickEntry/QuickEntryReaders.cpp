/*
 * Reads single words into numbers, times of day, durations and dates, and answers none for a word
 * that does not fit. The functions keep no state, and they compare with lower-case spellings
 * without folding, so callers must pass words already in lower case. Decimal figures go through
 * parseNumber, and parseDuration passes its results through clampSeconds, so a huge figure stops
 * at a limit. reconcile works on a pair of times already read, lending the meridiem typed on one
 * end of a range to the other.
 */
#include "CalendarCore/QuickEntry/QuickEntryReaders.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "CalendarCore/Support/QuickEntryText.h"

namespace vantrel {
namespace {

// Takes ASCII digits only, whatever the C locale. The bytes of non-ASCII UTF-8 characters,
// negative where char is signed, fall outside the range.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!isDigit(c))
            return false;
    return true;
}

// Has no overflow check: the callers here pass at most four characters, already known to be
// digits.
int smallInteger(std::string_view digits)
{
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// Looks a key up in a short fixed table.
template <typename Value, std::size_t N>
std::optional<Value> lookup(const std::array<std::pair<std::string_view, Value>, N>& table, std::string_view key)
{
    if (key.empty())
        return std::nullopt;
    for (const auto& [word, value] : table)
        if (word.size() == key.size() && word.front() == key.front() && word == key)
            return value;
    return std::nullopt;
}

constexpr std::array<std::pair<std::string_view, int>, 24> monthsByName{{
    {"jan", 1},  {"january", 1},  {"feb", 2},    {"february", 2},  {"mar", 3},  {"march", 3},
    {"apr", 4},  {"april", 4},    {"may", 5},    {"jun", 6},       {"june", 6}, {"jul", 7},
    {"july", 7}, {"aug", 8},      {"august", 8}, {"sep", 9},       {"sept", 9}, {"september", 9},
    {"oct", 10}, {"october", 10}, {"nov", 11},   {"november", 11}, {"dec", 12}, {"december", 12},
}};

constexpr std::array<std::pair<std::string_view, Weekday>, 18> weekdaysByName{{
    {"mon", Weekday::monday},
    {"monday", Weekday::monday},
    {"tue", Weekday::tuesday},
    {"tues", Weekday::tuesday},
    {"tuesday", Weekday::tuesday},
    {"wed", Weekday::wednesday},
    {"weds", Weekday::wednesday},
    {"wednesday", Weekday::wednesday},
    {"thu", Weekday::thursday},
    {"thur", Weekday::thursday},
    {"thurs", Weekday::thursday},
    {"thursday", Weekday::thursday},
    {"fri", Weekday::friday},
    {"friday", Weekday::friday},
    {"sat", Weekday::saturday},
    {"saturday", Weekday::saturday},
    {"sun", Weekday::sunday},
    {"sunday", Weekday::sunday},
}};

// No suffix here is the ending of another, so the order of the rows does not affect what parseTime
// strips.
constexpr std::array<std::pair<std::string_view, bool>, 6> meridiemSuffixes{{
    {"a.m.", false},
    {"p.m.", true},
    {"am", false},
    {"pm", true},
    {"a", false},
    {"p", true},
}};

constexpr std::array<std::pair<std::string_view, double>, 5> durationUnits{{
    {"m", 60},
    {"min", 60},
    {"mins", 60},
    {"minute", 60},
    {"minutes", 60},
}};
constexpr std::array<std::pair<std::string_view, double>, 5> hourUnits{{
    {"h", 3600},
    {"hr", 3600},
    {"hrs", 3600},
    {"hour", 3600},
    {"hours", 3600},
}};
constexpr std::array<std::pair<std::string_view, double>, 3> dayUnits{{
    {"d", 86400},
    {"day", 86400},
    {"days", 86400},
}};

// A month has no fixed number of days and carries 0, which a caller must tell apart from a count
// of days.
constexpr std::array<std::pair<std::string_view, int>, 8> dayUnitWords{{
    {"day", 1},
    {"days", 1},
    {"week", 7},
    {"weeks", 7},
    {"wk", 7},
    {"wks", 7},
    {"month", 0},
    {"months", 0},
}};

// Whether a numeral's decimal magnitude is above 1 (overflow) rather than
// below it (underflow): digits before the point, less leading zeros, plus the
// exponent; with all-zero digits it is neither.
bool magnitudeIsLarge(std::string_view mantissa, std::string_view exponent)
{
    // "1e999" has one integer digit, so 1 + 999 is above 0 and the numeral is large. "0.001e-400"
    // has no integer digits and two zeros after the point, so -400 - 2 is below 0 and it is small.
    std::int64_t integerDigits = 0;
    bool seenNonZero = false;
    std::int64_t leadingFractionZeros = 0;
    bool inFraction = false;
    for (char c : mantissa) {
        if (c == '.') {
            inFraction = true;
            continue;
        }
        if (!inFraction) {
            if (c != '0' || seenNonZero) {
                seenNonZero = seenNonZero || c != '0';
                if (seenNonZero)
                    ++integerDigits;
            }
        } else if (!seenNonZero) {
            if (c == '0')
                ++leadingFractionZeros;
            else
                seenNonZero = true;
        }
    }
    if (!seenNonZero)
        return false;
    std::int64_t exp = 0;
    bool negative = false;
    std::size_t i = 0;
    if (i < exponent.size() && (exponent[i] == '+' || exponent[i] == '-'))
        negative = exponent[i++] == '-';
    // The exponent may have more digits than 64 bits can hold, so it saturates. It is built as a
    // non-negative value, which makes the negation below free of overflow.
    for (; i < exponent.size(); ++i)
        exp = saturatingAdd(saturatingMul(exp, 10), exponent[i] - '0');
    if (negative)
        exp = -exp;
    const std::int64_t magnitude =
        integerDigits > 0 ? saturatingAdd(integerDigits, exp) : saturatingSub(exp, leadingFractionZeros);
    return magnitude > 0;
}

} // namespace

double QuickEntryReaders::clampSeconds(double seconds)
{
    // NaN fails both comparisons below and would otherwise be returned as it is.
    if (std::isnan(seconds))
        return 0;
    if (seconds > maximumSeconds)
        return maximumSeconds;
    if (seconds < -maximumSeconds)
        return -maximumSeconds;
    return seconds;
}

// Checks the whole shape by hand before converting: an optional sign, digits with an optional
// point, and an optional exponent that must have digits. So "5.", ".5" and "1e3" pass, while "1e",
// "." and "5x" do not. The sign is handled here because from_chars accepts no leading plus, and
// the check keeps out "inf" and "nan", which from_chars would accept.
std::optional<double> QuickEntryReaders::parseNumber(std::string_view text)
{
    if (text.empty() || !(isDigit(text.front()) || text.front() == '.' || text.front() == '+' || text.front() == '-'))
        return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    const std::size_t mantissaEnd = i;
    std::size_t exponentStart = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        exponentStart = i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const char* first = text.data() + mantissaStart;
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // from_chars reports overflow and underflow with the same error and leaves the value
    // untouched. The numeral's size tells them apart: too large is no number, too small counts as
    // 0.
    if (ec == std::errc::result_out_of_range) {
        const std::string_view exponent = exponentStart > mantissaEnd ? text.substr(exponentStart) : std::string_view{};
        if (magnitudeIsLarge(text.substr(mantissaStart, mantissaEnd - mantissaStart), exponent))
            return std::nullopt;
        value = 0;
    } else if (ec != std::errc{} || ptr != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> QuickEntryReaders::parseInteger(std::string_view text)
{
    if (!allDigits(text))
        return std::nullopt;
    // A number too long for 64 bits stops at the largest value instead of wrapping.
    std::int64_t value = 0;
    for (char c : text)
        value = saturatingAdd(saturatingMul(value, 10), c - '0');
    return value;
}

std::optional<QuickEntryReaders::TimeOfDay> QuickEntryReaders::parseTime(std::string_view word, bool allowBareHour)
{
    // Noon and midnight carry a meridiem, so the later choice between morning and afternoon leaves
    // them alone.
    if (word == "noon" || word == "midday")
        return TimeOfDay{12, 0, Meridiem{true}};
    if (word == "midnight")
        return TimeOfDay{0, 0, Meridiem{false}};
    // Every other time begins with its hour's digits.
    if (word.empty() || !isDigit(word.front()))
        return std::nullopt;

    std::optional<Meridiem> meridiem;
    // The suffix must follow a digit directly, as in "1:30pm". It is removed before the split
    // below, because the stops in "a.m." would otherwise be taken for separators between hour and
    // minute.
    for (const auto& [suffix, isPM] : meridiemSuffixes) {
        if (word.size() > suffix.size() && QuickEntryText::endsWith(word, suffix) &&
            isDigit(word[word.size() - suffix.size() - 1])) {
            meridiem = Meridiem{isPM};
            word.remove_suffix(suffix.size());
            break;
        }
    }

    const std::size_t split = word.find_first_of(":.");
    std::string_view hourPiece = word.substr(0, split);
    std::optional<std::string_view> minutePiece;
    if (split != std::string_view::npos) {
        minutePiece = word.substr(split + 1);
        if (minutePiece->find_first_of(":.") != std::string_view::npos)
            return std::nullopt;
    }
    if (hourPiece.empty() || hourPiece.size() > 2 || !allDigits(hourPiece))
        return std::nullopt;
    const int hour = smallInteger(hourPiece);
    if (hour > 23)
        return std::nullopt;

    int minute = 0;
    if (minutePiece) {
        // Minutes need exactly two digits, so "1.30" is a time and "1.5" is not.
        if (minutePiece->size() != 2 || !allDigits(*minutePiece))
            return std::nullopt;
        minute = smallInteger(*minutePiece);
        if (minute > 59)
            return std::nullopt;
    } else if (!meridiem && !allowBareHour) {
        return std::nullopt;
    }
    // A meridiem goes with hours 1 to 12, and 0 is accepted for AM alone: "0am" passes, "0pm" and
    // "13pm" do not.
    if (meridiem && (hour > 12 || (hour == 0 && meridiem->isPM)))
        return std::nullopt;
    return TimeOfDay{hour, minute, meridiem};
}

std::optional<double> QuickEntryReaders::parseDuration(std::string_view word, bool allowDays)
{
    // Both forms begin with a number.
    if (word.empty() || !(isDigit(word.front()) || word.front() == '.' || word.front() == '+' || word.front() == '-'))
        return std::nullopt;
    // An 'h' anywhere selects the hour form, where the text before it is the hours and the rest
    // may be minutes. Without one, the word must be a number followed by a minute or day suffix,
    // so a bare "45" is no duration.
    const std::size_t h = word.find('h');
    if (h == std::string_view::npos) {
        static constexpr std::array<std::pair<std::string_view, double>, 4> suffixes{{
            {"mins", 60},
            {"min", 60},
            {"m", 60},
            {"d", 86400},
        }};
        for (const auto& [suffix, seconds] : suffixes) {
            if (word.size() <= suffix.size() || !QuickEntryText::endsWith(word, suffix))
                continue;
            if (suffix == "d" && !allowDays)
                return std::nullopt;
            const std::string_view numberText = word.substr(0, word.size() - suffix.size());
            // This form needs a leading digit, so "+5m" and ".5m" are refused although parseNumber
            // would read their numbers.
            if (numberText.empty() || !isDigit(numberText.front()))
                return std::nullopt;
            const std::optional<double> number = parseNumber(numberText);
            if (!number || !(*number > 0))
                return std::nullopt;
            return clampSeconds(*number * seconds);
        }
        return std::nullopt;
    }

    const std::optional<double> hours = parseNumber(word.substr(0, h));
    if (!hours || *hours < 0)
        return std::nullopt;
    std::string_view rest = word.substr(h + 1);
    // Dropping 'r' and then 's' covers "h", "hr" and "hrs". For "1hr30min" the rest goes from
    // "r30min" to "30min" and then "30", giving 3600 + 1800 = 5400 seconds. Minutes need no
    // suffix, so "1h30" gives the same.
    if (!rest.empty() && rest.front() == 'r')
        rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == 's')
        rest.remove_prefix(1);
    if (rest.empty())
        return clampSeconds(*hours * 3600);
    for (std::string_view suffix : {std::string_view{"mins"}, std::string_view{"min"}, std::string_view{"m"}}) {
        if (rest.size() >= suffix.size() && QuickEntryText::endsWith(rest, suffix)) {
            rest.remove_suffix(suffix.size());
            break;
        }
    }
    const std::optional<double> minutes = parseNumber(rest);
    // Either part may be zero but not both: "0h30m" is 1800 seconds, "0h0m" is none.
    if (!minutes || *minutes < 0 || !(*hours + *minutes > 0))
        return std::nullopt;
    // Each product is clamped before the sum, since a huge figure times 3600 can reach infinity;
    // the outer clamp holds the sum of two large parts to the limit.
    return clampSeconds(clampSeconds(*hours * 3600) + clampSeconds(*minutes * 60));
}

std::optional<double> QuickEntryReaders::parseDurationUnit(std::string_view word, bool allowDays)
{
    if (auto seconds = lookup(durationUnits, word))
        return seconds;
    if (auto seconds = lookup(hourUnits, word))
        return seconds;
    if (auto seconds = lookup(dayUnits, word))
        return allowDays ? seconds : std::nullopt;
    return std::nullopt;
}

std::optional<int> QuickEntryReaders::parseDayNumber(std::string_view word)
{
    if (word.empty() || !isDigit(word.front()))
        return std::nullopt;
    // An ordinal ending is dropped before the length check, so "23rd" is measured as "23".
    for (std::string_view suffix : {"st", "nd", "rd", "th"}) {
        if (QuickEntryText::endsWith(word, suffix)) {
            word.remove_suffix(2);
            break;
        }
    }
    if (word.empty() || word.size() > 2 || !allDigits(word))
        return std::nullopt;
    const int value = smallInteger(word);
    if (value < 1 || value > 31)
        return std::nullopt;
    return value;
}

std::optional<int> QuickEntryReaders::parseYear(std::string_view word)
{
    if (word.size() != 4 || !allDigits(word))
        return std::nullopt;
    const int value = smallInteger(word);
    // Four digits alone are not enough: "1530" is below the range and gives none, "2030" is a
    // year.
    if (value < 1583 || value > 3333)
        return std::nullopt;
    return value;
}

std::optional<int> QuickEntryReaders::parseMonth(std::string_view word)
{
    return lookup(monthsByName, trimFullStops(word));
}

std::optional<int> QuickEntryReaders::parseDayUnit(std::string_view word)
{
    return lookup(dayUnitWords, word);
}

std::optional<Weekday> QuickEntryReaders::parseWeekday(std::string_view word)
{
    return lookup(weekdaysByName, trimFullStops(word));
}

std::optional<DayDate> QuickEntryReaders::parseISODate(std::string_view word)
{
    // Ten characters with two dashes, read as a day's text form. The text
    // form takes ASCII only, so a word with other characters is no date.
    if (word.size() != 10 || !QuickEntryText::isAscii(word))
        return std::nullopt;
    // Only the number of dashes is checked here; their places and the digits between them are left
    // to DayDate::parse.
    int dashes = 0;
    for (char c : word)
        dashes += c == '-';
    if (dashes != 2)
        return std::nullopt;
    return DayDate::parse(word);
}

bool QuickEntryReaders::isRangeSeparator(std::optional<std::string_view> word)
{
    if (!word)
        return false;
    // The whole word must be the separator; a dash inside a word such as "1-3pm" is found by
    // firstDash.
    return *word == "-" || *word == "\u2013" || *word == "to" || *word == "until" || *word == "till";
}

void QuickEntryReaders::reconcile(TimeOfDay& start, TimeOfDay& end)
{
    // Hours are compared on the 12-hour dial, where 12 counts as 0: "10-12pm"
    // runs from 10 AM to noon and "12-2pm" from noon to 2 PM.
    const int start12 = start.hour % 12;
    const int end12 = end.hour % 12;
    // The lent meridiem is the same unless the end's dial hour is below the start's, which means
    // the range crosses noon or midnight. In "1-3pm" 3 is not below 1, so the start is PM; in
    // "9-5pm" 5 is below 9, so it is AM. In "11pm-1" the end becomes AM. Hours above 12 are
    // already on the 24-hour clock and stay without a meridiem.
    if (!start.meridiem && end.meridiem && start.hour <= 12) {
        start.meridiem = Meridiem{(end12 < start12) != end.meridiem->isPM};
    } else if (!end.meridiem && start.meridiem && end.hour <= 12) {
        end.meridiem = Meridiem{(end12 < start12) != start.meridiem->isPM};
    }
}

bool QuickEntryReaders::isAlertWord(std::string_view key)
{
    return key == "alert" || key == "alarm" || key == "remind" || key == "reminder" || key == "notify";
}

bool QuickEntryReaders::isTodayWord(std::string_view key)
{
    // "tonight" gives the day alone and implies no hour.
    return key == "today" || key == "tonight" || key == "tod";
}

bool QuickEntryReaders::isTomorrowWord(std::string_view key)
{
    return key == "tomorrow" || key == "tmrw" || key == "tmr" || key == "tomo";
}

std::optional<QuickEntryReaders::Meridiem> QuickEntryReaders::meridiemWord(std::string_view key)
{
    // Full stops are skipped, so "a.m." and "am" both leave "am". A third other character ends the
    // search, which keeps the buffer within bounds.
    char bare[3] = {};
    std::size_t n = 0;
    for (char c : key) {
        if (c == '.')
            continue;
        if (n == 2)
            return std::nullopt;
        bare[n++] = c;
    }
    const std::string_view letters(bare, n);
    if (letters == "am" || letters == "a")
        return Meridiem{false};
    if (letters == "pm" || letters == "p")
        return Meridiem{true};
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> QuickEntryReaders::firstDash(std::string_view key)
{
    const std::size_t hyphen = key.find('-');
    const std::size_t enDash = key.find("\u2013");
    if (hyphen == std::string_view::npos && enDash == std::string_view::npos)
        return std::nullopt;
    // Returns the byte offset and byte length of whichever dash comes first. The en dash takes
    // three bytes in UTF-8, so in "1pm–3pm" the result is 3 and 3, and the text after it begins at
    // byte 6.
    if (enDash == std::string_view::npos || (hyphen != std::string_view::npos && hyphen < enDash))
        return std::pair{hyphen, std::size_t{1}};
    return std::pair{enDash, std::size_t{3}};
}

std::string_view QuickEntryReaders::trimFullStops(std::string_view word)
{
    // Stops inside the word stay. A word made of stops alone becomes empty, which lookup answers
    // with none.
    while (!word.empty() && word.front() == '.')
        word.remove_prefix(1);
    while (!word.empty() && word.back() == '.')
        word.remove_suffix(1);
    return word;
}

} // namespace vantrel
