#pragma once
// A stand-in for the application's answer to its commands and to the tray
// item's clicks: each is written to `calls` as a short line ("settings -",
// "check for updates", "refresh", "request", "quit", "click"), and each
// click's place to `clicks`.

#include "Vantrel/MenuBar/StatusItemController.h"

#include <QRect>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::testsupport {

class RecordingApplicationCommands : public StatusItemController::Host {
public:
    std::vector<std::string> calls;
    std::vector<std::optional<QRect>> clicks;

    void onLeftClick(std::optional<QRect> anchor) override
    {
        calls.push_back("click");
        clicks.push_back(anchor);
    }
    void openSettings(std::optional<std::string> tab) override { calls.push_back("settings " + tab.value_or("-")); }
    void checkForUpdates() override { calls.push_back("check for updates"); }
    void refresh() override { calls.push_back("refresh"); }
    void requestCalendarAccess() override { calls.push_back("request"); }
    void quit() override { calls.push_back("quit"); }

    // How many calls are `call`.
    int count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& each : calls)
            n += each == call ? 1 : 0;
        return n;
    }
};

} // namespace vantrel::testsupport
