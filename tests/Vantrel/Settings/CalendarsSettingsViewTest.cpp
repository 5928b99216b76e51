/*
 * Drives the calendars settings tab with clicks, pop-up choices and accessibility actions, and
 * checks both what it shows and what it stores. All tests but those for title cutting and height
 * arithmetic build a Tab, which joins the view to its two models, two in-memory stores and a
 * hand-run executor. Input reaches the view, the models write to a store, and work posted to the
 * executor happens only when a test runs it, so a test acts, runs the executor until idle, then
 * reads. Which of the two stores a key lands in is part of what is checked: the calendars' own
 * options go to the sample store, the others to the settings.
 */
#include "Vantrel/Settings/CalendarsSettingsView.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/Settings/InfoButton.h"
#include "Vantrel/Settings/Model/CalendarsSettingsModel.h"
#include "Vantrel/Settings/Model/SettingsDefaultsModel.h"
#include "Vantrel/Settings/SettingLabel.h"
#include "support/QtTestApplication.h"
#include "support/SessionBusEnvironment.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Set while the program's static objects are initialised, so the request is made ahead of the
// tests, which create widgets and could not do so without an application object.
const bool withApplication = test::wantApplication(__FILE__);

using Value = SettingsStore::Value;

// One settings tab with all it stands on. The view is built from the models, and the models from
// the stores and the executor. Members are destroyed in the reverse of their order here, so the
// view goes first and the stores and executor last; keep that order when adding a member.
struct Tab {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Takes the clock above in its initialiser, so the clock must stay declared before it.
    ManualExecutor main{clock};
    MemorySettingsStore settings;
    // Kept apart from the settings so that a test can tell which of the two a control wrote to:
    // the selection, the reminder options, declined events, merging and the default calendar are
    // looked up here.
    MemorySettingsStore sample;
    std::unique_ptr<SettingsDefaultsModel> defaults;
    std::unique_ptr<CalendarsSettingsModel> model;
    std::unique_ptr<CalendarsSettingsView> view;

    // Starts a tab in the given access state. Each top-level key of the two objects becomes one
    // stored value; left out, they are empty and the tab shows its defaults.
    explicit Tab(SampleMode mode, Value stored = Value::object(), Value storedSample = Value::object())
    {
        // Both stores are filled before a model exists, so the first build of the tab already
        // reflects these values and no change has to be reported to it.
        for (const auto& [key, value] : stored.items())
            settings.set(key, value);
        for (const auto& [key, value] : storedSample.items())
            sample.set(key, value);
        defaults = std::make_unique<SettingsDefaultsModel>(settings, main);
        model = std::make_unique<CalendarsSettingsModel>(nullptr, settings, mode, sample, main,
                                                         [](std::string_view) { return std::nullopt; });
        view = std::make_unique<CalendarsSettingsView>(*model, *defaults);
        // Given a size and shown because the tests send mouse events to the centre of child
        // widgets, which need their laid-out geometry for that.
        view->resize(500, 900);
        view->show();
    }
    // Sends a real press and release, so a disabled button does not react, then runs the posted
    // work. Without that run an expectation after the click could still see the state before it.
    void click(QAbstractButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        main.runUntilIdle();
    }
    // Picks an entry as a user would, by its index in the list as it stands now; a stored value
    // outside the usual choices shifts the indexes after it.
    void choose(QComboBox* combo, int index)
    {
        combo->setCurrentIndex(index);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so it is
        // emitted by hand here; the index alone would only change what the box shows.
        emit combo->activated(index);
        main.runUntilIdle();
    }
    QStringList items(QComboBox* combo) const
    {
        QStringList result;
        for (int i = 0; i < combo->count(); ++i)
            result << combo->itemText(i);
        return result;
    }
};

// With nothing stored the calendars start out checked. Unchecking one stores the identifiers that
// remain, in alphabetical order, so the click on Personal leaves family, holidays and work. The
// list is 3 account headers of 20, 4 rows of 24 and 8 more: 164 in all.
TEST(CalendarsSettingsViewTest, BuildsForTheSampleCalendars)
{
    Tab t(SampleMode::full);
    EXPECT_TRUE(t.view->calendarAccessRow()->isHidden());
    // iCloud (Personal, Work), Google (Family), Subscriptions (UK Holidays).
    EXPECT_EQ(t.view->calendarList()->height(), 20 * 3 + 24 * 4 + 8);
    EXPECT_TRUE(t.view->calendarList()->placeholderLabel()->isHidden());
    ASSERT_TRUE(t.view->calendarList()->checkBox("holidays"));
    EXPECT_TRUE(t.view->calendarList()->checkBox("holidays")->isChecked());
    // The account is part of the accessible name, since a screen reader on the box does not read
    // the header above it.
    EXPECT_EQ(t.view->calendarList()->checkBox("family")->accessibleName(), "Family, Google");

    t.click(t.view->calendarList()->checkBox("personal"));
    EXPECT_EQ(t.sample.storedObject("calendars.selected"), (Value{"family", "holidays", "work"}));
    EXPECT_FALSE(t.view->calendarList()->checkBox("personal")->isChecked());
}

// Write-only access cannot read calendars, so the list holds its placeholder in place of rows and
// takes the 120 that listHeight gives for no groups at all.
TEST(CalendarsSettingsViewTest, WriteOnlyAccessShowsTheAccessRowAndThePlaceholder)
{
    Tab t(SampleMode::writeonly);
    EXPECT_FALSE(t.view->calendarAccessRow()->isHidden());
    EXPECT_EQ(t.view->calendarAccessLabel()->title(), "Full calendar access is off");
    EXPECT_EQ(t.view->calendarAccessButton()->text(), "Open Online Accounts");
    EXPECT_FALSE(t.view->calendarList()->placeholderLabel()->isHidden());
    EXPECT_EQ(t.view->calendarList()->placeholderLabel()->text(), "Allow calendar access to choose calendars");
    EXPECT_EQ(t.view->calendarList()->height(), 120);
}

// The button's click changes the access, and the view must follow without being rebuilt: the row
// goes, and the placeholder stops asking for access and says that there are no calendars.
TEST(CalendarsSettingsViewTest, AllowingAccessThatWasNotAskedHidesTheRow)
{
    Tab t(SampleMode::notasked);
    EXPECT_EQ(t.view->calendarAccessLabel()->title(), "Calendar access is off");
    EXPECT_EQ(t.view->calendarAccessButton()->text(), "Allow calendar access");
    t.click(t.view->calendarAccessButton());
    EXPECT_TRUE(t.view->calendarAccessRow()->isHidden());
    EXPECT_EQ(t.view->calendarList()->placeholderLabel()->text(), "No calendars");
}

// Three tabs in turn: reminders switched off under full access, reminders on but not yet allowed,
// and calendar access denied. The reminders' access row shows only in the second.
TEST(CalendarsSettingsViewTest, ReminderRowsFollowTheSwitchAndTheAccess)
{
    Tab off(SampleMode::full, Value::object(), Value{{"calendars.showCompletedReminders", true}});
    EXPECT_FALSE(off.view->showRemindersBox()->isChecked());
    // isVisibleTo answers for the view as if it were shown, and also counts a hidden parent
    // between the two, which isHidden on the list alone would miss.
    EXPECT_FALSE(off.view->reminderLists()->isVisibleTo(off.view.get()));
    EXPECT_TRUE(off.view->remindersAccessRow()->isHidden());
    // Disabled yet still checked: the stored choice for completed reminders is kept and shown
    // while reminders are off, and becomes editable again once they are switched on.
    EXPECT_FALSE(off.view->showCompletedBox()->isEnabled());
    EXPECT_TRUE(off.view->showCompletedBox()->isChecked());
    EXPECT_FALSE(off.view->showOverdueBox()->isEnabled());

    off.click(off.view->showRemindersBox());
    EXPECT_EQ(off.sample.storedObject("calendars.showReminders"), Value(true));
    EXPECT_TRUE(off.view->reminderLists()->isVisibleTo(off.view.get()));
    EXPECT_TRUE(off.view->showCompletedBox()->isEnabled());

    // Write-only concerns the calendars; in this state reminders have not been asked for, so their
    // row offers to allow access and leaves once its button is clicked.
    Tab notAsked(SampleMode::writeonly, Value::object(), Value{{"calendars.showReminders", true}});
    EXPECT_FALSE(notAsked.view->remindersAccessRow()->isHidden());
    EXPECT_EQ(notAsked.view->remindersAccessLabel()->title(), "Reminders access");
    EXPECT_EQ(notAsked.view->remindersAccessButton()->text(), "Allow reminders access");
    notAsked.click(notAsked.view->remindersAccessButton());
    EXPECT_TRUE(notAsked.view->remindersAccessRow()->isHidden());

    // Denied: the calendar service cannot be reached, which the calendar row
    // says once for both.
    Tab denied(SampleMode::denied, Value::object(), Value{{"calendars.showReminders", true}});
    EXPECT_TRUE(denied.view->remindersAccessRow()->isHidden());
    EXPECT_FALSE(denied.view->calendarAccessRow()->isHidden());
}

// Linux gives no application a calendar permission: denied access means
// the calendar service cannot be reached. The tab says so as every window
// does, with the cure and a button that tries again, and never sends the
// user to Online Accounts for it.
TEST(CalendarsSettingsViewTest, AnUnreachableCalendarServiceIsSaidWithItsCureAndTriedAgain)
{
    // Declared before the tab, so it is in place while the tab is built and is undone only after
    // the tab is gone.
    const test::SessionBusEnvironment bus(true);
    Tab t(SampleMode::denied, Value::object(), Value{{"calendars.showReminders", true}});
    ASSERT_FALSE(t.view->calendarAccessRow()->isHidden());
    EXPECT_EQ(t.view->calendarAccessLabel()->title(), "Calendar service not available");
    ASSERT_NE(t.view->calendarAccessLabel()->infoButton(), nullptr);
    EXPECT_EQ(t.view->calendarAccessLabel()->infoButton()->text(),
              "Make sure Evolution Data Server is installed and running, then try again.");
    EXPECT_EQ(t.view->calendarAccessButton()->text(), "Try Again");
    EXPECT_EQ(t.view->calendarList()->placeholderLabel()->text(), "Calendar service not available");
    EXPECT_TRUE(t.view->remindersAccessRow()->isHidden());

    // Trying again reads the access again (the sample store grants it).
    t.click(t.view->calendarAccessButton());
    EXPECT_TRUE(t.view->calendarAccessRow()->isHidden());
    EXPECT_EQ(t.view->calendarList()->placeholderLabel()->text(), "No calendars");
}

TEST(CalendarsSettingsViewTest, TheDefaultCalendarPopUpListsWritableCalendarsByAccount)
{
    Tab t(SampleMode::full);
    // The expected colours come from samples 1, 0 and 2, so Personal precedes Work although the
    // samples hold them the other way round. Headers and separators are entries too, and a
    // separator stands only between two accounts.
    const auto& entries = t.view->defaultCalendarPopUp()->entries();
    // iCloud: Personal, Work; Google: Family. The read-only holidays are left out.
    const std::vector<PopUpEntry> expected{
        PopUpEntry::header("iCloud"),
        PopUpEntry::item("personal", "Personal", CalendarsSettingsModel::sampleCalendars(SampleMode::full)[1].color),
        PopUpEntry::item("work", "Work", CalendarsSettingsModel::sampleCalendars(SampleMode::full)[0].color),
        PopUpEntry::separator(),
        PopUpEntry::header("Google"),
        PopUpEntry::item("family", "Family", CalendarsSettingsModel::sampleCalendars(SampleMode::full)[2].color),
    };
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(t.view->defaultCalendarPopUp()->accessibleName(), "Calendar for new events");
    // Calls the pop-up's selection handler directly with an identifier, without opening the list.
    // The executor is not run before the store is read, so the choice must be written at once.
    t.view->defaultCalendarPopUp()->onSelect("family");
    EXPECT_EQ(t.sample.storedObject("calendars.defaultCalendar"), Value("family"));

    Tab none(SampleMode::nocalendars);
    EXPECT_FALSE(none.view->defaultCalendarPopUp()->isEnabled());
    EXPECT_EQ(none.view->defaultCalendarPopUp()->currentText(), "No calendars");
}

// A stored value that is not among the usual choices is added at its place in the order, so that
// the picker can show it: 20 minutes falls between 15 and 30, and 3 days between 2 days and 1
// week.
TEST(CalendarsSettingsViewTest, PickersOfferStoredValuesOutsideTheirLists)
{
    Tab t(SampleMode::full, Value{{"composer.defaultDurationMinutes", 20}, {"composer.defaultAllDayAlertDays", 3}});
    EXPECT_EQ(t.items(t.view->lengthPicker()),
              (QStringList{"15 minutes", "20 minutes", "30 minutes", "45 minutes", "1 hour", "90 minutes", "2 hours"}));
    EXPECT_EQ(t.view->lengthPicker()->currentText(), "20 minutes");
    EXPECT_EQ(t.items(t.view->allDayAlertPicker()),
              (QStringList{"None", "On the day (09:00)", "1 day before (09:00)", "2 days before (09:00)",
                           "3 days before (09:00)", "1 week before (09:00)"}));
    EXPECT_EQ(t.items(t.view->alertPicker()),
              (QStringList{"None", "At time of event", "5 minutes before", "10 minutes before", "15 minutes before",
                           "30 minutes before", "1 hour before"}));
    // Nothing is stored for the alert, so this is its default.
    EXPECT_EQ(t.view->alertPicker()->currentText(), "10 minutes before");
    EXPECT_EQ(t.items(t.view->agendaPicker()),
              (QStringList{"No agenda", "1 day", "3 days", "7 days", "14 days", "31 days"}));

    // Index 6 is the last of the seven entries, 2 hours, and is stored as 120 minutes. The extra
    // entry for 20 then goes, because it was offered only while it was the stored value, and six
    // entries remain.
    t.choose(t.view->lengthPicker(), 6);
    EXPECT_EQ(t.settings.storedObject("composer.defaultDurationMinutes"), Value(120));
    EXPECT_EQ(t.view->lengthPicker()->count(), 6);
    // No agenda is stored as 0 days, a value of its own and not a missing key.
    t.choose(t.view->agendaPicker(), 0);
    EXPECT_EQ(t.settings.storedObject("calendars.agendaDays"), Value(0));
}

// Each box is clicked once from its default, so the stored value is the opposite of that default:
// locations and merging start on, the other three off. Declined events and merging belong to the
// sample store, the rest to the settings.
TEST(CalendarsSettingsViewTest, AgendaTogglesWriteTheirOwners)
{
    Tab t(SampleMode::full);
    t.click(t.view->showLocationsBox());
    EXPECT_EQ(t.settings.storedObject("calendars.showLocations"), Value(false));
    t.click(t.view->showDeclinedBox());
    EXPECT_EQ(t.sample.storedObject("calendars.showDeclined"), Value(true));
    t.click(t.view->mergeDuplicatesBox());
    EXPECT_EQ(t.sample.storedObject("calendars.mergeDuplicates"), Value(false));
    t.click(t.view->hideFinishedBox());
    EXPECT_EQ(t.settings.storedObject("calendars.hideFinished"), Value(true));
    t.click(t.view->showEmptyDaysBox());
    EXPECT_EQ(t.settings.storedObject("calendars.showEmptyDays"), Value(true));
}

// Runs an action of the control's accessible interface, as a screen reader
// or switch control does through AT-SPI.
void doAction(QWidget* control, const QString& action)
{
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(control);
    // A failed ASSERT returns from this helper only, which therefore has to return void; the
    // calling test carries on and fails further at its own expectations.
    ASSERT_TRUE(element && element->actionInterface());
    ASSERT_TRUE(element->actionInterface()->actionNames().contains(action))
        << element->actionInterface()->actionNames().join(", ").toStdString();
    element->actionInterface()->doAction(action);
}

// What assistive technology does to a control is what a click does: its
// toggle action stores the option or the selection, not only the tick.
TEST(CalendarsSettingsViewTest, ToggleActionsStoreWhatAClickStores)
{
    struct Case {
        const char* name;
        // Looks the control up in a given view instead of holding a pointer, because each case
        // builds its own tab after the table is made.
        std::function<QAbstractButton*(const CalendarsSettingsView&)> box;
        bool sample; // stored in the sample store (the calendars' options), else in the settings
        const char* key;
        Value stored;
    };
    // Expected values are the opposite of each default, so a toggle that changed the tick but
    // stored nothing fails on the store and not on the box.
    const Case cases[] = {
        {"Personal", [](const auto& v) { return v.calendarList()->checkBox("personal"); }, true, "calendars.selected",
         Value{"family", "holidays", "work"}},
        {"Show reminders", [](const auto& v) { return v.showRemindersBox(); }, true, "calendars.showReminders",
         Value(true)},
        {"Show declined events", [](const auto& v) { return v.showDeclinedBox(); }, true, "calendars.showDeclined",
         Value(true)},
        {"Show locations", [](const auto& v) { return v.showLocationsBox(); }, false, "calendars.showLocations",
         Value(false)},
        {"Hide finished events", [](const auto& v) { return v.hideFinishedBox(); }, false, "calendars.hideFinished",
         Value(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tab for each case keeps one toggle from showing in the stores of the next.
        Tab t(SampleMode::full);
        QAbstractButton* box = c.box(*t.view);
        // Read before the action, since the cases start from different states: Personal and Show
        // locations are on, the others off.
        const bool was = box->isChecked();
        doAction(box, QAccessibleActionInterface::toggleAction());
        t.main.runUntilIdle();
        EXPECT_EQ((c.sample ? t.sample : t.settings).storedObject(c.key), c.stored);
        EXPECT_NE(box->isChecked(), was);
    }
}

// A click on a calendar's name toggles its box: the name is the box's label.
TEST(CalendarsSettingsViewTest, AClickOnACalendarsNameTogglesItsBox)
{
    Tab t(SampleMode::full);
    QCheckBox* box = t.view->calendarList()->checkBox("personal");
    ASSERT_TRUE(box);
    QLabel* name = nullptr;
    // Searches only the box's own parent, and by text, as the label has no accessor here; the name
    // must be a separate QLabel and not the check box's own text.
    for (QLabel* label : box->parentWidget()->findChildren<QLabel*>()) {
        if (label->text() == "Personal")
            name = label;
    }
    ASSERT_TRUE(name);
    QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    t.main.runUntilIdle();
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(t.sample.storedObject("calendars.selected"), (Value{"family", "holidays", "work"}));
    // Two pixels from the left edge, to show that the label takes clicks there as well as at its
    // centre. With all four checked again the store holds the full list, not an absent key.
    QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(2, name->height() / 2));
    t.main.runUntilIdle();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(t.sample.storedObject("calendars.selected"), (Value{"family", "holidays", "personal", "work"}));
}

// The tab's pop-ups are named by their labels and valued by their choice;
// a pop-up's Press action opens its list, as a click does.
TEST(CalendarsSettingsViewTest, PopUpsAreNamedByTheirLabelsAndValuedByTheirChoice)
{
    Tab t(SampleMode::full);
    // The accessible name may say more than the visible label: the first pop-up shows Calendar but
    // is called Calendar for new events, as Calendar alone would be vague when heard out of its
    // group.
    struct Case {
        QComboBox* popUp;
        const char* name;
        const char* label; // its visible label
    };
    const Case cases[] = {{t.view->defaultCalendarPopUp(), "Calendar for new events", "Calendar"},
                          {t.view->agendaPicker(), "Show", "Show"},
                          {t.view->lengthPicker(), "Length", "Length"},
                          {t.view->alertPicker(), "Alert", "Alert"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(c.popUp);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), QAccessible::ComboBox);
        EXPECT_EQ(element->text(QAccessible::Name), c.name);
        EXPECT_EQ(element->text(QAccessible::Value), c.popUp->currentText());
        EXPECT_FALSE(c.popUp->currentText().isEmpty());
        // Its label is its label for assistive technology too.
        bool labelled = false;
        // A control may have several label relations, so one match among them is enough, and none
        // at all leaves the flag false.
        for (const auto& [label, relation] : element->relations(QAccessible::Label))
            labelled = labelled || label->text(QAccessible::Name) == c.label;
        EXPECT_TRUE(labelled);
    }
    QComboBox* popUp = t.view->lengthPicker();
    doAction(popUp, QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(popUp->view()->isVisible());
    // Closes the list again so that no open pop-up is left behind when the tab is destroyed.
    popUp->hidePopup();
}

// The group titles are headings, for the account headers of the lists too;
// each info button names the setting it explains, and its description is
// the explanation in plain text.
TEST(CalendarsSettingsViewTest, HeadingsAndInfoButtonsTellThingsApart)
{
    Tab t(SampleMode::full);
    QStringList headings;
    for (QLabel* label : t.view->findChildren<QLabel*>()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(label);
        // Labels inside hidden parts are passed over, so a heading the user cannot see does not
        // count. The check below asks only that the six titles are among the headings, not that
        // there are no others.
        if (element && element->role() == QAccessible::Heading && label->isVisibleTo(t.view.get()))
            headings << element->text(QAccessible::Name);
    }
    for (const char* title : {"Reminders", "Agenda", "New events", "iCloud", "Google", "Subscriptions"})
        EXPECT_TRUE(headings.contains(title)) << title << " in " << headings.join(", ").toStdString();

    QStringList names;
    for (InfoButton* button : t.view->findChildren<InfoButton*>()) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
        names << element->text(QAccessible::Name);
        EXPECT_EQ(element->text(QAccessible::Description), button->text());
        EXPECT_FALSE(element->text(QAccessible::Description).contains('<'));
    }
    EXPECT_TRUE(names.contains("More about Show reminders")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("More about Calendars"));
    // With duplicates removed the count must still equal the number of info buttons; two buttons
    // sharing a name would make it fall short.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), t.view->findChildren<InfoButton*>().size()) << names.join(", ").toStdString();
}

// A pop-up is as wide as its title and dot, whatever the other entries; a
// title too long for 200 points is cut after a whole word, with "…", and
// shows whole in the tooltip.
TEST(CalendarsSettingsViewTest, PopUpsShowTheirTitleWholeOrCutAtAWordEnd)
{
    const RGBAColor blue{0.2, 0.4, 0.8, 1.0};
    PopUpButton button;
    button.set({PopUpEntry::header("On This Computer and Other Places"), PopUpEntry::item("p", "Personal", blue),
                PopUpEntry::separator(),
                PopUpEntry::item("long", "Team calendar of the northern regional office", blue),
                PopUpEntry::item("w", "Work")},
               "p");
    // The width comes from sizeHint, which must follow the chosen entry: the header in the list is
    // far longer than Personal, and yet the title fits whole and needs no tooltip.
    button.resize(button.sizeHint());
    button.show();
    EXPECT_EQ(button.shownTitle(), QStringLiteral("Personal"));
    EXPECT_TRUE(button.toolTip().isEmpty());

    button.set(button.entries(), "long");
    button.resize(button.sizeHint());
    EXPECT_EQ(button.width(), PopUpButton::maximumButtonWidth);
    const QString shown = button.shownTitle();
    ASSERT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    // The ellipsis is a single QChar, so chopping one leaves the words. If they followed by a
    // space begin the full title, the cut came after a whole word: "Team calendar " would pass,
    // "Team cal " would not.
    const QString words = shown.chopped(1);
    EXPECT_TRUE(QStringLiteral("Team calendar of the northern regional office").startsWith(words + " "))
        << shown.toStdString();
    EXPECT_EQ(button.toolTip(), QStringLiteral("Team calendar of the northern regional office"));

    // Room is measured in the button's own font, so the cases hold whatever font the machine has.
    // An exact fit keeps the text, and one pixel less than "Team calendar of…" drops the whole
    // word "of".
    const QFontMetrics metrics = button.fontMetrics();
    const QString title = QStringLiteral("Team calendar of the office");
    const auto width = [&](const QString& text) { return metrics.horizontalAdvance(text); };
    const std::pair<int, QString> cases[] = {
        {width(title), title},
        {width(QStringLiteral("Team calendar of…")), QStringLiteral("Team calendar of…")},
        {width(QStringLiteral("Team calendar of…")) - 1, QStringLiteral("Team calendar…")},
        {width(QStringLiteral("Team…")), QStringLiteral("Team…")},
    };
    for (const auto& [room, expected] : cases)
        EXPECT_EQ(PopUpButton::elidedTitle(title, metrics, room), expected) << room;
    // A first word wider than the room is cut inside it.
    EXPECT_EQ(PopUpButton::elidedTitle(title, metrics, width(QStringLiteral("Te…"))),
              metrics.elidedText(title, Qt::ElideRight, width(QStringLiteral("Te…"))));
}

// Reminders are switched on so that both lists are shown. The bottom right corner of each check
// box, mapped into its list, must lie inside it, so the height given to the list is enough to
// leave no row cut off.
TEST(CalendarsSettingsViewTest, TheListsTakeTheHeightOfTheirRows)
{
    Tab t(SampleMode::full, Value::object(), Value{{"calendars.showReminders", true}});
    for (CalendarCheckList* list : {t.view->calendarList(), t.view->reminderLists()}) {
        EXPECT_TRUE(list->findChildren<QAbstractScrollArea*>().empty()) << "no scroll bars inside the page";
        for (QCheckBox* box : list->findChildren<QCheckBox*>())
            EXPECT_TRUE(list->rect().contains(box->mapTo(list, box->rect().bottomRight())));
    }
    EXPECT_EQ(t.view->defaultCalendarPopUp()->shownTitle(), t.view->defaultCalendarPopUp()->currentText());
}

TEST(CalendarsSettingsViewTest, ListHeights)
{
    // Makes a group of n default calendars, as the height depends on how many groups and rows
    // there are and not on what they hold.
    const auto group = [](std::size_t n) {
        CalendarInfo::Group g;
        g.calendars.resize(n);
        return g;
    };
    // As tall as the rows need, however many: the page scrolls, not the list.
    EXPECT_EQ(CalendarCheckList::listHeight({}), 120);
    // Headers count 20, rows 24, and 8 is added once: 2 groups with 5 calendars make 40 + 120 + 8
    // = 168, and a third group of 2 adds 20 + 48 to reach 236. The empty list above does not
    // follow this sum.
    EXPECT_EQ(CalendarCheckList::listHeight({group(3), group(2)}), 168);
    EXPECT_EQ(CalendarCheckList::listHeight({group(3), group(2), group(2)}), 236);
    EXPECT_EQ(CalendarCheckList::listHeight({group(40), group(2)}), 20 * 2 + 24 * 42 + 8);
    // The helper behind the pickers: a value missing from the choices is put in at its sorted
    // place, and one already there is not added twice.
    EXPECT_EQ(CalendarsSettingsView::choices({15, 30, 60}, 20), (std::vector<int>{15, 20, 30, 60}));
    EXPECT_EQ(CalendarsSettingsView::choices({15, 30, 60}, 30), (std::vector<int>{15, 30, 60}));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
