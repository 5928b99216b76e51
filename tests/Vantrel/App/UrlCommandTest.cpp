/*
 * Checks how vantrel: URLs turn into calls on a UrlCommandTarget, and what is logged on the way.
 * RecordingTarget stands in for the application and writes each action down as a short string, so
 * order and arguments compare as plain lists. The table runs whole URL lists through
 * UrlCommand::run, the queue tests cover the permission gate and lists that come before the
 * target, and the last test feeds random text to the parser alone. Tests that compare log text
 * must switch Log on first and off again afterwards.
 */
#include "support/QtTestApplication.h"
#include "support/StderrCapture.h"

#include "Platform/Log.h"
#include "Vantrel/App/UrlCommand.h"
#include "Vantrel/App/UrlCommandQueue.h"

#include <gtest/gtest.h>

#include "support/TestCaseName.h"

#include <random>
#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// The initialiser makes the call during static initialisation, ahead of the test bodies.
const bool withApplication = test::wantApplication(__FILE__);

// Records what the commands did, in order.
class RecordingTarget final : public UrlCommandTarget {
public:
    void showPanel() override
    {
        // Kept up to date because later commands in a list ask isPanelShown: a date shows the
        // panel only if it is hidden.
        shown = true;
        calls.push_back("show");
    }
    void hidePanel() override
    {
        shown = false;
        calls.push_back("hide");
    }
    bool isPanelShown() const override { return shown; }
    bool hasSettingsTab(std::string_view name) const override
    {
        // Compares exactly, in lower case, so the table's CALENDARS row passes only if the name is
        // lowered before it gets here.
        return name == "general" || name == "calendars" || name == "menubar";
    }
    // A missing tab is recorded as "settings -", which tells it apart from a named one.
    void showSettings(std::optional<std::string> tab) override { calls.push_back("settings " + tab.value_or("-")); }
    void selectDay(DayDate day) override { calls.push_back("select " + day.description()); }

    bool shown = false;
    std::vector<std::string> calls;
};

// One list of URLs handed over together, the panel's state beforehand, and the exact calls and log
// text expected; an empty log means nothing may be printed.
struct Row {
    std::vector<std::string> urls;
    bool shownBefore;
    std::vector<std::string> calls;
    std::string log;
};

class UrlCommandTableTest : public ::testing::TestWithParam<Row> {
protected:
    // The expected log lines appear only while logging is on; TearDown turns it off so that other
    // tests stay quiet.
    void SetUp() override { Log::setEnabled(true); }
    void TearDown() override { Log::setEnabled(false); }
};

TEST_P(UrlCommandTableTest, CarriesOutTheListInOrder)
{
    const Row& row = GetParam();
    RecordingTarget target;
    target.shown = row.shownBefore;
    // Has to be in place before run, or the lines written there would be missed.
    test::StderrCapture capture;
    UrlCommand::run(row.urls, target);
    EXPECT_EQ(target.calls, row.calls);
    EXPECT_EQ(capture.text(), row.log);
}

// Far longer than a log line may grow: the table expects the 15 characters up to the slash plus
// 185 letters, 200 in all, and then "...".
const std::string longUrl = "vantrel://show/" + std::string(100 * 1024, 'a');

// Other schemes, bare words and empty strings are passed over without a log line, while a vantrel:
// URL that cannot be carried out is logged and makes no call. Neither stops the rest of the list,
// as the last row shows with its bad URL in the middle. A date must exist in the calendar, so
// 2025-02-30 is refused. Bytes outside printable ASCII are logged as percent codes, 0x01 as %01.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlCommandTableTest,
    ::testing::Values(
        Row{{"vantrel://show"}, false, {"show"}, ""}, Row{{"VANTREL://SHOW"}, false, {"show"}, ""},
        Row{{"vantrel://hide"}, true, {"hide"}, ""},
        Row{{"vantrel://show", "vantrel://hide"}, false, {"show", "hide"}, ""},
        Row{{"vantrel://settings"}, false, {"settings -"}, ""},
        Row{{"vantrel://settings/calendars"}, false, {"settings calendars"}, ""},
        Row{{"vantrel://settings/CALENDARS/extra"}, false, {"settings calendars"}, ""},
        Row{{"vantrel://settings/nosuch"},
            false,
            {"settings -"},
            "url vantrel://settings/nosuch: unknown settings tab\n"},
        Row{{"vantrel://date/2025-03-14"},
            false,
            {"select 2025-03-14", "show"},
            "url date 2025-03-14 selected 2025-03-14\n"},
        Row{{"vantrel://date/2025-03-14"}, true, {"select 2025-03-14"}, "url date 2025-03-14 selected 2025-03-14\n"},
        Row{{"vantrel://date/2025-02-30"}, false, {}, "url vantrel://date/2025-02-30: date must be YYYY-MM-DD\n"},
        Row{{"vantrel://date"}, false, {}, "url vantrel://date: date must be YYYY-MM-DD\n"},
        Row{{"vantrel://date/tomorrow"}, false, {}, "url vantrel://date/tomorrow: date must be YYYY-MM-DD\n"},
        Row{{"vantrel://frobnicate"}, false, {}, "url vantrel://frobnicate: unknown command\n"},
        Row{{"vantrel:show"}, false, {}, "url vantrel:show: unknown command\n"},
        Row{{"https://show", "show", "", "mailto:a@b", "vantrel://show"}, false, {"show"}, ""},
        Row{{"vantrel://sh\x01ow\xff"}, false, {}, "url vantrel://sh%01ow%FF: unknown command\n"},
        Row{{longUrl}, false, {}, "url vantrel://show/" + std::string(185, 'a') + "...: unknown command\n"},
        Row{{"vantrel://date/2025-03-14", "vantrel://nope", "vantrel://hide"},
            false,
            {"select 2025-03-14", "show", "hide"},
            "url date 2025-03-14 selected 2025-03-14\nurl vantrel://nope: unknown command\n"}),
    [](const auto& test) {
        // Three rows start with the same date URL, so the index is needed to keep the case names
        // unique. The empty check guards front(), which is undefined on an empty vector.
        return test::indexedCaseName(test.index, test.param.urls.empty() ? "" : test.param.urls.front());
    });

TEST(UrlCommandQueueTest, TheGateDropsTheWholeListWithOneLine)
{
    Log::setEnabled(true);
    RecordingTarget target;
    UrlCommandQueue queue([] { return false; });
    queue.setTarget(&target);
    test::StderrCapture capture;
    // Two URLs but a single log line: the gate judges the list as a whole, before any command
    // runs.
    queue.receive({"vantrel://show", "vantrel://hide"});
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(capture.text(), "url ignored: allowURLCommands is off\n");
    Log::setEnabled(false);
}

TEST(UrlCommandQueueTest, ListsBeforeTheTargetRunAtItsArrivalInOrderAndTheGateCountsAtArrival)
{
    bool allowed = true;
    // Captures by reference, so changing allowed below changes the gate's answer for later lists.
    UrlCommandQueue queue([&] { return allowed; });
    queue.receive({"vantrel://show"});
    queue.receive({"vantrel://date/2025-03-14", "vantrel://hide"});
    // Counts URLs, not lists: 1 + 2 = 3.
    EXPECT_EQ(queue.pendingCount(), 3u);
    allowed = false; // a list accepted before stays accepted
    RecordingTarget target;
    queue.setTarget(&target);
    // The date adds no second "show", because the first command has already shown the panel by
    // then.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"show", "select 2025-03-14", "hide"}));
    EXPECT_EQ(queue.pendingCount(), 0u);
    allowed = true;
    queue.receive({"vantrel://show"});
    // The last call before this was "hide", so "show" at the end proves that the list ran at once,
    // now that a target is set.
    EXPECT_EQ(target.calls.back(), "show");
}

TEST(UrlCommandTest, RandomTextNeverCrashesAndNeverActsOutsideTheScheme)
{
    // A fixed seed gives the same 5000 strings on each run, so a failure can be repeated.
    std::mt19937 random(20261214);
    // Mixes letters of the scheme and commands with a control byte, bytes above 0x7F and URL
    // punctuation.
    const std::string alphabet = "vantrel:/ShowHIDEdate-0123456789%\x01\xff\xc3\xa9?#@[]";
    for (int round = 0; round < 5000; ++round) {
        std::string url;
        // Gives 0 to 39 characters, so the empty string is tried too.
        const auto length = random() % 40;
        for (std::size_t index = 0; index < length; ++index)
            url += alphabet[random() % alphabet.size()];
        // Random text would hardly ever spell the scheme, so about half the rounds get it as a
        // prefix to reach the command parsing.
        if (random() % 2 == 0)
            url = "vantrel://" + url;
        const UrlCommand command = UrlCommand::parse(url);
        if (command.kind != UrlCommand::Kind::skip) {
            EXPECT_EQ(url.substr(0, 8) == "vantrel:", true) << url;
            // The text kept in a command must already be free of spaces, control bytes and
            // non-ASCII bytes, whatever the URL held.
            for (char c : command.text)
                EXPECT_TRUE(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F) << url;
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
