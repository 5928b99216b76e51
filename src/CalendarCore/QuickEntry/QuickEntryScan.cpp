/*
 * Cuts a typed line into words and keeps account of which ones have been taken. The constructor
 * splits at white space and reads each key once as a month, day number and weekday; consume then
 * marks words as claimed and records a token, and title joins what is left. Words, ranges and
 * tokens all refer to byte positions in the input view, so the caller's text must outlive the
 * scan.
 */
#include "CalendarCore/QuickEntry/QuickEntryScan.h"

#include "CalendarCore/QuickEntry/QuickEntryReaders.h"
#include "CalendarCore/Support/QuickEntryText.h"

namespace vantrel {
namespace {

std::string_view trimTrailingSeparators(std::string_view text)
{
    while (!text.empty() && (text.back() == ',' || text.back() == ';'))
        text.remove_suffix(1);
    return text;
}

} // namespace

QuickEntryScan::QuickEntryScan(std::string_view line) : input(line)
{
    std::size_t i = 0;
    while (i < input.size()) {
        // Skip white space.
        std::size_t afterChar = i;
        const int c = QuickEntryText::next(input, afterChar);
        if (c >= 0 && QuickEntryText::isWhiteSpace(static_cast<char32_t>(c))) {
            i = afterChar;
            continue;
        }
        // A maximal run of other characters is one word.
        const std::size_t start = i;
        // The first character is already known not to be white space, so a word is never empty and
        // the outer loop moves on each time. A negative result from next counts as part of a word.
        std::size_t end = afterChar;
        while (end < input.size()) {
            std::size_t probe = end;
            const int d = QuickEntryText::next(input, probe);
            if (d >= 0 && QuickEntryText::isWhiteSpace(static_cast<char32_t>(d)))
                break;
            end = probe;
        }
        QuickEntryWord word;
        word.text = input.substr(start, end - start);
        word.range = {start, end};
        QuickEntryText::lowercase(word.text, word.key);
        while (!word.key.empty() && (word.key.back() == ',' || word.key.back() == ';'))
            word.key.pop_back();
        if (const auto month = QuickEntryReaders::parseMonth(word.key))
            word.month = static_cast<std::int8_t>(*month);
        if (const auto day = QuickEntryReaders::parseDayNumber(word.key))
            word.dayNumber = static_cast<std::int8_t>(*day);
        if (const auto weekday = QuickEntryReaders::parseWeekday(word.key))
            word.weekday = static_cast<std::int8_t>(rawValue(*weekday));
        words.push_back(std::move(word));
        i = end;
    }
    claimed.assign(words.size(), false);
}

void QuickEntryScan::consume(std::size_t first, std::size_t last, ParsedEvent::TokenKind kind)
{
    // Both first and last must be existing words, as their ranges are read directly below.
    for (std::size_t i = first; i <= last && i < words.size(); ++i)
        claimed[i] = true;
    const std::size_t lower = words[first].range.lowerBound;
    const std::size_t upper = words[last].range.upperBound;
    tokens.push_back({kind, {lower, upper}, std::string(input.substr(lower, upper - lower))});
}

std::string QuickEntryScan::title() const
{
    std::string title;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (claimed[i])
            continue;
        std::string_view piece = words[i].text;
        // With "tomorrow" claimed, "Lunch, tomorrow" gives "Lunch", while the comma in "eggs,
        // milk" stays because both words are free.
        if (i + 1 == words.size() || claimed[i + 1])
            piece = trimTrailingSeparators(piece);
        if (piece.empty())
            continue;
        if (!title.empty())
            title.push_back(' ');
        title.append(piece);
    }
    return title;
}

} // namespace vantrel
