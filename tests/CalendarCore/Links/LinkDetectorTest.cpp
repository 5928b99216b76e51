/*
 * Checks how links are picked out of plain text. Each result holds a byte position, a length and
 * the address to open, which can differ from the text when a scheme has to be added. A local
 * helper turns results into pairs of text and address so that one table can cover most rules, and
 * separate tests cover byte offsets and very long input.
 */
#include "CalendarCore/Links/LinkDetector.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

struct Found {
    std::string text; // the part of the input that forms the link
    std::string url;
    friend bool operator==(const Found&, const Found&) = default;
};

// GoogleTest finds this through the argument's namespace and uses it to print readable pairs when
// a comparison fails.
std::ostream& operator<<(std::ostream& os, const Found& f)
{
    return os << "{" << f.text << " -> " << f.url << "}";
}

// Cuts each link's text out of the input by its reported position, so a wrong start or length
// shows up as wrong text in the table.
std::vector<Found> find(std::string_view text)
{
    std::vector<Found> out;
    for (const auto& link : LinkDetector::find(text))
        out.push_back({std::string(text.substr(link.start, link.length)), link.url});
    return out;
}

TEST(LinkDetectorTest, Table)
{
    struct Case {
        const char* text;
        std::vector<Found> expected;
    };
    const Case cases[] = {
        {"", {}},
        {"no links here.", {}},
        {"see https://example.org/a?b=c#d now", {{"https://example.org/a?b=c#d", "https://example.org/a?b=c#d"}}},
        {"HTTP://EXAMPLE.ORG", {{"HTTP://EXAMPLE.ORG", "HTTP://EXAMPLE.ORG"}}},
        {"zoommtg://zoom.us/join?confno=1", {{"zoommtg://zoom.us/join?confno=1", "zoommtg://zoom.us/join?confno=1"}}},
        // Trailing punctuation and unbalanced brackets.
        {"Go to https://example.org.", {{"https://example.org", "https://example.org"}}},
        {"(https://example.org/x)", {{"https://example.org/x", "https://example.org/x"}}},
        {"https://en.example.org/wiki/A_(b)",
         {{"https://en.example.org/wiki/A_(b)", "https://en.example.org/wiki/A_(b)"}}},
        {"[https://example.org/x]", {{"https://example.org/x", "https://example.org/x"}}},
        {"'https://example.org/x'!?", {{"https://example.org/x", "https://example.org/x"}}},
        {"\"https://example.org/x\"", {{"https://example.org/x", "https://example.org/x"}}},
        {"<https://example.org/x>", {{"https://example.org/x", "https://example.org/x"}}},
        // www. hosts and bare hosts with a path.
        {"www.example.org", {{"www.example.org", "http://www.example.org"}}},
        {"at www.example.org/room, ok", {{"www.example.org/room", "http://www.example.org/room"}}},
        {"meet.example.org/abc-def", {{"meet.example.org/abc-def", "http://meet.example.org/abc-def"}}},
        {"example.org alone", {}},
        {"file.txt and e.g. this", {}},
        {"v1.2/3", {}},
        {"www.example", {}},
        // Mail addresses.
        {"bob.smith+cal@example.org", {{"bob.smith+cal@example.org", "mailto:bob.smith+cal@example.org"}}},
        {"mailto:bob@example.org", {{"mailto:bob@example.org", "mailto:bob@example.org"}}},
        {"@handle and a@b", {}},
        {"x@https://zoom.us/j/1", {{"https://zoom.us/j/1", "https://zoom.us/j/1"}}},
        {"foo_https://zoom.us/j/1", {{"https://zoom.us/j/1", "https://zoom.us/j/1"}}},
        // Several links, in order.
        {"a https://x.example/1 b www.y.example c z@w.example",
         {{"https://x.example/1", "https://x.example/1"},
          {"www.y.example", "http://www.y.example"},
          {"z@w.example", "mailto:z@w.example"}}},
        // Ends at white space, controls, non-ASCII and characters a URL cannot hold.
        {"https://example.org/a\tb", {{"https://example.org/a", "https://example.org/a"}}},
        {"https://example.org/a\xC2\xA0next", {{"https://example.org/a", "https://example.org/a"}}},
        {"https://example.org/a\\b", {{"https://example.org/a", "https://example.org/a"}}},
        {"https://example.org/a\"onmouseover=x", {{"https://example.org/a", "https://example.org/a"}}},
        // Not links.
        {"https://", {}},
        {"https:// example.org", {}},
        {"https://%zz", {}},
        {"1://example.org", {}},
    };
    // Order matters in the comparison: links must come back in the order they stand in the text.
    for (const auto& c : cases)
        EXPECT_EQ(find(c.text), c.expected) << c.text;
}

TEST(LinkDetectorTest, PositionsAreByteOffsets)
{
    const std::string text = "Zoom \xE2\x80\x94 https://zoom.us/j/1";
    const auto links = LinkDetector::find(text);
    ASSERT_EQ(links.size(), 1u);
    // Zoom and a space take 5 bytes, the dash takes 3 in UTF-8 and the next space 1, so the link
    // starts at byte 9. Counting characters would give 7.
    EXPECT_EQ(links[0].start, 9u);
    EXPECT_EQ(links[0].length, text.size() - 9);
}

TEST(LinkDetectorTest, LongRunsAreHandled)
{
    // One host label of 50,000 letters followed by a path still counts as a single link from the
    // first byte.
    std::string text(50000, 'a');
    text += ".example/x";
    const auto links = LinkDetector::find(text);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].start, 0u);

    // This makes 40,000 bytes of dotted labels with no path, so every dot looks like part of a
    // host yet no link results.
    std::string dots;
    for (int i = 0; i < 20000; ++i)
        dots += "a.";
    EXPECT_TRUE(LinkDetector::find(dots).empty());
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
