// Untrusted text among the application's own words: laid out by Qt, the
// words around it keep their order and a directional override cannot make
// a title or a location read as something else (U+202E "gnp.exe" must not
// read "exe.png"), in the helper and in the detail popover's labels.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "Vantrel/Panel/Views/EventDetailPopover.h"
#include "Vantrel/Panel/Views/PanelViewsTestSupport.h"
#include "Vantrel/Panel/Views/PlainText.h"
#include "support/RecordingDetailActions.h"

using namespace vantrel;
using namespace vantrel::testsupport;

namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

struct Hostile {
    std::string name;
    std::string text;
    bool readsAsWritten; // left-to-right letters that must show in their order
};

const std::vector<Hostile>& hostileTexts()
{
    static const std::vector<Hostile> texts{
        {"right-to-left override", "\u202Egnp.exe", true},
        {"override after a word", "invoice\u202Efdp.exe", true},
        {"left-to-right override", "\u202Dabc def", true},
        {"embedding left open", "\u202Bnotes here", true},
        {"isolate left open", "\u2067room 4", true},
        {"stray pop of an isolate", "abc\u2069 def", true},
        {"hebrew with digits", "\u05E9\u05DC\u05D5\u05DD 12", false},
        {"arabic with an override", "\u0645\u0631\u062D\u0628\u0627\u202E abc", false},
    };
    return texts;
}

// The x position of each cursor position of the text laid out as a
// wrapping label lays it out: a plain-text document whose paragraph takes
// its direction from the text.
std::vector<double> cursorXs(const QString& text, const QFont& font)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setPlainText(text);
    document.setTextWidth(100000);
    (void)document.size(); // lays it out
    const QTextLine line = document.firstBlock().layout()->lineAt(0);
    std::vector<double> xs;
    for (int i = 0; i <= text.size(); ++i)
        xs.push_back(line.cursorToX(i));
    return xs;
}

// Checks that the prefix, the middle and the suffix of the text show left to
// right in that order (positions strictly inside each part, so the borders
// between runs do not count), and, when asked, that the middle's positions
// grow (it reads as written).
void expectOrderKept(const QString& prefix, const QString& middle, const QString& suffix, const QFont& font,
                     bool readsAsWritten, const std::string& name)
{
    const QString text = prefix + middle + suffix;
    const std::vector<double> xs = cursorXs(text, font);
    const auto range = [&](int from, int to) {
        double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
        for (int i = from; i < to; ++i) {
            lo = std::min(lo, xs[static_cast<std::size_t>(i)]);
            hi = std::max(hi, xs[static_cast<std::size_t>(i)]);
        }
        return std::pair(lo, hi);
    };
    const int a = static_cast<int>(prefix.size());
    const int b = a + static_cast<int>(middle.size());
    const auto [prefixLo, prefixHi] = range(1, a);
    const auto [middleLo, middleHi] = range(a + 1, b);
    const auto [suffixLo, suffixHi] = range(b + 1, static_cast<int>(text.size()));
    EXPECT_LT(prefixHi, middleLo) << name;
    EXPECT_LT(middleHi, suffixLo) << name;
    for (int i = 1; i + 1 < a; ++i)
        EXPECT_LT(xs[static_cast<std::size_t>(i)], xs[static_cast<std::size_t>(i + 1)]) << name << ": prefix";
    for (int i = b + 1; i + 1 < static_cast<int>(text.size()); ++i)
        EXPECT_LT(xs[static_cast<std::size_t>(i)], xs[static_cast<std::size_t>(i + 1)]) << name << ": suffix";
    if (readsAsWritten) {
        for (int i = a + 1; i + 1 < b; ++i)
            EXPECT_LE(xs[static_cast<std::size_t>(i)], xs[static_cast<std::size_t>(i + 1)]) << name << ": middle";
    }
}

class PlainTextTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
};

TEST_F(PlainTextTest, UntrustedTextCannotReorderTheWordsAroundItNorDisguiseItself)
{
    const QFont font = QApplication::font();
    for (const Hostile& hostile : hostileTexts()) {
        const QString shown = PlainText::untrusted(hostile.text);
        for (const QChar c : shown) {
            const char16_t u = c.unicode();
            EXPECT_FALSE((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2067))
                << hostile.name << ": no embedding, override or isolate of its own is left";
        }
        expectOrderKept(QStringLiteral("Location: "), shown, QStringLiteral(" (room 1)"), font, hostile.readsAsWritten,
                        hostile.name);
    }
    EXPECT_EQ(PlainText::untrusted("\u202Egnp.exe"), QStringLiteral(u"\uFFFDgnp.exe"));
}

// The detail popover shows a hostile title, location, attendee and calendar
// name through the same rule: each label reads in order with the words
// around it.
TEST_F(PlainTextTest, TheDetailPopoverShowsHostileTextsInTheirPlace)
{
    for (const Hostile& hostile : hostileTexts()) {
        DayItem item;
        item.sourceIdentifier = "evt-1";
        item.title = hostile.text;
        item.calendarIdentifier = "work";
        item.calendarTitle = hostile.text;
        item.day = day(2025, 3, 14);
        item.start = *usCalendar().instant(2025, 3, 14, 10, 0);
        item.end = *usCalendar().instant(2025, 3, 14, 11, 0);
        item.startsToday = item.endsToday = true;
        item.location = hostile.text;
        PanelEventDetail detail{item};
        detail.attendees.push_back({hostile.text, DayItem::ParticipationStatus::accepted, true, false});
        detail.attendees.push_back({"Someone", DayItem::ParticipationStatus::accepted, false, false});
        detail.sourceTitle = "On This Computer";
        RecordingDetailActions actions;
        EventDetailPopover popover(actions);
        popover.show(detail, QRect(200, 200, 300, 40),
                     DetailContext{usFormatting(), day(2025, 3, 14), PanelMetrics::medium, PanelPalette::light()});
        ASSERT_TRUE(popover.isOpen()) << hostile.name;
        const QString shown = PlainText::untrusted(hostile.text);
        QStringList texts;
        for (QLabel* label : popover.content()->findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << hostile.name;
            texts << label->text();
        }
        // Title and location on their own, the attendee and the calendar
        // among our words.
        EXPECT_GE(texts.count(shown), 2) << hostile.name;
        EXPECT_TRUE(texts.contains(shown + QStringLiteral(" (organiser)"))) << hostile.name;
        EXPECT_TRUE(texts.contains(shown + QStringLiteral(" · On This Computer"))) << hostile.name;
        for (QLabel* label : popover.content()->findChildren<QLabel*>()) {
            if (label->text() == shown + QStringLiteral(" (organiser)"))
                expectOrderKept(QString(), shown, QStringLiteral(" (organiser)"), label->font(), hostile.readsAsWritten,
                                hostile.name + " (attendee)");
            if (label->text() == shown + QStringLiteral(" · On This Computer"))
                expectOrderKept(QString(), shown, QStringLiteral(" · On This Computer"), label->font(),
                                hostile.readsAsWritten, hostile.name + " (calendar)");
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
