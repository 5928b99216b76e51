#pragma once

// The panel-level actions that the panel's views and controller call but that
// belong to the rest of the application (composer, deleting, quick entry,
// settings, updates, refresh, quit, calendar access, undo). The controller
// makes one bundle with safe defaults; the application replaces the fields.
// Main thread only.

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Time/DayDate.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vantrel {

class PanelActions {
public:
    enum class DeleteSpan { thisOnly, future };

    // Plays the system beep (the default of the item actions).
    static void beep();

    std::function<void(DayDate)> newEvent = [](DayDate) { beep(); };
    std::function<void(DayItem)> editItem = [](DayItem) { beep(); };
    std::function<void(DayItem, std::optional<DeleteSpan>)> deleteItem = [](DayItem, std::optional<DeleteSpan>) {
        beep();
    };
    std::function<void(DayItem, DayItem::ParticipationStatus)> respond = [](DayItem, DayItem::ParticipationStatus) {
        beep();
    };
    std::function<bool(DayItem)> isRecurring = [](DayItem) { return false; };
    // Builds the quick-entry field (metrics, focused flag) under `parent`;
    // none: the panel has no quick-entry field.
    std::function<QWidget*(const PanelMetrics&, bool, QWidget* parent)> quickEntryView;
    std::function<QWidget*(QWidget* parent)> quickEntryHintView;
    std::function<void()> focusQuickEntry = [] {};
    std::function<bool()> quickEntryHasText = [] { return false; };
    std::function<void()> clearQuickEntry = [] {};
    // The tab's raw name ("general", "calendars", "appearance", "menuBar") or none.
    std::function<void(std::optional<std::string>)> openSettings = [](std::optional<std::string>) {};
    std::function<void()> checkForUpdates = [] {};
    std::function<void()> refresh = [] {};
    std::function<void()> quit = defaultQuit;
    std::function<void()> requestCalendarAccess = [] {};
    std::function<void()> undo = [] {};

private:
    static void defaultQuit();
};

} // namespace vantrel
