/*
 * Builds the settings models around one in-memory store and one manual executor, so a change made
 * through one model lands in the store the others were given. Calendar settings stay outside that
 * store, in public fields that a test fills and inspects directly. The transfer model receives all
 * of these together with a fixed clock and version, and gets the fake panels when the world is
 * constructed. Panel answers are taken from a queue at the moment of the call, so a test queues
 * them before it starts an export or import and looks at the recorded names and alerts afterwards.
 */
#pragma once

// A settings world for the settings window's tests: one memory store with
// the theme, the menu-bar settings, the defaults model, calendar settings
// held in memory and file panels that answer with prepared paths.

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"
#include "Vantrel/Settings/Model/CalendarSettingsAccess.h"
#include "Vantrel/Settings/Model/SettingsDefaultsModel.h"
#include "Vantrel/Settings/Model/SettingsFilePanels.h"
#include "Vantrel/Settings/Model/SettingsTransferModel.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/ThemeController.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::settingstest {

// Calendar settings kept in memory, with the same selection rule as the app.
class MemoryCalendarSettings final : public CalendarSettingsAccess {
public:
    EventServiceOptions options;
    std::vector<CalendarInfo> calendars;
    bool loaded = false;
    // Counts calls, not changes: setting a value that is already there, or a selection that is not
    // applied, still adds one. Replacing both selections in one call also adds just one.
    int writes = 0;

    EventServiceOptions flags() const override { return options; }
    bool isLoaded() const override { return loaded; }
    std::vector<CalendarInfo> writableCalendars() const override
    {
        std::vector<CalendarInfo> out;
        for (const auto& c : calendars) {
            if (c.isEventCalendar() && c.allowsModifications)
                out.push_back(c);
        }
        return out;
    }
    void replaceSelection(std::optional<std::vector<std::string>> calendarIDs,
                          std::optional<std::vector<std::string>> reminderListIDs) override
    {
        ++writes;
        // An absent list leaves its selection alone, so either kind can be replaced without the
        // other. Each list is checked against the identifiers of its own kind, and when
        // selectionToApply gives no result the old selection stays.
        if (calendarIDs) {
            if (auto ids = selectionToApply(*calendarIDs, known(false)))
                options.selectedCalendarIDs = *ids;
        }
        if (reminderListIDs) {
            if (auto ids = selectionToApply(*reminderListIDs, known(true)))
                options.selectedReminderListIDs = *ids;
        }
    }
    void setShowsReminders(bool on) override { ++writes, options.showsReminders = on; }
    void setShowsCompletedReminders(bool on) override { ++writes, options.showsCompletedReminders = on; }
    void setShowsOverdue(bool on) override { ++writes, options.showsOverdue = on; }
    void setShowsDeclined(bool on) override { ++writes, options.showsDeclined = on; }
    void setMergesDuplicates(bool on) override { ++writes, options.mergesDuplicates = on; }
    void setDefaultCalendar(std::optional<std::string> identifier) override
    {
        ++writes;
        options.defaultCalendarID = std::move(identifier);
    }

private:
    std::optional<std::set<std::string>> known(bool reminderLists) const
    {
        // No set means the calendars are not known yet; an empty set means they are loaded and
        // there are none of this kind. The selection rule receives that difference.
        if (!loaded)
            return std::nullopt;
        std::set<std::string> ids;
        for (const auto& c : calendars) {
            if (c.isReminderList == reminderLists)
                ids.insert(c.id);
        }
        return ids;
    }
};

// Answers each panel with the next prepared path (none: cancelled) and
// records the alerts.
class FakeFilePanels final : public SettingsFilePanels {
public:
    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<std::pair<std::string, std::string>> alerts;
    std::vector<std::string> suggestedNames;

    void chooseExportFile(const std::string& suggestedName, Chosen done) override
    {
        suggestedNames.push_back(suggestedName);
        // The callback runs before this method returns, so a test needs no waiting for the panel
        // itself.
        done(next());
    }
    void chooseImportFile(Chosen done) override { done(next()); }
    void presentAlert(const std::string& title, const std::string& text) override { alerts.emplace_back(title, text); }

private:
    std::optional<std::filesystem::path> next()
    {
        // An empty queue and a queued empty answer both mean cancelled. With one path and then an
        // empty answer queued, the first call gives the path, and the second and later calls give
        // none.
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

inline CalendarInfo calendar(std::string id, std::string title, bool writable = true, bool reminderList = false)
{
    CalendarInfo c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.sourceTitle = "On This Computer";
    c.sourceKind = CalendarInfo::SourceKind::local;
    c.allowsModifications = writable;
    c.isReminderList = reminderList;
    c.color = RGBAColor::make(0.2, 0.5, 0.9);
    return c;
}

struct World {
    // The order of these members matters: the store and executor are built first because the
    // models below take them in their initialisers, and the transfer model comes last because it
    // takes the others. Destruction runs the other way round.
    MemorySettingsStore store;
    ManualExecutor main;
    ThemeController theme{store, nullptr};
    MenuBarSettings menuBar{store, main};
    SettingsDefaultsModel settings{store, main};
    MemoryCalendarSettings calendars;
    FakeFilePanels panels;
    SettingsTransferModel transfer{
        SettingsTransferModel::Dependencies{.theme = theme,
                                            .settings = settings,
                                            .calendars = calendars,
                                            .menuBar = menuBar,
                                            .now = [] { return instantFromMilliseconds(1'738'315'000'000); },
                                            .appVersion = std::string("1.2.3")}};

    World()
    {
        AppSettings::registerDefaults(store);
        // This hands over the address of a member, so the world must stay in place while the
        // transfer model is used.
        transfer.setPanels(&panels);
    }
};

} // namespace vantrel::settingstest
