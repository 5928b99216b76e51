/*
 * Checks by example how note text is recognised as HTML, escaped, and cut down to a short list of
 * tags whose links may use only a few schemes. The helpers come first, with small tables for
 * finding tags, decoding entities, judging link targets and comparing a link's visible text with
 * its target. The same concerns meet again in the sanitize table, where dropped content, tag
 * balancing, line breaks and link rewriting act on one input together. Each row of that table runs
 * as a separate named test, and its output is compared byte for byte, so a changed space or break
 * fails it.
 */
#include "CalendarCore/Links/NotesHTML.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

TEST(NotesHTMLTest, Sets)
{
    // The sizes are pinned so that adding or removing a tag has to be done on purpose, here as
    // well as in the set.
    EXPECT_EQ(NotesHTML::allowedTags().size(), 11u);
    EXPECT_EQ(NotesHTML::droppedContentTags().size(), 13u);
    // The transparent comparator std::less<> allows a lookup by string view or literal without
    // building a std::string.
    EXPECT_EQ(NotesHTML::allowedSchemes(), (std::set<std::string, std::less<>>{"http", "https", "mailto"}));
}

TEST(NotesHTMLTest, IsHTML)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // One complete tag with a known name is enough, in any case and even if it is only an end tag.
    // The whole name counts, so <abbr> is not taken for <a>, and a tag without its closing
    // bracket, such as "<br", does not count. Known names include div, which sanitize turns into
    // breaks instead of keeping.
    const Case cases[] = {
        {"line<br>line", true},
        {"line<BR/>line", true},
        {"a<br />b", true},
        {"</div>", true},
        {"<p class=\"x\">", true},
        {"<H3>t</H3>", true},
        {"<custom>x</custom>", false},
        {"a < b and c", false},
        {"<https://zoom.us/j/1>", false},
        {"<abbr>x</abbr>", false},
        {"", false},
        {"<br", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotesHTML::isHTML(c.text), c.expected) << c.text;
}

TEST(NotesHTMLTest, EscapeAndDecode)
{
    // The apostrophe is left alone, so escaped text fits inside double-quoted attributes but not
    // single-quoted ones.
    EXPECT_EQ(NotesHTML::escape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
    EXPECT_EQ(NotesHTML::escape(""), "");
    EXPECT_EQ(NotesHTML::decodeEntities("&quot;&#34;&#39;&lt;&gt;&amp;"), "\"\"'<>&");
    // Text is decoded once only: &amp;lt; gives &lt; and not a bare less-than sign. Decoding the
    // ampersand first and then the rest would break this.
    EXPECT_EQ(NotesHTML::decodeEntities("&amp;lt;"), "&lt;");
    // Names are matched exactly, in lower case, and other entities pass through untouched, among
    // them the numeric forms of the less-than sign.
    EXPECT_EQ(NotesHTML::decodeEntities("&nbsp;&#60;&#x3C;&LT;&Amp;"), "&nbsp;&#60;&#x3C;&LT;&Amp;");
}

TEST(NotesHTMLTest, AnchorsFromAngleBracketLinks)
{
    // The address is used twice, as target and as visible text, and is escaped in both places, so
    // the plain ampersand in the query becomes &amp; each time.
    EXPECT_EQ(NotesHTML::anchorsFromAngleBracketLinks("Join <https://zoom.us/j/1?a=1&b=2> now"),
              "Join <a href=\"https://zoom.us/j/1?a=1&amp;b=2\">https://zoom.us/j/1?a=1&amp;b=2</a> now");
    EXPECT_EQ(NotesHTML::anchorsFromAngleBracketLinks("<MAILTO:bob@example.org>"),
              "<a href=\"MAILTO:bob@example.org\">MAILTO:bob@example.org</a>");
    // A scheme outside the accepted ones leaves the text as it was, and real tags such as <b> are
    // not touched.
    EXPECT_EQ(NotesHTML::anchorsFromAngleBracketLinks("<ftp://x.example/y> <b>x</b>"), "<ftp://x.example/y> <b>x</b>");
    EXPECT_EQ(NotesHTML::anchorsFromAngleBracketLinks("<javascript:alert(1)>"), "<javascript:alert(1)>");
    // The quote is turned into &quot;, which keeps the rest of the text inside the attribute value
    // instead of starting a new attribute.
    EXPECT_EQ(NotesHTML::anchorsFromAngleBracketLinks("<http://a.example\"onclick=x>"),
              "<a href=\"http://a.example&quot;onclick=x\">http://a.example&quot;onclick=x</a>");
    EXPECT_EQ(NotesHTML::anchorsFromAngleBracketLinks(""), "");
}

TEST(NotesHTMLTest, IsAllowedLink)
{
    // Only the scheme is judged here, in any case, so "https:relative" passes although it has no
    // host; allowedHref refuses the same text.
    for (const char* url : {"https://x.example", "HTTP://x.example", "MailTo:a@b.example", "https:relative"})
        EXPECT_TRUE(NotesHTML::isAllowedLink(url)) << url;
    // Text without a scheme and text that is no valid URL, such as one with a space, are refused
    // along with the schemes outside the set.
    for (const char* url : {"javascript:alert(1)", "data:text/html,x", "file:///etc/passwd", "/relative", "",
                            "zoommtg://zoom.us/join", "https://a b", "vbscript:x"})
        EXPECT_FALSE(NotesHTML::isAllowedLink(url)) << url;
}

TEST(NotesHTMLTest, AllowedHref)
{
    struct Case {
        const char* attributes;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {R"( href="https://x.example/a?b=1&amp;c=2")", "https://x.example/a?b=1&c=2"},
        {R"( HREF='https://x.example/a')", "https://x.example/a"},
        {R"( href=https://x.example/a target=_blank)", "https://x.example/a"},
        {R"( href = "  https://x.example/a  ")", "https://x.example/a"},
        {" href=\"https://x.exa\tmple/a b\"", "https://x.example/ab"},
        {" href=\"java\tscript:alert(1)\"", std::nullopt},
        {R"x( href="javascript:alert(1)")x", std::nullopt},
        {R"x( href="JaVaScRiPt&#58;alert(1)")x", std::nullopt},
        {R"x( href="data:text/html;base64,PHNjcmlwdD4=")x", std::nullopt},
        {R"x( href="vbscript:x")x", std::nullopt},
        {R"( href="mailto:bob@example.org")", "mailto:bob@example.org"},
        {R"x( href="MAILTO:bob@example.org")x", std::nullopt}, // no host and not lower-case mailto
        {R"x( href="https:relative")x", std::nullopt},
        {R"x( href="/relative")x", std::nullopt},
        {R"x( href="https://x.example/&quot;onclick=x")x", std::nullopt},
        {R"x( href="https://x.example/&lt;x&gt;")x", std::nullopt},
        {R"x( href="")x", std::nullopt},
        {R"( title="x")", std::nullopt},
        {" href=\"https://x.example/\xE2\x80\x8Bpath\"", "https://x.example/path"}, // format characters are removed
        {" href=\"https://x.example/\xC3\xA9\"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotesHTML::allowedHref(c.attributes), c.expected) << c.attributes;
}

TEST(NotesHTMLTest, LooksLikeDifferentURL)
{
    struct Case {
        const char* text;
        const char* href;
        bool expected;
    };
    const Case cases[] = {
        {"Join the meeting", "https://zoom.us/j/1", false},
        {"", "https://zoom.us/j/1", false},
        {"https://zoom.us/j/1", "https://zoom.us/j/2", false},
        {"https://www.zoom.us", "https://zoom.us/j/1", false},
        {"  www.zoom.us/j/1 ", "https://zoom.us/j/1", false},
        {"https://zoom.us", "https://www.zoom.us/j/1", false},
        {"https://bank.example/login", "https://evil.example/", true},
        {"www.bank.example", "https://evil.example/", true},
        {"https://bank.example@evil.example/", "https://evil.example/", true},
        {"https://not a url", "https://evil.example/", true},
        {"https://bank.example", "mailto:x@evil.example", true},
        {"&lt;https://bank.example&gt;", "https://evil.example/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotesHTML::looksLikeDifferentURL(c.text, c.href), c.expected) << c.text << " / " << c.href;
}

// The name becomes part of the test's name, so it has to be unique in the table and consist of
// letters, digits or underscores. Input ends at the first zero byte, since it is passed as a C
// string.
struct SanitizeCase {
    const char* name;
    const char* input;
    const char* expected;
};

class NotesHTMLSanitizeTest : public ::testing::TestWithParam<SanitizeCase> {};

// Output tags are balanced whatever the input does. An end tag closes everything opened inside its
// element, and one that matches nothing vanishes: in "<b><i>x</b>y</i>" the </b> first writes
// </i>, then </b>, and the later </i> is dropped. Whatever is still open at the end is closed from
// the inside out, so "<ul><li>one<li>two" ends in two </li> and one </ul>.
TEST_P(NotesHTMLSanitizeTest, Rewrites)
{
    // A refused link loses its tags but keeps its text, and a second accepted anchor closes the
    // first. When the visible text names a different address, it is replaced by the target, markup
    // included, even if the anchor is never closed.
    EXPECT_EQ(NotesHTML::sanitize(GetParam().input), GetParam().expected);
}

// Elements such as script lose their content up to an end tag of exactly the same name, or to the
// end of the input if none follows. Skips do not nest: in "<svg><svg></svg>tail</svg>end" the
// first end tag stops the skip, so "tail" is kept as text. Blocks leave a break only where text
// follows and no break stands yet, so two div elements give one <br> between them and none at the
// end. A less-than sign that starts no complete tag is escaped, while a greater-than sign stays as
// it is.
const SanitizeCase sanitizeCases[] = {
    {"Empty", "", ""},
    {"PlainText", "Hello & welcome > all", "Hello & welcome > all"},
    {"LoneLessThan", "a < b <1 <<c", "a &lt; b &lt;1 &lt;&lt;c"},
    {"AllowedTagsLoseAttributes", "<P CLASS=x onclick=\"evil()\">Hi <B style=\"x\">there</B></P>",
     "<p>Hi <b>there</b></p>"},
    {"SelfClosingBr", "a<br/>b<BR />c</br>", "a<br>b<br>c"},
    {"UnknownTagsKeepText", "<div><span id=x>text</span></div><font color=red>f</font>", "text<br>f"},
    {"BlocksKeepABreak", "<div>web link</div><div>css</div><h1>Agenda</h1>Intro<hr>End",
     "web link<br>css<p><b>Agenda</b></p>Intro<br>End"},
    {"HeadingsAreBoldParagraphs", "Intro<H2 id=x>Agenda <i>draft</i></H2><p>Text</p><h6>Notes</h6>End",
     "Intro<p><b>Agenda <i>draft</i></b></p><p>Text</p><p><b>Notes</b></p>End"},
    {"EmptyHeadingLeavesOneBreak", "a<h3></h3>b<h4></h4>", "a<br>b"},
    {"UnclosedHeadingIsClosed", "a<h4>Title", "a<p><b>Title</b></p>"},
    {"AnyHeadingEndClosesTheHeading", "<h1>Title</h2>after", "<p><b>Title</b></p>after"},
    {"HeadingsDoNotNest", "<h1>One<h2>Two</h2>", "<p><b>One</b></p><p><b>Two</b></p>"},
    {"HeadingClosesTheParagraph", "<p>Intro <b>bold<h2>T</h2> more</p>",
     "<p>Intro <b>bold</b></p><p><b>T</b></p> more"},
    {"BlockInAHeadingAddsNoEmptyLine", "<h5><div>Title</div></h5>Text", "<p><b>Title</b></p>Text"},
    {"EndTagOutsideClosesTheHeading", "<b><h6>x</b>y</h6>z", "<b><p><b>x</b></p></b>y<br>z"},
    {"NoBreakAfterOnlyAnInlineStart", "<p>x</p><i><div>y</div></i>", "<p>x</p><i>y</i>"},
    {"NoBreakWhereOneStands", "<p>x</p><div>y</div><div>z<br></div><ul><li>a</li></ul><div>b</div>",
     "<p>x</p>y<br>z<br><ul><li>a</li></ul>b"},
    {"TableCellsKeepASpace", "<table><tr><td>a</td><td><b>b</b></td></tr><tr><th>c</th><td> d</td></tr></table>",
     "a <b>b</b><br>c d"},
    {"PreLinesKeepTheirBreaks", "<pre>one\r\ntwo\nthree\rfour</pre>after", "one<br>two<br>three<br>four<br>after"},
    {"LineBreaksOutsidePreAreSpace", "<div>a\nb</div>c", "a\nb<br>c"},
    {"NothingTrailsAtTheEnd", "<div>a</div><table><tr><td>b</td></tr></table>\n", "a<br>b\n"},
    {"Script", "a<script>alert('<b>x</b>')</script>b", "ab"},
    {"ScriptEndTagVariants", "a<script type=x>1</SCRIPT >b<script>2</script/>c", "abc"},
    {"ScriptUnclosedDropsRest", "a<script>alert(1)<p>rest", "a"},
    {"ScriptEndWithoutStart", "a</script>b", "ab"},
    {"SelfClosingScriptSkips", "a<script/>hidden</script>b", "ab"},
    {"Style", "<style>p{color:red}</style>text", "text"},
    {"DroppedContentElements",
     "<iframe src=x>i</iframe><object>o</object><svg><a href=\"https://x.example\">s</a></svg>"
     "<math>m</math><template>t</template><textarea>ta</textarea><select><option>o</select><noscript>n</noscript>"
     "<head><title>t</title></head>ok<embed src=x>embed has no end tag, so the rest goes",
     "ok"},
    {"NestedSameNameLeaksOnlyText", "<svg><svg></svg>tail</svg>end", "tailend"},
    {"Comment", "a<!-- <script>x</script> -->b", "ab"},
    {"ShortComment", "a<!-->b", "ab"},
    {"CommentUnclosedDropsRest", "a<!-- b <p>c", "a"},
    {"Doctype", "<!DOCTYPE html>text", "text"},
    {"DeclarationUnclosedDropsRest", "a<!DOCTYPE b", "a"},
    {"EventHandlers", "<b onmouseover=\"alert(1)\">x</b><img src=x onerror=alert(1)>", "<b>x</b>"},
    {"AnchorQuotes",
     "<a href=\"https://a.example/x?q=1&amp;r=2\">A</a> <a href='https://b.example'>B</a> <a href=https://c.example>C</a>",
     "<a href=\"https://a.example/x?q=1&amp;r=2\">A</a> <a href=\"https://b.example\">B</a> "
     "<a href=\"https://c.example\">C</a>"},
    {"JavascriptLink", "<a href=\"javascript:alert(1)\">click</a>", "click"},
    {"JavascriptLinkWithTabs", "<a href=\"jav&#x09;ascript:alert(1)\">click</a>", "click"},
    {"DataLink", "<a href=\"data:text/html,x\">x</a>", "x"},
    {"TagInsideAttribute", "<a href=\"data:text/html,<script>alert(1)</script>\">x</a>",
     "&lt;a href=\"data:text/html,\">x"},
    {"EntityQuoteInHref", "<a href=\"https://a.example/&quot; onclick=&quot;x\">x</a>", "x"},
    {"MailtoLink", "<a href=\"mailto:bob@example.org\">Bob</a>", "<a href=\"mailto:bob@example.org\">Bob</a>"},
    {"DeceptiveVisibleText", "<a href=\"https://evil.example/\">https://bank.example/login</a>",
     "<a href=\"https://evil.example/\">https://evil.example/</a>"},
    {"DeceptiveVisibleTextInsideMarkup", "<a href=\"https://evil.example/\"><b>https://bank.example</b></a>",
     "<a href=\"https://evil.example/\">https://evil.example/</a>"},
    {"SameHostVisibleTextStays", "<a href=\"https://www.zoom.us/j/1\">https://zoom.us/j/1</a>",
     "<a href=\"https://www.zoom.us/j/1\">https://zoom.us/j/1</a>"},
    {"VisibleTextWithSpacesIsReplaced", "<a href=\"https://zoom.us/j/1\">https://zoom.us/j/1 or more</a>",
     "<a href=\"https://zoom.us/j/1\">https://zoom.us/j/1</a>"},
    {"AnchorOpenAtEndIsClosed", "<a href=\"https://a.example\">text", "<a href=\"https://a.example\">text</a>"},
    {"AnchorOpenAtEndStillChecked", "<a href=\"https://evil.example\">https://bank.example",
     "<a href=\"https://evil.example\">https://evil.example</a>"},
    {"AnchorEndWithoutStart", "a</a>b", "ab"},
    {"SecondAnchorClosesFirst", "<a href=\"https://a.example\">A<a href=\"https://b.example\">B</a>",
     "<a href=\"https://a.example\">A</a><a href=\"https://b.example\">B</a>"},
    {"DisallowedAnchorKeepsOpenOne", "<a href=\"https://a.example\">A<a href=\"javascript:x\">B</a>C",
     "<a href=\"https://a.example\">AB</a>C"},
    {"MisnestedTagsAreBalanced", "<b><i>x</b>y</i>", "<b><i>x</i></b>y"},
    {"UnclosedTagsAreClosed", "<ul><li>one<li>two", "<ul><li>one<li>two</li></li></ul>"},
    {"StrayEndTagsVanish", "</p></b>text</ul>", "text"},
    {"AnchorAcrossOuterElement", "<b><a href=\"https://a.example\">x</b>y</a>",
     "<b><a href=\"https://a.example\">x</a></b>y"},
    {"BrokenTagsBecomeText", "<b x=\"<i>\">t", "&lt;b x=\"<i>\">t</i>"},
    {"SplitScript", "<scr<script>ipt>alert(1)</script>", "&lt;scr"},
    {"EntitiesStayAsWritten", "&lt;script&gt;alert(1)&lt;/script&gt; &amp;",
     "&lt;script&gt;alert(1)&lt;/script&gt; &amp;"},
    {"InvalidUTF8IsReplaced",
     "a\xFF"
     "b\xC3",
     "a\xEF\xBF\xBD"
     "b\xEF\xBF\xBD"},
    {"NonASCIIText", "<p>caf\xC3\xA9 \xE2\x80\x94 ok</p>", "<p>caf\xC3\xA9 \xE2\x80\x94 ok</p>"},
    // Word writes elements with a namespace prefix (o:p in nearly every
    // paragraph, v:, w:, m:, st1:): unknown elements, tags dropped, text kept.
    {"OfficeParagraphMarks", "<p>Agenda<o:p></o:p></p><p class=MsoNormal><o:p>&nbsp;</o:p></p>",
     "<p>Agenda</p><p>&nbsp;</p>"},
    {"OfficeSmartTagKeepsText", "Room <st1:place w:st=\"on\"><st1:City>Oslo</st1:City></st1:place>", "Room Oslo"},
    {"OfficeTagsInCapitalsAndSelfClosing", "a<O:P></O:P>b<o:p/>c<v:imagedata src=\"image001.png\" o:title=\"\"/>d",
     "abcd"},
    {"PrefixedNameIsNeverAnAllowedTag", "<x:a href=\"https://example.com\">x</x:a> <x:b>y</x:b><x:br>", "x y"},
    {"PrefixedDroppedContentNameDropsItsContent",
     "a<o:script>alert(1)</o:script>b<x:style>p{}</x:style>c<w:Title>t</w:TITLE>d", "abcd"},
    {"PrefixedEndTagDoesNotEndASkip", "a<script>x</o:script>y</script>b<o:style>z</style>w</o:style>c", "abc"},
    {"NotQuiteANamespacedTag", "a <b:> c <:p> <o:> <a:b:c> <o:1p> <1:p> <ftp://x.example> <tel:123>",
     "a &lt;b:> c &lt;:p> &lt;o:> &lt;a:b:c> &lt;o:1p> &lt;1:p> &lt;ftp://x.example> &lt;tel:123>"},
    {"UnclosedNamespacedTagIsText", "1 <o:p 2", "1 &lt;o:p 2"},
};

// Uses the name field as the suffix in place of a running number, so a failure points to its row
// and inserting rows does not rename the others.
INSTANTIATE_TEST_SUITE_P(Hostile, NotesHTMLSanitizeTest, ::testing::ValuesIn(sanitizeCases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
