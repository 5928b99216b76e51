#pragma once

// The application's own commands: the settings window, update checks,
// refetching the calendars, asking for calendar access again, and quitting.
// The tray item's menu, the panel (its gear menu, its keys and its state
// cards) and the main menu are each given this one interface, so a command
// reaches the same place from wherever the user gives it. The application
// delegate answers it in the running program; until something does,
// ApplicationCommandDefaults stands in. Main thread only.

#include <QKeyCombination>

#include <optional>
#include <string>

namespace vantrel {

class ApplicationCommands {
public:
    // Quit's key wherever Quit is offered with one (the main menu, the
    // panel's gear menu).
    static constexpr QKeyCombination quitKey = Qt::CTRL | Qt::Key_Q;

    virtual ~ApplicationCommands() = default;

    // The tab's raw name ("general", "calendars", "appearance", "menuBar") or
    // none (the tab shown last).
    virtual void openSettings(std::optional<std::string> tab) = 0;
    // An update check the user asked for.
    virtual void checkForUpdates() = 0;
    virtual void refresh() = 0;
    virtual void requestCalendarAccess() = 0;
    virtual void quit() = 0;

protected:
    ApplicationCommands() = default;
    ApplicationCommands(const ApplicationCommands&) = default;
    ApplicationCommands& operator=(const ApplicationCommands&) = default;
};

// Quit ends the event loop; the rest does nothing.
class ApplicationCommandDefaults : public ApplicationCommands {
public:
    void openSettings(std::optional<std::string>) override {}
    void checkForUpdates() override {}
    void refresh() override {}
    void requestCalendarAccess() override {}
    void quit() override;
};

} // namespace vantrel
