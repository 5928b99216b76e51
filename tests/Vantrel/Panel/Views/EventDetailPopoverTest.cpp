// The event detail popover and its notes: sections for an event with
// attendees, a repeat rule, another zone, a meeting link and hostile notes
// (scripts, remote images, javascript: links, 1 MB of text); its texts; its
// keys; the notes renderer's plain and HTML paths with seeded random input.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <tuple>

#include "CalendarCore/Support/UntrustedText.h"
#include "Platform/Log.h"
#include "Vantrel/Panel/Views/EventDetailPopover.h"
#include "Vantrel/Panel/Views/NotesRenderer.h"
#include "Vantrel/Panel/Views/PanelViewsTestSupport.h"
#include "support/DrawnContrast.h"
#include "support/RecordingDetailActions.h"
#include "support/StderrCapture.h"

using namespace vantrel;
using namespace vantrel::testsupport;

namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

// An invitation from Outlook: Word's HTML, with an o:p element in nearly
// every paragraph and smart tags around places and names.
const char* outlookNotes =
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><style>p.MsoNormal{margin:0}</style></head>"
    "<body lang=EN-US><div class=WordSection1><p class=MsoNormal>Agenda<o:p></o:p></p>"
    "<p class=MsoNormal><o:p>&nbsp;</o:p></p>"
    "<p class=MsoNormal>Room <st1:place w:st=\"on\"><st1:City w:st=\"on\">Oslo</st1:City></st1:place>"
    "<o:p></o:p></p></div></body></html>";

Instant at(int y, int m, int d, int h, int min = 0)
{
    return *usCalendar().instant(y, m, d, h, min);
}

const char* hostileNotes =
    "<script>alert('x')</script><p>Agenda for <b>today</b> and <i>tomorrow</i></p>"
    "<p><img src=\"https://tracker.example.com/pixel.png\"><a href=\"javascript:alert(1)\">click me</a> "
    "<a href=\"https://docs.example.com/plan\">the plan</a> <a href=\"file:///etc/passwd\">local</a></p>"
    "<style>body{display:none}</style><iframe src=\"https://evil.example.com\"></iframe><p></p><br><br>";

PanelEventDetail richDetail()
{
    DayItem item;
    item.sourceIdentifier = "evt-1";
    item.title = "Planning <b>review</b>";
    item.calendarIdentifier = "work";
    item.calendarTitle = "Work";
    item.calendarColor = RGBAColor::make(0.1, 0.4, 0.9);
    item.day = day(2025, 3, 14);
    item.start = at(2025, 3, 14, 10);
    item.end = at(2025, 3, 14, 11, 30);
    item.startsToday = item.endsToday = true;
    item.location = "Room 4\nBuilding B";
    item.notes = hostileNotes;
    item.url = "https://www.example.com/events/42?ref=cal";
    item.meetingLink = MeetingLink{"https://meet.example.com/abc", "meet", "Example Meet", std::nullopt,
                                   MeetingLink::Source::location};
    item.participationStatus = DayItem::ParticipationStatus::pending;
    PanelEventDetail d{item};
    for (int i = 0; i < 21; ++i)
        d.attendees.push_back({"Person " + std::to_string(i),
                               i % 3 == 0   ? DayItem::ParticipationStatus::accepted
                               : i % 3 == 1 ? DayItem::ParticipationStatus::declined
                                            : DayItem::ParticipationStatus::pending,
                               i == 0, false});
    d.recurrenceDescription = "Every week on Friday";
    d.timeZoneIdentifier = "Asia/Tokyo";
    d.sourceTitle = "On This Computer";
    d.canRespond = true;
    return d;
}

DetailContext context()
{
    return DetailContext{usFormatting(), day(2025, 3, 14), PanelMetrics::medium, PanelPalette::light()};
}

class EventDetailPopoverTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
};

TEST_F(EventDetailPopoverTest, ShowsEverySectionOfARichEventInOrder)
{
    RecordingDetailActions actions;
    EventDetailPopover popover(actions);
    popover.show(richDetail(), QRect(200, 200, 300, 40), context());
    ASSERT_TRUE(popover.isOpen());
    EXPECT_EQ(popover.sectionNames(), (std::vector<QString>{"Time", "Repeats", "Location", "Meeting", "Attendees",
                                                            "Calendar", "Notes", "Link"}));
    QStringList texts;
    for (QLabel* l : popover.content()->findChildren<QLabel*>()) {
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
        texts << blanks(l->text());
    }
    // The title is shown as typed, tags and all.
    EXPECT_TRUE(texts.contains(QStringLiteral("Planning <b>review</b>")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Today, Friday, March 14")));
    EXPECT_TRUE(texts.contains(QStringLiteral("10:00 AM to 11:30 AM (1 h 30 min)")));
    EXPECT_TRUE(texts.contains(QStringLiteral("7:00 PM to 8:30 PM in Tokyo")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Every week on Friday")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Room 4\nBuilding B")));
    EXPECT_TRUE(texts.contains(QStringLiteral("21 attendees")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Person 0 (organiser)")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Person 20")));
    EXPECT_TRUE(texts.contains(QStringLiteral("and 1 more")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Not replied")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Work · On This Computer")));
    EXPECT_TRUE(texts.contains(QStringLiteral("example.com/events/42?ref=cal")));
    EXPECT_NE(popover.button(QStringLiteral("Join")), nullptr);
    EXPECT_NE(popover.button(QStringLiteral("Copy link")), nullptr);
    EXPECT_NE(popover.button(QStringLiteral("Open in Calendar")), nullptr);
    EXPECT_NE(popover.button(QStringLiteral("Delete")), nullptr);
    EXPECT_NE(popover.button(QStringLiteral("Edit")), nullptr);
    EXPECT_EQ(popover.button(QStringLiteral("Complete")), nullptr);
    EXPECT_LE(popover.height(), 480);
    EXPECT_GE(popover.width(), 300);
}

TEST_F(EventDetailPopoverTest, TheDebugLogGivesTitleSizeFittingHeightAndShown)
{
    RecordingDetailActions actions;
    EventDetailPopover popover(actions);
    PanelEventDetail detail = richDetail();
    std::string notes;
    for (int i = 0; i < 100; ++i)
        notes += "Line " + std::to_string(i) + " of the notes\n";
    detail.item.notes = notes;
    Log::setEnabled(true);
    test::StderrCapture capture;
    popover.show(detail, QRect(200, 200, 300, 40), context());
    const std::string log = capture.text();
    Log::setEnabled(false);
    const std::regex line(R"(popover: Planning <b>review</b> \((\d+)\.0, (\d+)\.0\) fitting (\d+)\.0, shown true\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, line)) << log;
    EXPECT_EQ(std::stoi(match[1]), popover.width());
    EXPECT_EQ(std::stoi(match[2]), popover.height());
    EXPECT_GT(std::stoi(match[3]), popover.height()) << "the notes are taller than the popover";
}

TEST_F(EventDetailPopoverTest, HostileNotesRenderAsSafeTextWithOnlyAllowedLinks)
{
    RecordingDetailActions actions;
    EventDetailPopover popover(actions);
    popover.show(richDetail(), QRect(200, 200, 300, 40), context());
    NotesBrowser* notes = popover.notes();
    ASSERT_NE(notes, nullptr);
    const QString text = notes->document()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Agenda for today and tomorrow")));
    EXPECT_TRUE(text.contains(QStringLiteral("click me")));
    EXPECT_FALSE(text.contains(QStringLiteral("alert")));
    EXPECT_FALSE(text.contains(QStringLiteral("display")));
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    QStringList anchors;
    bool hasImage = false;
    for (QTextBlock b = notes->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat())
                hasImage = true;
            if (f.isAnchor())
                anchors << f.anchorHref();
        }
    EXPECT_FALSE(hasImage);
    EXPECT_EQ(anchors, QStringList{QStringLiteral("https://docs.example.com/plan")});
    EXPECT_EQ(notes->refusedResourceCount(), 0);
    EXPECT_FALSE(notes->openLinks());
    EXPECT_FALSE(notes->openExternalLinks());
    // Clicked links are checked again: only http, https and mailto pass.
    int opened = 0;
    QObject::connect(notes, &NotesBrowser::linkActivated, [&opened](const QUrl&) { ++opened; });
    emit notes->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    emit notes->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit notes->anchorClicked(QUrl(QStringLiteral("https://docs.example.com/plan")));
    ASSERT_EQ(opened, 1);
    // Resources are never loaded.
    EXPECT_FALSE(
        notes->loadResource(QTextDocument::ImageResource, QUrl("https://tracker.example.com/p.png")).isValid());
}

// A heading of any level in HTML notes shows bold, at the size of the text
// around it (its italic kept), on a line of its own as tall as theirs.
TEST_F(EventDetailPopoverTest, NotesHeadingsShowBoldAtTheSizeOfTheText)
{
    for (int level = 1; level <= 6; ++level) {
        SCOPED_TRACE("h" + std::to_string(level));
        const std::string tag = "h" + std::to_string(level);
        PanelEventDetail detail = richDetail();
        detail.item.notes = "<p>Intro</p><" + tag + ">Agenda <i>draft</i></" + tag + "><p>Text</p>";
        RecordingDetailActions actions;
        EventDetailPopover popover(actions);
        popover.show(detail, QRect(200, 200, 300, 40), context());
        QApplication::processEvents();
        const QTextDocument* doc = popover.notes()->document();
        EXPECT_EQ(doc->toPlainText(), "Intro\nAgenda draft\nText");
        const QFont base = doc->defaultFont();
        std::map<QString, QFont> fonts;
        std::map<QString, qreal> lineHeights;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QString text = it.fragment().text().trimmed();
                fonts[text] = it.fragment().charFormat().font().resolve(base);
                ASSERT_GT(b.layout()->lineCount(), 0);
                lineHeights[text] = b.layout()->lineAt(0).height();
            }
        }
        ASSERT_EQ(fonts.size(), 4u);
        for (const QString& heading : {QStringLiteral("Agenda"), QStringLiteral("draft")}) {
            EXPECT_GE(fonts[heading].weight(), QFont::Bold) << heading.toStdString();
            EXPECT_EQ(fonts[heading].pointSizeF(), base.pointSizeF()) << heading.toStdString();
            EXPECT_EQ(fonts[heading].pixelSize(), base.pixelSize()) << heading.toStdString();
        }
        EXPECT_FALSE(fonts["Agenda"].italic());
        EXPECT_TRUE(fonts["draft"].italic());
        for (const QString& body : {QStringLiteral("Intro"), QStringLiteral("Text")}) {
            EXPECT_EQ(fonts[body].weight(), base.weight()) << body.toStdString();
            EXPECT_EQ(lineHeights["Agenda"], lineHeights[body]) << body.toStdString();
        }
    }
}

// Notes that end in paragraphs or line breaks, however nested, show in the
// popover as tall as the same notes without them, with no empty line at the
// end; breaks inside the text stay.
TEST_F(EventDetailPopoverTest, NotesEndingInBreaksShowNoEmptyLinesAtTheEnd)
{
    const struct {
        const char* notes;
        const char* sameAs;
        int lines;
    } cases[] = {
        {"<b>Hi</b><br>", "<b>Hi</b>", 1},
        {"<b>Hi</b><br><br><br>", "<b>Hi</b>", 1},
        {"<b>Hi<br><br></b>", "<b>Hi</b>", 1},
        {"<p>Hi</p><p></p>", "<p>Hi</p>", 1},
        {"<p>Hi<br><br></p>", "<p>Hi</p>", 1},
        {"<p>Hi</p>\n<p> <br> </p>\n<br>", "<p>Hi</p>", 1},
        {"<div><p>Hi</p><p><i><br></i></p></div><span><br></span>", "<p>Hi</p>", 1},
        {"<ul><li>one</li><li>two<br></li></ul><br><br>", "<ul><li>one</li><li>two</li></ul>", 2},
        {"<ol><li>one</li><li><br></li></ol><p></p>", "<ol><li>one</li></ol>", 1},
        {"One<br><br>two<br><br>", "One<br><br>two", 3},
    };
    RecordingDetailActions actions;
    EventDetailPopover popover(actions);
    const auto shown = [&](const char* notes) {
        PanelEventDetail detail = richDetail();
        detail.item.notes = notes;
        popover.show(detail, QRect(200, 200, 300, 40), context());
        NotesBrowser* browser = popover.notes();
        int lines = 0;
        for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next())
            lines += b.layout()->lineCount();
        return std::tuple{browser->height(), lines, browser->document()->toPlainText()};
    };
    for (const auto& c : cases) {
        const auto [height, lines, text] = shown(c.notes);
        const auto [expectedHeight, expectedLines, expectedText] = shown(c.sameAs);
        EXPECT_EQ(height, expectedHeight) << c.notes;
        EXPECT_EQ(lines, c.lines) << c.notes;
        EXPECT_EQ(expectedLines, c.lines) << c.sameAs;
        EXPECT_EQ(text, expectedText) << c.notes;
    }
}

// A list in the notes starts as far from the notes' edge after a blank line
// as right after the line before it, whoever wrote it: plain lists with
// dashes, stars, numbers, bullets or tabs, with either line end, and HTML
// lists after breaks, paragraphs, a paragraph of a no-break space (as mail
// programs write a blank line) or an empty block.
TEST_F(EventDetailPopoverTest, AListStartsAtTheSameIndentWithOrWithoutABlankLineBeforeIt)
{
    const struct {
        const char* notes;
        const char* blankLineBefore;
    } cases[] = {
        {"Agenda:\n- alpha\n- beta", "Agenda:\n\n- alpha\n- beta"},
        {"Agenda:\n* alpha\n* beta", "Agenda:\n\n* alpha\n* beta"},
        {"Intro\n1. alpha\n2. beta", "Intro\n\n1. alpha\n2. beta"},
        {"Agenda:\n\u2022 alpha\n\u2022 beta", "Agenda:\n\n\u2022 alpha\n\u2022 beta"},
        {"Agenda:\n\t- alpha\n\t- beta", "Agenda:\n\n\t- alpha\n\t- beta"},
        {"Agenda:\r\n- alpha\r\n- beta", "Agenda:\r\n\r\n- alpha\r\n- beta"},
        {"Agenda:<ul><li>alpha</li><li>beta</li></ul>", "Agenda:<br><br><ul><li>alpha</li><li>beta</li></ul>"},
        {"Agenda:<br><ul><li>alpha</li><li>beta</li></ul>", "Agenda:<br><br><ul><li>alpha</li><li>beta</li></ul>"},
        {"<p>Agenda:</p><ul><li>alpha</li></ul>", "<p>Agenda:</p><p><br></p><ul><li>alpha</li></ul>"},
        {"<p>Agenda:</p><ul><li>alpha</li></ul>", "<p>Agenda:</p><p>&nbsp;</p><ul><li>alpha</li></ul>"},
        {"<div>Agenda:</div><ul><li>alpha</li></ul>", "<div>Agenda:</div><div><br></div><ul><li>alpha</li></ul>"},
        {"Agenda:\n<ul>\n<li>alpha</li>\n</ul>", "Agenda:\n\n<ul>\n<li>alpha</li>\n</ul>"},
        {"Intro<ol><li>alpha</li><li>beta</li></ol>", "Intro<br><br><ol><li>alpha</li><li>beta</li></ol>"},
    };
    RecordingDetailActions actions;
    EventDetailPopover popover(actions);
    // Where the first item's text begins, from the notes' left edge, and
    // where its line begins.
    const auto indent = [&](const char* notes) {
        PanelEventDetail detail = richDetail();
        detail.item.notes = notes;
        popover.show(detail, QRect(200, 200, 300, 40), context());
        QApplication::processEvents();
        const QTextDocument* doc = popover.notes()->document();
        const QTextCursor found = doc->find(QStringLiteral("alpha"));
        EXPECT_FALSE(found.isNull()) << notes;
        if (found.isNull())
            return std::pair{-1.0, -1.0};
        const QTextBlock block = found.block();
        const int at = found.selectionStart() - block.position();
        const QTextLine line = block.layout()->lineForTextPosition(at);
        const qreal left = doc->documentLayout()->blockBoundingRect(block).x();
        return std::pair{left + line.cursorToX(at), left + line.x()};
    };
    for (const auto& c : cases) {
        const auto [text, line] = indent(c.notes);
        const auto [textAfterBlank, lineAfterBlank] = indent(c.blankLineBefore);
        EXPECT_EQ(textAfterBlank, text) << c.blankLineBefore;
        EXPECT_EQ(lineAfterBlank, line) << c.blankLineBefore;
    }
}

TEST_F(EventDetailPopoverTest, AMegabyteOfNotesIsCutVisiblyAndScrolls)
{
    auto d = richDetail();
    std::string huge;
    for (int i = 0; huge.size() < 1024 * 1024; ++i)
        huge += "Line " + std::to_string(i) + " of very long notes \xC3\xA9\n";
    d.item.notes = huge;
    RecordingDetailActions actions;
    EventDetailPopover popover(actions);
    popover.show(d, QRect(200, 200, 300, 40), context());
    const QString text = popover.notes()->document()->toPlainText();
    EXPECT_LT(text.toUtf8().size(), static_cast<qsizetype>(NotesRenderer::maximumBytes + 64));
    EXPECT_TRUE(text.endsWith(QStringLiteral("…")));
    EXPECT_EQ(popover.height(), 480);
}

TEST_F(EventDetailPopoverTest, KeysActAndReadOnlyIgnoresEditing)
{
    RecordingDetailActions actions;
    std::vector<std::string>& calls = actions.calls;
    actions.recurring = true;
    EventDetailPopover popover(actions);
    popover.show(richDetail(), QRect(200, 200, 300, 40), context());
    auto press = [&popover](int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, m);
        return popover.handle(e);
    };
    EXPECT_TRUE(press(Qt::Key_J, Qt::ControlModifier));
    EXPECT_TRUE(press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(popover.showsCopied());
    EXPECT_EQ(popover.button(QStringLiteral("Copied"))->text(), QStringLiteral("Copied"));
    EXPECT_TRUE(press(Qt::Key_C, Qt::ControlModifier));
    EXPECT_TRUE(press(Qt::Key_E, Qt::ControlModifier));
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_FALSE(press(Qt::Key_Return, Qt::ShiftModifier));
    EXPECT_FALSE(press(Qt::Key_X));
    // Delete on a repeating event asks first.
    EXPECT_TRUE(press(Qt::Key_Backspace));
    EXPECT_TRUE(popover.confirmingDelete());
    ASSERT_NE(popover.button(QStringLiteral("Delete this event only")), nullptr);
    popover.button(QStringLiteral("Cancel"))->click();
    EXPECT_FALSE(popover.confirmingDelete());
    EXPECT_NE(popover.button(QStringLiteral("Edit")), nullptr);
    EXPECT_TRUE(press(Qt::Key_Delete));
    popover.button(QStringLiteral("All future events"))->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"join", "copyLink", "copyText", "edit", "edit", "delete future"}));
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(popover.isOpen());
    EXPECT_EQ(calls.back(), "close");

    // Read-only: no footer, no reply, editing keys pass on; copying still works.
    auto readOnly = richDetail();
    readOnly.isReadOnly = true;
    calls.clear();
    popover.show(readOnly, QRect(200, 200, 300, 40), context());
    EXPECT_EQ(popover.button(QStringLiteral("Edit")), nullptr);
    EXPECT_EQ(popover.button(QStringLiteral("Open in Calendar")), nullptr);
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_FALSE(press(Qt::Key_Delete));
    EXPECT_FALSE(press(Qt::Key_E, Qt::ControlModifier));
    EXPECT_TRUE(press(Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(calls, std::vector<std::string>{"copyText"});
    // Opening another item closes the first without onClose.
    popover.show(richDetail(), QRect(200, 200, 300, 40), context());
    EXPECT_EQ(calls, std::vector<std::string>{"copyText"});
    EXPECT_FALSE(popover.confirmingDelete());
}

TEST_F(EventDetailPopoverTest, CopyWithASelectionInTheNotesCopiesTheSelection)
{
    RecordingDetailActions actions;
    EventDetailPopover popover(actions);
    popover.show(richDetail(), QRect(200, 200, 300, 40), context());
    QTextCursor cursor(popover.notes()->document());
    cursor.setPosition(0);
    cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    popover.notes()->setTextCursor(cursor);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(popover.handle(copy));
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_EQ(QApplication::clipboard()->text().trimmed(), QStringLiteral("Agenda"));
}

TEST(EventDetailText, DurationsRangesAndZones)
{
    EXPECT_EQ(EventDetailText::duration(at(2025, 3, 14, 9), at(2025, 3, 14, 10, 30)), "1 h 30 min");
    EXPECT_EQ(EventDetailText::duration(at(2025, 3, 14, 9), at(2025, 3, 14, 11)), "2 h");
    EXPECT_EQ(EventDetailText::duration(at(2025, 3, 14, 9), at(2025, 3, 14, 9, 45)), "45 min");
    EXPECT_EQ(EventDetailText::duration(at(2025, 3, 14, 9), at(2025, 3, 14, 9, 45) + std::chrono::seconds(54)),
              "45 min");
    const auto f = usFormatting();
    DayItem allDay;
    allDay.isAllDay = true;
    allDay.start = at(2025, 3, 10, 0);
    allDay.end = at(2025, 3, 11, 0);
    EXPECT_EQ(EventDetailText::rangeLine(allDay, day(2025, 3, 14), f), "All day");
    allDay.end = at(2025, 3, 13, 0);
    EXPECT_EQ(EventDetailText::rangeLine(allDay, day(2025, 3, 14), f).rfind("All day, ", 0), 0u);
    DayItem reminder;
    reminder.isReminder = true;
    reminder.isAllDay = true;
    EXPECT_EQ(EventDetailText::rangeLine(reminder, day(2025, 3, 14), f), "No time");
    DayItem overnight;
    overnight.start = at(2025, 3, 14, 22);
    overnight.end = at(2025, 3, 15, 2);
    EXPECT_EQ(blanks(EventDetailText::rangeLine(overnight, day(2025, 3, 14), f)),
              "Fri, Mar 14, 10:00 PM to Sat, Mar 15, 2:00 AM");
    // Same offset as the calendar: no zone line; Buenos Aires by its city.
    EXPECT_FALSE(EventDetailText::zoneLine(overnight, "Europe/London", f)); // GMT in March
    EXPECT_FALSE(EventDetailText::zoneLine(overnight, "Not/AZone", f));
    const auto ba = EventDetailText::zoneLine(overnight, "America/Argentina/Buenos_Aires", f);
    ASSERT_TRUE(ba);
    EXPECT_EQ(blanks(*ba), "7:00 PM to 11:00 PM in Buenos Aires");
    EXPECT_EQ(EventDetailText::title(DayItem{}), "Untitled");
    EXPECT_EQ(EventDetailText::attendeeCount(1), "1 attendee");
    EXPECT_EQ(EventDetailText::displayURL("https://www.example.com/"), "example.com");
    EXPECT_EQ(EventDetailText::mapsURL("Café 5 & Co"),
              "https://www.openstreetmap.org/search?query=Caf%C3%A9%205%20%26%20Co");
    // A location that holds the meeting URL is not shown as a location.
    DayItem meeting;
    meeting.location = " https://meet.example.com/abc ";
    meeting.meetingLink =
        MeetingLink{"https://meet.example.com/abc", "meet", "Meet", std::nullopt, MeetingLink::Source::location};
    EXPECT_FALSE(EventDetailText::location(meeting));
    meeting.url = "https://meet.example.com/abc";
    EXPECT_FALSE(EventDetailText::showsLink(meeting));
}

TEST(NotesRenderer, PlainTextGetsLinksAndTagsStayText)
{
    application();
    const std::string plain =
        "Call 1 < 2 > 0 see https://example.com/x and mailto:a@example.com, not javascript:alert(1)";
    const auto doc = NotesRenderer::document(plain, 12, PanelPalette::light());
    EXPECT_EQ(doc->toPlainText().toStdString(), plain);
    QStringList anchors;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                anchors << it.fragment().charFormat().anchorHref();
    EXPECT_EQ(anchors, (QStringList{"https://example.com/x", "mailto:a@example.com"}));
}

// Separate blocks and lines stay separate lines, in HTML and in plain notes
// whatever their line breaks.
TEST(NotesRenderer, BlocksAndLineBreaksStaySeparateLines)
{
    application();
    const struct {
        const char* notes;
        const char* shown;
    } cases[] = {
        {"<div>web link</div><div>css</div>", "web link\ncss"},
        {"<table><tr><td>Room</td><td>4</td></tr><tr><td>Floor</td><td>2</td></tr></table>", "Room 4\nFloor 2"},
        {"<h2>Agenda</h2>Intro<pre>one\r\ntwo</pre>", "Agenda\nIntro\none\ntwo"},
        {"web link\rcss\r\nend\nmore", "web link\ncss\nend\nmore"},
        {"web link\xE2\x80\xA8"
         "css\xC2\x85"
         "end",
         "web link\ncss\nend"},
    };
    for (const auto& c : cases) {
        const auto doc = NotesRenderer::document(c.notes, 12, PanelPalette::light());
        EXPECT_EQ(doc->toPlainText().toStdString(), c.shown) << c.notes;
    }
}

TEST(NotesRenderer, OutlookNotesShowNoOfficeTags)
{
    application();
    const auto doc = NotesRenderer::document(outlookNotes, 12, PanelPalette::light());
    // Word's empty paragraph holds a no-break space, which reads as a space.
    EXPECT_EQ(doc->toPlainText().toStdString(), "Agenda\n \nRoom Oslo");
}

TEST(NotesRenderer, SeededRandomHtmlNeverLeaksTagsOrLoadsAnything)
{
    application();
    std::mt19937 random(7);
    const std::vector<std::string> pieces{"<p>",
                                          "</p>",
                                          "<b>",
                                          "<i>",
                                          "<img src=x>",
                                          "<script>",
                                          "</script>",
                                          "<a href=\"javascript:x\">",
                                          "<a href=\"https://e.com\">",
                                          "</a>",
                                          "text",
                                          "&amp;",
                                          "&lt;",
                                          "<br>",
                                          "<",
                                          ">",
                                          "\"",
                                          "\xE2\x80\xA6",
                                          "\xFF"};
    for (int i = 0; i < 300; ++i) {
        std::string notes;
        const int n = static_cast<int>(random() % 30);
        for (int k = 0; k < n; ++k)
            notes += pieces[random() % pieces.size()];
        const auto doc = NotesRenderer::document(notes, 12, PanelPalette::dark());
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                EXPECT_FALSE(f.isImageFormat()) << notes;
                if (f.isAnchor()) {
                    EXPECT_TRUE(f.anchorHref().startsWith(QStringLiteral("https:"))) << notes;
                }
            }
    }
}

// An event whose meeting is on a provider with a long name.
PanelEventDetail meetingDetail(const std::string& provider)
{
    PanelEventDetail d = richDetail();
    d.item.meetingLink = MeetingLink{"https://teams.example.com/l/meetup-join/abc", "teams", provider, std::nullopt,
                                     MeetingLink::Source::location};
    return d;
}

const std::pair<const char*, PanelMetrics> popoverSizes[] = {
    {"small", PanelMetrics::small}, {"medium", PanelMetrics::medium}, {"large", PanelMetrics::large}};

// The label in the meeting row that names the provider (its whole name is
// its accessible name).
QLabel* providerLabel(EventDetailPopover& popover, const QString& provider)
{
    for (QLabel* l : popover.content()->findChildren<QLabel*>())
        if (l->accessibleName() == provider || l->text() == provider)
            return l;
    return nullptr;
}

// The Join and Copy link buttons keep their size and the provider's name
// gives way: it shows whole where it fits, else whole words and "…", never
// a cut word, and never under the buttons. The whole name stays in its tool
// tip and accessible name.
TEST_F(EventDetailPopoverTest, TheJoinRowFitsTheProviderNameOrElidesWholeWords)
{
    const QString names[] = {QStringLiteral("Microsoft Teams"), QStringLiteral("Example Meet"),
                             QStringLiteral("Microsoft Teams for Work or School Meeting Room")};
    for (const auto& [sizeName, metrics] : popoverSizes) {
        for (const QString& name : names) {
            SCOPED_TRACE(std::string(sizeName) + " " + name.toStdString());
            RecordingDetailActions actions;
            EventDetailPopover popover(actions);
            DetailContext ctx = context();
            ctx.metrics = metrics;
            popover.show(meetingDetail(name.toStdString()), QRect(200, 200, 300, 40), ctx);
            QApplication::processEvents();
            QLabel* label = providerLabel(popover, name);
            ASSERT_NE(label, nullptr);
            QPushButton* join = popover.button(QStringLiteral("Join"));
            QPushButton* copy = popover.button(QStringLiteral("Copy link"));
            ASSERT_NE(join, nullptr);
            ASSERT_NE(copy, nullptr);
            const QString shown = label->text();
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width())
                << shown.toStdString();
            EXPECT_LE(label->geometry().right(), join->geometry().left());
            EXPECT_GE(join->width(), join->fontMetrics().horizontalAdvance(join->text()) + 12);
            EXPECT_GE(copy->width(), copy->fontMetrics().horizontalAdvance(copy->text()) + 12);
            EXPECT_LE(copy->geometry().right(), copy->parentWidget()->width());
            if (shown != name) {
                ASSERT_TRUE(shown.endsWith(QStringLiteral("\u2026"))) << shown.toStdString();
                const QString kept = shown.chopped(1);
                EXPECT_TRUE(name.startsWith(kept + QLatin1Char(' '))) << shown.toStdString();
            }
            EXPECT_EQ(label->accessibleName(), name);
            EXPECT_TRUE(label->toolTip().contains(name));
        }
    }
}

// Titles longer than the popover's three title lines: a 300-character
// English one and a Hebrew one.
const std::pair<const char*, std::string> longTitles[] = {
    {"ltr",
     [] {
         std::string t;
         while (t.size() < 300)
             t += "Quarterly planning review with finance ";
         return t.substr(0, 300);
     }()},
    {"rtl",
     [] {
         std::string t;
         for (int i = 0; i < 12; ++i)
             t +=
                 "\u05E4\u05D2\u05D9\u05E9\u05EA \u05EA\u05DB\u05E0\u05D5\u05DF \u05E8\u05D1\u05E2\u05D5\u05E0\u05D9\u05EA ";
         return t;
     }()},
};

// Shows the popover for the detail in a panel of the size and look.
void showLooking(EventDetailPopover& popover, const PanelEventDetail& detail, PanelMetrics metrics,
                 const PanelPalette& palette = PanelPalette::light())
{
    DetailContext ctx = context();
    ctx.metrics = metrics;
    ctx.palette = palette;
    popover.show(detail, QRect(200, 200, 300, 40), ctx);
    QApplication::processEvents();
}

// The popover's title label for an item.
QLabel* titleLabel(EventDetailPopover& popover, const DayItem& item)
{
    const QString title = QString::fromStdString(EventDetailText::title(item));
    for (QLabel* label : popover.content()->findChildren<QLabel*>())
        if (label->accessibleName() == title)
            return label;
    return nullptr;
}

// Shows the rich event under the title; returns the title's label.
QLabel* showTitled(EventDetailPopover& popover, const std::string& title, PanelMetrics metrics,
                   const PanelPalette& palette = PanelPalette::light())
{
    PanelEventDetail detail = richDetail();
    detail.item.title = title;
    showLooking(popover, detail, metrics, palette);
    return titleLabel(popover, detail.item);
}

// Notes with a heading of every level among paragraphs, a list and inline
// styles, as invitations write them.
const char* headingNotes = "<h1>Quarterly planning</h1><p>Bring the numbers of <b>your</b> team.</p>"
                           "<h2>Agenda</h2><ol><li>Budget</li><li>Hiring</li></ol>"
                           "<h3>Budget <i>draft</i></h3><p>Travel is <i>frozen</i> until May.</p>"
                           "<h4>Travel</h4><p>Book through the desk.</p><h5>Rooms</h5><p>Room 4 is booked.</p>"
                           "<h6>Small print</h6><p>Minutes go to everyone.</p>";

// With VANTREL_PICTURES_DIR set, writes detail-join-<size>-<shade>.png:
// the popover of a Microsoft Teams meeting at each panel size;
// detail-title-<ltr|rtl>-<size>-<shade>.png: the long titles; and
// detail-notes-headings-<shade>.png: notes with headings, and
// detail-notes-outlook-<shade>.png: an Outlook invitation's notes, both at
// the medium size.
TEST_F(EventDetailPopoverTest, WritesJoinRowPictures)
{
    const QString base = picturesDirectory();
    if (base.isEmpty())
        GTEST_SKIP() << "VANTREL_PICTURES_DIR is not set";
    forEachLook([&](const char* shade, const PanelPalette& palette, const char* size, PanelMetrics metrics) {
        RecordingDetailActions actions;
        EventDetailPopover popover(actions);
        showLooking(popover, meetingDetail("Microsoft Teams"), metrics, palette);
        EXPECT_TRUE(popover.grab().toImage().save(base + "/detail-join-" + size + "-" + shade + ".png"));
        if (metrics == PanelMetrics::medium) {
            PanelEventDetail detail = richDetail();
            detail.attendees.clear();
            detail.item.notes = headingNotes;
            EventDetailPopover notes(actions);
            showLooking(notes, detail, metrics, palette);
            EXPECT_TRUE(notes.grab().toImage().save(base + "/detail-notes-headings-" + shade + ".png"));
            detail.item.notes = outlookNotes;
            EventDetailPopover outlook(actions);
            showLooking(outlook, detail, metrics, palette);
            EXPECT_TRUE(outlook.grab().toImage().save(base + "/detail-notes-outlook-" + shade + ".png"));
        }
        for (const auto& [direction, title] : longTitles) {
            EventDetailPopover titled(actions);
            showTitled(titled, title, metrics, palette);
            EXPECT_TRUE(
                titled.grab().toImage().save(base + "/detail-title-" + direction + "-" + size + "-" + shade + ".png"));
        }
    });
}

// The red texts of the footer read 4.5:1 on what is drawn under them, in
// both looks: "Delete", and after a press on it for a repeating event, the
// two choices.
TEST_F(EventDetailPopoverTest, TheRedFooterTextsReadInBothLooks)
{
    for (const PanelPalette& palette : {PanelPalette::light(), PanelPalette::dark()}) {
        const std::string look = palette.isDark ? "dark" : "light";
        RecordingDetailActions actions;
        actions.recurring = true;
        EventDetailPopover popover(actions);
        // Short enough to show its footer without scrolling.
        PanelEventDetail detail = richDetail();
        detail.attendees.clear();
        detail.item.notes = "Agenda";
        showLooking(popover, detail, PanelMetrics::medium, palette);
        const auto measure = [&](const QString& title) {
            SCOPED_TRACE(look + ", " + title.toStdString());
            QPushButton* button = popover.button(title);
            ASSERT_NE(button, nullptr);
            const QImage picture = popover.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect frame(button->mapTo(&popover, QPoint(0, 0)), button->size());
            // The text is centred on one line; above and below it the button
            // shows its face (or the popover's ground) alone, the face's
            // shading running from top to bottom: the text is measured on
            // both ends. Its frame is left out.
            const QRect textBox = frame.adjusted(4, 6, -4, -6);
            const test::DrawnContrast top =
                test::drawnContrast(picture, textBox, QPoint(frame.center().x(), frame.top() + 4));
            const test::DrawnContrast bottom =
                test::drawnContrast(picture, textBox, QPoint(frame.center().x(), frame.bottom() - 4));
            const test::DrawnContrast& text = top.ratio < bottom.ratio ? top : bottom;
            std::cout << "detail " << look << " \"" << title.toStdString() << "\": " << text.describe() << "\n";
            EXPECT_GE(text.ratio, 4.5) << text.describe();
            if (const QString dir = picturesDirectory(); !dir.isEmpty())
                picture.save(dir + "/detail-footer-" + QString::fromStdString(look) + "-" +
                             QString(title).replace(QLatin1Char(' '), QLatin1Char('-')) + ".png");
        };
        measure(QStringLiteral("Delete"));
        QTest::mouseClick(popover.button(QStringLiteral("Delete")), Qt::LeftButton);
        QApplication::processEvents();
        measure(QStringLiteral("Delete this event only"));
        measure(QStringLiteral("All future events"));
    }
}

// After a click on Delete for a repeating event, the two choices and Cancel
// show their whole texts inside the popover, which grows by what they need
// and keeps its top and width, at every panel size in both looks, also in a
// large desktop font; a click on a choice deletes as it says.
TEST_F(EventDetailPopoverTest, TheDeleteChoicesShowTheirWholeTexts)
{
    const QString choices[] = {QStringLiteral("Delete this event only"), QStringLiteral("All future events")};
    const std::string calls[] = {"delete this", "delete future"};
    const QFont desktopFont = QApplication::font();
    QFont largeFont = desktopFont;
    if (desktopFont.pointSizeF() > 0)
        largeFont.setPointSizeF(desktopFont.pointSizeF() * 1.5);
    else
        largeFont.setPixelSize(desktopFont.pixelSize() * 3 / 2);
    const std::pair<const char*, QFont> fonts[] = {{"", desktopFont}, {"-large-font", largeFont}};
    for (const auto& [fontName, font] : fonts)
        forEachLook([&](const char* shade, const PanelPalette& palette, const char* size, PanelMetrics metrics) {
            QApplication::setFont(font);
            const auto restore = qScopeGuard([&desktopFont] { QApplication::setFont(desktopFont); });
            for (std::size_t chosen = 0; chosen < std::size(choices); ++chosen) {
                SCOPED_TRACE(std::string(shade) + ", " + size + fontName + ", " + choices[chosen].toStdString());
                RecordingDetailActions actions;
                actions.recurring = true;
                EventDetailPopover popover(actions);
                // Short enough to show its footer without scrolling.
                PanelEventDetail detail = richDetail();
                detail.attendees.clear();
                detail.item.notes = "Agenda";
                showLooking(popover, detail, metrics, palette);
                const QRect opened = popover.geometry();
                QTest::mouseClick(popover.button(QStringLiteral("Delete")), Qt::LeftButton);
                QApplication::processEvents();
                ASSERT_TRUE(popover.confirmingDelete());
                EXPECT_EQ(popover.width(), opened.width());
                EXPECT_EQ(popover.y(), opened.y());
                EXPECT_GE(popover.height(), opened.height());
                std::vector<QRect> frames;
                for (const QString& text : {choices[0], choices[1], QStringLiteral("Cancel")}) {
                    QPushButton* button = popover.button(text);
                    ASSERT_NE(button, nullptr) << text.toStdString();
                    EXPECT_TRUE(button->isVisible()) << text.toStdString();
                    // The style's whole label, its text and the padding around
                    // it, has room in the button.
                    EXPECT_GE(button->width(), button->sizeHint().width()) << text.toStdString();
                    EXPECT_GE(button->height(), button->sizeHint().height()) << text.toStdString();
                    // The button lies inside the popover, clear of the others.
                    const QRect frame(button->mapTo(&popover, QPoint(0, 0)), button->size());
                    EXPECT_TRUE(popover.rect().contains(frame))
                        << text.toStdString() << " at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                        << frame.height() << " in " << popover.width() << "x" << popover.height();
                    for (const QRect& other : frames)
                        EXPECT_FALSE(frame.intersects(other)) << text.toStdString();
                    frames.push_back(frame);
                }
                if (const QString dir = picturesDirectory(); !dir.isEmpty() && chosen == 0)
                    popover.grab().save(dir + "/detail-delete-choices-" + size + "-" + shade + fontName + ".png");
                QTest::mouseClick(popover.button(choices[chosen]), Qt::LeftButton);
                EXPECT_EQ(actions.calls, std::vector<std::string>{calls[chosen]});
            }
        });
}

// The footer is as high as its buttons: under Delete and Edit there is the
// popover's padding and no more, for a repeating event as for a single one,
// short or tall; Cancel on the choices brings the opening size back.
TEST_F(EventDetailPopoverTest, NoEmptyBandUnderTheButtons)
{
    forEachLook([&](const char* shade, const PanelPalette& palette, const char* size, PanelMetrics metrics) {
        for (const bool tall : {false, true}) {
            std::optional<int> single;
            for (const bool recurring : {false, true}) {
                SCOPED_TRACE(std::string(shade) + ", " + size + (tall ? ", tall" : ", short") +
                             (recurring ? ", repeating" : ", single"));
                RecordingDetailActions actions;
                actions.recurring = recurring;
                EventDetailPopover popover(actions);
                PanelEventDetail detail = richDetail();
                detail.attendees.clear();
                std::string notes = "Agenda";
                for (int i = 1; tall && i <= 60; ++i)
                    notes += "\nPoint " + std::to_string(i) + " of the daily notes, long enough to wrap once or twice.";
                detail.item.notes = notes;
                showLooking(popover, detail, metrics, palette);
                QPushButton* edit = popover.button(QStringLiteral("Edit"));
                ASSERT_NE(edit, nullptr);
                const int below = popover.height() - (edit->mapTo(&popover, QPoint(0, 0)).y() + edit->height());
                // The padding and what the 36-high row leaves under the button.
                EXPECT_LE(below, 16 + (36 - edit->height() + 1) / 2);
                if (!single)
                    single = below;
                else
                    EXPECT_EQ(below, *single);
                if (const QString dir = picturesDirectory();
                    !dir.isEmpty() && recurring && metrics == PanelMetrics::medium)
                    popover.grab().save(dir + "/detail-footer-" + (tall ? "tall-" : "short-") + shade + ".png");
                if (!recurring)
                    continue;
                const QRect opened = popover.geometry();
                QTest::mouseClick(popover.button(QStringLiteral("Delete")), Qt::LeftButton);
                QApplication::processEvents();
                QPushButton* cancel = popover.button(QStringLiteral("Cancel"));
                ASSERT_NE(cancel, nullptr);
                EXPECT_TRUE(popover.rect().contains(QRect(cancel->mapTo(&popover, QPoint(0, 0)), cancel->size())));
                QTest::mouseClick(cancel, Qt::LeftButton);
                QApplication::processEvents();
                EXPECT_EQ(popover.geometry(), opened);
            }
        }
    });
}

// The part of a widget of the popover that shows (in the widget's own
// coordinates): inside the popover, and inside the scrolled view when it is
// among the scrolled sections.
QRect shownPart(EventDetailPopover& popover, QWidget* widget)
{
    QRect shown = QRect(widget->mapTo(&popover, QPoint(0, 0)), widget->size()).intersected(popover.rect());
    auto* scroll = popover.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    if (scroll && scroll->viewport()->isAncestorOf(widget))
        shown = shown.intersected(QRect(scroll->viewport()->mapTo(&popover, QPoint(0, 0)), scroll->viewport()->size()));
    return shown.translated(-widget->mapTo(&popover, QPoint(0, 0)));
}

// A daily series with long notes, opened from its agenda row: the popover
// is as tall as it may be, its notes scroll and its buttons row stays whole
// in view below them, however far the notes are scrolled; Edit takes a
// click there at once. Light and dark, every panel size.
TEST_F(EventDetailPopoverTest, ATallPopoverScrollsItsNotesAndKeepsItsButtonsInView)
{
    forEachLook([&](const char* shade, const PanelPalette& palette, const char* size, PanelMetrics metrics) {
        SCOPED_TRACE(std::string(shade) + ", " + size);
        RecordingDetailActions actions;
        actions.recurring = true;
        EventDetailPopover popover(actions);
        PanelEventDetail detail = richDetail();
        detail.attendees.clear();
        detail.recurrenceDescription = "Every day";
        std::string notes;
        for (int i = 1; i <= 60; ++i)
            notes += "Point " + std::to_string(i) + " of the daily notes, long enough to wrap once or twice.\n";
        detail.item.notes = notes;
        showLooking(popover, detail, metrics, palette);
        EXPECT_EQ(popover.height(), 480);
        auto* scroll = popover.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(scroll, nullptr);
        QScrollBar* bar = scroll->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 200) << "the notes scroll";
        ASSERT_TRUE(scroll->viewport()->isAncestorOf(popover.notes()));
        if (const QString dir = picturesDirectory(); !dir.isEmpty() && metrics == PanelMetrics::medium)
            popover.grab().save(dir + "/detail-tall-daily-" + shade + ".png");
        for (const int at : {0, bar->maximum() / 2, bar->maximum()}) {
            bar->setValue(at);
            QApplication::processEvents();
            for (const QString& text : {QStringLiteral("Delete"), QStringLiteral("Edit")}) {
                QPushButton* button = popover.button(text);
                ASSERT_NE(button, nullptr) << text.toStdString();
                EXPECT_EQ(shownPart(popover, button), QRect(QPoint(0, 0), button->size()))
                    << text.toStdString() << " scrolled to " << at;
            }
        }
        QTest::mouseClick(popover.button(QStringLiteral("Edit")), Qt::LeftButton);
        EXPECT_EQ(actions.calls, std::vector<std::string>{"edit"});
    });
}

// The popover opens whole inside the work area of the anchor's screen (what
// the desktop's panels leave): lifted from a row near the area's bottom,
// no taller than the area (its sections scrolling above the buttons), and
// on the row's left when the area ends on its right.
TEST_F(EventDetailPopoverTest, APopoverOpensWholeInsideTheWorkArea)
{
    struct Case {
        const char* name;
        QRect area;
        QRect anchor;
    };
    for (const Case& c : {Case{"row near the bottom", QRect(0, 28, 1600, 932), QRect(1000, 900, 340, 40)},
                          Case{"short area", QRect(0, 0, 1280, 400), QRect(600, 300, 340, 40)},
                          Case{"area ends on the right", QRect(0, 0, 1280, 760), QRect(940, 600, 340, 40)}}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (dark ? ", dark" : ", light"));
            RecordingDetailActions actions;
            EventDetailPopover popover(actions);
            popover.setWorkArea([area = c.area](QRect) { return area; });
            PanelEventDetail detail = richDetail();
            detail.item.notes = std::string(3000, 'x') + " end";
            DetailContext ctx = context();
            ctx.palette = dark ? PanelPalette::dark() : PanelPalette::light();
            popover.show(detail, c.anchor, ctx);
            QApplication::processEvents();
            const QRect frame = popover.frameGeometry();
            EXPECT_TRUE(c.area.contains(frame))
                << frame.y() << ".." << frame.bottom() << " in " << c.area.y() << ".." << c.area.bottom();
            EXPECT_FALSE(frame.intersects(c.anchor)) << "beside the row";
            for (const QString& text : {QStringLiteral("Delete"), QStringLiteral("Edit")}) {
                QPushButton* button = popover.button(text);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(shownPart(popover, button), QRect(QPoint(0, 0), button->size())) << text.toStdString();
            }
            if (const QString dir = picturesDirectory(); !dir.isEmpty() && std::string(c.name) == "short area")
                popover.grab().save(dir + "/detail-short-work-area-" + (dark ? "dark" : "light") + ".png");
        }
    }
}

// In a popover too tall for its height, the choices of deleting a repeating
// event come into view where they open: after a click on Delete scrolled
// just into view at the bottom, after the Delete key with the top of the
// popover in view, and when the popover opens on them (the agenda's delete
// command). The whole of both choices and of Cancel lies in the visible
// area, at every panel size in both looks. With VANTREL_PICTURES_DIR set,
// the popover after the click goes there.
TEST_F(EventDetailPopoverTest, TheDeleteChoicesOfATallPopoverComeIntoView)
{
    forEachLook([&](const char* shade, const PanelPalette& palette, const char* size, PanelMetrics metrics) {
        for (const std::string way : {"click", "key", "opened"}) {
            SCOPED_TRACE(std::string(shade) + ", " + size + ", " + way);
            RecordingDetailActions actions;
            actions.recurring = true;
            EventDetailPopover popover(actions);
            PanelEventDetail detail = richDetail();
            detail.item.notes = std::string("Agenda\n") + std::string(60, '-') + "\nMinutes";
            showLooking(popover, detail, metrics, palette);
            auto* scroll = popover.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_NE(scroll, nullptr);
            QScrollBar* bar = scroll->verticalScrollBar();
            ASSERT_GT(bar->maximum(), 200) << "the popover scrolls";
            if (way == "click") {
                // Scrolled half way down, Delete pressed with the mouse.
                bar->setValue(bar->maximum() / 2);
                QApplication::processEvents();
                QPushButton* del = popover.button(QStringLiteral("Delete"));
                ASSERT_NE(del, nullptr);
                ASSERT_EQ(shownPart(popover, del), QRect(QPoint(0, 0), del->size()));
                QTest::mouseClick(del, Qt::LeftButton);
            } else if (way == "key") {
                ASSERT_EQ(bar->value(), 0);
                QTest::keyClick(&popover, Qt::Key_Delete);
            } else {
                popover.setConfirmingDelete(true);
            }
            QApplication::processEvents();
            ASSERT_TRUE(popover.confirmingDelete());
            for (const QString& text : {QStringLiteral("Delete this event only"), QStringLiteral("All future events"),
                                        QStringLiteral("Cancel")}) {
                QPushButton* button = popover.button(text);
                ASSERT_NE(button, nullptr) << text.toStdString();
                EXPECT_EQ(shownPart(popover, button), QRect(QPoint(0, 0), button->size())) << text.toStdString();
            }
            if (const QString dir = picturesDirectory(); !dir.isEmpty() && way == "click")
                popover.grab().save(dir + "/detail-tall-delete-choices-" + size + "-" + shade + ".png");
            QTest::mouseClick(popover.button(QStringLiteral("All future events")), Qt::LeftButton);
            EXPECT_EQ(actions.calls, std::vector<std::string>{"delete future"});
        }
    });
}

// The columns of a label's first line where something is drawn.
std::pair<int, int> firstLineInk(QLabel* label)
{
    const QImage image = label->grab().toImage();
    const QRgb ground = image.pixel(0, image.height() - 1);
    int left = image.width();
    int right = -1;
    for (int y = 0; y < label->fontMetrics().height() && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != ground) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

// A title longer than three lines ends the third with "…", the whole title
// staying its spoken name; a title that reads from the right starts at the
// right edge, one from the left at the left edge.
TEST_F(EventDetailPopoverTest, TheTitleTakesThreeLinesAtMostAndReadsInItsOwnDirection)
{
    for (const auto& [sizeName, metrics] : popoverSizes) {
        for (const auto& [direction, title] : longTitles) {
            SCOPED_TRACE(std::string(direction) + " at " + sizeName);
            RecordingDetailActions actions;
            EventDetailPopover popover(actions);
            QLabel* label = showTitled(popover, title, metrics);
            ASSERT_NE(label, nullptr);
            // Compared without the marks that isolate the title's direction.
            const auto letters = [](QString text) {
                text.remove(QRegularExpression(QStringLiteral("[\u200E\u200F\u2066-\u2069]")));
                return text;
            };
            const QStringList lines = label->text().split(QChar::LineSeparator);
            EXPECT_EQ(lines.size(), 3);
            EXPECT_TRUE(letters(lines.back()).endsWith(QStringLiteral("\u2026"))) << lines.back().toStdString();
            for (const QString& line : lines)
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width());
            EXPECT_GE(label->contentsRect().height(), 3 * label->fontMetrics().lineSpacing());
            const QString kept = letters(lines.join(QLatin1Char(' '))).chopped(1).trimmed();
            EXPECT_TRUE(QString::fromStdString(title).startsWith(kept)) << kept.toStdString();
            EXPECT_EQ(label->accessibleName(), QString::fromStdString(isolatedText(title)));
        }
        for (const auto& [title, fromRight] :
             {std::pair("Standup", false), std::pair("\u05E4\u05D2\u05D9\u05E9\u05D4", true)}) {
            RecordingDetailActions actions;
            EventDetailPopover popover(actions);
            QLabel* label = showTitled(popover, title, metrics);
            ASSERT_NE(label, nullptr);
            const auto [left, right] = firstLineInk(label);
            ASSERT_LE(left, right) << title;
            if (fromRight)
                EXPECT_GT(left, label->width() / 2) << sizeName;
            else
                EXPECT_LT(right, label->width() / 2) << sizeName;
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
