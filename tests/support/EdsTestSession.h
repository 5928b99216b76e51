#pragma once

// The private Evolution Data Server of a test binary: a session bus of the
// binary's own (through D-Bus activation, EDS) under a temporary HOME and XDG
// directories, with the user's mail identity as the desktop's mail set-up
// leaves it. Register it once per binary:
//
//   auto* const bus = static_cast<EdsTestBus*>(
//       ::testing::AddGlobalTestEnvironment(new EdsTestBus("vantrel-eds-test")));

#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/EventRecord.h"
#include "support/PrivateEdsSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace vantrel {

class EdsTestBus : public ::testing::Environment {
public:
    explicit EdsTestBus(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override
    {
        session_ = std::make_unique<PrivateEdsSession>(prefix_);
        const auto& root = session_->root();
        ASSERT_FALSE(root.empty());
        unsetenv("DISPLAY");
        std::filesystem::create_directories(root / "config/evolution/sources");
        std::ofstream(root / "config/evolution/sources/vantrel-test-identity.source")
            << "[Data Source]\nDisplayName=Me\nEnabled=true\nParent=\n\n"
               "[Mail Identity]\nAddress=me@example.com\nName=Me\n";
        // The service names its built-in calendars and accounts in the
        // language of its messages: English, whatever the machine's locale.
        session_->set("LANGUAGE", "en");
        ASSERT_TRUE(session_->startBus()) << "dbus-daemon did not start";
    }

    void TearDown() override { session_.reset(); }

    pid_t pid() const { return session_->busPid(); }

private:
    std::string prefix_;
    std::unique_ptr<PrivateEdsSession> session_;
};

// The calendar the EDS tests read and write with.
inline PlatformCalendar edsTestCalendar()
{
    return PlatformCalendar("en_US", *PlatformTimeZone::named("Europe/Berlin"));
}

// A new event in a calendar, in the tests' zone.
inline EventRecord edsTestEvent(const std::string& calendar, const std::string& title, Instant start, Instant end)
{
    EventRecord record;
    record.calendarIdentifier = calendar;
    record.title = title;
    record.start = start;
    record.end = end;
    record.timeZone = edsTestCalendar().timeZone();
    return record;
}

} // namespace vantrel
