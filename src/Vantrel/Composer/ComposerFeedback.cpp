#include "Vantrel/Composer/ComposerFeedback.h"

#include "CalendarCore/Support/UntrustedText.h"

namespace vantrel {

std::string ComposerFeedback::toastText() const
{
    // The title and the calendar's name come from outside: isolated, so
    // they cannot reorder or disguise the words around them.
    const std::string quoted = "\u201C" + isolatedText(title) + "\u201D";
    switch (kind) {
    case Kind::added:
        if (calendarTitle && !calendarTitle->empty())
            return "Added " + quoted + " to " + isolatedText(*calendarTitle);
        return "Added " + quoted;
    case Kind::updated:
        return "Updated " + quoted;
    case Kind::deleted:
        return "Deleted " + quoted;
    }
    return quoted;
}

std::string_view ComposerFeedback::actionName(Kind kind) noexcept
{
    switch (kind) {
    case Kind::added:
        return "Add Event";
    case Kind::updated:
        return "Edit Event";
    case Kind::deleted:
        return "Delete Event";
    }
    return "Add Event";
}

} // namespace vantrel
