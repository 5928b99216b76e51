#pragma once

// The fixture of the end-to-end tests: each test gets a desktop session of
// its own (see DesktopSession.h) with the calendar service up, a second
// client of that service, and the steps every scenario takes (show and hide
// the panel with URL commands, wait for its snapshots).

#include "EndToEnd/DesktopSession.h"

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Eds/EdsEventStore.h"
#include "support/ProcessOfItsOwn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/BesideTestPrograms.h"

#ifndef VANTREL_E2E_PICTURES
#error "VANTREL_E2E_PICTURES must name the pictures folder"
#endif

namespace vantrel::e2e {

using namespace std::chrono_literals;

inline Instant nowInstant()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

inline PlatformCalendar utcCalendar()
{
    return PlatformCalendar("en_GB", PlatformTimeZone::utc());
}

// The milliseconds between two log lines' stamps (across midnight too).
inline long between(long from, long to)
{
    return to >= from ? to - from : to + 86'400'000L - from;
}

inline void figure(const std::string& name, const std::string& value)
{
    std::cout << "[ figure ] " << name << ": " << value << std::endl;
}

class DesktopSessionFixture : public ::testing::Test {
protected:
    // Runs the scenario in a session of its own, in the program started
    // again for this test alone (support/ProcessOfItsOwn.h): the second
    // client below connects its process to the session's bus, and GLib keeps
    // one session-bus connection per process, to the bus of whoever asked
    // first (an earlier scenario's, long gone).
    void inASessionOfItsOwn(const std::function<void()>& scenario)
    {
        test::inAProcessOfItsOwn(
            [&] {
                start();
                if (!HasFatalFailure())
                    scenario();
            },
            [&] { TearDown(); });
    }

    // Starts the session and the calendar service.
    virtual void start()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name ends in "/<parameter>": one folder.
        std::string name = info->name();
        std::replace(name.begin(), name.end(), '/', '-');
        const fs::path pictures = fs::path(VANTREL_E2E_PICTURES) / name;
        session_ = std::make_unique<DesktopSession>(name, pictures, screen_);
        if (!windowManager_.empty())
            session_->windowManagerCommand = windowManager_;
        std::cout << "[ pictures ] " << pictures.string() << std::endl;
        // No update check (it would reach the network); the welcome panel
        // only in the start scenario, where a first start shows it.
        const bool firstStart = std::string(info->name()).rfind("Start", 0) == 0;
        session_->seedSettings(std::string("{\"updates.automaticChecks\": false, \"hasSeenWelcome\": ") +
                               (firstStart ? "false" : "true") + "}\n");
        const std::string problem = session_->start();
        ASSERT_EQ(problem, "") << "the desktop session did not come up";
        // The calendar service is up and has opened the calendars before the
        // application starts (on a busy machine its first start is slow).
        ASSERT_FALSE(store().calendarInfos(EventEntity::event).empty()) << "the calendar service did not start";
        store().events(nowInstant(), nowInstant() + 1h, std::nullopt);
    }

    void TearDown() override
    {
        if (!session_)
            return;
        if (session_->vantrel().running())
            figure("resident memory after the scenario", std::to_string(session_->residentKiB() / 1024) + " MiB");
        session_->screenshot("zz-at-the-end");
        store_.reset();
        session_.reset();
    }

    // A second client of the session's calendar service.
    EdsEventStore& store()
    {
        if (!store_) {
            EdsEventStore::Options options;
            options.makeCalendar = [] { return utcCalendar(); };
            options.connectTimeout = 60s;
            store_ = std::make_unique<EdsEventStore>(options);
        }
        return *store_;
    }

    std::vector<EventRecord> eventsTitled(const std::string& title, Instant from, Instant to)
    {
        std::vector<EventRecord> found;
        for (auto& record : store().events(from, to, std::nullopt))
            if (record.title == title)
                found.push_back(std::move(record));
        return found;
    }

    // Shows the panel with a URL command from a second process; the
    // milliseconds from the command to the panel's "panel shown" line.
    long showPanel()
    {
        const std::size_t from = session_->logSize();
        const long sent = nowMilliseconds();
        EXPECT_EQ(session_->runVantrel({"vantrel://show"}).first, 0);
        EXPECT_TRUE(session_->waitForLog("panel shown at", from)) << session_->log();
        const auto line = session_->logLine("panel shown at", from);
        const auto shown = line ? stampMilliseconds(*line) : std::nullopt;
        return shown ? between(sent, *shown) : -1;
    }

    void hidePanel()
    {
        const std::size_t from = session_->logSize();
        EXPECT_EQ(session_->runVantrel({"vantrel://hide"}).first, 0);
        EXPECT_TRUE(session_->waitForLog("panel hidden", from)) << session_->log();
    }

    // Waits for the n-th panel snapshot; its accessibility text.
    std::string panelSnapshot(int n)
    {
        const std::string name = "panel-" + std::to_string(n);
        EXPECT_TRUE(session_->waitForLog("snapshot: " + name + ".png")) << session_->log();
        const fs::path picture = session_->snapshots() / (name + ".png");
        const fs::path text = session_->snapshots() / (name + "-ax.txt");
        EXPECT_TRUE(waitFor([&] { return fs::exists(picture) && fs::exists(text); }, 10s));
        return readFile(text);
    }

    // The item the application registered on the tray host's watcher.
    std::string registeredItem()
    {
        std::vector<std::string> items;
        EXPECT_TRUE(waitFor([&] {
            items = session_->bus().registeredItems();
            return !items.empty();
        })) << "no item registered on the watcher";
        return items.empty() ? std::string() : items.front();
    }

    // The session's screen; a fixture may set another before SetUp.
    ScreenSize screen_;
    // The session's window manager and its arguments; empty: openbox.
    std::vector<std::string> windowManager_;
    std::unique_ptr<DesktopSession> session_;
    std::unique_ptr<EdsEventStore> store_;
};

} // namespace vantrel::e2e
