#pragma once
// Whether a quick-entry line asks for a reminder rather than an event: a
// leading phrase ("remind me to call the bank", "todo: buy milk") or a "/"
// hint that names a reminder list ("pay rent /Chores").

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct QuickEntryIntent {
    enum class Kind { event, reminder };

    // Reads the leading phrase of a line. Phrases compare ignoring case and
    // diacritics ("Rémind ME to" counts).
    explicit QuickEntryIntent(std::string_view line);

    // The line with a recognised reminder phrase and the separators after it
    // removed; the line exactly as typed when there was none.
    std::string text;
    // A reminder phrase, or the kept word "remind", was recognised.
    bool hasReminderWord = false;

    // The final choice: a reminder word always makes a reminder; otherwise a
    // hint that names a reminder list, and no event calendar, makes one.
    Kind kind(const std::optional<std::string>& calendarHint, const std::vector<std::string>& eventCalendarTitles,
              const std::vector<std::string>& reminderListTitles) const;

    // The title a "/" hint names: the hint trimmed of spaces and tabs and
    // folded (case and diacritics, no locale); an equal title first, else the
    // only title that starts with it. None for a blank hint or no single match.
    static std::optional<std::size_t> calendarIndex(std::string_view hint, const std::vector<std::string>& titles);

    friend bool operator==(const QuickEntryIntent&, const QuickEntryIntent&) = default;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::QuickEntryIntent> {
    std::size_t operator()(const vantrel::QuickEntryIntent& intent) const noexcept;
};
