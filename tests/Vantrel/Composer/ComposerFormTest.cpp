#include "Vantrel/Composer/ComposerForm.h"

#include "CalendarCore/Time/DateRangeFormatting.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/Composer/ComposerWindowController.h"
#include "Vantrel/Shell/ReducedMotion.h"
#include "Vantrel/Shell/ThemeController.h"
#include "support/AccessibilityEventLog.h"
#include "support/ComposerTestSupport.h"
#include "support/QtTestApplication.h"
#include "support/RecordingComposerHost.h"
#include "support/ReducedMotionOverride.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyleFactory>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string_view>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using Model = ComposerFormModel;

PlatformCalendar calendarIn(const char* localeId, const char* zone = "Europe/London")
{
    return PlatformCalendar(localeId, *PlatformTimeZone::named(zone), "gregorian");
}

PlatformCalendar inZone(const PlatformCalendar& calendar, const char* zone)
{
    return zone ? calendar.withTimeZone(*PlatformTimeZone::named(zone)) : calendar;
}

// The date and time editors of the composer, by the label of their row.
enum class Field { starts, ends, repeatEnd, reminderDay, reminderTime };

QString label(Field field)
{
    static const char* const labels[] = {"Starts", "Ends", "On", "Day", "Time"};
    return QString::fromLatin1(labels[static_cast<int>(field)]);
}

bool isEventField(Field field)
{
    return field == Field::starts || field == Field::ends || field == Field::repeatEnd;
}

bool isTimeField(Field field)
{
    return field != Field::repeatEnd && field != Field::reminderDay;
}

// Where the composer is tried: an event in the calendar's own zone, an event
// in another zone, and a calendar far from the process's zone.
struct Place {
    const char* calendarZone;
    const char* eventZone; // none: the calendar's
    std::string name() const
    {
        return std::string("calendar in ") + calendarZone + (eventZone ? std::string(", event in ") + eventZone : "");
    }
};
constexpr Place places[] = {
    {"Europe/London", nullptr}, {"Europe/London", "America/New_York"}, {"Pacific/Auckland", nullptr}};

// Whether `field` is tried at `place`: a reminder has no zone of its own.
bool isTried(Field field, const Place& place)
{
    return isEventField(field) || !place.eventZone;
}

// The composer window of one calendar, as the application opens it.
class ComposerFormTest : public ::testing::Test {
protected:
    composertest::World world;
    MemorySettingsStore settings;
    testsupport::RecordingComposerHost host;
    std::unique_ptr<ComposerWindowController> controller;
    // The calendar in the zone of the editor openEditor() opened, and where.
    PlatformCalendar fieldZone = calendarIn("en_US");
    const Place* openAt = nullptr;
    bool openForEvent = false;

    void TearDown() override
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void makeController(const PlatformCalendar& calendar)
    {
        host.undo = &world.undo;
        host.zones = {"America/New_York"};
        controller = std::make_unique<ComposerWindowController>(
            world.store, calendar, [this] { return world.defaults(); }, host, settings, world.main);
    }

    // A stored event from 20:00 to 22:05 on Tuesday 15 December 2026 in the
    // calendar's zone (or in `zone`), every week until 15 January 2027,
    // opened for editing.
    void openEvent(const PlatformCalendar& calendar, const char* zone = nullptr)
    {
        makeController(calendar);
        EventDraft d = composertest::timedDraft();
        d.title = "Evening run club";
        d.location = "Riverside";
        d.start = *inZone(calendar, zone).instant(2026, 12, 15, 20, 0, 0);
        d.end = *inZone(calendar, zone).instant(2026, 12, 15, 22, 5, 0);
        d.timeZoneIdentifier = zone ? zone : calendar.timeZoneId();
        d.recurrence = RecurrenceRule{.frequency = RecurrenceRule::Frequency::weekly,
                                      .daysOfTheWeek = {{Weekday::tuesday, 0}},
                                      .end = RecurrenceRule::End::until(*DayDate::make(2027, 1, 15))};
        world.store->events["run"] = d;
        controller->open(Model::Mode::edit("run", true), d, std::nullopt, nullptr);
        show();
    }

    // A new reminder due on Tuesday 15 December 2026 at 19:30.
    void openReminder(const PlatformCalendar& calendar)
    {
        makeController(calendar);
        EventDraft d = composertest::timedDraft();
        d.start = *calendar.instant(2026, 12, 15, 20, 0, 0);
        d.end = *calendar.instant(2026, 12, 15, 21, 0, 0);
        ReminderDraft r;
        r.title = "Buy bib pins";
        r.listIdentifier = "chores";
        r.dueDay = DayDate::make(2026, 12, 15);
        r.dueTime = ReminderDraft::TimeOfDay{19, 30};
        controller->open(Model::Mode::newItem(), d, r, nullptr);
        show();
    }

    // The editor of `field` in a composer at `place` under English (US): the
    // one open when it is of the same kind and place, else a new one. value()
    // then reads the model in the field's zone.
    QDateTimeEdit* openEditor(Field field, const Place& place)
    {
        if (!controller || !controller->window() || openAt != &place || openForEvent != isEventField(field)) {
            const PlatformCalendar calendar = calendarIn("en_US", place.calendarZone);
            if (isEventField(field))
                openEvent(calendar, place.eventZone);
            else
                openReminder(calendar);
            openAt = &place;
            openForEvent = isEventField(field);
            fieldZone = inZone(calendar, place.eventZone);
        }
        return editor(field);
    }

    // Runs `check` on the editor of each case's field, at each place where
    // that field is tried.
    template <typename Case, std::size_t size, typename Check>
    void atEachPlace(const Case (&cases)[size], Check check)
    {
        for (const Place& place : places)
            for (const Case& c : cases) {
                if (!isTried(c.field, place))
                    continue;
                SCOPED_TRACE(label(c.field).toStdString() + ", " + place.name());
                QDateTimeEdit* edit = openEditor(c.field, place);
                ASSERT_NE(edit, nullptr);
                check(c, edit);
            }
    }

    void show()
    {
        QApplication::setActiveWindow(controller->window());
        QApplication::processEvents();
    }

    ComposerForm& form() const { return *controller->form(); }
    Model& model() const { return *controller->model(); }

    // The visible editor beside the row label of `field`.
    QDateTimeEdit* editor(Field field) const
    {
        for (auto* edit : form().findChildren<QDateTimeEdit*>()) {
            auto* layout = qobject_cast<QFormLayout*>(edit->parentWidget()->layout());
            auto* text = layout ? qobject_cast<QLabel*>(layout->labelForField(edit)) : nullptr;
            if (text && text->text() == label(field) && edit->isVisibleTo(controller->window()))
                return edit;
        }
        return nullptr;
    }

    // What the model holds for `field`: "YYYY-MM-DD HH:mm" in `fieldZone` for
    // the event's times, the day of a date, "HH:mm" for the reminder's time.
    std::string value(Field field) const
    {
        const auto text = [&](Instant t) {
            const auto c = fieldZone.components(t);
            return QString::asprintf("%04d-%02d-%02d %02d:%02d", c->year, c->month, c->day, c->hour, c->minute)
                .toStdString();
        };
        switch (field) {
        case Field::starts:
            return text(model().draft().start);
        case Field::ends:
            return text(model().draft().end);
        case Field::repeatEnd:
            return model().draft().recurrence->end.untilDay()->description();
        case Field::reminderDay:
            return model().reminder().dueDay->description();
        case Field::reminderTime:
            return QString::asprintf("%02d:%02d", static_cast<int>(model().reminder().dueTime->hour),
                                     static_cast<int>(model().reminder().dueTime->minute))
                .toStdString();
        }
        return {};
    }
};

// What an editor shows, in the form of ComposerFormTest::value().
std::string shown(const QDateTimeEdit* edit, Field field)
{
    const char* format = isEventField(field) && isTimeField(field) ? "yyyy-MM-dd HH:mm"
                         : isTimeField(field)                      ? "HH:mm"
                                                                   : "yyyy-MM-dd";
    return edit->dateTime().toString(QString::fromLatin1(format)).toStdString();
}

// Clicks into the text of a date or time editor where the text cursor then
// stands at `position`.
void clickAtCursorPosition(QDateTimeEdit* edit, int position)
{
    auto* line = edit->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    const int y = line->height() / 2;
    for (int x = 0; x < line->width(); ++x)
        if (line->cursorPositionAt(QPoint(x, y)) == position) {
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(x, y));
            return;
        }
    FAIL() << "no place for position " << position << " in " << line->text().toStdString();
}

// Where the part a test edits begins: the minutes of a time, the day "15" of a date.
int partStart(QDateTimeEdit* edit, Field field)
{
    const QString text = edit->text();
    return static_cast<int>(isTimeField(field) ? text.lastIndexOf(QLatin1Char(':')) + 1
                                               : text.indexOf(QLatin1String("15")));
}

enum class Input { key, wheel, spinner };

std::string name(Input input)
{
    static const char* const names[] = {"Up key", "wheel", "spinner"};
    return names[static_cast<int>(input)];
}

// One step up, as a hand makes it.
void stepUp(QDateTimeEdit* edit, Input input)
{
    switch (input) {
    case Input::key:
        QTest::keyClick(edit, Qt::Key_Up);
        break;
    case Input::wheel: {
        const QPointF at(edit->width() / 2.0, edit->height() / 2.0);
        QWheelEvent wheel(at, edit->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(edit, &wheel);
        break;
    }
    case Input::spinner: {
        QStyleOptionSpinBox option;
        option.initFrom(edit);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
        option.buttonSymbols = edit->buttonSymbols();
        option.frame = edit->hasFrame();
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QRect up = edit->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, edit);
        QTest::mouseClick(edit, Qt::LeftButton, {}, up.center());
        break;
    }
    }
}

// The user clicks into the minutes of a time (the day of a date) and steps up
// twice with the arrow key, then with the wheel, then with the spinner: each
// step moves that part, and the part stays the editor's current one, so the
// next step does not move the event by a day.
TEST_F(ComposerFormTest, StepsKeepTheEditorsCurrentPart)
{
    struct Case {
        Field field;
        // Before the steps, and after two steps with each input in turn.
        std::array<std::string, 4> values;
    };
    // Ends before Starts: the end follows the start.
    const Case cases[] = {
        {Field::repeatEnd, {"2027-01-15", "2027-01-17", "2027-01-19", "2027-01-21"}},
        {Field::ends, {"2026-12-15 22:05", "2026-12-15 22:15", "2026-12-15 22:25", "2026-12-15 22:35"}},
        {Field::starts, {"2026-12-15 20:00", "2026-12-15 20:10", "2026-12-15 20:20", "2026-12-15 20:30"}},
        {Field::reminderDay, {"2026-12-15", "2026-12-17", "2026-12-19", "2026-12-21"}},
        {Field::reminderTime, {"19:30", "19:32", "19:34", "19:36"}},
    };
    atEachPlace(cases, [&](const Case& c, QDateTimeEdit* edit) {
        ASSERT_EQ(value(c.field), c.values[0]);
        EXPECT_EQ(shown(edit, c.field), c.values[0]);
        clickAtCursorPosition(edit, partStart(edit, c.field) + 1);
        const int part = edit->currentSectionIndex();
        EXPECT_EQ(edit->sectionAt(part),
                  isTimeField(c.field) ? QDateTimeEdit::MinuteSection : QDateTimeEdit::DaySection);
        for (const Input input : {Input::key, Input::wheel, Input::spinner}) {
            SCOPED_TRACE(name(input));
            stepUp(edit, input);
            EXPECT_EQ(edit->currentSectionIndex(), part);
            stepUp(edit, input);
            EXPECT_EQ(edit->currentSectionIndex(), part);
            const std::string after = c.values[static_cast<std::size_t>(input) + 1];
            EXPECT_EQ(value(c.field), after);
            EXPECT_EQ(shown(edit, c.field), after);
            EXPECT_TRUE(edit->hasFocus());
        }
    });
}

// A step that makes the text longer ("9:00 PM" to "10:00 PM") keeps the part
// too, and a step back shortens it again.
TEST_F(ComposerFormTest, AStepThatChangesTheTextsLengthKeepsThePart)
{
    QDateTimeEdit* edit = openEditor(Field::starts, places[0]);
    clickAtCursorPosition(edit, static_cast<int>(edit->text().lastIndexOf(QLatin1Char(':')))); // after the hour
    const int part = edit->currentSectionIndex();
    ASSERT_EQ(edit->sectionAt(part), QDateTimeEdit::HourSection);
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->currentSectionIndex(), part);
    EXPECT_EQ(value(Field::starts), "2026-12-15 22:00");
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->currentSectionIndex(), part);
    EXPECT_EQ(value(Field::starts), "2026-12-15 20:00");
}

// The user types new digits into the minutes of a time (the day of a date):
// they go into that part, the editor shows them and the model takes them;
// once the part is complete the editor moves on to the next one, as it does
// everywhere.
TEST_F(ComposerFormTest, TypingStaysInThePartTypedInto)
{
    struct Case {
        Field field;
        const char* keys;
        std::string typed;
    };
    const Case cases[] = {
        {Field::ends, "30", "2026-12-15 22:30"},
        {Field::repeatEnd, "20", "2027-01-20"},
        {Field::reminderDay, "20", "2026-12-20"},
        {Field::reminderTime, "45", "19:45"},
    };
    atEachPlace(cases, [&](const Case& c, QDateTimeEdit* edit) {
        clickAtCursorPosition(edit, partStart(edit, c.field) + 2); // at the end of the part
        const int part = edit->currentSectionIndex();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, c.keys[0]);
        EXPECT_EQ(edit->currentSectionIndex(), part);
        QTest::keyClick(edit, c.keys[1]);
        EXPECT_EQ(edit->currentSectionIndex(), std::min(part + 1, edit->sectionCount() - 1));
        EXPECT_EQ(shown(edit, c.field), c.typed);
        EXPECT_EQ(value(c.field), c.typed);
    });
}

// One click into a part puts the caret there, wherever in the part it lands;
// the digits typed next replace that part, and Tab leaves the editor with
// the typed value, in a 12-hour and a 24-hour locale alike.
TEST_F(ComposerFormTest, DigitsTypedAfterAClickReplaceThePartClicked)
{
    struct Case {
        Field field;
        int offset; // where in the part the caret lands
        const char* keys;
        std::string typed;
    };
    const Case cases[] = {
        {Field::ends, 0, "45", "2026-12-15 22:45"},  {Field::ends, 1, "30", "2026-12-15 22:30"},
        {Field::ends, 2, "15", "2026-12-15 22:15"},  {Field::starts, 1, "25", "2026-12-15 20:25"},
        {Field::repeatEnd, 0, "20", "2027-01-20"},   {Field::repeatEnd, 2, "22", "2027-01-22"},
        {Field::reminderDay, 1, "18", "2026-12-18"}, {Field::reminderTime, 0, "45", "19:45"},
        {Field::reminderTime, 1, "50", "19:50"},     {Field::reminderTime, 2, "05", "19:05"},
    };
    for (const char* locale : {"en_US", "de_DE"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(locale) + ": " + label(c.field).toStdString() + " at " + std::to_string(c.offset) +
                         ", typing " + c.keys);
            const PlatformCalendar calendar = calendarIn(locale);
            if (isEventField(c.field))
                openEvent(calendar);
            else
                openReminder(calendar);
            fieldZone = calendar;
            QDateTimeEdit* edit = editor(c.field);
            ASSERT_NE(edit, nullptr);
            clickAtCursorPosition(edit, partStart(edit, c.field) + c.offset);
            ASSERT_TRUE(edit->hasFocus());
            ASSERT_EQ(edit->sectionAt(edit->currentSectionIndex()),
                      isTimeField(c.field) ? QDateTimeEdit::MinuteSection : QDateTimeEdit::DaySection);
            QTest::keyClick(edit, c.keys[0]);
            QTest::keyClick(edit, c.keys[1]);
            EXPECT_EQ(shown(edit, c.field), c.typed);
            QTest::keyClick(edit, Qt::Key_Tab);
            EXPECT_FALSE(edit->hasFocus());
            EXPECT_EQ(value(c.field), c.typed);
            EXPECT_EQ(shown(edit, c.field), c.typed);
            controller.reset();
        }
    }
}

// While the user types an end, the model may make something else of an
// unfinished value (an end before the start becomes five minutes after it):
// the editor keeps the typed digits until the user leaves it, then shows what
// the model holds.
TEST_F(ComposerFormTest, AnEditorShowsTheModelsValueWhenTheUserLeavesIt)
{
    openEvent(calendarIn("de_DE"));
    QDateTimeEdit* ends = form().endsPicker();
    clickAtCursorPosition(ends, static_cast<int>(ends->text().lastIndexOf(QLatin1Char(':'))));
    ASSERT_EQ(ends->currentSection(), QDateTimeEdit::HourSection);
    QTest::keyClick(ends, Qt::Key_Backspace);
    QTest::keyClick(ends, Qt::Key_Backspace);
    QTest::keyClick(ends, Qt::Key_1);
    EXPECT_EQ(ends->sectionText(QDateTimeEdit::HourSection), "1");
    QTest::keyClick(ends, Qt::Key_9);
    EXPECT_EQ(ends->sectionText(QDateTimeEdit::HourSection), "19");
    EXPECT_EQ(composertest::local(model().draft().end), "2026-12-15 20:05");
    QTest::keyClick(ends, Qt::Key_Tab);
    EXPECT_FALSE(ends->hasFocus());
    EXPECT_EQ(ends->time(), QTime(20, 5));
}

// Tab stops once at each date and time editor, and Shift+Tab comes back the
// same way.
TEST_F(ComposerFormTest, TabStopsOnceAtEachDateAndTimeEditor)
{
    const auto checkBox = [this](const char* text) -> QWidget* {
        for (auto* box : form().findChildren<QCheckBox*>())
            if (box->text() == QLatin1String(text))
                return box;
        return nullptr;
    };
    const auto crosses = [](const std::vector<QWidget*>& chain) {
        chain.front()->setFocus();
        for (std::size_t i = 1; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), chain[i]) << i;
        }
        for (std::size_t i = chain.size() - 1; i > 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), chain[i - 1]) << i;
        }
    };
    openEvent(calendarIn("en_US"));
    crosses({checkBox("All day"), editor(Field::starts), editor(Field::ends), form().timeZonePopUp()});
    controller.reset();
    openReminder(calendarIn("de_DE"));
    crosses({checkBox("On a day"), editor(Field::reminderDay), checkBox("At a time"), editor(Field::reminderTime)});
}

// The editors show dates and times as the rest of the application does, in
// the locale's templates: the order of the parts, the names of days and
// months, the 12- or 24-hour clock.
TEST_F(ComposerFormTest, EditorsShowTheLocalesTemplates)
{
    struct Case {
        const char* locale;
        const char* timed;
        const char* day;
        const char* time;
    };
    const Case cases[] = {
        {"en_US", "Tue, Dec 15, 2026, 8:00\u202FPM", "Tue, Dec 15, 2026", "7:30\u202FPM"},
        {"de_DE", "Di., 15. Dez. 2026, 20:00", "Di., 15. Dez. 2026", "19:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const PlatformCalendar calendar = calendarIn(c.locale);
        openEvent(calendar);
        EXPECT_EQ(editor(Field::starts)->text().toStdString(), c.timed);
        const DateRangeFormatting formatting(c.locale, calendar.timeZone(), calendar);
        EXPECT_EQ(editor(Field::ends)->text().toStdString(), formatting.format(model().draft().end, "yMMMEdjmm"));
        EXPECT_EQ(editor(Field::repeatEnd)->text().toStdString(),
                  formatting.format(DayDate::make(2027, 1, 15)->noon(calendar), "yMMMEd"));
        model().setAllDay(true);
        EXPECT_EQ(editor(Field::starts)->text().toStdString(), c.day);
        controller.reset();
        openReminder(calendar);
        EXPECT_EQ(editor(Field::reminderDay)->text().toStdString(), c.day);
        EXPECT_EQ(editor(Field::reminderTime)->text().toStdString(), c.time);
        controller.reset();
    }
}

// The left edge, in the window, of every labelled field shown, by its label.
std::map<std::string, int> fieldEdges(QWidget& window)
{
    std::map<std::string, int> edges;
    for (const QFormLayout* layout : window.findChildren<QFormLayout*>()) {
        for (int row = 0; row < layout->rowCount(); ++row) {
            const QLayoutItem* label = layout->itemAt(row, QFormLayout::LabelRole);
            const QLayoutItem* field = layout->itemAt(row, QFormLayout::FieldRole);
            auto* text = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            if (!text || !field || !field->widget() || !field->widget()->isVisibleTo(&window))
                continue;
            edges[text->text().toStdString()] = field->widget()->mapTo(&window, QPoint(0, 0)).x();
        }
    }
    return edges;
}

// The fields of the event face and of the reminder face all start at one x,
// in English and in German.
TEST_F(ComposerFormTest, EveryFieldStartsInOneColumn)
{
    for (const char* locale : {"en_US", "de_DE"}) {
        SCOPED_TRACE(locale);
        openEvent(calendarIn(locale));
        model().repeat().setPreset(EventDraft::RecurrencePreset::custom);
        std::map<std::string, int> edges = fieldEdges(*controller->window());
        for (const char* row : {"Location", "Starts", "Ends", "Time zone", "Repeat", "Frequency", "Every", "On",
                                "End repeat", "Calendar", "Alert", "URL", "Notes"})
            EXPECT_TRUE(edges.contains(row)) << row;
        controller.reset();
        openReminder(calendarIn(locale));
        for (const auto& [row, x] : fieldEdges(*controller->window()))
            edges["reminder " + row] = x;
        EXPECT_TRUE(edges.contains("reminder Day"));
        EXPECT_TRUE(edges.contains("reminder List"));
        for (const auto& [row, x] : edges)
            EXPECT_EQ(x, edges.begin()->second) << row;
        controller.reset();
    }
}

// Rows that appear (End repeat when the event starts to repeat, its "On"
// date, the custom rows) move nothing above them sideways, and nothing
// shown before moves sideways.
TEST_F(ComposerFormTest, NothingMovesSidewaysWhenARowAppears)
{
    makeController(calendarIn("en_US"));
    const EventDraft draft =
        EventDraft::newDraft(*DayDate::make(2026, 12, 15), world.now(), calendarIn("en_US"), world.defaults());
    controller->open(Model::Mode::newItem(), draft, std::nullopt, nullptr);
    show();
    QWidget& window = *controller->window();
    const QRect starts(form().startsPicker()->mapTo(&window, QPoint(0, 0)), form().startsPicker()->size());
    const QRect ends(form().endsPicker()->mapTo(&window, QPoint(0, 0)), form().endsPicker()->size());
    const std::map<std::string, int> before = fieldEdges(window);
    ASSERT_FALSE(before.contains("End repeat"));
    model().repeat().setPreset(EventDraft::RecurrencePreset::weekly);
    QApplication::processEvents();
    std::map<std::string, int> after = fieldEdges(window);
    ASSERT_TRUE(after.contains("End repeat"));
    model().repeat().setEndChoice(RepeatEditModel::EndChoice::onDate);
    model().repeat().setPreset(EventDraft::RecurrencePreset::custom);
    QApplication::processEvents();
    for (const auto& [row, x] : fieldEdges(window))
        after[row] = x;
    ASSERT_TRUE(after.contains("On"));
    for (const auto& [row, x] : after)
        EXPECT_EQ(x, before.at("Starts")) << row;
    EXPECT_EQ(QRect(form().startsPicker()->mapTo(&window, QPoint(0, 0)), form().startsPicker()->size()), starts);
    EXPECT_EQ(QRect(form().endsPicker()->mapTo(&window, QPoint(0, 0)), form().endsPicker()->size()), ends);
}

// With VANTREL_PICTURES_DIR set, writes there the event composer and the
// reminder composer under English (US) and German, light and dark, and the
// event composer after two steps up in the minutes of its end.
// A screen reader reads each pop-up and date field by its label and each
// pop-up's value by its choice (Qt's own pop-up would name itself "UTC").
TEST_F(ComposerFormTest, PopUpsAndDateFieldsAreNamedByTheirLabels)
{
    openEvent(calendarIn("en_GB"));
    ComposerForm& f = form();
    struct Case {
        QWidget* control;
        const char* name;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {f.timeZonePopUp(), "Time zone", QAccessible::ComboBox}, {f.calendarPopUp(), "Calendar", QAccessible::ComboBox},
        {f.repeatPicker(), "Repeat", QAccessible::ComboBox},     {f.startsPicker(), "Starts", QAccessible::SpinBox},
        {f.endsPicker(), "Ends", QAccessible::SpinBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), c.role);
        EXPECT_EQ(element->text(QAccessible::Name), c.name);
        if (auto* popUp = qobject_cast<QComboBox*>(c.control)) {
            EXPECT_EQ(element->text(QAccessible::Value), popUp->currentText());
            EXPECT_FALSE(popUp->currentText().isEmpty());
        }
    }
    // "Starts" is the visible label of its field.
    QAccessibleInterface* starts = QAccessible::queryAccessibleInterface(f.startsPicker());
    QStringList labels;
    for (const auto& [label, relation] : starts->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    EXPECT_TRUE(labels.contains("Starts")) << labels.join(", ").toStdString();
    // A pop-up's ShowMenu action opens its list, as a click does.
    QAccessibleInterface* zone = QAccessible::queryAccessibleInterface(f.timeZonePopUp());
    ASSERT_TRUE(zone->actionInterface());
    zone->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(f.timeZonePopUp()->view()->isVisible());
    f.timeZonePopUp()->hidePopup();
}

// Each stop of a new event's Tab chain is a control a screen reader can name:
// the focus moves to it with its name and role, and no caret report about it
// comes first (a reader follows the caret there and then stays silent).
TEST_F(ComposerFormTest, EveryTabStopIsToldWithItsNameAndRole)
{
    makeController(calendarIn("en_US"));
    controller->open(Model::Mode::newItem(), composertest::timedDraft(), std::nullopt, nullptr);
    show();
    struct Stop {
        const char* name;
        QAccessible::Role role;
    };
    const Stop stops[] = {
        {"Location", QAccessible::EditableText}, {"All day", QAccessible::CheckBox},
        {"Starts", QAccessible::SpinBox},        {"Ends", QAccessible::SpinBox},
        {"Time zone", QAccessible::ComboBox},    {"Repeat", QAccessible::ComboBox},
        {"Calendar", QAccessible::ComboBox},     {"Alert", QAccessible::ComboBox},
        {"URL", QAccessible::EditableText},      {"Notes", QAccessible::EditableText},
        {"Cancel", QAccessible::Button},         {"Save", QAccessible::Button},
        {"Event", QAccessible::RadioButton},     {"Title", QAccessible::EditableText},
        {"Location", QAccessible::EditableText},
    };
    form().titleField()->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), form().titleField());
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        testsupport::AccessibilityEventLog log;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
        ASSERT_TRUE(element);
        EXPECT_EQ(element->text(QAccessible::Name).toStdString(), stop.name);
        EXPECT_EQ(element->role(), stop.role);
        std::vector<std::string> told;
        for (const auto& entry : log.entries)
            if (entry.name == stop.name &&
                (entry.type == QAccessible::Focus || entry.type == QAccessible::TextCaretMoved))
                told.push_back(entry.type == QAccessible::Focus ? "focus" : "caret moved");
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.front(), "focus");
    }
}

// Event and Reminder are an exclusive choice: radio buttons for assistive
// technology, and choosing one through it turns the form as a click does.
TEST_F(ComposerFormTest, TheKindSegmentsAreRadioButtonsThatTurnTheForm)
{
    openReminder(calendarIn("en_GB")); // a new item: both kinds offered
    auto* kinds = static_cast<SegmentedControl*>(form().kindPicker());
    QAccessibleInterface* event = QAccessible::queryAccessibleInterface(kinds->button(0));
    QAccessibleInterface* reminder = QAccessible::queryAccessibleInterface(kinds->button(1));
    ASSERT_TRUE(event && reminder);
    EXPECT_EQ(reminder->role(), QAccessible::RadioButton);
    EXPECT_EQ(event->role(), QAccessible::RadioButton);
    EXPECT_EQ(reminder->text(QAccessible::Name), "Reminder");
    EXPECT_TRUE(reminder->state().checkable);
    ASSERT_TRUE(event->actionInterface() && reminder->actionInterface());
    event->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(model().kind(), Model::Kind::event);
    EXPECT_TRUE(event->state().checked);
    EXPECT_FALSE(reminder->state().checked);
    reminder->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(model().kind(), Model::Kind::reminder);
    EXPECT_TRUE(reminder->state().checked);
    EXPECT_FALSE(event->state().checked);
    event->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(model().kind(), Model::Kind::event);
}

TEST_F(ComposerFormTest, WritesComposerPictures)
{
    const QByteArray directory = qgetenv("VANTREL_PICTURES_DIR");
    if (directory.isEmpty())
        GTEST_SKIP() << "VANTREL_PICTURES_DIR is not set";
    QDir().mkpath(QString::fromLocal8Bit(directory));
    const QString prefix = QString::fromLocal8Bit(qgetenv("VANTREL_PICTURES_PREFIX"));
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    const QLocale startLocale;
    const auto save = [&](const QString& name) {
        QApplication::processEvents();
        EXPECT_TRUE(
            controller->window()->grab().save(QString::fromLocal8Bit(directory) + "/" + prefix + name + ".png"));
    };
    for (const char* localeId : {"en_US", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(localeId)));
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? ThemeController::darkPalette() : ThemeController::lightPalette());
            const QString suffix = QString::fromLatin1(localeId) + (dark ? "-dark" : "-light");
            openEvent(calendarIn(localeId));
            save("event-" + suffix);
            if (std::string_view(localeId) == "en_US") {
                // The custom repeat rows and back, and the discard question.
                const testsupport::ReducedMotionOverride reducedMotion(true);
                model().repeat().setPreset(EventDraft::RecurrencePreset::custom);
                QApplication::processEvents();
                save("event-custom-repeat-" + suffix);
                model().repeat().setPreset(EventDraft::RecurrencePreset::never);
                QApplication::processEvents();
                save("event-custom-then-never-" + suffix);
                QTest::keyClicks(form().titleField(), " more");
                model().cancel();
                QApplication::processEvents();
                save("event-discard-question-" + suffix);
                model().setConfirmingDiscard(false);
                QApplication::processEvents();
            }
            QDateTimeEdit* ends = form().endsPicker();
            ends->setFocus();
            clickAtCursorPosition(ends, partStart(ends, Field::ends) + 1);
            QTest::keyClick(ends, Qt::Key_Up);
            QTest::keyClick(ends, Qt::Key_Up);
            save("ends-two-steps-up-" + suffix);
            controller.reset();
            openReminder(calendarIn(localeId));
            save("reminder-" + suffix);
            controller.reset();
        }
    }
    QLocale::setDefault(startLocale);
    QApplication::setPalette(ThemeController::lightPalette());
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
