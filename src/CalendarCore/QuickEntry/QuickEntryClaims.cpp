/*
 * Each pass here searches the words of a line that are still free for one kind of phrase, writes
 * the value to the findings and consumes the words so that a later pass no longer sees them. The
 * order of calls therefore matters. claimTimeRanges has to run before claimTimes, which stops if a
 * time is already recorded, and claimRelativeStarts expects the time and date passes to be done,
 * since it stops on a time, day or weekday. claimLocation takes the whole run of free words after
 * its lead, so it belongs after the passes whose phrases it would otherwise swallow.
 */
#include "CalendarCore/QuickEntry/QuickEntryClaims.h"

#include "CalendarCore/Support/QuickEntryText.h"

namespace vantrel {
namespace {

using TokenKind = ParsedEvent::TokenKind;
using Readers = QuickEntryReaders;

// Returns a view into `text`, so the caller's string must outlive the result. Text made up solely
// of the given characters shrinks to an empty view.
std::string_view trimEnds(std::string_view text, std::string_view characters)
{
    while (!text.empty() && characters.find(text.front()) != std::string_view::npos)
        text.remove_prefix(1);
    while (!text.empty() && characters.find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    return text;
}

// A key that begins with `lead` as a whole character and has more after it
// ("/Work", "@home").
bool hasLeadCharacter(std::string_view text, std::string_view lead)
{
    // A lone "/" or "@" is one character and is refused, so callers can cut off the lead and still
    // have something left to read.
    return QuickEntryText::startsWith(text, lead) && QuickEntryText::characterCount(text, 2) >= 2;
}

bool endsWithAny(std::string_view key, std::initializer_list<std::string_view> suffixes)
{
    // The size test comes first because the subtraction would wrap around for a key shorter than
    // the suffix.
    for (std::string_view suffix : suffixes)
        if (key.size() >= suffix.size() && key.substr(key.size() - suffix.size()) == suffix)
            return true;
    return false;
}

// A free meridiem word at `index`.
std::optional<Readers::Meridiem> meridiemAt(const QuickEntryScan& scan, std::size_t index)
{
    const auto key = scan.freeKey(index);
    return key ? Readers::meridiemWord(*key) : std::nullopt;
}

// A time read with bare hours allowed, then a following meridiem word when
// the time has none and its hour is at most 12. Moves `last` over the words used.
std::optional<Readers::TimeOfDay> rangeEnd(const QuickEntryScan& scan, std::size_t index, std::size_t& last)
{
    const auto key = scan.freeKey(index);
    if (!key)
        return std::nullopt;
    auto time = Readers::parseTime(*key, true);
    if (!time)
        return std::nullopt;
    // `last` is written only once a time has been read, so a failed read leaves the caller's value
    // alone. For "9 am" at index 4 it first becomes 4, then 5 when the meridiem word is taken.
    last = index;
    if (!time->meridiem && time->hour <= 12) {
        if (auto meridiem = meridiemAt(scan, index + 1)) {
            time->meridiem = meridiem;
            last = index + 1;
        }
    }
    return time;
}

} // namespace

void QuickEntryClaims::claimCalendar(QuickEntryScan& scan, QuickEntryFindings& found)
{
    for (std::size_t i = 0; i < scan.size(); ++i) {
        if (!scan.isFree(i))
            continue;
        const std::string_view text = scan.words[i].text;
        if (!hasLeadCharacter(text, "/"))
            continue;
        // The lead is one byte, so substr(1) starts at the name; "/Work," gives the hint "Work".
        found.calendarHint = std::string(trimEnds(text.substr(1), ",;"));
        scan.consume(i, i, TokenKind::calendar);
        return;
    }
}

// Reads an alert word followed by a length, either in one word or as a number and a unit word
// whose product is the offset in seconds. The lookups past `s` count on the scan answering none
// beyond the last word.
void QuickEntryClaims::claimAlerts(QuickEntryScan& scan, QuickEntryFindings& found)
{
    for (std::size_t s = 0; s < scan.size(); ++s) {
        const auto key = scan.freeKey(s);
        if (!key || !Readers::isAlertWord(*key))
            continue;
        std::optional<double> offset;
        std::size_t last = s;
        if (const auto length = scan.freeKey(s + 1)) {
            // The assignment inside the condition leaves `offset` empty when the one-word reading
            // fails, so the two-word reading starts from nothing and sets it only when both number
            // and unit are valid.
            if ((offset = Readers::parseDuration(*length, true))) {
                last = s + 1;
            } else if (const auto unitKey = scan.freeKey(s + 2)) {
                const auto number = Readers::parseNumber(*length);
                const auto unit = Readers::parseDurationUnit(*unitKey, true);
                if (number && unit) {
                    offset = Readers::clampSeconds(*number * *unit);
                    last = s + 2;
                }
            }
        }
        // An alert word without a readable length is not consumed, and the search goes on with the
        // next word.
        if (!offset)
            continue;
        // "before" changes nothing in the value, as a positive offset already means before the
        // start. It is taken so that it becomes part of the token and does not stay behind as a
        // free word.
        if (scan.freeKeyIs(last + 1, "before"))
            ++last;
        found.alertOffset = *offset;
        scan.consume(s, last, TokenKind::alert);
        return;
    }
}

void QuickEntryClaims::claimAllDay(QuickEntryScan& scan, QuickEntryFindings& found)
{
    for (std::size_t i = 0; i < scan.size(); ++i) {
        const auto key = scan.freeKey(i);
        if (!key)
            continue;
        if (*key == "allday" || *key == "all-day") {
            found.isAllDay = true;
            scan.consume(i, i, TokenKind::allDay);
            return;
        }
        // "all" counts only with a free "day" right after it; otherwise it stays free.
        if (*key == "all" && scan.freeKeyIs(i + 1, "day")) {
            found.isAllDay = true;
            scan.consume(i, i + 1, TokenKind::allDay);
            return;
        }
    }
}

// Accepts a length in one word, an hour word followed by a minute word, or a number followed by a
// unit word. An optional "for" moves the reading on to `j`, while the token still begins at `s`
// and so includes it.
void QuickEntryClaims::claimDurations(QuickEntryScan& scan, QuickEntryFindings& found)
{
    for (std::size_t s = 0; s < scan.size(); ++s) {
        const auto startKey = scan.freeKey(s);
        if (!startKey)
            continue;
        const std::size_t j = *startKey == "for" ? s + 1 : s;
        const auto lengthKey = scan.freeKey(j);
        if (!lengthKey)
            continue;
        // A length right after "in" is a relative start.
        if (s > 0 && scan.freeKeyIs(s - 1, "in"))
            continue;
        std::optional<double> duration;
        std::size_t last = j;
        if ((duration = Readers::parseDuration(*lengthKey, false))) {
            // Joins "1h 30m" into one length: 3600 + 1800 = 5400 seconds, with `last` on the
            // minutes word. The suffix checks on both words keep two lengths such as "1h 2h" from
            // being added together.
            if (endsWithAny(*lengthKey, {"h", "hr", "hrs"})) {
                if (const auto minutesKey = scan.freeKey(j + 1)) {
                    const auto minutes = Readers::parseDuration(*minutesKey, false);
                    if (minutes && endsWithAny(*minutesKey, {"m", "min", "mins"})) {
                        duration = Readers::clampSeconds(*duration + *minutes);
                        last = j + 1;
                    }
                }
            }
        } else if (const auto unitKey = scan.freeKey(j + 1)) {
            const auto number = Readers::parseNumber(*lengthKey);
            const auto unit = Readers::parseDurationUnit(*unitKey, false);
            // A count of zero is refused, so "0 min" in two words is not recorded as a duration.
            if (number && *number > 0 && unit) {
                duration = Readers::clampSeconds(*number * *unit);
                last = j + 1;
            }
        }
        if (!duration)
            continue;
        found.duration = *duration;
        scan.consume(s, last, TokenKind::duration);
        return;
    }
}

void QuickEntryClaims::claimTimeRanges(QuickEntryScan& scan, QuickEntryFindings& found)
{
    for (std::size_t s = 0; s < scan.size(); ++s) {
        const auto startKey = scan.freeKey(s);
        if (!startKey)
            continue;
        const std::size_t o = *startKey == "from" ? s + 1 : s;
        const auto key = scan.freeKey(o);
        if (!key)
            continue;
        std::optional<Readers::TimeOfDay> start;
        std::optional<Readers::TimeOfDay> end;
        std::size_t last = o;
        const auto dash = Readers::firstDash(*key);
        // The pair holds the byte offset and byte length of the dash: "9-11" splits at offset 1
        // into "9" and "11". A word that starts with a dash has no start time before it and goes
        // to the separate-words reading.
        if (dash && dash->first > 0) {
            // One word: "9-11", "9am-5pm", optionally followed by a meridiem word.
            start = Readers::parseTime(key->substr(0, dash->first), true);
            end = Readers::parseTime(key->substr(dash->first + dash->second), true);
            if (!start || !end)
                continue;
            // The following meridiem word is given to the end time alone. In "9-11 pm" the start
            // still has no meridiem when both times reach reconcile.
            if (auto meridiem = meridiemAt(scan, o + 1)) {
                if (!end->meridiem && end->hour <= 12) {
                    end->meridiem = meridiem;
                    last = o + 1;
                }
            }
        } else {
            // Separate words: "9 - 11", "9 am to 5 pm", "from 10:30 until 12".
            std::size_t afterStart = o;
            // `afterStart` is the last word of the start time, so the separator must be the very
            // next one. In "9 am to 5 pm" it is 1, the separator is word 2, the end is read from
            // word 3 and `last` becomes 4.
            start = rangeEnd(scan, o, afterStart);
            if (!start || !Readers::isRangeSeparator(scan.freeKey(afterStart + 1)))
                continue;
            end = rangeEnd(scan, afterStart + 2, last);
            if (!end)
                continue;
        }
        // Works on the local times before they are stored, so the findings receive them as
        // reconcile leaves them.
        Readers::reconcile(*start, *end);
        found.time = start;
        found.endTime = end;
        scan.consume(s, last, TokenKind::time);
        return;
    }
}

void QuickEntryClaims::claimTimes(QuickEntryScan& scan, QuickEntryFindings& found)
{
    // A time range has already supplied the start, and a second time must not replace it.
    if (found.time)
        return;
    for (std::size_t s = 0; s < scan.size(); ++s) {
        const auto startKey = scan.freeKey(s);
        if (!startKey)
            continue;
        std::size_t wordIndex = s;
        std::string_view word = *startKey;
        bool bareAllowed = false;
        bool afterAt = false;
        // After "at" or "@" a bare hour is allowed, as in "at 7". The free check must come before
        // the direct access to words[s + 1], which would otherwise run past the end when "at" is
        // the last word.
        if ((*startKey == "at" || *startKey == "@") && scan.isFree(s + 1)) {
            wordIndex = s + 1;
            word = scan.words[s + 1].key;
            bareAllowed = afterAt = true;
        } else if (hasLeadCharacter(*startKey, "@")) {
            word = startKey->substr(1);
            bareAllowed = afterAt = true;
        }
        auto time = Readers::parseTime(word, bareAllowed);
        // A word such as "@home" that does not read as a time stays unclaimed, so claimLocation
        // can still take it.
        if (!time)
            continue;
        std::size_t last = wordIndex;
        const auto meridiem = (!time->meridiem && time->hour <= 12) ? meridiemAt(scan, wordIndex + 1) : std::nullopt;
        if (meridiem) {
            time->meridiem = meridiem;
            last = wordIndex + 1;
        } else if (!afterAt && !time->meridiem && word.find_first_of(":.") == std::string_view::npos) {
            // A bare number is never a time on its own.
            continue;
        }
        found.time = time;
        scan.consume(s, last, TokenKind::time);
        return;
    }
}

void QuickEntryClaims::claimRelativeStarts(QuickEntryScan& scan, QuickEntryFindings& found)
{
    // A time, day or weekday already fixes the start, so an offset from now is not looked for.
    if (found.time || found.day || found.weekday)
        return;
    for (std::size_t s = 0; s < scan.size(); ++s) {
        if (!scan.freeKeyIs(s, "in"))
            continue;
        const auto lengthKey = scan.freeKey(s + 1);
        if (!lengthKey)
            continue;
        if (const auto duration = Readers::parseDuration(*lengthKey, false)) {
            found.relativeStart = *duration;
            scan.consume(s, s + 1, TokenKind::time);
            return;
        }
        const auto unitKey = scan.freeKey(s + 2);
        if (!unitKey)
            continue;
        // "a" and "an" count as 1. The count is multiplied by the unit's seconds, so 2 with a unit
        // of 3600 gives 7200 seconds after now.
        const std::optional<double> count =
            (*lengthKey == "a" || *lengthKey == "an") ? std::optional<double>{1} : Readers::parseNumber(*lengthKey);
        const auto unit = Readers::parseDurationUnit(*unitKey, false);
        if (!count || !unit)
            continue;
        found.relativeStart = Readers::clampSeconds(*count * *unit);
        scan.consume(s, s + 2, TokenKind::time);
        return;
    }
}

void QuickEntryClaims::claimLocation(QuickEntryScan& scan, QuickEntryFindings& found)
{
    for (std::size_t s = 0; s < scan.size(); ++s) {
        const auto key = scan.freeKey(s);
        if (!key)
            continue;
        std::size_t first = 0;
        bool dropLead = false;
        if (hasLeadCharacter(*key, "@")) {
            first = s;
            dropLead = true;
        } else if (*key == "at" || *key == "@") {
            first = s + 1;
            if (!scan.isFree(first))
                continue;
        } else {
            continue;
        }
        std::string place;
        std::size_t last = first;
        // Runs until a word that is taken or the end of the line, joining the words with single
        // spaces: "at Cafe Roma" gives "Cafe Roma". Only a lead glued to the first word is cut
        // off; a separate "at" was skipped by starting at s + 1.
        for (std::size_t i = first; scan.isFree(i); ++i) {
            std::string_view text = scan.words[i].text;
            if (i == first && dropLead)
                text.remove_prefix(1);
            if (i > first)
                place.push_back(' ');
            place.append(text);
            last = i;
        }
        const std::string_view trimmed = trimEnds(place, ",; ");
        // A place made up only of commas, semicolons and spaces is no location, so its words stay
        // free and the search continues.
        if (trimmed.empty())
            continue;
        found.location = std::string(trimmed);
        scan.consume(s, last, TokenKind::location);
        return;
    }
}

} // namespace vantrel
