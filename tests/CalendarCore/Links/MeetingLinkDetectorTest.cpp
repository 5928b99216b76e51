/*
 * Covers how a meeting link is found in an event's location, address and notes, and how it is
 * turned into something that can be opened. Candidates are collected in text order, Safe Links
 * wrappers are removed, and each address is compared with a table of providers by scheme, host and
 * path. A match yields the web address and, for the first three rows, possibly a second address
 * that starts the provider's application. Addresses written with an application scheme are rebuilt
 * from checked parts instead of being returned as written.
 */
#include "CalendarCore/Links/MeetingLinkDetector.h"
#include "CalendarCore/Links/URLParts.h"

#include <gtest/gtest.h>

#include <set>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Source = MeetingLink::Source;
using Rewrite = MeetingProvider::AppLinkRewrite;

// One detector serves the tests that need an instance. It is built at first use and is const, so
// no test can affect another through it.
const MeetingLinkDetector& detector()
{
    static const MeetingLinkDetector d;
    return d;
}

// Gives "-" when no provider matches, the same mark the table below uses.
std::string providerOf(std::string_view url)
{
    const auto p = detector().providerFor(url);
    return p ? p->id() : std::string("-");
}

TEST(MeetingLinkDetectorTest, DefaultTableShape)
{
    const auto& table = MeetingLinkDetector::defaultProviders();
    ASSERT_EQ(table.size(), 22u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // The rows with an application link are exactly the first three. Moving one of them, or
        // adding a rewrite further down, breaks this check.
        EXPECT_EQ(table[i].appLink() != Rewrite::none, i < 3) << i;
        for (const auto* list :
             {&table[i].hosts(), &table[i].hostPrefixes(), &table[i].pathPrefixes(), &table[i].schemes()})
            for (const auto& s : *list)
                EXPECT_EQ(s, URLParts::toLowerASCII(s));
    }
    // Rows are addressed by index here, so adding one earlier in the table shifts this check as
    // well as the count above.
    EXPECT_EQ(table[14].id(), "youcanbookme");
    EXPECT_EQ(table[14].name(), "YouCanBook.me");
    // The table must be the same object on each call, not a fresh copy.
    EXPECT_EQ(&MeetingLinkDetector::defaultProviders(), &table);
}

// Each provider's real link shapes, and look-alikes that must not match.
TEST(MeetingLinkDetectorTest, ProviderTable)
{
    struct Case {
        const char* url;
        const char* provider; // "-" for none
    };
    // The look-alikes mark the edges of each rule. A known name must end the host, so
    // zoom.us.evil.test fails, and must begin at a label, so notzoom.us fails. Links with a user
    // name part are refused whichever side of the @ holds the known host. A path needs something
    // after its prefix: zoom.us/j fails where zoom.us/j/1234567890 passes.
    const Case cases[] = {
        // Zoom
        {"https://zoom.us/j/1234567890?pwd=abc", "zoom"},
        {"https://acme.zoom.us/j/1234567890", "zoom"},
        {"https://us02web.zoom.us/s/987", "zoom"},
        {"https://zoom.us/w/987", "zoom"},
        {"https://zoom.us/my/alice", "zoom"},
        {"https://zoom.us/wc/join/123", "zoom"},
        {"https://zoomgov.com/j/123", "zoom"},
        {"HTTPS://ZOOM.US/J/123", "zoom"},
        {"zoommtg://zoom.us/join?confno=123", "zoom"},
        {"ZoomMTG:join", "zoom"},
        {"zoom://zoom.us/j/123", "-"},
        {"https://zoom.us/j", "-"},
        {"https://zoom.us/", "-"},
        {"https://zoom.us/pricing", "-"},
        {"https://notzoom.us/j/123", "-"},
        {"https://zoom.us.evil.test/j/123", "-"},
        {"https://zoom.us@evil.test/j/123", "-"},
        {"https://evil.test@zoom.us/j/123", "-"},
        // Teams
        {"https://teams.microsoft.com/l/meetup-join/19%3ameeting_abc%40thread.v2/0?context=%7b%7d", "teams"},
        {"https://teams.live.com/meet/9876543210", "teams"},
        {"msteams://teams.microsoft.com/l/meetup-join/x", "teams"},
        {"https://teams.microsoft.com/l/chat/0/0", "-"},
        {"https://teams.microsoft.com.evil.test/l/meetup-join/x", "-"},
        // Chime
        {"https://chime.aws/1234567890", "chime"},
        {"https://app.chime.aws/meetings/123", "chime"},
        {"chime://meeting?pin=123", "chime"},
        {"https://chime.aws/", "-"},
        {"https://www.chime.aws/abc", "-"},
        // Google
        {"https://meet.google.com/abc-defg-hij", "meet"},
        {"https://meet.google.com/", "-"},
        {"https://meet.google.com.evil.test/abc-defg-hij", "-"},
        {"https://hangouts.google.com/call/abc", "hangouts"},
        // Webex
        {"https://acme.webex.com/meet/alice", "webex"},
        {"https://acme.webex.com/acme/j.php?MTID=m123", "webex"},
        {"https://www.webex.com/pricing", "-"},
        {"https://webex.com.evil.test/meet/x", "-"},
        // GoToMeeting (two rows)
        {"https://global.gotomeeting.com/join/123456789", "gotomeeting"},
        {"https://www.gotomeeting.com/join/123", "gotomeeting"},
        {"https://gotomeeting.com/features", "-"},
        {"https://gotomeet.me/alice", "gotomeeting"},
        // RingCentral
        {"https://meetings.ringcentral.com/j/1234567890", "ringcentral"},
        {"https://v.ringcentral.com/join/123", "ringcentral"},
        {"https://v.ringcentral.com/j123", "ringcentral"},
        {"https://app.ringcentral.com/video/meetings/123", "ringcentral"},
        {"https://ringcentral.com/pricing", "-"},
        // BigBlueButton (two rows)
        {"https://demo.bigbluebutton.org/gl/abc-123", "bigbluebutton"},
        {"https://bigbluebutton.org/about", "bigbluebutton"}, // row 11: host begins with "bigbluebutton."
        {"https://bigbluebutton.org/", "-"},
        {"https://bbb.example.edu/b/abc-123", "bigbluebutton"},
        {"https://bbb.example.edu/", "-"},
        {"https://mybbb.example.edu/room", "-"},
        // Jitsi
        {"https://meet.jit.si/MyRoom", "jitsi"},
        {"https://meet.ffmuc.net/Room", "jitsi"},
        {"https://framatalk.org/Room", "jitsi"},
        {"https://jitsi.example.org/Room", "jitsi"},
        {"https://meet.jit.si/", "-"},
        {"https://notjitsi.example.org/Room", "-"},
        // FaceTime
        {"https://facetime.apple.com/join#v=1&p=abc", "facetime"},
        {"https://facetime.apple.com/", "-"},
        // Workplace
        {"https://acme.workplace.com/meet/abc", "workplace"},
        {"https://workplace.com/features", "-"},
        // Booking service
        {"https://youcanbook.me/zoom/abc", "youcanbookme"},
        {"https://youcanbook.me/book", "-"},
        // VK
        {"https://vk.com/call/join/abc", "vk"},
        {"https://vk.com/id1", "-"},
        // Slack
        {"https://app.slack.com/huddle/T123/C456", "slack"},
        {"https://app.slack.com/client/T123", "-"},
        // Whereby, Around
        {"https://whereby.com/my-room", "whereby"},
        {"https://whereby.com/", "-"},
        {"https://around.co/r/abc", "around"},
        // Discord (two rows)
        {"https://discord.gg/abcdef", "discord"},
        {"https://discord.com/channels/1/2", "discord"},
        {"https://discord.com/invite/abc", "discord"},
        {"https://discord.com/blog", "-"},
        // Skype
        {"https://join.skype.com/abcDEF", "skype"},
        {"https://www.skype.com/en/", "-"},
        // Other schemes are never meetings.
        {"ftp://zoom.us/j/123", "-"},
        {"javascript://zoom.us/j/123", "-"},
        {"mailto:alice@zoom.us", "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(providerOf(c.url), c.provider) << c.url;
}

TEST(MeetingLinkDetectorTest, RowOrderDecidesBetweenRows)
{
    // Notes with two meetings: the one written first wins whatever the table order.
    const auto link = detector().detectIn("Backup https://meet.jit.si/Room or https://zoom.us/j/1", Source::notes);
    // One field is searched link by link, and the first link that any row accepts ends the search.
    // The Zoom link behind it is not considered.
    ASSERT_TRUE(link);
    EXPECT_EQ(link->providerID, "jitsi");
    EXPECT_EQ(link->url, "https://meet.jit.si/Room");
}

TEST(MeetingLinkDetectorTest, FieldOrderLocationThenUrlThenNotes)
{
    const std::string notes = "Join: https://meet.google.com/abc-defg-hij";
    // Room 4.12 contains a dot but is no link, so the search moves on past the empty address to
    // the notes.
    auto link = detector().detect("Room 4.12", std::nullopt, notes);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->source, Source::notes);
    EXPECT_EQ(link->providerName, "Google Meet");

    link = detector().detect("Room 4.12", "https://meet.google.com/abc-defg-hij", notes);
    ASSERT_TRUE(link);
    // The address and the notes hold the same link here, so the source is what shows which field
    // was used.
    EXPECT_EQ(link->source, Source::url);

    // A map link in the location does not stop the search.
    link = detector().detect("https://maps.example.org/place/1", "https://example.org/agenda", notes);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->source, Source::notes);

    // An earlier field wins even over a provider earlier in the table.
    link = detector().detect("https://whereby.com/team", std::nullopt, "https://zoom.us/j/1");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->providerID, "whereby");
    EXPECT_EQ(link->source, Source::location);

    // Empty fields and absent fields behave alike: neither gives a link or an error.
    EXPECT_FALSE(detector().detect("", "", ""));
    EXPECT_FALSE(detector().detect(std::nullopt, std::nullopt, std::nullopt));
    EXPECT_FALSE(detector().detect("lunch", "not a url", "see you there"));
}

TEST(MeetingLinkDetectorTest, LinksInTextOrderWithoutDuplicates)
{
    const auto links = MeetingLinkDetector::links(
        "A <https://zoom.us/j/1> then https://zoom.us/j/1 again, www.example.org, "
        "mail bob@example.org or <mailto:bob@example.org>, and (zoommtg://zoom.us/join?confno=5).");
    const std::vector<std::string> expected{"https://zoom.us/j/1", "http://www.example.org",
                                            "zoommtg://zoom.us/join?confno=5"};
    EXPECT_EQ(links, expected);
    EXPECT_TRUE(MeetingLinkDetector::links("").empty());
}

TEST(MeetingLinkDetectorTest, AppSchemeTrailingPunctuationIsDropped)
{
    for (const char* text : {"zoommtg://zoom.us/join?confno=5.", "zoommtg://zoom.us/join?confno=5,",
                             "(zoommtg://zoom.us/join?confno=5)", "ZOOMMTG://zoom.us/join?confno=5;"}) {
        const auto link = detector().detectIn(text, Source::location);
        ASSERT_TRUE(link) << text;
        // The scheme comes back in lower case even for ZOOMMTG, because the link is put together
        // anew and not copied from the text.
        EXPECT_EQ(link->url, "zoommtg://zoom.us/join?confno=5") << text;
        EXPECT_FALSE(link->appURL);
    }
}

// Application addresses are found in any case, next to web links, with or
// without angle brackets, and only at a word start.
TEST(MeetingLinkDetectorTest, AppSchemeLinksAmongOtherLinks)
{
    // At this stage candidates keep their spelling, as in MsTeams; rebuilding happens later,
    // during detection. The xzoommtg case must stay whole, because cutting it to zoommtg would
    // invent a link that the text does not contain. The address ending in /ms checks that the
    // first letters of msteams alone are not taken for a scheme.
    const struct {
        const char* text;
        std::vector<std::string> links;
    } cases[] = {
        {"see https://example.org/a then MsTeams://teams.microsoft.com/l/meetup-join/1",
         {"https://example.org/a", "MsTeams://teams.microsoft.com/l/meetup-join/1"}},
        {"dial CHIME://meeting?pin=123 or https://chime.aws/123", {"CHIME://meeting?pin=123", "https://chime.aws/123"}},
        {"<ZoomMtg://zoom.us/join?confno=5>", {"ZoomMtg://zoom.us/join?confno=5"}},
        {"xzoommtg://zoom.us/join?confno=5", {"xzoommtg://zoom.us/join?confno=5"}},
        {"https://zoom.us/j/1 and http://example.org/ms", {"https://zoom.us/j/1", "http://example.org/ms"}},
        {"nothing here :// at all", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingLinkDetector::links(c.text), c.links) << c.text;
}

TEST(MeetingLinkDetectorTest, AppSchemeLinksAreRebuiltFromCheckedParts)
{
    struct Case {
        const char* text;
        const char* url; // "" when no link may come back
    };
    // Only known items survive. For Zoom, action is dropped, start becomes join, and the number
    // must be all digits. The password stays encoded, since a%26b decoded would be a&b and split
    // into two items. For Chime the host and path are replaced and only a numeric pin is kept. A
    // wrong Zoom or Teams host gives no link at all.
    const Case cases[] = {
        {"zoommtg://zoom.us/join?action=join&confno=123&pwd=a%26b", "zoommtg://zoom.us/join?confno=123&pwd=a%26b"},
        {"zoommtg://acme.zoom.us/start?confno=123#x", "zoommtg://acme.zoom.us/join?confno=123"},
        {"zoommtg://evil.test/join?confno=123", ""},
        {"zoommtg://zoom.us/join?confno=12a", ""},
        {"zoommtg://zoom.us/join", ""},
        {"msteams://teams.microsoft.com/l/meetup-join/abc?context=x",
         "msteams://teams.microsoft.com/l/meetup-join/abc?context=x"},
        {"msteams://evil.test/l/meetup-join/abc", ""},
        {"msteams://teams.microsoft.com/l/chat/abc", ""},
        {"chime://meeting?pin=4242", "chime://meeting?pin=4242"},
        {"chime://anything/else?x=1&pin=4242", "chime://meeting?pin=4242"},
        {"chime://meeting?pin=42;rm", ""},
    };
    for (const auto& c : cases) {
        const auto link = detector().detectIn(c.text, Source::notes);
        // An empty expected address marks input that must be refused outright, not repaired.
        if (*c.url == '\0') {
            EXPECT_FALSE(link) << c.text;
        } else {
            ASSERT_TRUE(link) << c.text;
            EXPECT_EQ(link->url, c.url);
            EXPECT_FALSE(link->appURL);
        }
    }
}

TEST(MeetingLinkDetectorTest, ZoomAppLink)
{
    struct Case {
        const char* url;
        const char* app; // "" for none
    };
    // The number comes from the path and the password from the first pwd item, so pwd=a&pwd=b
    // gives a. An empty password is left out altogether. The value stays encoded: a%26confno%3D9
    // decoded would add a second confno and could change which meeting is joined.
    const Case cases[] = {
        {"https://Acme.Zoom.us/j/123456?pwd=Secret.1", "zoommtg://Acme.Zoom.us/join?confno=123456&pwd=Secret.1"},
        {"https://zoom.us/j/123?pwd=", "zoommtg://zoom.us/join?confno=123"},
        {"https://zoom.us/j/123?pwd", "zoommtg://zoom.us/join?confno=123"},
        {"https://zoom.us/j/123?x=1&pwd=a&pwd=b", "zoommtg://zoom.us/join?confno=123&pwd=a"},
        {"https://zoom.us/j/123?pwd=a%26confno%3D9", "zoommtg://zoom.us/join?confno=123&pwd=a%26confno%3D9"},
        {"https://zoom.us/S/77/", "zoommtg://zoom.us/join?confno=77"},
        {"https://zoom.us/w/77", "zoommtg://zoom.us/join?confno=77"},
        {"https://zoom.us/j/12a3", ""},
        {"https://zoom.us/j/%D9%A3", ""}, // an Arabic-Indic digit is not a meeting number
        {"https://zoom.us/my/alice", ""},
        {"https://zoom.us/wc/join/123", ""},
    };
    for (const auto& c : cases) {
        const auto link = detector().match(c.url, Source::url);
        // A link without an application address is still a meeting, so a match is required even
        // where the expected text is empty.
        ASSERT_TRUE(link) << c.url;
        EXPECT_EQ(link->appURL.value_or(""), c.app) << c.url;
    }
}

TEST(MeetingLinkDetectorTest, TeamsAndChimeAppLinks)
{
    const std::string teams = "https://teams.microsoft.com/l/meetup-join/19%3ameeting%40thread.v2/0?context=%7b%7d";
    // Only the scheme changes for Teams; the path and query are carried over as they stand, with
    // their percent escapes.
    EXPECT_EQ(MeetingLinkDetector::appLinkFor(teams, Rewrite::teams),
              "msteams://teams.microsoft.com/l/meetup-join/19%3ameeting%40thread.v2/0?context=%7b%7d");
    // The static form is told which rewrite to use, while the member form finds it through the
    // provider table. Both must agree.
    EXPECT_EQ(detector().appLinkFor(teams), MeetingLinkDetector::appLinkFor(teams, Rewrite::teams));

    EXPECT_EQ(MeetingLinkDetector::appLinkFor("https://chime.aws/1234567890", Rewrite::chime),
              "chime://meeting?pin=1234567890");
    // The pin is the number after meetings/ here, and directly after the host in the shorter form
    // above.
    EXPECT_EQ(MeetingLinkDetector::appLinkFor("https://app.chime.aws/meetings/42", Rewrite::chime),
              "chime://meeting?pin=42");
    EXPECT_FALSE(MeetingLinkDetector::appLinkFor("https://chime.aws/", Rewrite::chime));
    // A pin with a letter gives nothing; it is not cut down to 12.
    EXPECT_FALSE(MeetingLinkDetector::appLinkFor("https://chime.aws/12x", Rewrite::chime));
    EXPECT_FALSE(MeetingLinkDetector::appLinkFor("https://chime.aws", Rewrite::chime));
    // The rewrite starts from web links, so an application address is not accepted as input.
    EXPECT_FALSE(MeetingLinkDetector::appLinkFor("chime://meeting?pin=1", Rewrite::chime));
    EXPECT_FALSE(MeetingLinkDetector::appLinkFor("https://meet.google.com/abc-defg-hij", Rewrite::none));
    // The path looks like Zoom's, but the host belongs to no provider, so there is no rewrite to
    // apply.
    EXPECT_FALSE(detector().appLinkFor("https://example.org/j/1"));
}

TEST(MeetingLinkDetectorTest, SafeLinksAreUnwrapped)
{
    const std::string inner = "https://zoom.us/j/123?pwd=x";
    const std::string wrapped =
        "https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fzoom.us%2Fj%2F123%3Fpwd%3Dx&data=abc";
    // The url item is decoded once, turning %3A%2F%2F into :// and %3F into a question mark; the
    // data item that follows is dropped.
    EXPECT_EQ(MeetingLinkDetector::unwrap(wrapped), inner);
    auto link = detector().detectIn("Join " + wrapped, Source::notes);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url, inner);
    // The application link is made from the unwrapped address, so the password inside the wrapper
    // is not lost.
    EXPECT_EQ(link->appURL, "zoommtg://zoom.us/join?confno=123&pwd=x");

    // "URL" in capitals is not the wrapper's item.
    const std::string capital = "https://safelinks.protection.outlook.com/?URL=https%3A%2F%2Fzoom.us%2Fj%2F1";
    // An address that cannot be unwrapped comes back unchanged, so callers need no separate
    // failure case.
    EXPECT_EQ(MeetingLinkDetector::unwrap(capital), capital);
    EXPECT_FALSE(detector().match(capital, Source::url));

    // A look-alike wrapper host is not unwrapped.
    const std::string fake = "https://safelinks.protection.outlook.com.evil.test/?url=https%3A%2F%2Fzoom.us%2Fj%2F1";
    EXPECT_EQ(MeetingLinkDetector::unwrap(fake), fake);

    // Four levels: three are undone, and the fourth wrapper is what is left.
    auto wrap = [](const std::string& u) {
        // The inner address is encoded as a whole. Otherwise its own & would end the url item
        // early, and each further level would lose part of the one inside it.
        return "https://safelinks.protection.outlook.com/?url=" + URLParts::percentEncodeComponent(u) + "&data=1";
    };
    const std::string once = wrap("https://meet.google.com/abc-defg-hij");
    // The innermost wrapper is already in once, so three more calls make four levels.
    const std::string four = wrap(wrap(wrap(once)));
    EXPECT_EQ(MeetingLinkDetector::unwrap(four), once);
    // What remains after three steps is still a wrapper, whose host is no provider, so the result
    // is no match.
    EXPECT_FALSE(detector().match(four, Source::url));
    // Exactly three levels are undone completely, which places the limit between three and four.
    EXPECT_EQ(detector().match(wrap(wrap(once)), Source::url)->url, "https://meet.google.com/abc-defg-hij");

    // A wrapped value that does not parse leaves the wrapper as it was.
    const std::string bad = "https://safelinks.protection.outlook.com/?url=https%3A%2F%2Fzoom.us%2Fj%2F1%20x";
    // The %20 decodes to a space, which a URL cannot hold, so the inner address is rejected.
    EXPECT_EQ(MeetingLinkDetector::unwrap(bad), bad);
}

TEST(MeetingLinkDetectorTest, MailAddressesAreNeverCandidates)
{
    // The part after the @ is a provider's host and must not be picked up as a link by itself.
    EXPECT_TRUE(MeetingLinkDetector::links("write to someone@zoom.us").empty());
    EXPECT_TRUE(MeetingLinkDetector::links("<mailto:someone@zoom.us>").empty());
}

TEST(MeetingLinkDetectorTest, OnlySafeLinksComeBack)
{
    // Whatever text goes in, what comes back opens only over http/https or
    // through an application link of the detector's own making.
    const char* texts[] = {
        "javascript://zoom.us/j/1%0aalert(1)",
        "https://zoom.us/j/1\\@evil.test",
        "data://zoom.us/j/1",
        "<file://zoom.us/j/1>",
        "zoommtg://zoom.us/join?confno=1&action=start&browser=x\"onclick",
        "https://zoom.us/j/1\x01",
    };
    for (const char* text : texts) {
        const auto link = detector().detectIn(text, Source::notes);
        // Finding nothing is an acceptable outcome for these texts; the test judges only what is
        // returned.
        if (!link)
            continue;
        const auto scheme = URLParts::parse(link->url)->lowerScheme();
        // The rfind call with position 0 is a prefix test. An application link has to begin with
        // the rebuilt join address and its number item, so a different action or host at the front
        // would fail.
        EXPECT_TRUE(scheme == "https" || scheme == "http" || link->url.rfind("zoommtg://zoom.us/join?confno=", 0) == 0)
            << text << " -> " << link->url;
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
