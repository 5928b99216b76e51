// The agenda list over the sample data set: headings, the now line, the
// overdue block, reminder checkboxes, Join buttons, one and two clicks,
// right clicks, hover spans, keyboard focus drawing and scrolling, and the
// rows' spoken texts.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <iostream>

#include "CalendarCore/Support/UntrustedText.h"
#include "Vantrel/Panel/Views/AgendaItemDelegate.h"
#include "Vantrel/Panel/Views/AgendaRowText.h"
#include "Vantrel/Panel/Views/AgendaView.h"
#include "Vantrel/Panel/Views/PanelViewsTestSupport.h"
#include "Vantrel/Panel/Views/PlainText.h"
#include "Vantrel/Shell/DebugSnapshot.h"
#include "Vantrel/Shell/ReducedMotion.h"
#include "Vantrel/Shell/ThemeController.h"
#include "support/DrawnContrast.h"
#include "support/ManualAnimationClock.h"
#include "support/ReducedMotionOverride.h"

using namespace vantrel;
using namespace vantrel::testsupport;

namespace {
namespace VANTREL_TEST_FILE {

// Initialised with the program's other static objects, so the call is made before main() starts
// the tests and not from inside one of them.
const bool withApplication = test::wantApplication(__FILE__);

// Writes each press the view hands on to `log` ("detail <id>", "menu <id>",
// ...); it shows no menu.
class RecordingInteraction : public AgendaInteraction {
public:
    // Keeps a reference, not a copy, so the vector must outlive this object. In the fixture `log`
    // is declared before `interaction` for that reason.
    explicit RecordingInteraction(std::vector<std::string>& log) : log_(log) {}
    // This and contextMenu() log the row's id, while join() and edit() log the item's id. An
    // expectation has to be built from the matching one, so a click on one meeting row may be
    // checked against two different ids.
    void openDetail(AgendaRow row) override { log_.push_back("detail " + row.id()); }
    std::unique_ptr<QMenu> contextMenu(AgendaRow row) override
    {
        log_.push_back("menu " + row.id());
        return nullptr;
    }
    void join(DayItem item) override { log_.push_back("join " + item.id()); }
    void edit(DayItem item) override { log_.push_back("edit " + item.id()); }

private:
    std::vector<std::string>& log_;
};

// Builds a shown view over the sample items at a fixed time and records what it reports. Presses
// reach `log` by two ways, the interaction object and the signals connected in SetUp(), so the
// order of entries across both can be checked in one place. Hovered spans go to `spans`. Each test
// gets a fresh fixture, hence empty logs.
class AgendaViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        // A fixed time keeps every expected text stable: "Now, 10:05 AM" and "Today, March 14,
        // 2025" follow from it, as does which sample meeting counts as under way. The result is
        // dereferenced unchecked, so the date and time given must exist in the calendar.
        now = *calendar.instant(2025, 3, 14, 10, 5);
        today = DayDate::containing(now, calendar);
        const auto all = sampleItems(calendar, now);
        // Splits the samples into the two lists the builder takes. The range is half open: with
        // today March 14 it keeps March 14 to 20 and drops March 21. Overdue are reminders still
        // open from before today; since those days lie outside the range, no item lands in both
        // lists.
        for (const auto& i : all) {
            if (i.day >= today && i.day < today.addingDays(7))
                days.push_back(i);
            if (i.isReminder && !i.isCompleted && i.day < today)
                overdue.push_back(i);
        }
        // The flags are positional. The second is whether the overdue block is expanded, which the
        // chevron test toggles; here it is true, so the overdue rows themselves are in `rows` and
        // tests can find them.
        AgendaBuilder builder(calendar, AgendaBuilder::Options{true, true, false, false, false, false});
        rows = builder.rows(days, overdue, today, 7, today, now, {});
        view = std::make_unique<AgendaView>(content(rows));
        view->resize(340, 2000); // every row laid out
        view->show();
        // The view gets a plain pointer and does not own the object. Members are destroyed in
        // reverse order of declaration, so `view` goes before `interaction` and `log`, and can't
        // reach them after their end.
        view->setInteraction(&interaction);
        QObject::connect(view.get(), &AgendaView::overdueToggleRequested, [this] { log.push_back("toggle overdue"); });
        QObject::connect(view.get(), &AgendaView::completionRequested, [this](const DayItem& i, bool c) {
            log.push_back(std::string(c ? "complete " : "reopen ") + i.id());
        });
        // A cleared hover is recorded too, as an entry without a value. Tests must therefore tell
        // an empty `spans`, nothing reported yet, from a last entry that is std::nullopt.
        QObject::connect(view.get(), &AgendaView::hoveredSpanChanged,
                         [this](std::optional<DayRange> s) { spans.push_back(s); });
    }

    // Makes a complete content value around the given rows, so a test changes one aspect, such as
    // the focused or the flashed row's id, while metrics, days and time stay the same. Leaving an
    // id out means no such row; passing the result to setContent() is how tests take a focus or a
    // flash away again.
    AgendaContent content(std::vector<AgendaRow> r, std::optional<std::string> focused = std::nullopt,
                          std::optional<std::string> flashed = std::nullopt,
                          PanelPalette palette = PanelPalette::light())
    {
        return AgendaContent{std::move(r),       PanelMetrics::medium, usFormatting(),    today, today, now, true,
                             std::move(focused), std::move(flashed),   std::move(palette)};
    }

    // Finds the first match in `rows` and gives -1 if there is none. Rule out -1 before indexing
    // the vector, as the cast to std::size_t would turn it into a huge number. Predicates run on
    // headings and the now line too, where item() is null, so they test item() before they use it.
    int indexOf(const std::function<bool(const AgendaRow&)>& pred) const
    {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (pred(rows[i]))
                return static_cast<int>(i);
        return -1;
    }

    // In viewport coordinates, and only right for the view's present size, scroll position and
    // content; ask again after changing any of them. The index is a place in `rows`, which matches
    // the model's row as long as the view shows those same rows.
    QRectF rectOf(int i) const { return QRectF(view->visualRect(view->listModel()->index(i))); }

    // Reads the text through the model's accessible text role, the one assistive technology is
    // given, and not through the text helpers, so the model's part is tested along with the
    // wording.
    QString spoken(int i) const
    {
        return blanks(view->listModel()->data(view->listModel()->index(i), Qt::AccessibleTextRole).toString());
    }

    PlatformCalendar calendar = usCalendar();
    Instant now;
    // A placeholder until SetUp() works out the day that holds `now`.
    DayDate today = DayDate::minimum;
    std::vector<DayItem> days, overdue;
    std::vector<AgendaRow> rows;
    // Must stay ahead of `interaction`, whose initialiser takes a reference to it.
    std::vector<std::string> log;
    RecordingInteraction interaction{log};
    std::unique_ptr<AgendaView> view;
    std::vector<std::optional<DayRange>> spans;
};

TEST_F(AgendaViewTest, SampleRowsHaveHeadingsNowLineAndOverdueBlock)
{
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows[0].kindCase(), AgendaRow::KindCase::overdueHeading);
    EXPECT_TRUE(spoken(0).startsWith(QStringLiteral("Overdue reminders, ")));
    EXPECT_TRUE(spoken(0).endsWith(QStringLiteral(", expanded")));
    // The rows start at today, so the first day heading found is today's. It must come after index
    // 0, which the overdue heading holds.
    const int todayHeading =
        indexOf([](const AgendaRow& r) { return r.kindCase() == AgendaRow::KindCase::dayHeading; });
    ASSERT_GT(todayHeading, 0);
    EXPECT_EQ(spoken(todayHeading), QStringLiteral("Today, March 14, 2025"));
    // std::get_if gives null for a row of another kind, so the day is compared for day headings
    // only. Finding the heading by its day and not by its place keeps the test independent of how
    // many items today has.
    const int tomorrow = indexOf([this](const AgendaRow& r) {
        const auto* h = std::get_if<AgendaRow::DayHeading>(&r.kind());
        return h && h->day == today.addingDays(1);
    });
    ASSERT_GT(tomorrow, todayHeading);
    EXPECT_EQ(spoken(tomorrow), QStringLiteral("Tomorrow, March 15, 2025"));
    const int nowLine = indexOf([](const AgendaRow& r) { return r.kindCase() == AgendaRow::KindCase::nowLine; });
    // The now line belongs to today, so it has to fall between today's heading and tomorrow's,
    // whatever the number of today's rows before and after it.
    ASSERT_GT(nowLine, todayHeading);
    EXPECT_LT(nowLine, tomorrow);
    EXPECT_EQ(spoken(nowLine), QStringLiteral("Now, 10:05 AM"));
    // Row heights follow the builder's.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rectOf(static_cast<int>(i)).height(), AgendaBuilder::rowHeight(rows[i], PanelMetrics::medium));
    // Overdue rows read "overdue" and show their due day in the time column.
    const int overdueRow = indexOf([](const AgendaRow& r) { return r.isOverdueRow(); });
    ASSERT_GT(overdueRow, 0);
    EXPECT_TRUE(spoken(overdueRow).endsWith(QStringLiteral("overdue")));
    // An overdue reminder has a single line in its time column, its due day in red. A multi-day
    // event, by contrast, gets two lines in a test further down.
    const auto lines =
        AgendaRowText::timeLines(*rows[static_cast<std::size_t>(overdueRow)].item(), true, true, usFormatting());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tone, AgendaRowText::TimeLine::Tone::red);
    // Clicking the overdue heading toggles it.
    const QRectF heading = rectOf(0);
    // Comparing the whole log shows that the heading click caused one toggle and nothing else: a
    // detail opened by the same click would be a second entry and fail the test.
    click(view->viewport(), heading.center(), 100);
    EXPECT_EQ(log, std::vector<std::string>{"toggle overdue"});
}

TEST_F(AgendaViewTest, CheckboxJoinAndRowClicksGoWhereTheyShould)
{
    // Overdue rows are left out because they are reminders as well and stand first in the list;
    // without that condition the search would stop at one of them. Future occurrences are left out
    // too.
    const int reminder = indexOf([](const AgendaRow& r) {
        return r.item() && r.item()->isReminder && !r.item()->isFutureOccurrence && !r.isOverdueRow();
    });
    ASSERT_GE(reminder, 0);
    const DayItem& reminderItem = *rows[static_cast<std::size_t>(reminder)].item();
    // The places to click come from the view's own delegate and the row's real rectangle, so the
    // test follows the layout when sizes change and has no coordinates of its own to keep up to
    // date.
    const auto rl = view->delegate()->itemLayout(view->content(), reminderItem, rectOf(reminder));
    click(view->viewport(), rl.checkboxHit.center(), 1000);
    ASSERT_EQ(log.size(), 1u);
    // The expected word depends on the sample: an open reminder asks to be completed, one already
    // done asks to be reopened. The signal carries the wanted new state, not the present one.
    EXPECT_EQ(log[0], (reminderItem.isCompleted ? "reopen " : "complete ") + reminderItem.id());

    const int meeting =
        indexOf([this](const AgendaRow& r) { return r.item() && AgendaRowText::isJoinable(*r.item(), now); });
    ASSERT_GE(meeting, 0) << "the sample set has a meeting under way";
    const DayItem& meetingItem = *rows[static_cast<std::size_t>(meeting)].item();
    const auto ml = view->delegate()->itemLayout(view->content(), meetingItem, rectOf(meeting));
    // The size tells which of two things the layout put in this place: 52 by 22 is the Join
    // button, 14 by 14 the bare video symbol checked below.
    EXPECT_EQ(ml.join.size(), QSizeF(52, 22));
    click(view->viewport(), ml.join.center(), 5000);
    EXPECT_EQ(log.back(), "join " + meetingItem.id());
    // The row itself: one click opens the detail, a second the editor.
    click(view->viewport(), ml.text.center(), 9000);
    // The numbers given to click() keep growing, and only 9000 and 9100 lie close together. That
    // pair makes the second click a double one; the others are thousands apart, so each counts as
    // a click of its own.
    click(view->viewport(), ml.text.center(), 9100);
    ASSERT_GE(log.size(), 4u);
    // By now the log holds four entries: the checkbox, the join, the detail and the edit. The
    // first click of the pair has already opened the detail by the time the second asks for the
    // editor, so both are expected, in this order.
    EXPECT_EQ(log[log.size() - 2], "detail " + rows[static_cast<std::size_t>(meeting)].id());
    EXPECT_EQ(log.back(), "edit " + meetingItem.id());
    // A right click asks for the menu; a null menu shows nothing.
    click(view->viewport(), ml.text.center(), 20000, Qt::RightButton);
    EXPECT_EQ(log.back(), "menu " + rows[static_cast<std::size_t>(meeting)].id());
    // A meeting not yet within ten minutes shows the video symbol and no Join button.
    DayItem later = meetingItem;
    // The limit itself counts as within. At 10:05 a start at 10:16 is 11 minutes off and can't be
    // joined; at 10:06 it is exactly 10 minutes off and can. `later` is a copy, so the row in the
    // view stays as it was.
    later.start = now + std::chrono::minutes(11);
    later.end = now + std::chrono::minutes(60);
    EXPECT_FALSE(AgendaRowText::isJoinable(later, now));
    EXPECT_TRUE(AgendaRowText::isJoinable(later, now + std::chrono::minutes(1)));
    EXPECT_EQ(view->delegate()->itemLayout(view->content(), later, rectOf(meeting)).join.size(), QSizeF(14, 14));
    // A reminder never joins.
    later.isReminder = true;
    EXPECT_FALSE(AgendaRowText::isJoinable(later, now + std::chrono::minutes(1)));
}

// Assistive technology finds a reminder's checkbox and a joinable meeting's
// Join button inside their rows, and can press them.
TEST_F(AgendaViewTest, CheckboxAndJoinAreAccessibleControlsInsideTheirRows)
{
    // Qt keeps this object and hands out the same one on later queries, so the test must not
    // delete it.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // One child for each row, headings and the now line included. The rest of the test relies on
    // this when it uses an index into `rows` as a child number.
    ASSERT_EQ(list->childCount(), static_cast<int>(rows.size()));

    const int reminder = indexOf([](const AgendaRow& r) {
        return r.item() && r.item()->isReminder && !r.item()->isFutureOccurrence && !r.isOverdueRow();
    });
    ASSERT_GE(reminder, 0);
    const DayItem& reminderItem = *rows[static_cast<std::size_t>(reminder)].item();
    QAccessibleInterface* reminderRow = list->child(reminder);
    ASSERT_NE(reminderRow, nullptr);
    EXPECT_EQ(reminderRow->role(), QAccessible::Button);
    EXPECT_EQ(blanks(reminderRow->text(QAccessible::Name)), spoken(reminder));
    ASSERT_EQ(reminderRow->childCount(), 1);
    QAccessibleInterface* checkbox = reminderRow->child(0);
    EXPECT_EQ(checkbox->role(), QAccessible::CheckBox);
    // The title goes through isolatedText() in the expectation because the spoken name is built
    // from that form and not from the raw title.
    EXPECT_EQ(checkbox->text(QAccessible::Name),
              QStringLiteral("Complete ") + QString::fromStdString(isolatedText(reminderItem.title)));
    EXPECT_TRUE(checkbox->state().checkable);
    EXPECT_EQ(checkbox->state().checked, reminderItem.isCompleted);
    EXPECT_EQ(checkbox->parent(), reminderRow);
    EXPECT_EQ(reminderRow->indexOfChild(checkbox), 0);
    const auto layout = view->delegate()->itemLayout(view->content(), reminderItem, rectOf(reminder));
    // Accessible rectangles are in screen coordinates. The layout's fractional rectangle is first
    // widened to whole pixels and then mapped, and the expectation does it in the same order, as
    // rounding after the mapping could differ by a pixel.
    EXPECT_EQ(checkbox->rect(), QRect(view->viewport()->mapToGlobal(layout.checkboxHit.toAlignedRect().topLeft()),
                                      layout.checkboxHit.toAlignedRect().size()));
    // The action takes the same path as a click: it ends in the view's completion signal, so the
    // log entry matches the one in the mouse test. It is handled before doAction() returns, with
    // no event loop in between.
    checkbox->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], (reminderItem.isCompleted ? "reopen " : "complete ") + reminderItem.id());

    const int meeting =
        indexOf([this](const AgendaRow& r) { return r.item() && AgendaRowText::isJoinable(*r.item(), now); });
    ASSERT_GE(meeting, 0);
    const DayItem& meetingItem = *rows[static_cast<std::size_t>(meeting)].item();
    QAccessibleInterface* meetingRow = list->child(meeting);
    ASSERT_EQ(meetingRow->childCount(), 1);
    QAccessibleInterface* join = meetingRow->child(0);
    EXPECT_EQ(join->role(), QAccessible::Button);
    EXPECT_EQ(join->text(QAccessible::Name), QStringLiteral("Join ") +
                                                 QString::fromStdString(meetingItem.meetingLink->providerName) +
                                                 QStringLiteral(" meeting"));
    join->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(log.back(), "join " + meetingItem.id());
    // Pressing the row opens the detail even though the row contains a Join button. The two
    // actions stay separate, and pressing the child just above did not press the row.
    meetingRow->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(log.back(), "detail " + rows[static_cast<std::size_t>(meeting)].id());

    // Headings are list items and contain nothing.
    const int heading = indexOf([](const AgendaRow& r) { return r.kindCase() == AgendaRow::KindCase::dayHeading; });
    EXPECT_EQ(list->child(heading)->role(), QAccessible::ListItem);
    EXPECT_EQ(list->child(heading)->childCount(), 0);

    // The debug snapshots' accessibility text shows the controls too.
    const std::string tree = DebugSnapshot::accessibilityTree(*view);
    EXPECT_NE(tree.find("CheckBox label \"Complete " + reminderItem.title + "\""), std::string::npos) << tree;
    EXPECT_NE(tree.find("Button label \"Join " + meetingItem.meetingLink->providerName + " meeting\""),
              std::string::npos)
        << tree;
}

// A debug snapshot drops the list's accessible object to read it afresh;
// the view lives on and its next change must not reach the dropped object
// (it once did, and a debug run crashed on the next hand-over).
TEST_F(AgendaViewTest, ChangesAfterASnapshotDroppedTheAccessibleListReachNoDroppedObject)
{
    // Querying here creates the accessible list. Without it the snapshot would have no earlier
    // object to drop, and the changes that follow would prove nothing.
    ASSERT_NE(QAccessible::queryAccessibleInterface(view.get()), nullptr);
    DebugSnapshot::accessibilityTree(*view);
    // Two kinds of change are sent through after the drop: first one that only moves the focus to
    // the last row, then one that removes every row. The query below must then find a working list
    // with no children.
    view->setContent(content(rows, rows.back().id()));
    view->setContent(content({}));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->childCount(), 0);
}

TEST_F(AgendaViewTest, HoverReportsTheItemsDaysAndClearsOnlyItsOwn)
{
    // Looks for an item by the days it covers, not by its title. The span is worked out with the
    // fixture's calendar, hence the captured `this`.
    const int multi = indexOf(
        [this](const AgendaRow& r) { return r.item() && AgendaRowText::span(*r.item(), calendar).count() > 1; });
    ASSERT_GE(multi, 0) << "the sample set has an event over three days";
    moveMouse(view->viewport(), rectOf(multi).center());
    ASSERT_FALSE(spans.empty());
    ASSERT_TRUE(spans.back().has_value());
    EXPECT_GT(spans.back()->count(), 1);
    // Moving straight from one item to another must replace the reported span. The last entry then
    // covers one day, with no need for the pointer to leave the list first.
    const int other = indexOf([](const AgendaRow& r) { return r.item() && r.item()->isTimed(); });
    moveMouse(view->viewport(), rectOf(other).center());
    ASSERT_TRUE(spans.back().has_value());
    EXPECT_EQ(spans.back()->count(), 1);
    // The model's hovered row is cleared by hand before the view is told that the pointer left.
    // After both steps the last report must be the one without a span.
    view->listModel()->setHoveredRowID(std::nullopt);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    EXPECT_FALSE(spans.back().has_value());
}

TEST_F(AgendaViewTest, KeyboardFocusDrawsAnAccentOutlineAndScrollsIntoView)
{
    // The fixture's view is tall enough for all rows, so nothing would have to scroll. At 200 high
    // the last rows lie outside, and processing events lets the new size take effect before rows
    // are measured.
    view->resize(340, 200);
    QApplication::processEvents();
    int target = -1;
    // Searches from the end, since the last focusable row is the one furthest out of sight. The
    // counter is signed on purpose: an unsigned one would never drop below 0 and the loop would
    // not end.
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i)
        if (rows[static_cast<std::size_t>(i)].isFocusable()) {
            target = i;
            break;
        }
    ASSERT_GT(target, 0);
    view->scrollToTop();
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    view->setContent(content(rows, rows[static_cast<std::size_t>(target)].id()));
    const QRect r = view->visualRect(view->listModel()->index(target));
    // The whole row has to be visible, not just a part. QRect::bottom() is the last pixel inside
    // the rectangle, top plus height minus 1, so a row ending exactly at the viewport's edge still
    // passes with "less than".
    EXPECT_TRUE(r.top() >= 0 && r.bottom() < view->viewport()->height() && r.width() == view->viewport()->width())
        << "the focused row is scrolled into view: " << r.top() << " " << r.bottom() << " in "
        << view->viewport()->height();
    const QImage focused = view->viewport()->grab().toImage();
    view->setContent(content(rows, std::nullopt));
    const QImage plain = view->viewport()->grab().toImage();
    // The outline runs along the highlight's left edge, 8 in from the row.
    const qreal dpr = focused.devicePixelRatio();
    // The grabbed image is in device pixels, so both coordinates are scaled. Aiming at 8.5 hits
    // the middle of a line one pixel wide that starts at 8: pixel 8 at a ratio of 1, pixel 17 at a
    // ratio of 2.
    const QPoint probe(static_cast<int>(8.5 * dpr), static_cast<int>((r.center().y()) * dpr));
    const QColor edge = focused.pixelColor(probe);
    const QColor accent = PanelPalette::light().accent;
    EXPECT_GT(edge.blue(), edge.red() + 60) << "accent-coloured outline";
    // Compares the same pixel without the focus, so a row that is bluish there anyway can't pass
    // for an outline.
    EXPECT_NE(focused.pixelColor(probe), plain.pixelColor(probe));
    (void)accent;
    // Clearing the focus does not scroll.
    const int before = view->verticalScrollBar()->value();
    view->setContent(content(rows, std::nullopt));
    EXPECT_EQ(view->verticalScrollBar()->value(), before);
    view->scrollToTop();
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

// Resting the pointer on a meeting's Join button shows the button's own tip,
// "Join <provider> meeting (Ctrl+J)"; elsewhere on the row the row's, its
// title.
TEST_F(AgendaViewTest, TheJoinButtonHasATooltipOfItsOwn)
{
    const int meeting =
        indexOf([this](const AgendaRow& r) { return r.item() && AgendaRowText::isJoinable(*r.item(), now); });
    ASSERT_GE(meeting, 0);
    const DayItem& item = *rows[static_cast<std::size_t>(meeting)].item();
    const auto layout = view->delegate()->itemLayout(view->content(), item, rectOf(meeting));
    QWidget* viewport = view->viewport();
    // Moves the pointer and then sends the help event itself, because Qt would otherwise show a
    // tip only after its own delay. Gives an empty string if no tip is visible, so a missing tip
    // fails the comparison and an old text is not read by mistake.
    const auto rest = [&](QPointF at) {
        moveMouse(viewport, at);
        QHelpEvent help(QEvent::ToolTip, at.toPoint(), viewport->mapToGlobal(at.toPoint()));
        QApplication::sendEvent(viewport, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString provider = QString::fromStdString(item.meetingLink->providerName);
    const QString pictures = qEnvironmentVariable("VANTREL_PICTURES_DIR");
    // The palette belongs to the whole application and would carry over into later tests, so it is
    // put back after the loop. The loop uses EXPECT and not ASSERT, which would leave the test
    // before that line on a failure.
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const PanelPalette palette = dark ? PanelPalette::dark() : PanelPalette::light();
        QApplication::setPalette(dark ? ThemeController::darkPalette() : ThemeController::lightPalette());
        view->setPalette(palette.qtPalette());
        view->setContent(content(rows, std::nullopt, std::nullopt, palette));
        EXPECT_EQ(rest(layout.join.center()), QStringLiteral("Join ") + provider + QStringLiteral(" meeting (Ctrl+J)"));
        if (!pictures.isEmpty()) {
            // The row with the tip under the pointer, as a person sees it.
            QImage shot(QSize(340, 90), QImage::Format_ARGB32);
            shot.fill(palette.windowBackground);
            QPainter p(&shot);
            const QRect row = rectOf(meeting).toRect();
            p.drawImage(QPoint(0, 10), viewport->grab(row).toImage());
            // Qt draws a tip in a top-level window of its own, so the grab of the viewport doesn't
            // contain it. It is found among the top-level widgets by class name and painted in.
            // The min() keeps it 4 pixels inside the right edge of the 340 wide picture: a tip 200
            // wide starts at 136 at the latest.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->inherits("QTipLabel") && w->isVisible())
                    p.drawImage(QPointF(std::min(layout.join.center().x(), 336.0 - w->width()), 10 + row.height() + 16),
                                w->grab().toImage());
            }
            p.end();
            QDir().mkpath(pictures);
            EXPECT_TRUE(
                shot.save(pictures + QStringLiteral("/agenda-join-tooltip-%1.png").arg(dark ? "dark" : "light")));
        }
        EXPECT_EQ(rest(layout.text.center()),
                  view->listModel()->data(view->listModel()->index(meeting), Qt::ToolTipRole).toString());
        // Takes the tip away so that the next look starts with none showing.
        QToolTip::hideText();
    }
    QApplication::setPalette(original);

    // A name Qt would take for markup shows literally.
    DayItem marked = item;
    marked.meetingLink->providerName = "<b>Meet</b>";
    EXPECT_EQ(AgendaItemDelegate::joinToolTip(marked),
              PlainText::toolTip(QStringLiteral("Join <b>Meet</b> meeting (Ctrl+J)")));
}

// A flashed row's accent fill rises over 0.3 s, quickly at first and
// slowly at the end, and falls again the same way when the flash ends; with
// reduced motion it shows and goes at once. The frames (start, middle, end
// of the rise) go to VANTREL_PICTURES_DIR, light and dark.
TEST_F(AgendaViewTest, AFlashRisesAndFallsOverAThirdOfASecond)
{
    // From here on animations move only by advance(), so each check sees an exact point in time
    // however slow the machine is. advance(0) gives a newly started animation its first step
    // without time passing.
    test::ManualAnimationClock animations;
    const int target = indexOf([](const AgendaRow& r) { return r.item() && r.item()->isTimed(); });
    ASSERT_GE(target, 0);
    const std::string id = rows[static_cast<std::size_t>(target)].id();
    const QRect row = rectOf(target).toRect();
    // Between the highlight's left edge (8 in) and the content (16 in): the
    // fill and nothing else.
    const QPoint probe(12, row.center().y());
    // The list doesn't paint its own ground, so the grab is laid over the panel's background as it
    // would be on screen. Scaling it to the viewport's logical size lets `probe` be used unchanged
    // at any device pixel ratio.
    const auto frame = [&](const PanelPalette& palette) {
        QImage shot(view->viewport()->size(), QImage::Format_ARGB32);
        shot.fill(palette.windowBackground);
        QPainter p(&shot);
        p.drawImage(0, 0, view->viewport()->grab().toImage().scaled(view->viewport()->size()));
        p.end();
        return shot;
    };
    const QString pictures = qEnvironmentVariable("VANTREL_PICTURES_DIR");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const PanelPalette palette = dark ? PanelPalette::dark() : PanelPalette::light();
        view->setPalette(palette.qtPalette()); // as inside the panel
        view->setContent(content(rows, std::nullopt, std::nullopt, palette));
        // Longer than any fade, so what is left of the previous round has ended and the background
        // is read from a row at rest.
        animations.advance(1000);
        // How far the fill has come, 0 none, 1 the whole flash, read in the
        // channel where the accent differs most from the background.
        const QColor background = frame(palette).pixelColor(probe);
        // Reads red if accent and background differ more in red, else blue, so a tie gives blue.
        // On a white ground, an accent without red but with full blue differs by 255 in red and 0
        // in blue; red is read, where the fill shows best.
        const auto channel = [&](const QColor& c) {
            return std::abs(palette.accent.red() - background.red()) >
                           std::abs(palette.accent.blue() - background.blue())
                       ? c.red()
                       : c.blue();
        };
        const int plain = channel(background);
        // The full flash is 15 percent of the way from the background to the accent. If the
        // channel is 255 for the background and 55 for the accent, the full value is 255 - 200 *
        // 0.15 = 225.
        const int full = qRound(plain + (channel(palette.accent) - plain) * 0.15);
        // Guards the measurement itself. With a distance above 20, one step of the channel is less
        // than 0.05 of the flash, so the tightest tolerance below still allows for rounding by one
        // step.
        ASSERT_GT(std::abs(full - plain), 20);
        const auto level = [&](const char* name) {
            const QImage shot = frame(palette);
            if (!pictures.isEmpty()) {
                QDir().mkpath(pictures);
                // Keeps some rows around the flashing one: five row heights, starting two above
                // it, or at the top edge if there is less room.
                const QRect around(0, std::max(0, row.top() - 2 * row.height()), shot.width(), 5 * row.height());
                EXPECT_TRUE(shot.copy(around).save(
                    pictures + QStringLiteral("/agenda-flash-%1-%2.png").arg(dark ? "dark" : "light", name)));
            }
            return double(channel(shot.pixelColor(probe)) - plain) / (full - plain);
        };

        view->setContent(content(rows, std::nullopt, id, palette));
        animations.advance(0);
        EXPECT_NEAR(level("start"), 0, 0.05) << "rises from nothing";
        animations.advance(150);
        // Half the time leaves a half, and easing out squares it: 1 - 0.5 * 0.5 = 0.75. An even
        // rise would read 0.5 and a cubic one 0.875, both outside the tolerance.
        EXPECT_NEAR(level("middle"), 0.75, 0.1) << "three quarters at half time (easing out)";
        animations.advance(150);
        EXPECT_NEAR(level("end"), 1, 0.05);

        view->setContent(content(rows, std::nullopt, std::nullopt, palette));
        animations.advance(0);
        EXPECT_NEAR(level("fall-start"), 1, 0.05) << "falls from the whole flash";
        animations.advance(150);
        // The fall uses the same curve the other way: three quarters of it is done at half time,
        // so a quarter of the fill remains.
        EXPECT_NEAR(level("fall-middle"), 0.25, 0.1);
        animations.advance(150);
        EXPECT_NEAR(level("fall-end"), 0, 0.05);

        // Reduced motion: at once.
        const testsupport::ReducedMotionOverride reducedMotion(true);
        view->setContent(content(rows, std::nullopt, id, palette));
        animations.advance(0);
        EXPECT_NEAR(level("reduced"), 1, 0.05);
        view->setContent(content(rows, std::nullopt, std::nullopt, palette));
        animations.advance(0);
        EXPECT_NEAR(level("reduced-gone"), 0, 0.05);
    }
}

// A click on the overdue heading turns its chevron a quarter turn, easing
// in and out over 0.15 s, and a second click turns it back; with reduced
// motion it jumps. The drawn chevron shows each angle the turn reaches.
TEST_F(AgendaViewTest, TheOverdueChevronTurnsOverPointOneFiveSecondsEasingInAndOut)
{
    test::ManualAnimationClock animations;
    // The test plays the owner of this state: the view only asks for a toggle and draws whatever
    // content it is given next.
    bool expanded = true;
    PanelPalette palette = PanelPalette::light();
    const auto show = [&] {
        AgendaBuilder builder(calendar, AgendaBuilder::Options{true, expanded, false, false, false, false});
        view->setContent(
            content(builder.rows(days, overdue, today, 7, today, now, {}), std::nullopt, std::nullopt, palette));
    };
    // Runs while the click is still being handled, so `expanded` is already flipped and the new
    // rows are in place when press() returns. SetUp()'s own connection to the same signal still
    // adds its log entry.
    QObject::connect(view.get(), &AgendaView::overdueToggleRequested, view.get(), [&] {
        expanded = !expanded;
        show();
    });
    // Measured once and used throughout: the overdue heading is row 0 whether the block is
    // expanded or collapsed, so it doesn't move when the rows below it come and go.
    const QRect heading = rectOf(0).toRect();
    ASSERT_EQ(view->listModel()->row(0)->kindCase(), AgendaRow::KindCase::overdueHeading);
    const auto chevron = [&] {
        // The trailing end of the heading, where the chevron alone is drawn.
        const QImage shot = view->viewport()->grab().toImage();
        return shot.copy(QRect(heading.right() - 40, heading.top(), 40, heading.height()));
    };
    const QString pictures = qEnvironmentVariable("VANTREL_PICTURES_DIR");
    auto* model = view->listModel();
    const auto press = [&] {
        // The last argument is a wait of 500 ms before the press, which keeps two presses in a row
        // apart. It is real time and doesn't move the manual animation clock.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, heading.center(), 500);
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        palette = dark ? PanelPalette::dark() : PanelPalette::light();
        view->setPalette(palette.qtPalette()); // as inside the panel
        // A round ends with the block collapsed. Opening it again here may start a turn, which the
        // 1000 ms below bring to its end, so each look starts from a chevron at rest at 90
        // degrees.
        expanded = true;
        show();
        const auto keep = [&](const QImage& image, const char* name) {
            if (!pictures.isEmpty()) {
                QDir().mkpath(pictures);
                image.save(pictures + QStringLiteral("/overdue-chevron-%1-%2.png").arg(dark ? "dark" : "light", name));
            }
        };
        animations.advance(1000);
        const QImage open = chevron();
        keep(open, "expanded");
        EXPECT_EQ(model->chevronAngle(), 90);

        press();
        ASSERT_FALSE(expanded);
        animations.advance(0);
        EXPECT_NEAR(model->chevronAngle(), 90, 0.5) << "starts where it was";
        EXPECT_EQ(chevron(), open);
        // 30 of 150 ms is a fifth of the time. Easing in gives 2 * 0.2 * 0.2 = 0.08 of the turn,
        // so the angle is 90 - 7.2 = 82.8 degrees; an even turn would already be at 72.
        animations.advance(30);
        EXPECT_NEAR(model->chevronAngle(), 90 - 90 * 0.08, 1) << "slow at first (easing in)";
        animations.advance(45);
        EXPECT_NEAR(model->chevronAngle(), 45, 1) << "half way at half time";
        const QImage middle = chevron();
        keep(middle, "turning");
        EXPECT_NE(middle, open);
        // Now at 120 of 150 ms: a fifth is left, and 0.08 of the turn with it, so the angle is 7.2
        // degrees. The curve is the mirror image of its beginning.
        animations.advance(45);
        EXPECT_NEAR(model->chevronAngle(), 90 * 0.08, 1) << "slow at the end (easing out)";
        animations.advance(30);
        EXPECT_EQ(model->chevronAngle(), 0);
        const QImage closed = chevron();
        keep(closed, "collapsed");
        EXPECT_NE(closed, middle);
        EXPECT_NE(closed, open);

        // Back again, the same way.
        press();
        ASSERT_TRUE(expanded);
        animations.advance(75);
        EXPECT_NEAR(model->chevronAngle(), 45, 1);
        // Both directions pass through 45 degrees at half time, so the picture must match the
        // earlier one pixel for pixel. This shows that the drawing depends on the angle alone and
        // not on which way it turns.
        EXPECT_EQ(chevron(), middle);
        animations.advance(75);
        EXPECT_EQ(model->chevronAngle(), 90);
        EXPECT_EQ(chevron(), open);

        // Reduced motion: the chevron jumps at the click.
        const testsupport::ReducedMotionOverride reducedMotion(true);
        press();
        ASSERT_FALSE(expanded);
        animations.advance(0);
        EXPECT_EQ(model->chevronAngle(), 0);
        EXPECT_EQ(chevron(), closed);
    }
}

// The red due day of an overdue reminder reads 4.5:1 on what its row draws
// under it, in both looks: the panel's ground, the fill of the row under
// the pointer, of the focused row and of a row flashing (wholly shown).
TEST_F(AgendaViewTest, OverdueDueDaysReadOnEveryRowFillInBothLooks)
{
    test::ManualAnimationClock animations;
    const int overdueRow = indexOf([](const AgendaRow& r) { return r.isOverdueRow(); });
    ASSERT_GT(overdueRow, 0);
    const AgendaRow& row = rows[static_cast<std::size_t>(overdueRow)];
    enum class State { plain, hovered, focused, flashing };
    const std::pair<State, const char*> states[] = {{State::plain, "plain"},
                                                    {State::hovered, "hovered"},
                                                    {State::focused, "focused"},
                                                    {State::flashing, "flashing"}};
    for (const PanelPalette& palette : {PanelPalette::light(), PanelPalette::dark()}) {
        const std::string look = palette.isDark ? "dark" : "light";
        for (const auto& [state, name] : states) {
            SCOPED_TRACE(look + ", " + name);
            // Focus and flash are separate arguments of content(), each set only in its own state.
            // Each round therefore shows one fill at a time, and the plain state shows none.
            view->setContent(content(rows, state == State::focused ? std::optional(row.id()) : std::nullopt,
                                     state == State::flashing ? std::optional(row.id()) : std::nullopt, palette));
            // Well past the flash's 0.3 s, so a flash is wholly shown and one left from an earlier
            // round has gone before colours are measured.
            animations.advance(1000);
            // The pointer leaves the list, and comes back onto the row.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(view.get(), &leave);
            const QRectF rect = rectOf(overdueRow);
            if (state == State::hovered)
                moveMouse(view->viewport(), rect.center());
            // Makes sure the state under test is really the one drawn: the row must be hovered in
            // the hovered state and in no other. Otherwise a pass could belong to the wrong fill.
            ASSERT_EQ(view->listModel()->hoveredRowID() == row.id(), state == State::hovered);
            QApplication::processEvents();
            // The list is see-through: drawn on the panel's ground.
            QImage picture(view->size(), QImage::Format_RGB32);
            picture.fill(palette.windowBackground);
            {
                QPainter painter(&picture);
                view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            }
            // Row and layout rectangles are in viewport coordinates, but the picture is of the
            // whole view. The offset between the two has to be added to everything looked up in
            // the picture.
            const QPoint origin = view->viewport()->mapTo(view.get(), QPoint(0, 0));
            const QRectF time = view->delegate()->itemLayout(view->listModel()->content(), *row.item(), rect).time;
            // The due day is one line, centred; the row's fill shows alone
            // near its top edge, inside its outline.
            const QRect textBox = time.toAlignedRect().adjusted(0, 4, 0, -4).translated(origin);
            // Three pixels below the row's top edge and above the text box, which starts 4 pixels
            // into the time column's area. The colour read there is the fill with no text in it,
            // the one the text is compared with.
            const QPoint fillPoint =
                QPoint(static_cast<int>(time.center().x()), static_cast<int>(rect.top()) + 3) + origin;
            const test::DrawnContrast drawn = test::drawnContrast(picture, textBox, fillPoint);
            // Printed on success as well, so the measured contrast of all eight combinations can
            // be read from the test output.
            std::cout << "agenda " << look << " " << name << " due day: " << drawn.describe() << "\n";
            EXPECT_GE(drawn.ratio, 4.5) << drawn.describe();
            // Red, not the label's colour.
            EXPECT_GT(drawn.text.red(), drawn.text.green() + 40) << drawn.describe();
        }
    }
}

TEST(AgendaRowText, TitlesSubtitlesAndPlaceholders)
{
    const auto f = usFormatting();
    DayItem i;
    i.title = "Two\nlines";
    EXPECT_EQ(AgendaRowText::title(i), "Two lines");
    i.title.clear();
    EXPECT_EQ(AgendaRowText::title(i), "Untitled");
    // Space at both ends is dropped and a line break becomes a comma, giving "Room 1, Floor 2".
    // The provider's name goes in front; with false as second argument the location is left out.
    i.location = " Room 1\nFloor 2 ";
    i.meetingLink =
        MeetingLink{"https://meet.example.com/x", "m", "Example Meet", std::nullopt, MeetingLink::Source::url};
    EXPECT_EQ(AgendaRowText::subtitle(i, true), "Example Meet · Room 1, Floor 2");
    EXPECT_EQ(AgendaRowText::subtitle(i, false), "Example Meet");
    // A location that is only the meeting's own address would repeat the link, so the provider's
    // name stands alone.
    i.location = "https://meet.example.com/x";
    EXPECT_EQ(AgendaRowText::subtitle(i, true), "Example Meet");
    // A location that only names the provider, as calendar services write
    // it, is not said twice; one that says more is kept.
    i.meetingLink = MeetingLink{"https://teams.microsoft.com/l/meetup-join/x", "teams", "Microsoft Teams", std::nullopt,
                                MeetingLink::Source::notes};
    // The comparison ignores case and outer spaces and accepts a word for "meeting" after the
    // name, the German one included. location() drops such a text itself, so whatever else uses it
    // agrees with the subtitle.
    for (const char* only : {"Microsoft Teams Meeting", " microsoft teams ", "Microsoft Teams-Besprechung"}) {
        i.location = only;
        EXPECT_EQ(AgendaRowText::subtitle(i, true), "Microsoft Teams") << only;
        EXPECT_EQ(AgendaRowText::location(i), std::nullopt) << only;
    }
    // Any addition keeps the whole text, also when it comes before the name. "Teams Meeting" is
    // kept because it lacks the provider's full name, "Microsoft Teams".
    for (const char* more : {"Microsoft Teams Meeting Room 4", "Room 4; Microsoft Teams Meeting", "Teams Meeting"}) {
        i.location = more;
        EXPECT_EQ(AgendaRowText::subtitle(i, true), std::string("Microsoft Teams · ") + more) << more;
    }
    EXPECT_EQ(AgendaRowText::nothingInRange(1, day(2025, 3, 14), day(2025, 3, 14), f), "Nothing scheduled today");
    // For several days the text gives the count and not the start, which here is March 20 with
    // today March 14. For one day it names the day, as the cases around this one show.
    EXPECT_EQ(AgendaRowText::nothingInRange(7, day(2025, 3, 20), day(2025, 3, 14), f),
              "Nothing scheduled for the next 7 days");
    EXPECT_EQ(AgendaRowText::nothingInRange(1, day(2025, 3, 15), day(2025, 3, 14), f), "Nothing scheduled tomorrow");
    EXPECT_EQ(AgendaRowText::nothingInRange(1, day(2025, 3, 20), day(2025, 3, 14), f),
              "Nothing scheduled on Thu, Mar 20");
    // Two days ahead a weekday is clear enough. March 22 is eight days ahead, where "Saturday"
    // could be taken for the 15th, so there is no relative name.
    EXPECT_EQ(AgendaRowText::relativeName(day(2025, 3, 16), day(2025, 3, 14), f), "Sunday");
    EXPECT_FALSE(AgendaRowText::relativeName(day(2025, 3, 22), day(2025, 3, 14), f));
    // An event ending at midnight covers one day; 22:00 to 02:00 two.
    DayItem e;
    e.start = *usCalendar().instant(2025, 3, 14, 9, 0);
    e.end = *usCalendar().instant(2025, 3, 15, 0, 0);
    EXPECT_EQ(AgendaRowText::span(e, usCalendar()).count(), 1);
    e.start = *usCalendar().instant(2025, 3, 14, 22, 0);
    e.end = *usCalendar().instant(2025, 3, 15, 2, 0);
    EXPECT_EQ(AgendaRowText::span(e, usCalendar()).count(), 2);
}

// The pieces of a timed event from Friday 21:00 to Sunday 10:00, one per
// day it shows on, and a short meeting on the Friday beside them.
std::vector<DayItem> multiDayPieces()
{
    const PlatformCalendar calendar = usCalendar();
    DayItem event;
    event.sourceIdentifier = "offsite";
    event.title = "Offsite in Lisbon";
    event.calendarColor = RGBAColor::make(0.1, 0.4, 0.9);
    event.start = *calendar.instant(2025, 3, 14, 21, 0);
    event.end = *calendar.instant(2025, 3, 16, 10, 0);
    std::vector<DayItem> pieces;
    // Every piece keeps the event's full start and end; only the day and the three flags differ.
    // The 14th starts it, the 15th is covered whole and the 16th ends it.
    for (int d = 14; d <= 16; ++d) {
        DayItem piece = event;
        piece.day = day(2025, 3, d);
        piece.startsToday = d == 14;
        piece.endsToday = d == 16;
        piece.spansDay = d == 15;
        pieces.push_back(piece);
    }
    DayItem standup = event;
    standup.sourceIdentifier = "standup";
    standup.title = "Standup";
    standup.day = day(2025, 3, 14);
    standup.start = *calendar.instant(2025, 3, 14, 9, 0);
    standup.end = *calendar.instant(2025, 3, 14, 9, 15);
    standup.startsToday = standup.endsToday = true;
    // Must stay last, and the piece of the 14th first: other tests take the short meeting with
    // back() and the event's first day with front().
    pieces.push_back(standup);
    return pieces;
}

// The first row of a timed event over several days says until when it runs:
// in full where the time column allows, else the day it ends (the weekday
// within the week, else day and month); never cut short.
// Titles, locations and notes follow Unicode's white space and line breaks.
TEST(AgendaRowText, UnicodeSpacesAndLineBreaksInItsTexts)
{
    const std::string nbsp = "\xC2\xA0";
    const std::string lineSeparator = "\xE2\x80\xA8";
    DayItem event;
    // Two kinds of break in one title. The "\r\n" pair has to count as one, giving one space
    // between "lines" and "three" and not two.
    event.title = "Two" + lineSeparator + "lines\r\nthree";
    EXPECT_EQ(AgendaRowText::title(event), "Two lines three");
    struct LocationCase {
        std::string location;
        std::optional<std::string> shown;
    };
    // A location of nothing but spaces gives no text at all instead of an empty one, so a row
    // doesn't reserve a line for it. These events have no meeting link, which is why the subtitle
    // must equal the location.
    const LocationCase locations[] = {
        {nbsp + nbsp, std::nullopt},
        {"Room 4" + lineSeparator + "Floor 2" + nbsp, "Room 4, Floor 2"},
        {"Room 4\r\nFloor 2", "Room 4, Floor 2"},
        {"\xE2\x80\x83Hall\xC2\x85", "Hall"},
    };
    for (const auto& c : locations) {
        event.location = c.location;
        EXPECT_EQ(AgendaRowText::location(event), c.shown) << c.location;
        EXPECT_EQ(AgendaRowText::subtitle(event, true), c.shown) << c.location;
    }
    DayItem reminder;
    // A reminder's subtitle comes from its notes. Line breaks turn into spaces here, where a
    // location gets commas.
    reminder.isReminder = true;
    reminder.notes = nbsp + "\n" + nbsp;
    EXPECT_EQ(AgendaRowText::subtitle(reminder, true), std::nullopt);
    reminder.notes = nbsp + "Buy" + lineSeparator + "milk\r\nand bread" + nbsp;
    EXPECT_EQ(AgendaRowText::subtitle(reminder, true), "Buy milk and bread");
    EXPECT_EQ(AgendaRowText::trimmed(nbsp + "x" + lineSeparator), "x");
}

TEST(AgendaRowText, AMultiDayEventSaysUntilWhenWithoutBeingCut)
{
    // Fonts can't be measured before the application object exists, and this test has no fixture
    // to create it.
    application();
    const auto f = usFormatting();
    const AgendaItemDelegate delegate;
    DayItem first = multiDayPieces().front();
    DayItem longer = first;
    // The event now runs for eleven days, so "until Tue" alone could mean the wrong week. Its
    // short form therefore has to be the date.
    longer.end = *usCalendar().instant(2025, 3, 25, 10, 0);
    const struct {
        DayItem item;
        const char* whole;
        const char* shorter;
    } rows[] = {{first, "until Sun 10:00 AM", "until Sun"}, {longer, "until Tue 10:00 AM", "until Mar 25"}};
    for (const auto& row : rows) {
        const auto lines = AgendaRowText::timeLines(row.item, false, false, f);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(blanks(lines[1].text), row.whole);
        for (const PanelMetrics metrics : {PanelMetrics::small, PanelMetrics::medium, PanelMetrics::large}) {
            SCOPED_TRACE(std::string(row.whole) + " at width " + std::to_string(metrics.panelWidth()));
            const QFont font = PanelPalette::monospacedDigitFont(metrics.secondaryFont());
            const double column = delegate.timeColumnWidth(metrics, f);
            const auto shown = AgendaItemDelegate::fittedTimeLine(lines[1], font, column);
            // Either wording is accepted, since which one fits depends on the font and the panel
            // size. A text cut with an ellipsis matches neither and fails.
            EXPECT_TRUE(blanks(shown.text) == row.whole || blanks(shown.text) == row.shorter)
                << shown.text.toStdString();
            EXPECT_LE(QFontMetricsF(shown.font).horizontalAdvance(shown.text), column);
            // The font may shrink to four fifths of its size and no further, written without
            // fractions. From 11 pixels, 9 passes as 45 >= 44, and 8 fails as 40 < 44.
            EXPECT_GE(shown.font.pixelSize() * 5, font.pixelSize() * 4);
        }
    }
    // A line that fits keeps its size; one that fits nowhere is cut.
    const AgendaRowText::TimeLine time{"9:00 PM", false, AgendaRowText::TimeLine::Tone::secondary};
    const QFont font = PanelPalette::monospacedDigitFont(11);
    EXPECT_EQ(AgendaItemDelegate::fittedTimeLine(time, font, 100).font.pixelSize(), 11);
    // Ten pixels are too narrow for the time even at the smallest size allowed, and a plain time
    // has no shorter wording, so the ellipsis is the last resort.
    EXPECT_TRUE(AgendaItemDelegate::fittedTimeLine(time, font, 10).text.endsWith(QStringLiteral("\u2026")));
}

// With VANTREL_PICTURES_DIR set, writes agenda-multiday-<size>-<shade>.png:
// the agenda of a timed event over three days at each panel size.
TEST(AgendaRowPictures, WritesMultiDayRowPictures)
{
    const QString directory = picturesDirectory();
    if (directory.isEmpty())
        GTEST_SKIP() << "VANTREL_PICTURES_DIR is not set";
    application();
    const DayDate today = day(2025, 3, 14);
    const Instant now = *usCalendar().instant(2025, 3, 14, 8, 0);
    // No overdue items are passed and all flags are off, so the pictures show just the days' rows.
    AgendaBuilder builder(usCalendar(), AgendaBuilder::Options{false, false, false, false, false, false});
    const auto rows = builder.rows(multiDayPieces(), {}, today, 3, today, now, {});
    forEachLook([&](const char* shade, const PanelPalette& palette, const char* size, PanelMetrics metrics) {
        AgendaView view(
            AgendaContent{rows, metrics, usFormatting(), today, today, now, true, std::nullopt, std::nullopt, palette});
        view.resize(static_cast<int>(metrics.panelWidth()), 260);
        view.show();
        // Lets the shown view lay out its rows before it is drawn. Each look gets a view of its
        // own, so nothing carries over from one picture to the next.
        QApplication::processEvents();
        // The list is see-through: drawn on the panel's background.
        QImage picture(view.size(), QImage::Format_ARGB32);
        picture.fill(palette.windowBackground);
        {
            // The inner block ends the painter before the picture is saved; an image should not be
            // written while a painter is still active on it.
            QPainter painter(&picture);
            view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        EXPECT_TRUE(picture.save(directory + "/agenda-multiday-" + size + "-" + shade + ".png"));
    });
}

// agenda-meeting-<shade>.png: rows of meetings whose locations only name
// their provider ("Microsoft Teams Meeting"), and one whose location says
// more, at the medium size.
TEST(AgendaRowPictures, WritesMeetingRowPictures)
{
    const QString directory = picturesDirectory();
    if (directory.isEmpty())
        GTEST_SKIP() << "VANTREL_PICTURES_DIR is not set";
    application();
    const DayDate today = day(2025, 3, 14);
    const Instant now = *usCalendar().instant(2025, 3, 14, 8, 0);
    std::vector<DayItem> items;
    const struct {
        const char* title;
        const char* provider;
        const char* location;
        int hour;
    } meetings[] = {{"Vendor call", "Microsoft Teams", "Microsoft Teams Meeting", 9},
                    {"Design sync", "Zoom", "Zoom Meeting", 11},
                    {"Town hall", "Microsoft Teams", "Main stage", 14}};
    for (const auto& m : meetings) {
        // Starts from the short meeting, the last of the pieces, which begins and ends on the
        // 14th. Everything that tells the meetings apart is then replaced, the identifier too, so
        // the three don't pass for one event.
        DayItem item = multiDayPieces().back();
        item.sourceIdentifier = m.title;
        item.title = m.title;
        item.start = *usCalendar().instant(2025, 3, 14, m.hour, 0);
        item.end = *usCalendar().instant(2025, 3, 14, m.hour + 1, 0);
        item.location = m.location;
        item.meetingLink = MeetingLink{"https://example.com/meeting/" + std::string(m.title), "p", m.provider,
                                       std::nullopt, MeetingLink::Source::notes};
        items.push_back(item);
    }
    AgendaBuilder builder(usCalendar(), AgendaBuilder::Options{false, false, false, false, false, false});
    const auto rows = builder.rows(items, {}, today, 1, today, now, {});
    forEachLook([&](const char* shade, const PanelPalette& palette, const char*, PanelMetrics metrics) {
        // The file name holds only the shade. Without this check every size would be written to
        // the same file, and the last one drawn would remain.
        if (metrics != PanelMetrics::medium)
            return;
        AgendaView view(
            AgendaContent{rows, metrics, usFormatting(), today, today, now, true, std::nullopt, std::nullopt, palette});
        view.resize(static_cast<int>(metrics.panelWidth()), 200);
        view.show();
        QApplication::processEvents();
        QImage picture(view.size(), QImage::Format_ARGB32);
        picture.fill(palette.windowBackground);
        {
            QPainter painter(&picture);
            view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        EXPECT_TRUE(picture.save(directory + "/agenda-meeting-" + shade + ".png"));
    });
}

} // namespace VANTREL_TEST_FILE
} // namespace
