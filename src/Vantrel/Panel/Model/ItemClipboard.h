#pragma once

// The one-line text of an agenda item that "Copy" puts on the clipboard:
// title (or "Untitled"), when, and the location on one line, joined by ", ".

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Time/DateRangeFormatting.h"

#include <string>

namespace vantrel {

class ItemClipboard {
public:
    ItemClipboard() = delete;
    static std::string text(const DayItem& item, const DateRangeFormatting& formatting, DayDate today);
};

} // namespace vantrel
