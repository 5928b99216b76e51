// Seeded random inputs for the code that reads invitation text written by
// strangers: the linkifier, the meeting-link detector and the notes
// sanitiser. Each run is deterministic and bounded; CI runs it under
// AddressSanitizer and UndefinedBehaviorSanitizer.

#include "CalendarCore/Links/LinkDetector.h"
#include "CalendarCore/Links/MeetingLinkDetector.h"
#include "CalendarCore/Links/NotesHTML.h"
#include "CalendarCore/Links/URLParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unicode/utf8.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Rounds for each of the three random tests; the long-input test does not use it.
constexpr int iterations = 4000;

const std::vector<std::string>& fragments()
{
    static const std::vector<std::string> list{
        "<",
        ">",
        "</",
        "/>",
        "<!--",
        "-->",
        "<!",
        "<a",
        "<A ",
        "</a>",
        "<b>",
        "</b>",
        "<i>",
        "</i>",
        "<p>",
        "</p>",
        "<ul>",
        "<li>",
        "</ul>",
        "<br/>",
        "<script>",
        "</script>",
        "<style>",
        "</style>",
        "<svg>",
        "</svg>",
        "<div>",
        "</div>",
        "<pre>",
        "</pre>",
        "<h2>",
        "</h3>",
        "<H1 class=x>",
        "<td>",
        "</tr>",
        "<o:p>",
        "</o:p>",
        "<O:P ",
        "<x:a ",
        "<x:script>",
        "</x:script>",
        "st1:",
        "\r\n",
        " href=",
        " HREF = ",
        "\"",
        "'",
        "=",
        " ",
        "\t",
        "\n",
        "\r",
        "\x01",
        "\x7f",
        "\\",
        "&",
        "&amp;",
        "&lt;",
        "&gt;",
        "&quot;",
        "&#39;",
        "&#34;",
        "javascript:",
        "data:",
        "mailto:",
        "bob@",
        "example.org",
        "https://",
        "http://",
        "HTTPS://",
        "www.",
        "zoom.us",
        "/j/",
        "123456",
        "?pwd=",
        "&pwd=",
        "teams.microsoft.com",
        "/l/meetup-join/",
        "chime.aws/",
        "meet.google.com/",
        "abc-defg",
        "zoommtg://",
        "msteams://",
        "chime://meeting?pin=",
        "@",
        "%",
        "%2F",
        "%3A",
        "safelinks.protection.outlook.com/?url=",
        "url=",
        ".",
        ",",
        ")",
        "(",
        "]",
        "[",
        ";",
        ":",
        "!",
        "?",
        "#",
        "\xC3\xA9",
        "\xE2\x80\x8B",
        "\xC2\xA0",
        "\xFF",
        "\xC3",
        "\xE2\x80",
        "\xF0\x9F\x98\x80",
        "x",
        "0",
        "/",
        "-",
        "_",
    };
    return list;
}

// Joins between 0 and maxPieces pieces, so empty text is possible. The generator is passed by
// reference and carries on from call to call; passing a copy would produce the same text each
// round. The standard fixes the output of mt19937 but not that of the distributions, so a failing
// input may differ with another standard library.
std::string randomText(std::mt19937& rng, int maxPieces)
{
    std::uniform_int_distribution<int> count(0, maxPieces);
    // The upper bound of this distribution is inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, fragments().size() - 1);
    // Drawn as int because the standard does not allow character types in this distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> coin(0, 9);
    std::string text;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
        // One draw in ten adds a raw byte, which lets in values that no listed piece contains.
        if (coin(rng) == 0)
            text.push_back(static_cast<char>(byte(rng)));
        else
            text += fragments()[pick(rng)];
    }
    return text;
}

// Walks the text with ICU, whose macro sets the code point to a negative number at an ill-formed
// sequence. Positions are 32-bit, so the text must be shorter than 2 GiB.
bool isValidUTF8(std::string_view text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // The loop has no step of its own because U8_NEXT moves the index past each sequence.
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// Checks that sanitised output holds only allowed tags, properly nested, and
// that each anchor's link is an allowed, escaped http/https/mailto link.
::testing::AssertionResult wellFormed(const std::string& out)
{
    // Names of the tags still open, innermost last.
    std::vector<std::string> open;
    std::size_t pos = 0;
    // Each raw < is taken as the start of a tag, so one left unescaped in running text is judged
    // as a tag and fails.
    while ((pos = out.find('<', pos)) != std::string::npos) {
        const std::size_t close = out.find('>', pos);
        if (close == std::string::npos)
            return ::testing::AssertionFailure() << "unterminated tag in " << out;
        const std::string tag = out.substr(pos + 1, close - pos - 1);
        pos = close + 1;
        if (tag.rfind("a href=\"", 0) == 0 && tag.back() == '"') {
            const std::string href = tag.substr(8, tag.size() - 9);
            if (href.find_first_of("\"<>") != std::string::npos)
                return ::testing::AssertionFailure() << "unescaped href " << href;
            // The address is stored with entities, so it is decoded first; the check must see what
            // a browser would open, not its escaped form.
            if (!NotesHTML::isAllowedLink(NotesHTML::decodeEntities(href)))
                return ::testing::AssertionFailure() << "unsafe href " << href;
            // HTML does not allow an anchor inside another, at any depth, so the whole stack is
            // searched and not just its top.
            if (std::find(open.begin(), open.end(), "a") != open.end())
                return ::testing::AssertionFailure() << "nested anchors in " << out;
            open.push_back("a");
            continue;
        }
        // A line break has no closing tag, so it must not go on the stack.
        if (tag == "br")
            continue;
        if (!tag.empty() && tag[0] == '/') {
            // A closing tag must match the innermost open one: <b><i></b> fails because i is on
            // top.
            if (open.empty() || open.back() != tag.substr(1))
                return ::testing::AssertionFailure() << "unbalanced </" << tag.substr(1) << "> in " << out;
            open.pop_back();
            continue;
        }
        // The whole text between the brackets is looked up, so a leftover attribute makes the name
        // unknown. A bare a is refused too, since an anchor has to come through the href branch
        // above.
        if (NotesHTML::allowedTags().count(tag) == 0 || tag == "a")
            return ::testing::AssertionFailure() << "tag <" << tag << "> in " << out;
        open.push_back(tag);
    }
    if (!open.empty())
        return ::testing::AssertionFailure() << "unclosed <" << open.back() << "> in " << out;
    return ::testing::AssertionSuccess();
}

// Three properties are checked for each random input: the output is valid UTF-8 even when the
// input is not, its tags pass wellFormed, and a second pass changes nothing. The last one catches
// output that the sanitiser itself would read differently.
TEST(MeetingFuzzTest, SanitizerOutputIsAlwaysSafeAndStable)
{
    std::mt19937 rng(20261214);
    for (int i = 0; i < iterations; ++i) {
        const std::string input = randomText(rng, 60);
        const std::string out = NotesHTML::sanitize(input);
        ASSERT_TRUE(isValidUTF8(out)) << input;
        ASSERT_TRUE(wellFormed(out)) << "input: " << input;
        ASSERT_EQ(NotesHTML::sanitize(out), out) << "input: " << input;
        // The renderer's path: angle-bracket links first, then the sanitiser.
        ASSERT_TRUE(wellFormed(NotesHTML::sanitize(NotesHTML::anchorsFromAngleBracketLinks(input)))) << input;
        (void)NotesHTML::isHTML(input);
        // Most inputs give no address here. When one is returned, it must pass the same check that
        // wellFormed applies to anchors.
        if (const auto href = NotesHTML::allowedHref(input)) {
            ASSERT_TRUE(NotesHTML::isAllowedLink(*href)) << input;
        }
    }
}

TEST(MeetingFuzzTest, DetectorReturnsOnlyCheckedLinks)
{
    const MeetingLinkDetector detector;
    std::mt19937 rng(7);
    for (int i = 0; i < iterations; ++i) {
        const std::string text = randomText(rng, 40);
        for (const auto& candidate : MeetingLinkDetector::links(text))
            ASSERT_TRUE(URLParts::parse(candidate)) << candidate;
        // The same text goes in as location, address and notes, so each way of reading a field
        // meets the same random input.
        const auto link = detector.detect(text, text, text);
        if (!link)
            continue;
        const auto parts = URLParts::parse(link->url);
        ASSERT_TRUE(parts) << link->url;
        const std::string scheme = parts->lowerScheme();
        // A web link must belong to a known provider and carry no user name part, since text
        // before an @ can pass for the host.
        if (scheme == "https" || scheme == "http") {
            ASSERT_TRUE(detector.providerFor(link->url)) << link->url;
            ASSERT_FALSE(parts->userInfo) << link->url;
        } else {
            ASSERT_TRUE(scheme == "zoommtg" || scheme == "msteams" || scheme == "chime") << link->url;
            // The link already opens the application, so there is no second address to offer.
            ASSERT_FALSE(link->appURL);
        }
        if (link->appURL) {
            ASSERT_TRUE(URLParts::parse(*link->appURL)) << *link->appURL;
            const std::string appScheme = URLParts::parse(*link->appURL)->lowerScheme();
            ASSERT_TRUE(appScheme == "zoommtg" || appScheme == "msteams" || appScheme == "chime") << *link->appURL;
        }
    }
}

TEST(MeetingFuzzTest, LinkDetectorReportsOrderedParsableLinks)
{
    std::mt19937 rng(99);
    for (int i = 0; i < iterations; ++i) {
        const std::string text = randomText(rng, 40);
        // End of the previous link, one past its last byte. The next may start right there but not
        // earlier, which rules out both overlap and wrong order.
        std::size_t previousEnd = 0;
        for (const auto& link : LinkDetector::find(text)) {
            ASSERT_GE(link.start, previousEnd) << text;
            ASSERT_GT(link.length, 0u) << text;
            // Guarantees that callers can cut the link out of the text by its position.
            ASSERT_LE(link.start + link.length, text.size()) << text;
            ASSERT_TRUE(URLParts::parse(link.url)) << link.url;
            previousEnd = link.start + link.length;
        }
    }
}

TEST(MeetingFuzzTest, LongAdversarialInputsComplete)
{
    // Shapes that make naive tag or link searches quadratic; each must finish
    // (speed itself is measured in bench/MeetingNotesBench).
    const std::size_t size = 100 * 1024;
    // Adds whole units until the size is reached, so the result can run slightly over: a 3-byte
    // unit stops at 102,402 bytes.
    auto repeat = [&](std::string_view unit) {
        std::string s;
        while (s.size() < size)
            s += unit;
        return s;
    };
    const MeetingLinkDetector detector;
    // Two of the shapes join an opening run and a closing run, doubling the size. In <b> followed
    // by </i>, tens of thousands of tags are open while no closing tag matches, which is costly if
    // each one searches the whole stack.
    for (const std::string& text :
         {repeat("<"), repeat("<a "), repeat("<a href=\""), repeat("<b>"), repeat("</b>"),
          repeat("<a href=https://x.example>"), repeat("<!"), repeat("https://"), repeat("a."), repeat("a@"),
          repeat("zoommtg://"), repeat("(https://x.example/)"), repeat("<https://zoom.us/j/1"), repeat("\xFF"),
          repeat("<o:p "), repeat("<o:<st1:place w:st=\"on\"><x:script>"), repeat("<b>") + repeat("</i>"),
          repeat("<p><a href=https://x.example>") + repeat("</b></a>")}) {
        const std::string out = NotesHTML::sanitize(text);
        // EXPECT is used so that one failing shape does not keep the others from running, and the
        // cut to 20 bytes keeps a 100 KB input out of the message.
        EXPECT_TRUE(wellFormed(out)) << text.substr(0, 20);
        (void)NotesHTML::isHTML(text);
        (void)NotesHTML::anchorsFromAngleBracketLinks(text);
        (void)detector.detect(text, std::nullopt, text);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
