/*
 * Pins down by example how a meeting provider recognises its own URLs, how a meeting link is
 * described and stored, and how a URL string is cut into parts. The JSON tests compare dumped text
 * character by character, so key order is part of the stored form, and decoding yields an empty
 * optional when a required key is absent or holds an unknown value. The URL tests cover splitting,
 * lower-casing and percent-decoding, the same matters that decide the rows of the match table.
 * Each test builds its own values, so none relies on the order in which they run.
 */
#include "CalendarCore/Links/MeetingProvider.h"
#include "CalendarCore/Links/MeetingLink.h"
#include "CalendarCore/Links/URLParts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unordered_set>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Rewrite = MeetingProvider::AppLinkRewrite;

// Gives each list one mixed-case entry, so a skipped lower-casing shows up in the list concerned.
// Id and name are mixed-case too, because they have to come out unchanged.
MeetingProvider sampleProvider()
{
    return MeetingProvider::make("Demo", "Demo Meet", {"Meet.Example.COM"}, {"Demo."}, {"/J/"}, {"DemoApp"},
                                 Rewrite::zoom);
}

TEST(MeetingProviderTest, MakeLowerCasesListsButKeepsIdAndName)
{
    const auto p = sampleProvider();
    EXPECT_EQ(p.id(), "Demo");
    EXPECT_EQ(p.name(), "Demo Meet");
    EXPECT_EQ(p.hosts(), std::vector<std::string>{"meet.example.com"});
    EXPECT_EQ(p.hostPrefixes(), std::vector<std::string>{"demo."});
    EXPECT_EQ(p.pathPrefixes(), std::vector<std::string>{"/j/"});
    EXPECT_EQ(p.schemes(), std::vector<std::string>{"demoapp"});
}

TEST(MeetingProviderTest, RewriteRawValuesAreExactAndCaseSensitive)
{
    // The enumerators are listed by hand, so a new one is covered only once it is added here.
    for (auto r : {Rewrite::none, Rewrite::zoom, Rewrite::teams, Rewrite::chime})
        EXPECT_EQ(MeetingProvider::appLinkRewriteFromRawValue(MeetingProvider::rawValue(r)), r);
    EXPECT_EQ(MeetingProvider::rawValue(Rewrite::teams), "teams");
    // An empty optional means no such value. The comparison is exact, so "Zoom" fails where "zoom"
    // succeeds, and empty text does not fall back to none.
    EXPECT_FALSE(MeetingProvider::appLinkRewriteFromRawValue("Zoom"));
    EXPECT_FALSE(MeetingProvider::appLinkRewriteFromRawValue(""));
    EXPECT_FALSE(MeetingProvider::appLinkRewriteFromRawValue("webex"));
}

TEST(MeetingProviderTest, CodedFormKeepsKeyOrderAndRoundTrips)
{
    const auto p = sampleProvider();
    const auto json = p.toJson();
    // The default nlohmann::json sorts its keys and would put appLink first, so this text holds
    // only if toJson returns a type that keeps insertion order.
    EXPECT_EQ(json.dump(), R"({"id":"Demo","name":"Demo Meet","hosts":["meet.example.com"],"hostPrefixes":["demo."],)"
                           R"("pathPrefixes":["/j/"],"schemes":["demoapp"],"appLink":"zoom"})");
    // An optional equals a plain value only when it holds one, so this also checks that decoding
    // succeeded.
    EXPECT_EQ(MeetingProvider::fromJson(json), p);
    EXPECT_EQ(std::hash<MeetingProvider>()(*MeetingProvider::fromJson(json)), std::hash<MeetingProvider>()(p));
}

TEST(MeetingProviderTest, DecodingKeepsListsAsCodedAndRequiresEveryKey)
{
    auto json = nlohmann::json::parse(
        R"({"id":"x","name":"X","hosts":["UPPER.example"],"hostPrefixes":[],"pathPrefixes":[],"schemes":[],"appLink":"none"})");
    const auto decoded = MeetingProvider::fromJson(json);
    ASSERT_TRUE(decoded);
    // Unlike make, fromJson does not lower-case: the host comes back as it was written.
    EXPECT_EQ(decoded->hosts(), std::vector<std::string>{"UPPER.example"});

    // Each pass erases one key from a fresh copy, so exactly one is absent at a time. An empty
    // list is accepted above, an absent one is not.
    for (const char* key : {"id", "name", "hosts", "hostPrefixes", "pathPrefixes", "schemes", "appLink"}) {
        auto missing = json;
        missing.erase(key);
        EXPECT_FALSE(MeetingProvider::fromJson(missing)) << key;
    }
    auto badRewrite = json;
    // Differs from a valid value only in case, and fails the whole decode instead of being read as
    // none.
    badRewrite["appLink"] = "None";
    EXPECT_FALSE(MeetingProvider::fromJson(badRewrite));
    auto badList = json;
    badList["hosts"] = nlohmann::json::array({1});
    EXPECT_FALSE(MeetingProvider::fromJson(badList));
    EXPECT_FALSE(MeetingProvider::fromJson(nlohmann::json::array()));
}

TEST(MeetingProviderTest, MatchesFollowsSchemeHostAndPathRules)
{
    const auto withPaths = MeetingProvider::make("z", "Z", {"zoom.example"}, {}, {"/j/"}, {"zapp"}, Rewrite::none);
    const auto noPaths = MeetingProvider::make("w", "W", {"meet.example"}, {"meet-"}, {}, {}, Rewrite::none);
    struct Case {
        const MeetingProvider* provider;
        const char* url;
        bool expected;
    };
    // A provider's own scheme matches by itself, in any case and with nothing after the colon.
    // Otherwise the scheme has to be http or https and the host has to equal a listed one or end
    // in a dot plus it: acme.zoom.example passes, evilzoom.example does not. Path prefixes are
    // compared after decoding and lower-casing, so /%4A/1 becomes /J/1, then /j/1, and matches; /j
    // lacks the closing slash and fails. Without path prefixes the path needs something after its
    // first slash, and a query does not count.
    const Case cases[] = {
        {&withPaths, "zapp://anything", true},
        {&withPaths, "ZAPP:", true},
        {&withPaths, "zap://zoom.example/j/1", false},
        {&withPaths, "HTTPS://ZOOM.EXAMPLE/J/123", true},
        {&withPaths, "HtTp://zoom.example/j/123", true},
        {&withPaths, "ftp://zoom.example/j/123", false},
        {&withPaths, "https://acme.zoom.example/j/1", true},
        {&withPaths, "https://evilzoom.example/j/1", false},
        {&withPaths, "https://zoom.example.evil.test/j/1", false},
        {&withPaths, "https://zoom.example/j", false},
        {&withPaths, "https://zoom.example/%4A/1", true}, // decoded path
        {&withPaths, "/j/1", false},
        {&noPaths, "https://meet.example/abc-defg", true},
        {&noPaths, "https://meet.example", false},
        {&noPaths, "https://meet.example/", false},
        {&noPaths, "https://meet.example/a", true},
        {&noPaths, "https://meet.example/?room=ab", false},
        {&noPaths, "https://meet.example/ab", true},
        {&noPaths, "https://meet-eu.other.test/ab", true}, // host prefix
        {&noPaths, "https://www.meet.example/abc", false},
        // Browser-reading tricks are refused.
        {&withPaths, "https://evil.test@zoom.example/j/1", false},
        {&withPaths, "https://zoom.example@evil.test/j/1", false},
        {&withPaths, "https://zoom.example\\@evil.test/j/1", false},
        {&withPaths, "https://zoom.example/j/1 x", false},
        {&withPaths, " https://zoom.example/j/1", false},
        {&withPaths, "https://zoom.example/j/1\t", false},
        {&withPaths, "https://evil.test%2F.zoom.example/j/1", false},
        {&withPaths, "https://zoom.example/j/\xC3\xA9", false},
        {&withPaths, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.provider->matches(std::string_view(c.url)), c.expected) << c.url;
}

TEST(MeetingProviderTest, WwwHostIsNeverAMeetingWithoutPathPrefixes)
{
    // Both URLs have the same path and a subdomain of example.org, so only the www label explains
    // the different results.
    const auto p = MeetingProvider::make("w", "W", {"example.org"}, {}, {}, {}, Rewrite::none);
    EXPECT_FALSE(p.matches(std::string_view("https://www.example.org/room")));
    EXPECT_TRUE(p.matches(std::string_view("https://team.example.org/room")));
}

TEST(MeetingLinkTest, SourceRawValues)
{
    using S = MeetingLink::Source;
    for (auto s : {S::location, S::url, S::notes})
        EXPECT_EQ(MeetingLink::sourceFromRawValue(MeetingLink::rawValue(s)), s);
    EXPECT_FALSE(MeetingLink::sourceFromRawValue("URL"));
    EXPECT_FALSE(MeetingLink::sourceFromRawValue("title"));
}

TEST(MeetingLinkTest, DisplayHost)
{
    MeetingLink link{"https://WWW.Zoom.US/j/1", "zoom", "Zoom", std::nullopt, MeetingLink::Source::notes};
    EXPECT_EQ(link.displayHost(), "zoom.us");
    link.url = "https://Acme.Zoom.us/j/1";
    EXPECT_EQ(link.displayHost(), "acme.zoom.us");
    link.url = "zoommtg:join";
    EXPECT_EQ(link.displayHost(), "");
    link.url = "not a url";
    EXPECT_EQ(link.displayHost(), "");
}

TEST(MeetingLinkTest, CodedFormWritesAppURLOnlyWhenPresent)
{
    MeetingLink link{"https://zoom.us/j/1", "zoom", "Zoom", std::nullopt, MeetingLink::Source::location};
    EXPECT_EQ(link.toJson().dump(),
              R"({"url":"https://zoom.us/j/1","providerID":"zoom","providerName":"Zoom","source":"location"})");
    EXPECT_EQ(MeetingLink::fromJson(link.toJson()), link);

    // Once set, appURL is written between providerName and source; while it is empty the key is
    // left out, not written as null.
    link.appURL = "zoommtg://zoom.us/join?confno=1";
    EXPECT_EQ(link.toJson().dump(), R"({"url":"https://zoom.us/j/1","providerID":"zoom","providerName":"Zoom",)"
                                    R"("appURL":"zoommtg://zoom.us/join?confno=1","source":"location"})");
    EXPECT_EQ(MeetingLink::fromJson(link.toJson()), link);

    auto json = nlohmann::json::parse(R"({"url":"u","providerID":"p","providerName":"P","source":"notes"})");
    EXPECT_TRUE(MeetingLink::fromJson(json));
    for (const char* key : {"url", "providerID", "providerName", "source"}) {
        auto missing = json;
        missing.erase(key);
        EXPECT_FALSE(MeetingLink::fromJson(missing)) << key;
    }
    json["source"] = "body";
    EXPECT_FALSE(MeetingLink::fromJson(json));
}

TEST(MeetingLinkTest, EqualityAndHashCoverEveryField)
{
    const MeetingLink base{"https://zoom.us/j/1", "zoom", "Zoom", std::nullopt, MeetingLink::Source::notes};
    auto withApp = base;
    withApp.appURL = "zoommtg://zoom.us/join?confno=1";
    auto otherSource = base;
    otherSource.source = MeetingLink::Source::url;
    auto otherName = base;
    otherName.providerName = "Zoom!";
    EXPECT_EQ(base, MeetingLink(base));
    EXPECT_NE(base, withApp);
    EXPECT_NE(base, otherSource);
    EXPECT_NE(base, otherName);
    // Five values go in, but base appears twice, so four remain. Each variant differs from base in
    // one field.
    std::unordered_set<MeetingLink> set{base, withApp, otherSource, otherName, base};
    EXPECT_EQ(set.size(), 4u);
}

TEST(URLPartsTest, HostWithoutWWW)
{
    EXPECT_EQ(URLParts::parse("https://WWW.Example.org/x")->lowerHostWithoutWWW(), "example.org");
    EXPECT_EQ(URLParts::parse("https://www2.example.org")->lowerHostWithoutWWW(), "www2.example.org");
    EXPECT_EQ(URLParts::parse("https://www.www.example")->lowerHostWithoutWWW(), "www.example");
    EXPECT_EQ(URLParts::parse("mailto:someone@example.org")->lowerHostWithoutWWW(), "");
}

TEST(URLPartsTest, SplitsAndDecodes)
{
    const auto u = URLParts::parse("HTTPS://User@Host.Example:8443/a%2Fb/c/?x=1&y&z=%20&x=2#frag");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->lowerScheme(), "https");
    EXPECT_EQ(u->userInfo, "User");
    EXPECT_EQ(u->lowerHost(), "host.example");
    EXPECT_EQ(u->port, "8443");
    EXPECT_EQ(u->path, "/a%2Fb/c/");
    // Splitting comes before decoding, so %2F ends up as a slash inside one component instead of
    // making two. The leading slash is a component of its own, the trailing one adds nothing.
    EXPECT_EQ(u->pathComponents(), (std::vector<std::string>{"/", "a/b", "c"}));
    // A name without "=" has no value, which differs from an empty one, and repeated names are
    // kept in order.
    const std::vector<URLParts::QueryItem> items{{"x", "1"}, {"y", std::nullopt}, {"z", " "}, {"x", "2"}};
    EXPECT_EQ(u->queryItems(), items);
    EXPECT_EQ(u->fragment, "frag");

    const auto mail = URLParts::parse("mailto:someone@example.org");
    ASSERT_TRUE(mail);
    EXPECT_FALSE(mail->host);
    EXPECT_EQ(mail->path, "someone@example.org");

    EXPECT_EQ(URLParts::parse("https://example.org")->pathComponents(), std::vector<std::string>{});
    EXPECT_EQ(URLParts::parse("https://example.org/")->pathComponents(), std::vector<std::string>{"/"});
    EXPECT_EQ(URLParts::parse("https://[::1]/x")->host, "::1");
    EXPECT_EQ(URLParts::parse("https://[::1]:80/x?q")->path, "/x");
    EXPECT_EQ(URLParts::parse("file:///etc/x#f")->path, "/etc/x");
    EXPECT_EQ(URLParts::parse("a:b/c")->path, "b/c");
    EXPECT_EQ(URLParts::parse("/j/1")->path, "/j/1");
    EXPECT_EQ(URLParts::parse("https://h?q")->path, "");
}

TEST(URLPartsTest, RefusesWhatABrowserWouldReadDifferently)
{
    // Refused are empty text, spaces, backslashes, control characters, bytes outside ASCII, a
    // percent sign without two hex digits, an unclosed bracket and angle brackets.
    for (const char* text : {"", "https://a b", "https://a\\b", "https://a/\x01", "https://a/\x7f",
                             "https://a/\xC3\xA9", "https://a/%", "https://a/%zz", "http://[::1", "https://a/<x>"})
        EXPECT_FALSE(URLParts::parse(text)) << text;
}

TEST(URLPartsTest, PercentEncodingKeepsOnlyUnreserved)
{
    EXPECT_EQ(URLParts::percentEncodeComponent("a-b_c.d~e"), "a-b_c.d~e");
    EXPECT_EQ(URLParts::percentEncodeComponent("a&b=c d#"), "a%26b%3Dc%20d%23");
    // Decoding is more lenient than parse: %41 becomes A, while %2x and the lone percent sign stay
    // as written.
    EXPECT_EQ(URLParts::percentDecode("%41%2x%"), "A%2x%");
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
