#pragma once
// The working state of one quick-entry parse: the line cut into words at
// Unicode white space, which words the claim passes have taken, and the
// tokens they recorded. Lives for one parse; it views the caller's text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CalendarCore/QuickEntry/ParsedEvent.h"
#include "CalendarCore/Time/Weekday.h"

namespace vantrel {

struct QuickEntryWord {
    std::string_view text; // as typed
    std::string key;       // lower-cased (root locale), trailing "," and ";" removed
    ParsedEvent::Range range;
    // What the date readers make of the key, read once: 0 when it is not
    // a month name (1...12), a day number (1...31) or a weekday name (1...7).
    std::int8_t month = 0;
    std::int8_t dayNumber = 0;
    std::int8_t weekday = 0;
};

struct QuickEntryScan {
    explicit QuickEntryScan(std::string_view input);

    std::string_view input;
    std::vector<QuickEntryWord> words;
    std::vector<bool> claimed;
    std::vector<ParsedEvent::Token> tokens;

    std::size_t size() const noexcept { return words.size(); }
    // The word exists and no pass has taken it.
    bool isFree(std::size_t index) const noexcept { return index < words.size() && !claimed[index]; }
    // The key of a free word; none when the word is missing or claimed.
    std::optional<std::string_view> freeKey(std::size_t index) const noexcept
    {
        if (!isFree(index))
            return std::nullopt;
        return std::string_view(words[index].key);
    }
    // A free word whose key equals `key`.
    bool freeKeyIs(std::size_t index, std::string_view key) const noexcept
    {
        return isFree(index) && words[index].key == key;
    }

    std::optional<int> monthAt(std::size_t index) const noexcept
    {
        return isFree(index) && words[index].month ? std::optional<int>{words[index].month} : std::nullopt;
    }
    std::optional<int> dayNumberAt(std::size_t index) const noexcept
    {
        return isFree(index) && words[index].dayNumber ? std::optional<int>{words[index].dayNumber} : std::nullopt;
    }
    std::optional<Weekday> weekdayAt(std::size_t index) const noexcept
    {
        return isFree(index) && words[index].weekday ? weekdayFromRaw(words[index].weekday) : std::nullopt;
    }

    // Claims the words first...last (inclusive) and records one token over them.
    void consume(std::size_t first, std::size_t last, ParsedEvent::TokenKind kind);

    // The unclaimed words joined by single spaces; a word before a claimed one
    // or at the end loses its trailing commas and semicolons, and a word left
    // empty by that is dropped.
    std::string title() const;
};

} // namespace vantrel
