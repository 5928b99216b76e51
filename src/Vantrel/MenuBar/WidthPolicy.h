#pragma once

// Keeps the menu-bar item from growing and shrinking as the digits of its
// clock change. When the title is a clock and nothing else variable, the
// item is meant to keep the width of the widest text the clock can take;
// otherwise its width follows its content.
//
// A tray item has no length of its own to set: the StatusNotifierItem host
// sizes the item, and the only width it takes from the application is the
// label guide (XAyatanaLabelGuide). So the label guide replaces the fixed
// length: for a clock-only title it is the widest clock title, and hosts
// that honour it reserve that width; otherwise it is the label itself.
// Main thread only.

#include "CalendarCore/Planning/MenuBarTitlePlan.h"

#include <QString>

#include <optional>

namespace vantrel {

class WidthPolicy {
public:
    WidthPolicy() = delete;

    // A clock, no next event and no video glyph.
    static bool wantsFixedLength(const MenuBarTitlePlan& plan);

    // The label guide: the widest clock title for a clock-only plan (when
    // there is one), else the label itself.
    static QString labelGuide(const MenuBarTitlePlan& plan, const QString& label,
                              const std::optional<QString>& widestTitle);
};

} // namespace vantrel
