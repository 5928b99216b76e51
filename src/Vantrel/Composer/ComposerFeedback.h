#pragma once

// The short description of a finished composer or quick-entry change: the
// confirmation line shown to the user and the name of its undo entry.

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct ComposerFeedback {
    enum class Kind { added, updated, deleted };

    Kind kind = Kind::added;
    std::string title;
    std::optional<std::string> calendarTitle;

    // Added “Lunch” to Work / Added “Lunch” / Updated “Lunch” / Deleted
    // “Lunch”. The title is neither trimmed nor shortened; a deletion never
    // names the calendar.
    std::string toastText() const;
    // "Add Event", "Edit Event", "Delete Event" (reminders too).
    static std::string_view actionName(Kind kind) noexcept;
    std::string_view actionName() const noexcept { return actionName(kind); }

    friend bool operator==(const ComposerFeedback&, const ComposerFeedback&) = default;
};

} // namespace vantrel
