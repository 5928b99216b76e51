/*
 * Decides whether a quick-entry line asks for a reminder or an event. The constructor looks for a
 * reminder phrase at the start of the line, setting the flag and the text that remains for further
 * reading. kind() then relies on that flag first, and only without it compares the calendar hint
 * with the reminder lists and event calendars through calendarIndex.
 */
#include "CalendarCore/QuickEntry/QuickEntryIntent.h"

#include <array>

#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Support/QuickEntryText.h"
#include "CalendarCore/Support/UnicodeSpaces.h"

namespace vantrel {
namespace {

// Tried in this order: where one phrase begins another, the longer comes first.
constexpr std::array<std::string_view, 5> removedWords{"remind me to", "remind me", "reminder", "to-do", "todo"};
// Marks the line as a reminder but stays in the text, as in "remind Vod to call". It is tried
// after the longer phrases, which are cut off.
constexpr std::string_view keptWord = "remind";

bool isSeparator(int c)
{
    // A negative value is not a character, so it must be ruled out before the cast to char32_t.
    return c == ':' || (c >= 0 && QuickEntryText::isWhiteSpace(static_cast<char32_t>(c)));
}

// What follows `phrase` when the line's first characters equal it (ignoring
// case and diacritics); none otherwise.
std::optional<std::string_view> afterPhrase(std::string_view line, std::string_view phrase)
{
    // The phrases are plain ASCII, so their size is also their character count. The result is the
    // byte length of that many characters in the line, which can be larger when letters carry
    // accents.
    const auto length = QuickEntryText::prefixOfCharacters(line, phrase.size());
    if (!length)
        return std::nullopt;
    const std::string_view head = line.substr(0, *length);
    const bool equal = QuickEntryText::isAscii(head) ? QuickEntryText::lowercased(head) == phrase
                                                     : QuickEntryText::folded(head) == phrase;
    if (!equal)
        return std::nullopt;
    return line.substr(*length);
}

// Makes sure the phrase ended at a word boundary: "reminders" leaves "s" after "reminder" and does
// not match.
bool startsWithSeparatorOrEnds(std::string_view rest)
{
    if (rest.empty())
        return true;
    std::size_t i = 0;
    return isSeparator(QuickEntryText::next(rest, i));
}

std::string_view dropSeparators(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        // Reads ahead on a copy of the index, so the first character that is no separator stays in
        // the text.
        std::size_t after = i;
        if (!isSeparator(QuickEntryText::next(text, after)))
            break;
        i = after;
    }
    return text.substr(i);
}

// The rest after `word` when the text starts with it: an empty rest only when
// no colon is required, a rest starting with ":", or (no colon required) one
// starting with white space.
std::optional<std::string_view> rest(std::string_view text, std::string_view word, bool colonRequired)
{
    const auto after = afterPhrase(text, word);
    if (!after)
        return std::nullopt;
    if (after->empty())
        return colonRequired ? std::nullopt : after;
    // The colon stays in the result; the constructor removes it with dropSeparators.
    if (after->front() == ':')
        return after;
    if (!colonRequired) {
        std::size_t i = 0;
        const int c = QuickEntryText::next(*after, i);
        if (c >= 0 && QuickEntryText::isWhiteSpace(static_cast<char32_t>(c)))
            return after;
    }
    return std::nullopt;
}

} // namespace

QuickEntryIntent::QuickEntryIntent(std::string_view line)
{
    // Leading white space is skipped; trailing white space is never touched.
    std::string_view trimmed = line;
    while (!trimmed.empty()) {
        std::size_t i = 0;
        const int c = QuickEntryText::next(trimmed, i);
        if (c < 0 || !QuickEntryText::isWhiteSpace(static_cast<char32_t>(c)))
            break;
        trimmed.remove_prefix(i);
    }

    // "remind me tomorrow" begins with "remind me to", but the rest "morrow" fails the boundary
    // test, so the shorter "remind me" matches and leaves "tomorrow".
    for (std::string_view word : removedWords) {
        const auto after = afterPhrase(trimmed, word);
        if (after && startsWithSeparatorOrEnds(*after)) {
            text = std::string(dropSeparators(*after));
            hasReminderWord = true;
            return;
        }
    }
    // As two words this needs a colon: "to do: buy milk" is a reminder, while "to do laundry" is
    // left as it is.
    if (const auto after = rest(trimmed, "to do", true)) {
        text = std::string(dropSeparators(*after));
        hasReminderWord = true;
        return;
    }
    if (const auto after = afterPhrase(trimmed, keptWord); after && startsWithSeparatorOrEnds(*after)) {
        text = std::string(trimmed);
        hasReminderWord = true;
        return;
    }
    // Without a reminder phrase the original line is kept, including its leading white space.
    text = std::string(line);
    hasReminderWord = false;
}

QuickEntryIntent::Kind QuickEntryIntent::kind(const std::optional<std::string>& calendarHint,
                                              const std::vector<std::string>& eventCalendarTitles,
                                              const std::vector<std::string>& reminderListTitles) const
{
    if (hasReminderWord)
        return Kind::reminder;
    // No hint, or one that matches no reminder list or several equally, means an event.
    if (!calendarHint || !calendarIndex(*calendarHint, reminderListTitles))
        return Kind::event;
    // An event calendar that the hint also names wins the tie.
    return calendarIndex(*calendarHint, eventCalendarTitles) ? Kind::event : Kind::reminder;
}

// An exact match, ignoring case and diacritics, wins over a prefix, and a prefix counts only when
// one title has it. With "Work" and "Workout", "work" gives 0, "worko" gives 1 and "wor" gives
// none.
std::optional<std::size_t> QuickEntryIntent::calendarIndex(std::string_view hint,
                                                           const std::vector<std::string>& titles)
{
    const std::string_view trimmed = unicode_spaces::trimmedBlanks(hint);
    // An empty hint would be a prefix of every title, so it is turned away first.
    if (trimmed.empty())
        return std::nullopt;
    const std::string wanted = QuickEntryText::folded(trimmed);
    std::vector<std::string> folded;
    folded.reserve(titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        folded.push_back(QuickEntryText::folded(titles[i]));
        if (folded.back() == wanted)
            return i;
    }
    std::optional<std::size_t> only;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // compare() cuts the range at the title's end, so a title shorter than the hint simply
        // comes out unequal.
        if (folded[i].compare(0, wanted.size(), wanted) == 0) {
            if (only)
                return std::nullopt;
            only = i;
        }
    }
    return only;
}

} // namespace vantrel

std::size_t std::hash<vantrel::QuickEntryIntent>::operator()(const vantrel::QuickEntryIntent& intent) const noexcept
{
    std::size_t seed = 0;
    vantrel::modelhash::add(seed, intent.text);
    vantrel::modelhash::add(seed, intent.hasReminderWord);
    return seed;
}
