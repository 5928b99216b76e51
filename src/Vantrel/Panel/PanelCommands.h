#pragma once

// The application's own commands that the panel offers in its menu, its keys
// and its state cards: the settings window, update checks, refetching,
// quitting and asking for calendar access. The application answers them
// where they live (the application delegate in the running program); until
// it does, the controller answers with PanelCommandDefaults. Main thread only.

#include <optional>
#include <string>

namespace vantrel {

class PanelCommands {
public:
    virtual ~PanelCommands() = default;

    // The tab's raw name ("general", "calendars", "appearance", "menuBar") or
    // none (the tab shown last).
    virtual void openSettings(std::optional<std::string> tab) = 0;
    virtual void checkForUpdates() = 0;
    virtual void refresh() = 0;
    virtual void quit() = 0;
    virtual void requestCalendarAccess() = 0;

protected:
    PanelCommands() = default;
    PanelCommands(const PanelCommands&) = default;
    PanelCommands& operator=(const PanelCommands&) = default;
};

// Quit ends the event loop; the rest does nothing.
class PanelCommandDefaults : public PanelCommands {
public:
    void openSettings(std::optional<std::string>) override {}
    void checkForUpdates() override {}
    void refresh() override {}
    void quit() override;
    void requestCalendarAccess() override {}
};

} // namespace vantrel
