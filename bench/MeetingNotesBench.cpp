// Speed of the code that reads invitation text: the notes sanitiser and the
// meeting-link detector, on realistic and adversarial inputs of 10 KB and
// 100 KB. Time per byte should stay flat between the two sizes (the
// complexity report should read O(N)).

#include "CalendarCore/Links/MeetingLinkDetector.h"
#include "CalendarCore/Links/NotesHTML.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

using vantrel::MeetingLinkDetector;
using vantrel::NotesHTML;

// Appends whole units until the size is reached, so the text can run over by up to one unit less a
// byte: nine-byte units for 10,240 bytes give 1,138 copies, or 10,242 bytes. The unit must not be
// empty, or the loop would not end for a size above zero.
std::string repeatTo(std::string_view unit, std::size_t size)
{
    std::string s;
    // Room for one extra unit covers the largest overrun, so appending never reallocates.
    s.reserve(size + unit.size());
    while (s.size() < size)
        s += unit;
    return s;
}

// Mixes what a mail invitation carries: style and script blocks, a list, entities, an HTML
// comment, and a Zoom address percent-encoded inside a wrapping link.
const std::string realisticHTML =
    "<html><head><style>p{margin:0}</style></head><body><p class=\"MsoNormal\">Hi all,<br/>"
    "please join the <b>weekly sync</b> &amp; review.</p><ul><li>Agenda item one</li><li>Item two</li></ul>"
    "<p><a href=\"https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fzoom.us%2Fj%2F123&amp;data=1\">"
    "Join Zoom Meeting</a></p><!-- generated --><div><span style=\"color:#333\">Meeting ID: 123 4567</span></div>"
    "<script>track()</script></body></html>\n";

// Holds text that resembles links without being a meeting link: a bare web address, a mail
// address, and numbers with dots such as 4.12 and 9.30.
const std::string realisticNotes =
    "Agenda: budget, hiring and the roadmap. Dial-in numbers are listed at www.example.org/dial (see below). "
    "Questions to bob@example.org. Room 4.12, building B; coffee at 9.30!\n";

enum class Shape {
    realistic,
    lessThans,
    openTags,
    unclosedHrefs,
    unclosedElements,
    strayEndTags,
    anchors,
    links,
    dots,
    angleLinks,
    appSchemes
};

// The `html` flag matters only to the realistic shape; the others give the same text for either
// value. A new enumerator needs its own case here, or it falls through to the empty string at the
// end and its benchmark measures nothing useful.
std::string input(Shape shape, std::size_t size, bool html)
{
    switch (shape) {
    case Shape::realistic: {
        std::string s = repeatTo(html ? realisticHTML : realisticNotes, size);
        // The only meeting link comes after all the filler, at the very end of the text.
        if (!html)
            s += "Join: https://zoom.us/j/1234567890?pwd=abc";
        return s;
    }
    case Shape::lessThans:
        return repeatTo("<", size);
    case Shape::openTags:
        // No `>` occurs anywhere in this text, so each tag is still open when the next one begins.
        return repeatTo("<a x", size);
    case Shape::unclosedHrefs:
        return repeatTo("<a href=\"https://", size);
    case Shape::unclosedElements:
        return repeatTo("<b><i><p>", size);
    case Shape::strayEndTags:
        // The closing tags name an element that was never opened, so none of them matches the many
        // `<b>` elements still open.
        return repeatTo("<b>", size / 2) + repeatTo("</i>", size / 2);
    case Shape::anchors:
        return repeatTo("<a href=\"https://x.example\">https://y.example ", size);
    case Shape::links:
        // Each scheme is followed directly by another one, with no host between them.
        return repeatTo("https://", size);
    case Shape::dots:
        // Gives one unbroken run of letters and dots, like an endless host name.
        return repeatTo("a.", size);
    case Shape::angleLinks:
        return repeatTo("<https://x.example", size);
    case Shape::appSchemes:
        return repeatTo("zoommtg://", size);
    }
    return {};
}

// Times two passes together: angle-bracket links are turned into anchors first, and the sanitiser
// then works on that result. The text is built before the loop, so generating it is not timed.
void BM_Sanitize(benchmark::State& state, Shape shape)
{
    const std::string text = input(shape, static_cast<std::size_t>(state.range(0)), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(NotesHTML::sanitize(NotesHTML::anchorsFromAngleBracketLinks(text)));
    // Throughput uses the real length, including any overrun from repeating units, while the
    // complexity fit uses the requested size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}

// Passes false for `html`, so the realistic shape is the plain notes, which contain no tags at
// all.
void BM_IsHTML(benchmark::State& state, Shape shape)
{
    const std::string text = input(shape, static_cast<std::size_t>(state.range(0)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(NotesHTML::isHTML(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}

// The detector is built once outside the loop, so only detection is timed. The first two arguments
// are empty, which leaves the generated text as the only input.
void BM_Detect(benchmark::State& state, Shape shape)
{
    const MeetingLinkDetector detector;
    const std::string text = input(shape, static_cast<std::size_t>(state.range(0)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.detect(std::nullopt, std::nullopt, text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
}

// Expands to the rest of a registration chain, so it must follow `->`. The two sizes differ by a
// factor of ten, and the linear fit relies on each benchmark calling SetComplexityN.
#define SIZES Arg(10 * 1024)->Arg(100 * 1024)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond)

BENCHMARK_CAPTURE(BM_Sanitize, realistic, Shape::realistic)->SIZES;
BENCHMARK_CAPTURE(BM_Sanitize, lessThans, Shape::lessThans)->SIZES;
BENCHMARK_CAPTURE(BM_Sanitize, openTags, Shape::openTags)->SIZES;
BENCHMARK_CAPTURE(BM_Sanitize, unclosedHrefs, Shape::unclosedHrefs)->SIZES;
BENCHMARK_CAPTURE(BM_Sanitize, unclosedElements, Shape::unclosedElements)->SIZES;
BENCHMARK_CAPTURE(BM_Sanitize, strayEndTags, Shape::strayEndTags)->SIZES;
BENCHMARK_CAPTURE(BM_Sanitize, anchors, Shape::anchors)->SIZES;
BENCHMARK_CAPTURE(BM_Sanitize, angleLinks, Shape::angleLinks)->SIZES;

BENCHMARK_CAPTURE(BM_IsHTML, realistic, Shape::realistic)->SIZES;
BENCHMARK_CAPTURE(BM_IsHTML, openTags, Shape::openTags)->SIZES;
BENCHMARK_CAPTURE(BM_IsHTML, lessThans, Shape::lessThans)->SIZES;

// The detector gets shapes built from addresses and schemes, plus the anchors, which it receives
// as raw markup.
BENCHMARK_CAPTURE(BM_Detect, realistic, Shape::realistic)->SIZES;
BENCHMARK_CAPTURE(BM_Detect, links, Shape::links)->SIZES;
BENCHMARK_CAPTURE(BM_Detect, dots, Shape::dots)->SIZES;
BENCHMARK_CAPTURE(BM_Detect, angleLinks, Shape::angleLinks)->SIZES;
BENCHMARK_CAPTURE(BM_Detect, appSchemes, Shape::appSchemes)->SIZES;
BENCHMARK_CAPTURE(BM_Detect, anchors, Shape::anchors)->SIZES;

} // namespace

BENCHMARK_MAIN();
