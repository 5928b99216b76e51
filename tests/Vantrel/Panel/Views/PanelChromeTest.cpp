// The state card for each access state, the top bar and month header, and
// the time-zone strip's texts, copying and slider.

#include <gtest/gtest.h>

#include "support/RecordingPanelActions.h"
#include "support/SessionBusEnvironment.h"
#include "support/TestCaseName.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "Vantrel/Panel/Views/ChromeIconButton.h"
#include "Vantrel/Panel/Views/PanelChrome.h"
#include "Vantrel/Panel/Views/PanelStateView.h"
#include "Vantrel/Panel/Views/PanelViewsTestSupport.h"
#include "Vantrel/Panel/Views/TimeZoneStripView.h"

using namespace vantrel;
using namespace vantrel::testsupport;

namespace {
namespace VANTREL_TEST_FILE {

// Builds the panel's state card, top bar, month header and time-zone strip from fixed content,
// then compares their texts, sizes, colours and reactions with literal values. Clicks and
// triggered menu entries end in a recorder, which the test declares before the view so that it
// outlives it; the strip reports through a signal instead. A later setContent or setMetrics on the
// same view checks that a live widget follows new values. Tests that create widgets call
// application() first, because Qt needs an application object before any widget. The contrast
// helpers serve both the palette test and the test that measures rendered strip pixels.
const bool withApplication = test::wantApplication(__FILE__);

// The panel's performer: each command as "<kind> <amount>" (amount only where the kind has one).
struct RecordingPanelCommands : PanelCommandPerformer {
    // Kept in the order performed, so a test can compare a whole click sequence with one vector.
    std::vector<std::string> calls;
    void perform(const PanelKeyMap::Command& command) override
    {
        std::string call(PanelKeyMap::name(command.kind));
        // The sign comes from std::to_string, so a move back by one month is recorded as
        // "moveMonths -1", while a kind without an amount, such as "today", stays a bare name with
        // no trailing blank.
        if (PanelKeyMap::Command::hasAmount(command.kind))
            call += " " + std::to_string(command.amount);
        calls.push_back(call);
    }
};

// One row of the table below: how the card is built, what it must then read, and what its button
// must record.
struct CardCase {
    PanelStateView::Kind kind;
    const char* title;
    const char* message;
    const char* button;
    const char* pressed; // what the button calls
    // Whether the session has a session bus: without one, that is why the
    // calendar service is out of reach.
    bool sessionBus = true;
};

class PanelStateCard : public ::testing::TestWithParam<CardCase> {
protected:
    // Runs before each case of the table, so the card in the test body can be built straight away.
    void SetUp() override { application(); }
};

TEST_P(PanelStateCard, ReadsAndActsPerState)
{
    const CardCase& c = GetParam();
    // Must come before the card: the two denied cases differ only in this flag, yet expect
    // different messages, so the environment has to be in place when the card chooses its text. It
    // stays in force until the test body ends.
    const test::SessionBusEnvironment bus(c.sessionBus);
    RecordingPanelActions actions;
    PanelStateView card(c.kind, PanelMetrics::medium, actions, PanelPalette::light());
    EXPECT_EQ(card.titleLabel()->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(card.messageLabel()->text(), QString::fromUtf8(c.message));
    EXPECT_EQ(card.button()->text(), QString::fromUtf8(c.button));
    EXPECT_EQ(card.size(), QSize(340, 176));
    // "accounts" marks the two cases whose button is read but not pressed; it is never compared
    // with a recorded call. The other four cases click and expect exactly one entry, "request" or
    // "settings -".
    if (std::string(c.pressed) != "accounts") {
        clickWidget(card.button());
        EXPECT_EQ(actions.calls, std::vector<std::string>{c.pressed});
    }
}

// The last argument names each case from its index and title. GoogleTest needs distinct names
// within a suite, and the title alone would not give them, since "Calendar service not available"
// appears twice.
INSTANTIATE_TEST_SUITE_P(
    States, PanelStateCard,
    ::testing::Values(
        CardCase{PanelStateView::AccessOff{PanelAccessState::notDetermined}, "See your events here",
                 "Vantrel needs full calendar access to show and edit events.", "Allow calendar access", "request"},
        CardCase{PanelStateView::AccessOff{PanelAccessState::denied}, "Calendar service not available",
                 "Make sure Evolution Data Server is installed and running, then try again.", "Try Again", "request"},
        CardCase{PanelStateView::AccessOff{PanelAccessState::denied}, "Calendar service not available",
                 "This session has no D-Bus session bus. Start Vantrel in a session with one.", "Try Again", "request",
                 false},
        CardCase{PanelStateView::AccessOff{PanelAccessState::writeOnly}, "Full calendar access is off",
                 "Allow it in Online Accounts to see your events here.", "Open Online Accounts", "accounts"},
        CardCase{PanelStateView::AccessOff{PanelAccessState::granted}, "Calendar access is off",
                 "Allow it in Online Accounts to see your events here.", "Open Online Accounts", "accounts"},
        CardCase{PanelStateView::NoCalendars{}, "No calendars selected", "Choose which calendars to show.",
                 "Choose calendars…", "settings -"}),
    [](const auto& test) { return test::indexedCaseName(test.index, test.param.title); });

TEST(PanelStateCardSizes, FollowTheSizeClass)
{
    application();
    ApplicationCommandDefaults commands;
    PanelStateView card(PanelStateView::NoCalendars{}, PanelMetrics::large, commands, PanelPalette::dark());
    EXPECT_EQ(card.size(), QSize(400, 188));
    EXPECT_EQ(card.titleLabel()->font().pixelSize(), 15);
    // Changes the card in place, so both its fixed size and the font of a label that already
    // exists must be updated: 400 by 188 with 15 pixel text becomes 300 by 168 with 12.
    card.setMetrics(PanelMetrics::small);
    EXPECT_EQ(card.size(), QSize(300, 168));
    EXPECT_EQ(card.titleLabel()->font().pixelSize(), 12);
}

TEST(TopBar, PlaceholderAndGearMenu)
{
    application();
    RecordingPanelActions actions;
    RecordingPanelCommands panelCommands;
    // The flag after the metrics is what the quick entry's tooltip follows: false gives "Access
    // needed" here, true gives "Add an event" after the setContent below. The accessible name
    // already reads "Add an event" while the flag is false.
    TopBarView bar(
        TopBarContent{PanelMetrics::medium, false, day(2025, 3, 14), "Open in GNOME Calendar", PanelPalette::light()},
        panelCommands, actions, nullptr);
    EXPECT_EQ(bar.height(), 44);
    EXPECT_EQ(bar.quickEntry()->toolTip(), QStringLiteral("Access needed"));
    EXPECT_EQ(bar.quickEntry()->accessibleName(), QStringLiteral("Add an event"));
    QStringList titles;
    QStringList keys; // the panel's own keys, and Quit's
    // A separator adds "-" to both lists, which keeps them aligned entry by entry at nine items
    // and also pins where the separators stand. QKeySequence::toString gives the portable form by
    // default, so "Ctrl+N" does not depend on the desktop's language; an entry without a shortcut
    // gives an empty string.
    for (QAction* a : bar.gearMenu()->actions()) {
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
        keys << (a->isSeparator() ? QStringLiteral("-") : a->shortcut().toString());
    }
    EXPECT_EQ(titles, (QStringList{"New event…", "Go to date…", "Open in GNOME Calendar", "Refresh", "-", "Settings…",
                                   "Check for Updates…", "-", "Quit Vantrel"}));
    EXPECT_EQ(keys, (QStringList{"Ctrl+N", "Ctrl+Shift+T", "Ctrl+O", "Ctrl+Alt+R", "-", "Ctrl+,", "", "-", "Ctrl+Q"}));
    // The panel's entries perform the commands their keys do; the application's go to its commands.
    for (QAction* a : bar.gearMenu()->actions())
        a->trigger();
    // The entries fire in menu order, so the order of the calls is checked too. Five land here and
    // two in the application's recorder, which accounts for all nine actions less the two
    // separators.
    EXPECT_EQ(panelCommands.calls,
              (std::vector<std::string>{"newEvent", "goToDate", "openInCalendar", "refresh", "settings"}));
    EXPECT_EQ(actions.calls, (std::vector<std::string>{"check for updates", "quit"}));
    bar.setContent(
        TopBarContent{PanelMetrics::medium, true, day(2025, 3, 14), "Open in Calendar", PanelPalette::light()});
    EXPECT_EQ(bar.quickEntry()->toolTip(), QStringLiteral("Add an event"));
}

TEST(MonthHeader, NavigatesPinsAndHidesTodayOnToday)
{
    application();
    RecordingPanelCommands commands;
    // The two dates are what decides about "Today": the 31st against the 14th shows the button,
    // and the 14th given twice, further down, hides it. The flag after them is the pinned state.
    MonthHeaderView header(MonthHeaderContent{PanelMetrics::medium, "March 2025", day(2025, 3, 31), day(2025, 3, 14),
                                              false, PanelPalette::light()},
                           commands);
    // QWidget::isVisible is true only when the widget and its ancestors are shown, so the check on
    // the "Today" button would fail on a header that was never shown.
    header.show();
    EXPECT_TRUE(header.todayButton()->isVisible());
    clickWidget(header.previousButton());
    clickWidget(header.nextButton());
    // The title acts as a second way to today, which is why "today" stands both third and last in
    // the expected calls.
    clickWidget(header.titleButton());
    clickWidget(header.pinButton());
    clickWidget(header.newEventButton());
    clickWidget(header.todayButton());
    // The buttons perform the panel's commands, as their keys do.
    EXPECT_EQ(commands.calls,
              (std::vector<std::string>{"moveMonths -1", "moveMonths 1", "today", "togglePin", "newEvent", "today"}));
    EXPECT_EQ(header.titleButton()->accessibleName(), QStringLiteral("March 2025, go to today"));
    EXPECT_EQ(header.pinButton()->symbol(), QStringLiteral("pin"));
    // Changes two things at once on the live header: equal dates must hide "Today", and the pinned
    // flag must swap the symbol to "pin.fill" and add the spoken description "pinned".
    header.setContent(MonthHeaderContent{PanelMetrics::medium, "March 2025", day(2025, 3, 14), day(2025, 3, 14), true,
                                         PanelPalette::light()});
    EXPECT_FALSE(header.todayButton()->isVisible());
    EXPECT_EQ(header.pinButton()->symbol(), QStringLiteral("pin.fill"));
    EXPECT_EQ(header.pinButton()->accessibleDescription(), QStringLiteral("pinned"));
}

// No control of the header overlaps another at any size: where "Today" does
// not fit beside the month title it stays hidden (the title goes to today).
TEST(MonthHeader, ControlsNeverOverlapAtAnySize)
{
    application();
    for (const PanelMetrics& metrics : {PanelMetrics::small, PanelMetrics::medium, PanelMetrics::large}) {
        // A short title and two long ones, so the space left beside the title for "Today" varies
        // at each size.
        for (const char* title : {"May 2025", "September 2026", "December 2026"}) {
            RecordingPanelCommands commands;
            MonthHeaderView header(
                MonthHeaderContent{metrics, title, day(2025, 3, 31), day(2025, 3, 14), false, PanelPalette::light()},
                commands);
            // The width is forced to that of the panel, since a header left at its own preferred
            // width would not show what happens when space is short.
            header.resize(static_cast<int>(metrics.panelWidth()), header.sizeHint().height());
            header.show();
            // Lets pending layout and resize events run, so that the rectangles read below are the
            // final ones.
            QApplication::processEvents();
            std::vector<QRect> shown;
            // The order must be left to right as on screen, because only neighbours are compared
            // below. A control added to the header belongs at its place in this list.
            for (QWidget* w :
                 std::initializer_list<QWidget*>{header.previousButton(), header.nextButton(), header.titleButton(),
                                                 header.todayButton(), header.pinButton(), header.newEventButton()}) {
                // A hidden "Today" is left out, so the title is then compared directly with the
                // pin button.
                if (w->isVisible())
                    shown.push_back(w->geometry());
            }
            for (std::size_t i = 1; i < shown.size(); ++i)
                EXPECT_LE(shown[i - 1].right(), shown[i].left()) << title << " at width " << metrics.panelWidth();
            // Rules out avoiding an overlap by squeezing the title: it must keep at least its
            // preferred width.
            EXPECT_GE(header.titleButton()->width(), header.titleButton()->sizeHint().width()) << title;
        }
    }
}

// The month arrows follow the size class: 12, 12 and 13 points.
TEST(MonthHeader, ChevronsFollowTheSizeClass)
{
    application();
    for (const PanelMetrics& metrics : {PanelMetrics::small, PanelMetrics::medium, PanelMetrics::large}) {
        RecordingPanelCommands commands;
        MonthHeaderView header(
            MonthHeaderContent{metrics, "March 2025", day(2025, 3, 14), day(2025, 3, 14), false, PanelPalette::light()},
            commands);
        // Compared with the metrics themselves, so the arrows must take their size from there; the
        // pin button's symbol stays at 12 in all three sizes.
        EXPECT_EQ(header.previousButton()->pointSize(), metrics.chevronFont()) << metrics.panelWidth();
        EXPECT_EQ(header.nextButton()->pointSize(), metrics.chevronFont()) << metrics.panelWidth();
        EXPECT_EQ(header.pinButton()->pointSize(), 12);
    }
    // The loop above covers only construction. This header starts small, with arrows of 12, and is
    // switched to large, so 13 can be reached only if setContent passes the new size on to the
    // existing buttons.
    RecordingPanelCommands commands;
    MonthHeaderView header(MonthHeaderContent{PanelMetrics::small, "March 2025", day(2025, 3, 14), day(2025, 3, 14),
                                              false, PanelPalette::light()},
                           commands);
    header.setContent(MonthHeaderContent{PanelMetrics::large, "March 2025", day(2025, 3, 14), day(2025, 3, 14), false,
                                         PanelPalette::light()});
    EXPECT_EQ(header.previousButton()->pointSize(), 13) << "a change of size class reaches the arrows";
}

// WCAG's contrast ratio of two opaque colours.
double contrast(const QColor& a, const QColor& b)
{
    const double la = PanelPalette::toRGBA(a).luminance();
    const double lb = PanelPalette::toRGBA(b).luminance();
    // Putting the lighter colour on top makes the result independent of the argument order and
    // never below 1. Black and white give 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour as it shows over an opaque one.
QColor over(const QColor& top, const QColor& bottom)
{
    const double a = top.alphaF();
    // Mixes each channel by the top colour's alpha: black at 8 % over white gives 0 * 0.08 + 1 *
    // 0.92 = 0.92. The bottom's alpha is not read, and the result is opaque, so it can be passed
    // to contrast() or used as the ground for another call.
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// Primary and secondary text reach 4.5:1 on the panel's background, under
// its hover fill (8 % of the primary colour) and under its accent fill
// (15 %), in both looks; so do the placeholders of its fields.
TEST(PanelPaletteContrast, TextReachesFourPointFiveToOneInBothLooks)
{
    for (const bool dark : {false, true}) {
        const PanelPalette p = dark ? PanelPalette::dark() : PanelPalette::light();
        // The translucent fills are flattened onto the window background first, because contrast()
        // expects opaque colours.
        const QColor fills[] = {p.windowBackground, over(p.primary(0.08), p.windowBackground),
                                over(PanelPalette::withAlpha(p.accent, 0.15), p.windowBackground)};
        for (const QColor& ground : fills) {
            // Adds the look and the ground's colour to a failure message, which would otherwise
            // not tell which of the six combinations failed.
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + " on " + ground.name().toStdString());
            // The text is flattened onto the same ground it is measured against, so a translucent
            // text colour is judged as it appears there.
            EXPECT_GE(contrast(over(p.label, ground), ground), 4.5);
            EXPECT_GE(contrast(over(p.secondary, ground), ground), 4.5);
        }
        // Stands outside the inner loop: placeholders are measured once per look, on the plain
        // background and not on the hover and accent fills.
        EXPECT_GE(contrast(p.qtPalette().color(QPalette::PlaceholderText), p.windowBackground), 4.5);
    }
}

// Builds a clock whose offset and day difference are given by the caller and not worked out from
// the zone. A test can therefore pair a zone with any difference it wants to see worded.
TimeZoneSet::Clock clock(std::string id, std::string label, std::int64_t secondsFromReference, std::int64_t days,
                         Instant at)
{
    // Looked up before id is moved into the clock below; after the move the name would be gone.
    // The result is dereferenced directly, so id must be a zone the platform knows.
    const PlatformTimeZone zone = *PlatformTimeZone::named(id);
    return TimeZoneSet::Clock{std::move(id), std::move(label), zone, "", at, 0, secondsFromReference, days, false};
}

TEST(TimeZoneStripText, OffsetsAndSpokenLabels)
{
    EXPECT_EQ(TimeZoneStripText::hoursMinutes(45, true), "+45m");
    EXPECT_EQ(TimeZoneStripText::hoursMinutes(120, true), "+2h");
    // Hours and minutes come from the size of the number and the sign is written once in front: 90
    // is 1 h 30 m, hence "-1h 30m". A part that is zero is dropped, as in "+45m" and "+2h".
    EXPECT_EQ(TimeZoneStripText::hoursMinutes(-90, true), "-1h 30m");
    EXPECT_EQ(TimeZoneStripText::offsetText(0, true), "now");
    EXPECT_EQ(TimeZoneStripText::offsetText(15, true), "plus 15 minutes");
    EXPECT_EQ(TimeZoneStripText::offsetText(-720, true), "minus 12 hours");
    EXPECT_EQ(TimeZoneStripText::offsetText(90, true), "plus 1 hour 30 minutes");
    // Snapping goes to steps of 15 minutes, with the halfway point going up: 22.4 / 15 is just
    // under 1.5 and gives 15, while 22.5 is exactly 1.5 steps and gives 30. Values beyond the
    // range are held at its end, so -5000 becomes -720, twelve hours back.
    EXPECT_EQ(TimeZoneStripText::snapped(22.4), 15);
    EXPECT_EQ(TimeZoneStripText::snapped(22.5), 30);
    EXPECT_EQ(TimeZoneStripText::snapped(-5000), -720);
    const auto f = usFormatting();
    // Friday 14 March 2025, 20:00 UTC. Late evening is useful because zones to the east are
    // already in Saturday: nine hours on, Tokyo reads 5:00 AM.
    const Instant at = *usCalendar().instant(2025, 3, 14, 20, 0);
    const auto tokyo = clock("Asia/Tokyo", "Tokyo", 9 * 3600, 1, at);
    // The weekday is added because the day difference is 1; the clocks below with a difference of
    // 0 and the flag false show no weekday.
    EXPECT_EQ(TimeZoneStripText::deltaString(tokyo, false, f), "+9h Sat");
    EXPECT_EQ(blanks(TimeZoneStripText::accessibilityLabel(tokyo, false, f)), "Tokyo, 5:00 AM, 9 hours ahead");
    // The offset is negative although Kolkata is ahead of UTC, which shows that the wording
    // follows the number passed in. The spoken label is checked only at its start and its end, so
    // the time between them is left open.
    const auto india = clock("Asia/Kolkata", "Kolkata", -(5 * 3600 + 30 * 60), 0, at);
    EXPECT_EQ(TimeZoneStripText::deltaString(india, false, f), "-5h 30m");
    EXPECT_EQ(TimeZoneStripText::accessibilityLabel(india, false, f).substr(0, 9), "Kolkata, ");
    EXPECT_TRUE(TimeZoneStripText::accessibilityLabel(india, false, f).ends_with("5 hours 30 minutes behind"));
    const auto same = clock("Europe/London", "London", 0, 0, at);
    EXPECT_EQ(TimeZoneStripText::deltaString(same, false, f), "same");
    EXPECT_TRUE(TimeZoneStripText::accessibilityLabel(same, false, f).ends_with(", same time"));
    const auto utc = clock("UTC", "UTC", 0, 0, at);
    // With the flag true the clock is the computer's own: the difference gives way to the bare
    // weekday, and the spoken label says "This computer" in place of the clock's name and leaves
    // out any comparison.
    EXPECT_EQ(TimeZoneStripText::deltaString(utc, true, f), "Fri");
    EXPECT_EQ(blanks(TimeZoneStripText::accessibilityLabel(utc, true, f)), "This computer, 8:00 PM");
}

TEST(TimeZoneStrip, RowsCopyAndSlider)
{
    application();
    const Instant at = *usCalendar().instant(2025, 3, 14, 20, 0);
    std::vector<TimeZoneSet::Clock> clocks{clock("UTC", "UTC", 0, 0, at)};
    // The label is the part of the zone name after the slash, so "Asia/Tokyo" becomes "Tokyo". All
    // five get the same offset of 3600; the copied text checked below depends on the zone and not
    // on this number.
    for (const char* z : {"Asia/Tokyo", "Europe/Berlin", "America/New_York", "Australia/Sydney", "Asia/Kolkata"})
        clocks.push_back(clock(z, std::string(z).substr(std::string(z).find('/') + 1), 3600, 0, at));
    // Declared before the strip because the connected lambda holds a reference to it and must not
    // outlive it.
    std::vector<std::int64_t> offsets;
    TimeZoneStripView strip(
        TimeZoneStripContent{clocks, 0, "UTC", usFormatting(), PanelMetrics::medium, false, PanelPalette::light()});
    QObject::connect(&strip, &TimeZoneStripView::travelOffsetRequested,
                     [&offsets](std::int64_t m) { offsets.push_back(m); });
    // Six clocks take two rows of 60 points, and the slider's part below adds 24, so the height is
    // 144.
    EXPECT_EQ(strip.size(), QSize(340, 60 * 2 + 24));
    ASSERT_EQ(strip.cells().size(), 6u);
    EXPECT_EQ(strip.cells()[4]->geometry().top(), 60); // second row
    EXPECT_TRUE(strip.chipText().isEmpty());
    // isVisibleTo asks whether the button would show if the strip did. The strip is never shown in
    // this test, so isVisible would be false in either state.
    EXPECT_FALSE(strip.nowButton()->isVisibleTo(&strip));
    clickWidget(strip.cells()[1]);
    // The time comes first, then the label. 20:00 UTC is 5:00 AM in Tokyo, so the time is that of
    // the zone.
    EXPECT_EQ(blanks(QApplication::clipboard()->text()), QStringLiteral("5:00 AM Tokyo"));
    EXPECT_EQ(strip.chipText(), QStringLiteral("Copied"));
    // 97 / 15 is about 6.5 but just below it, so the value snaps down to 6 steps, 90 minutes. The
    // exact comparison also requires that one change sends a single request.
    strip.slider()->setValue(97);
    ASSERT_EQ(offsets, std::vector<std::int64_t>{90});
    strip.setContent(
        TimeZoneStripContent{clocks, 90, "UTC", usFormatting(), PanelMetrics::medium, true, PanelPalette::light()});
    EXPECT_TRUE(strip.nowButton()->isVisibleTo(&strip));
    // The chip ("Copied" still) rides above the middle of the slider, laid
    // out before the strip is shown.
    QLabel* chip = nullptr;
    // The view hands out the chip's text but not its label, so the label is found by what it says.
    for (QLabel* label : strip.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Copied"))
            chip = label;
    ASSERT_NE(chip, nullptr);
    const QRect track = strip.slider()->geometry();
    EXPECT_LE(chip->geometry().bottom(), track.top());
    EXPECT_NEAR(chip->geometry().center().x(), track.center().x(), 2);
    clickWidget(strip.nowButton());
    // The button asks for offset 0 through the same signal as the slider. Only the last request is
    // looked at.
    EXPECT_EQ(offsets.back(), 0);
}

// Assistive technology reads the travel slider by its name, with the offset
// spoken as its value and its description; it offers no number (AT-SPI would
// carry only that, and a reader would say a bare count of minutes).
TEST(TimeZoneStrip, TheSliderSpeaksItsNameAndOffset)
{
    application();
    const Instant at = *usCalendar().instant(2025, 3, 14, 20, 0);
    const std::vector<TimeZoneSet::Clock> clocks{clock("UTC", "UTC", 0, 0, at)};
    TimeZoneStripView strip(
        TimeZoneStripContent{clocks, 0, "UTC", usFormatting(), PanelMetrics::small, false, PanelPalette::light()});
    strip.show();
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(strip.slider());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->role(), QAccessible::Slider);
    EXPECT_EQ(slider->text(QAccessible::Name), QStringLiteral("Time offset"));
    EXPECT_EQ(slider->text(QAccessible::Value), QStringLiteral("now"));
    // std::pair turns both string literals into const char*, so the two entries have one type and
    // can share a list even though their lengths differ.
    for (const auto& [minutes, spoken] : {std::pair(90, "plus 1 hour 30 minutes"), std::pair(-720, "minus 12 hours")}) {
        strip.setContent(TimeZoneStripContent{clocks, minutes, "UTC", usFormatting(), PanelMetrics::small, false,
                                              PanelPalette::light()});
        // Asked for again after each setContent, so the check does not rely on the pointer
        // obtained earlier.
        slider = QAccessible::queryAccessibleInterface(strip.slider());
        EXPECT_EQ(slider->text(QAccessible::Value), QString::fromUtf8(spoken));
        EXPECT_EQ(slider->text(QAccessible::Description), QString::fromUtf8(spoken));
        EXPECT_EQ(slider->valueInterface(), nullptr);
        // The spoken text replaces the number for assistive technology only; the slider itself
        // still holds the minutes.
        EXPECT_EQ(strip.slider()->value(), minutes);
    }
}

// The strongest contrast any pixel of the band reaches against the ground
// (the cores of the glyphs: the colour the text is drawn in).
double strongestContrast(const QImage& image, QRect band, const QColor& ground)
{
    // 1 is the lowest ratio there is, so a band with nothing drawn in it returns 1 and fails the
    // 4.5 limit. The maximum is taken because the smoothed edges of glyphs blend into the ground
    // and measure lower than the text's own colour.
    double strongest = 1;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            strongest = std::max(strongest, contrast(QColor(image.pixel(x, y)), ground));
    return strongest;
}

// Every line of a clock, the weekday and offset line ("Fri", "+9h") too,
// reads at 4.5:1 or more in both looks.
TEST(TimeZoneStrip, EveryLineOfAClockReadsInBothLooks)
{
    application();
    const Instant at = *usCalendar().instant(2025, 3, 14, 20, 0);
    const std::vector<TimeZoneSet::Clock> clocks{clock("UTC", "UTC", 0, 0, at),
                                                 clock("Asia/Tokyo", "Tokyo", 9 * 3600, 1, at)};
    for (const bool dark : {false, true}) {
        const PanelPalette palette = dark ? PanelPalette::dark() : PanelPalette::light();
        TimeZoneStripView strip(
            TimeZoneStripContent{clocks, 0, "UTC", usFormatting(), PanelMetrics::medium, false, palette});
        strip.show();
        QApplication::processEvents();
        for (QWidget* cell : strip.cells()) {
            QImage image(cell->size(), QImage::Format_RGB32);
            image.fill(palette.windowBackground);
            // DrawChildren without DrawWindowBackground keeps the cell from painting its own
            // background, so the ground stays the colour filled in above, the one the pixels are
            // measured against.
            cell->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            // The three lines from the top: label, time, and the difference.
            const QFontMetricsF label(PanelPalette::font(PanelMetrics::medium.zoneNameFont()));
            const QFontMetricsF time(PanelPalette::font(PanelMetrics::medium.zoneTimeFont(), QFont::Medium));
            const QFontMetricsF delta(PanelPalette::font(PanelMetrics::medium.zoneDeltaFont()));
            // Follows the cell's layout: 4 points of margin, the label, a gap of 1, the time, a
            // gap of 1. With heights of 12 and 16, for example, the difference line would start at
            // 34. If the cell's margins or fonts change, this sum must change with them, or the
            // band misses the text.
            const int deltaTop = static_cast<int>(4 + label.height() + 1 + time.height() + 1);
            const QRect lines[] = {QRect(0, 4, image.width(), static_cast<int>(label.height())),
                                   QRect(0, deltaTop, image.width(), static_cast<int>(delta.height()))};
            for (const QRect& line : lines) {
                const double measured = strongestContrast(image, line, palette.windowBackground);
                // Printed for passing lines too, so the test output shows how far each one is from
                // the limit.
                std::printf("figures: %s %s line at y %d: %.2f:1\n", dark ? "dark" : "light",
                            cell->accessibleName().toStdString().c_str(), line.top(), measured);
                EXPECT_GE(measured, 4.5) << (dark ? "dark " : "light ") << cell->accessibleName().toStdString()
                                         << " line at y " << line.top();
            }
        }
    }
}

// Each clock's lines stop 6 points short of the next cell: a label that
// needs the whole width is set smaller or cut before that gap.
TEST(TimeZoneStrip, EveryClockKeepsItsGapToTheNext)
{
    application();
    const Instant at = *usCalendar().instant(2025, 3, 14, 20, 0);
    // "Headquarters in Tokyo" is the label meant to be too long for its cell; the two short ones
    // show the ordinary case.
    const std::vector<TimeZoneSet::Clock> clocks{clock("UTC", "UTC", 0, 0, at),
                                                 clock("Asia/Tokyo", "Headquarters in Tokyo", 9 * 3600, 1, at),
                                                 clock("America/New_York", "New York", -4 * 3600, 0, at)};
    for (const PanelMetrics metrics : {PanelMetrics::small, PanelMetrics::medium, PanelMetrics::large}) {
        TimeZoneStripView strip(
            TimeZoneStripContent{clocks, 0, "UTC", usFormatting(), metrics, false, PanelPalette::light()});
        strip.show();
        QApplication::processEvents();
        for (QWidget* cell : strip.cells()) {
            const QImage image = cell->grab().toImage();
            // The bottom right pixel serves as the background colour, which works as long as
            // nothing is drawn in that corner. Any pixel that differs from it counts as drawn.
            const QRgb ground = image.pixel(image.width() - 1, image.height() - 1);
            int rightmost = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != ground)
                        rightmost = std::max(rightmost, x);
            // rightmost stays -1 when nothing was drawn, so this keeps an empty cell from passing
            // the gap check below.
            EXPECT_GT(rightmost, 0) << cell->accessibleName().toStdString();
            // In a cell 85 points wide the last drawn column may be 78, which leaves columns 79 to
            // 84, six in all, clear.
            EXPECT_LT(rightmost, image.width() - 6)
                << cell->accessibleName().toStdString() << " at width " << metrics.panelWidth();
        }
    }
}

// With VANTREL_PICTURES_DIR set, writes strip-<size>-<shade>.png: the
// world-clock strip of this computer and four other zones, travelled 90
// minutes ahead, at each panel size.
TEST(TimeZoneStrip, WritesStripPictures)
{
    // Asked before anything is built: GTEST_SKIP leaves the test at once, so an ordinary run
    // creates no widgets here.
    const QString directory = picturesDirectory();
    if (directory.isEmpty())
        GTEST_SKIP() << "VANTREL_PICTURES_DIR is not set";
    application();
    const Instant at = *usCalendar().instant(2025, 3, 14, 20, 0);
    // Kolkata's 5 * 3600 + 1800 seconds are 5 hours 30 minutes, which makes it 1:30 on Saturday
    // there, hence a day difference of 1. Berlin is labelled "Home", a name that does not come
    // from its zone.
    const std::vector<TimeZoneSet::Clock> clocks{
        clock("UTC", "UTC", 0, 0, at), clock("Asia/Tokyo", "Tokyo", 9 * 3600, 1, at),
        clock("America/New_York", "New York", -4 * 3600, 0, at),
        clock("Asia/Kolkata", "Kolkata", 5 * 3600 + 1800, 1, at), clock("Europe/Berlin", "Home", 3600, 0, at)};
    forEachLook([&](const char* shade, const PanelPalette& palette, const char* size, PanelMetrics metrics) {
        TimeZoneStripView strip(TimeZoneStripContent{clocks, 90, "UTC", usFormatting(), metrics, false, palette});
        // Grabbed on its own, the strip has no panel behind it. Filling it with the palette's
        // window colour gives the picture the background of the look being drawn.
        strip.setAutoFillBackground(true);
        QPalette background = strip.palette();
        background.setColor(QPalette::Window, palette.windowBackground);
        strip.setPalette(background);
        strip.show();
        QApplication::processEvents();
        // QImage::save returns false when the file cannot be written, so a directory that cannot
        // take the picture fails the test.
        EXPECT_TRUE(strip.grab().toImage().save(directory + "/strip-" + size + "-" + shade + ".png"));
    });
}

} // namespace VANTREL_TEST_FILE
} // namespace
