/*
 * Checks which application or link the desktop's MIME settings lead to, and what is reported when
 * nothing opens. A test that depends on those settings writes desktop entries and MIME lists into
 * an XdgTree, then hands a callback to its probe, which runs it in a child process and returns the
 * text it produced. The files have to be written before the probe, because the callback's lookups
 * read them. Tests of link rules and command lines pass stubs or plain strings and need no tree.
 */
#include "Vantrel/Integration/DesktopApp.h"
#include "Vantrel/Integration/CalendarAppOpener.h"
#include "Vantrel/Integration/MeetingJoiner.h"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

namespace fs = std::filesystem;

// A desktop entry that starts a program every system has.
std::string desktopEntry(const std::string& name, const std::string& mimeTypes)
{
    // On launch %U is replaced by the URLs, and true ignores its arguments. With empty mimeTypes
    // the entry claims no type, so only a mimeapps.list can tie it to one.
    std::string text = "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %U\n";
    if (!mimeTypes.empty())
        text += "MimeType=" + mimeTypes + "\n";
    return text;
}

// A temporary XDG tree: data/ and config/ are the user's, sysdata/ and
// sysconfig/ the system's.
class XdgTree {
public:
    XdgTree()
    {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/vantrel-xdg-XXXXXX";
        root_ = mkdtemp(pattern);
        for (const char* dir : {"home", "data/applications", "sysdata/applications", "config", "sysconfig"})
            fs::create_directories(root_ / dir);
    }
    ~XdgTree() { fs::remove_all(root_); }
    // A copy would share root_, and the first destructor to run would delete the directory under
    // the other.
    XdgTree(const XdgTree&) = delete;
    XdgTree& operator=(const XdgTree&) = delete;

    // The path must be relative: joining an absolute one with operator/ would discard root_ and
    // write outside the tree.
    void write(const std::string& path, const std::string& text) const
    {
        fs::create_directories((root_ / path).parent_path());
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before a probe can read it.
        std::ofstream(root_ / path) << text;
    }

    // Runs `probe` in a fresh process whose GIO sees only this tree, and
    // returns what it printed. GLib keeps the XDG directories it read first
    // for the life of a process, and a forked child inherits them: after an
    // earlier test of this program had GLib read the real ones, a child of
    // this process would still see those. So the process is this program
    // started again for the running test alone (a death test's "threadsafe"
    // style), which reaches this call again with a tree of its own.
    std::string probe(const std::function<std::string()>& probe) const
    {
        static constexpr std::string_view begin = "<probe>", end = "</probe>";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        std::string printed;
        EXPECT_EXIT(
            {
                setenv("HOME", (root_ / "home").c_str(), 1);
                setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
                setenv("XDG_DATA_DIRS", (root_ / "sysdata").c_str(), 1);
                setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
                setenv("XDG_CONFIG_DIRS", (root_ / "sysconfig").c_str(), 1);
                setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
                const std::string out = std::string(begin) + probe() + std::string(end);
                // The process ends without running destructors: its own tree goes here.
                std::error_code ignored;
                fs::remove_all(root_, ignored);
                [[maybe_unused]] const auto written = ::write(STDERR_FILENO, out.data(), out.size());
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), ::testing::Truly([&printed](const std::string& output) {
                // Accepts whatever was printed and only copies it out. googletest asks the matcher
                // once the exit code is right, so after a wrong exit printed stays empty.
                printed = output;
                return true;
            }));
        const std::size_t from = printed.rfind(begin);
        const std::size_t to = printed.rfind(end);
        // Also taken in a child started for a later case of a loop: there the earlier EXPECT_EXIT
        // calls skip their statement and printed stays empty. The mismatches this causes in the
        // child do not count, since it leaves with code 0 at its own call.
        if (from == std::string::npos || to == std::string::npos || to < from)
            return "the probe printed nothing: " + printed;
        // For "warn<probe>abc</probe>" from is 4 and to is 14, so this takes 14 - 4 - 7 = 3
        // characters at 11: "abc".
        return printed.substr(from + begin.size(), to - from - begin.size());
    }

private:
    fs::path root_;
};

TEST(DesktopAppTest, TheCalendarApplicationIsFoundByTheDesktopsRules)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string expected; // the desktop identifier; empty: none
    };
    const std::string calendar = "org.example.Calendar.desktop";
    const std::string other = "org.example.Other.desktop";
    // Where two lists name different applications, the order of reading decides. In the third case
    // mimeapps.list says Other and gnome-mimeapps.list says Calendar; the probe sets
    // XDG_CURRENT_DESKTOP to GNOME, so the list with the lower-case desktop prefix comes first and
    // Calendar wins.
    const Case cases[] = {
        {"the user's mimeapps.list names it",
         {{"sysdata/applications/" + calendar, desktopEntry("Calendar", "")},
          {"config/mimeapps.list", "[Default Applications]\ntext/calendar=" + calendar + "\n"}},
         calendar},
        {"only the application registers the type (mimeinfo.cache)",
         {{"sysdata/applications/" + calendar, desktopEntry("Calendar", "text/calendar;")},
          {"sysdata/applications/mimeinfo.cache", "[MIME Cache]\ntext/calendar=" + calendar + ";\n"}},
         calendar},
        {"the desktop's own list wins over the common one",
         {{"sysdata/applications/" + calendar, desktopEntry("Calendar", "text/calendar;")},
          {"sysdata/applications/" + other, desktopEntry("Other", "text/calendar;")},
          {"config/mimeapps.list", "[Default Applications]\ntext/calendar=" + other + "\n"},
          {"config/gnome-mimeapps.list", "[Default Applications]\ntext/calendar=" + calendar + "\n"}},
         calendar},
        {"the system's list of the desktop",
         {{"sysdata/applications/" + calendar, desktopEntry("Calendar", "text/calendar;")},
          {"sysdata/applications/" + other, desktopEntry("Other", "text/calendar;")},
          {"sysconfig/gnome-mimeapps.list", "[Default Applications]\ntext/calendar=" + other + "\n"}},
         other},
        {"no application handles calendar files",
         {{"sysdata/applications/" + other, desktopEntry("Other", "text/plain;")}},
         ""},
    };
    for (const auto& c : cases) {
        const XdgTree tree;
        for (const auto& [path, text] : c.files)
            tree.write(path, text);
        const std::string found = tree.probe([] {
            const auto app = DesktopApp::defaultForType("text/calendar");
            // Only text crosses the process boundary, so a null application becomes the empty
            // string that the last case expects.
            return app ? app->id() : std::string();
        });
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

TEST(DesktopAppTest, JoinOpensTheApplicationLinkOnlyWhenItsSchemeHasAHandler)
{
    MeetingLink link;
    link.url = "https://example.zoom.us/j/123456789";
    link.providerID = "zoom";
    link.providerName = "Zoom";
    link.appURL = "zoommtg://example.zoom.us/join?confno=123456789";

    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::string expected;
    };
    const Case cases[] = {
        {"the Zoom client registers its scheme (mimeinfo.cache)",
         {{"sysdata/applications/us.zoom.Zoom.desktop", desktopEntry("Zoom", "x-scheme-handler/zoommtg;")},
          {"sysdata/applications/mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/zoommtg=us.zoom.Zoom.desktop;\n"}},
         *link.appURL},
        {"the user's list names the handler",
         {{"data/applications/zoom.desktop", desktopEntry("Zoom", "")},
          {"config/mimeapps.list", "[Default Applications]\nx-scheme-handler/zoommtg=zoom.desktop\n"}},
         *link.appURL},
        {"no handler: the web link",
         {{"sysdata/applications/browser.desktop", desktopEntry("Browser", "x-scheme-handler/https;")},
          {"sysdata/applications/mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/https=browser.desktop;\n"}},
         link.url},
    };
    for (const auto& c : cases) {
        const XdgTree tree;
        for (const auto& [path, text] : c.files)
            tree.write(path, text);
        // The child runs the test from its start and so captures a link of its own. A refused link
        // becomes "none", which matches no expected value and fails the case.
        const std::string found = tree.probe([&link] { return MeetingJoiner::target(link).value_or("none"); });
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

TEST(DesktopAppTest, OnlyAllowedLinksAreOpened)
{
    // These stubs stand in for the handler lookup, so the link rules are checked without a tree or
    // a child process.
    const auto handled = [](const std::string&) { return true; };
    const auto unhandled = [](const std::string&) { return false; };
    MeetingLink link;
    link.url = "https://teams.microsoft.com/l/meetup-join/abc";
    link.appURL = "msteams:/l/meetup-join/abc";
    EXPECT_EQ(MeetingJoiner::target(link, handled), link.appURL);
    // The web link comes back although the stub denies every scheme, so a missing handler rules
    // out only the application link.
    EXPECT_EQ(MeetingJoiner::target(link, unhandled), link.url);
    link.url = "javascript:alert(1)";
    EXPECT_EQ(MeetingJoiner::target(link, unhandled), std::nullopt);
    link.appURL.reset();
    link.url = "mailto:someone@example.com";
    EXPECT_EQ(MeetingJoiner::target(link, handled), link.url);
}

// What the caller hears when nothing opens a meeting link: at once for a
// link that may not be opened, after GIO's answer for a web link without a
// browser and for a meeting application that cannot be started.
TEST(DesktopAppTest, AMeetingNothingCanOpenIsReportedToTheCaller)
{
    const XdgTree tree;
    tree.write("sysdata/applications/zoom.desktop",
               "[Desktop Entry]\nType=Application\nName=Zoom\nExec=/nonexistent/zoom %U\n"
               "MimeType=x-scheme-handler/zoommtg;\n");
    tree.write("sysdata/applications/mimeinfo.cache", "[MIME Cache]\nx-scheme-handler/zoommtg=zoom.desktop;\n");
    const std::string out = tree.probe([] {
        MeetingLink web;
        web.url = "https://meet.example.com/abc-defg-hij";
        MeetingLink app;
        app.url = "https://example.zoom.us/j/123456789";
        app.appURL = "zoommtg://example.zoom.us/join?confno=123456789";
        MeetingLink unsafe;
        unsafe.url = "javascript:alert(1)";
        std::string heard;
        int answers = 0;
        // Builds one callback per link. They write to heard and answers by reference, so both must
        // stay alive until the wait below is over.
        const auto failed = [&](const char* which) {
            return [&heard, &answers, which](const std::string& reason) {
                heard += std::string(which) + (reason.empty() ? " without a reason" : " failed") + "\n";
                ++answers;
            };
        };
        // Collects only surprises: join should return false for the refused link and true for the
        // other two, whose failure arrives later through the callback. With those results opened
        // stays empty.
        std::string opened = MeetingJoiner::join(unsafe, failed("unsafe")) ? "unsafe opened\n" : "";
        opened += MeetingJoiner::join(web, failed("web")) ? "" : "web not opened\n";
        opened += MeetingJoiner::join(app, failed("app")) ? "" : "app not opened\n";
        // GIO answers on this thread's main context; a stuck answer ends
        // the wait after a while instead of hanging the test.
        bool late = false;
        const guint limit = g_timeout_add_seconds(
            30,
            [](gpointer flag) {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &late);
        // Passing TRUE blocks until a source is ready, so the timeout is also what wakes a wait
        // that no answer ends. An answer given during join is already counted here.
        while (answers < 3 && !late)
            g_main_context_iteration(nullptr, TRUE);
        // A timeout that fired has removed itself through G_SOURCE_REMOVE, and its id must not be
        // removed a second time.
        if (!late)
            g_source_remove(limit);
        return opened + heard;
    });
    EXPECT_NE(out.find("unsafe failed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("web failed\n"), std::string::npos) << out;
    EXPECT_NE(out.find("app failed\n"), std::string::npos) << out;
    // One search covers both kinds of surprise, since "unsafe opened" and "web not opened" contain
    // the same word.
    EXPECT_EQ(out.find("opened"), std::string::npos) << out;
}

TEST(DesktopAppTest, GnomeCalendarIsStartedOnTheDay)
{
    const DayDate day = *DayDate::make(2026, 3, 5);
    struct Case {
        const char* id;
        const char* exec;
        std::vector<std::string> expected;
    };
    // The exec line is split by quoting rules, field codes such as %U and %F are dropped, and
    // --date with the zero-padded day goes last. The quoted path with a space stays one argument.
    // The second case is recognised by its program although its id is a different one; an empty
    // result means there is no command for the day, as with the unclosed quote.
    const Case cases[] = {
        {"org.gnome.Calendar.desktop",
         "gnome-calendar --gapplication-service",
         {"gnome-calendar", "--gapplication-service", "--date", "2026-03-05"}},
        {"calendar.desktop", "/usr/bin/gnome-calendar %U", {"/usr/bin/gnome-calendar", "--date", "2026-03-05"}},
        {"org.gnome.Calendar.desktop",
         "\"/opt/my apps/gnome-calendar\" %F",
         {"/opt/my apps/gnome-calendar", "--date", "2026-03-05"}},
        {"org.gnome.Calendar.desktop", "\"unterminated", {}},
        {"org.kde.korganizer.desktop", "korganizer %U", {}}, // started through GIO, without a day
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarAppOpener::dayCommand(c.id, c.exec, day), c.expected) << c.exec;
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
