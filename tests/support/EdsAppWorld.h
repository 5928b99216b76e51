#pragma once

// The application over a private Evolution Data Server, in a zone of the
// test's choice, as the end user runs it: the system's zone for this process
// (C library, Qt, ICU) and, set before the bus starts, for the calendar
// services it activates; a private session bus with EDS under a temporary
// HOME; a QApplication on the offscreen platform; the application's delegate
// over an EDS store, launched. Make one per process
// (test::inAProcessOfItsOwn): GLib keeps one session-bus connection per
// process, and ICU and the C library their default zone.
//
// GLib's headers come in with the store's: include this before Qt's.

#include "EventService/Eds/EdsEventStore.h"

#include "CalendarCore/Time/PlatformCalendar.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/UpdateController.h"
#include "support/DefaultLocale.h"
#include "support/EdsProcesses.h"
#include "support/PrivateEdsSession.h"
#include "support/StandInSystemStore.h"

#include <QApplication>

#include <gtest/gtest.h>

#include "CalendarCore/Time/PlatformTimeZone.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/types.h>

namespace vantrel::test {

class EdsAppWorld {
public:
    // `readTimeout`: how long the store waits for one answer of a calendar
    // (a test that stops the calendar service shortens it).
    explicit EdsAppWorld(const char* zone, std::optional<std::chrono::milliseconds> readTimeout = std::nullopt)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
        PlatformTimeZone::resetCurrentToSystem();
        locale_.emplace("en_US");
        session_.emplace("vantrel-app-world");
        EXPECT_FALSE(session_->root().empty());
        session_->set("TZ", zone);
        ::unsetenv("DISPLAY");
        started_ = session_->startBus();
        EXPECT_TRUE(started_) << "dbus-daemon did not start";

        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application_ = std::make_unique<QApplication>(argc_, argv_);
        EdsEventStore::Options options;
        options.connectTimeout = edsConnectTimeout;
        if (readTimeout)
            options.readTimeout = *readTimeout;
        store = std::make_shared<EdsEventStore>(options);
        AppSettings::registerDefaults(settings_);
        settings_.setBool(AppSettings::hasSeenWelcome, true);
        settings_.setString(UpdateController::feedKey, "http://127.0.0.1:9/none"); // never checks
        const std::string zoneId = zone;
        delegate = std::make_unique<AppDelegate>(
            LaunchOptions{}, AppDelegate::Environment{settings_, "/nonexistent", [this] { return store; },
                                                      [zoneId] { return *PlatformTimeZone::named(zoneId); },
                                                      testsupport::standInCalendarApp()});
        delegate->desktopSettings().set({.animations = false});
        delegate->finishLaunching();
    }

    ~EdsAppWorld()
    {
        if (delegate)
            delegate->willTerminate();
    }

    EdsAppWorld(const EdsAppWorld&) = delete;
    EdsAppWorld& operator=(const EdsAppWorld&) = delete;

    bool started() const { return started_; }
    SettingsStore& settings() { return settings_; }
    PlatformCalendar calendar() const { return delegate->calendar().calendar(); }

    // The stored events titled so, read from the calendar service.
    std::vector<EventRecord> eventsTitled(const std::string& title, Instant from, Instant to)
    {
        std::vector<EventRecord> found;
        for (const EventRecord& record : store->events(from, to, std::nullopt))
            if (record.title == title)
                found.push_back(record);
        return found;
    }

    // The stored reminders that are not completed titled so.
    std::vector<ReminderRecord> remindersTitled(const std::string& title)
    {
        std::vector<ReminderRecord> found;
        for (const CalendarInfo& list : store->calendarInfos(EventEntity::reminder))
            for (const ReminderRecord& record : store->incompleteReminders({list.id}))
                if (record.title == title)
                    found.push_back(record);
        return found;
    }

    // The processes of the session's calendar service (the calendar factory
    // and the subprocesses it started for calendars): those in the bus's
    // process group whose name, as the kernel shortens it, is
    // "evolution-calen".
    std::vector<pid_t> calendarServices() const
    {
        return test::edsProcesses(session_ ? session_->busPid() : -1, test::calendarServiceName);
    }

private:
    // In the order they are made; they go in the reverse one.
    int argc_ = 1;
    char name_[32] = "EdsAppWorld";
    char* argv_[2] = {name_, nullptr};
    std::optional<testsupport::ScopedDefaultLocale> locale_;
    std::optional<PrivateEdsSession> session_;
    bool started_ = false;
    std::unique_ptr<QApplication> application_;
    MemorySettingsStore settings_;

public:
    std::shared_ptr<EdsEventStore> store;
    std::unique_ptr<AppDelegate> delegate;
};

// Stops processes (SIGSTOP) as a hung service, until resumed or destroyed
// (SIGCONT).
class StoppedProcesses {
public:
    explicit StoppedProcesses(std::vector<pid_t> pids) : pids_(std::move(pids))
    {
        for (pid_t pid : pids_)
            ::kill(pid, SIGSTOP);
    }
    ~StoppedProcesses() { resume(); }
    StoppedProcesses(const StoppedProcesses&) = delete;
    StoppedProcesses& operator=(const StoppedProcesses&) = delete;

    void resume()
    {
        for (pid_t pid : pids_)
            ::kill(pid, SIGCONT);
        pids_.clear();
    }

private:
    std::vector<pid_t> pids_;
};

} // namespace vantrel::test
