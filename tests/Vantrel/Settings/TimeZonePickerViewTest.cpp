/*
 * Drives the time zone picker and the zone list editor with synthetic key and mouse events, then
 * checks what they show and what they pass on. Picker joins a view to a real model and records its
 * two callbacks. EditorHarness puts the editor on an in-memory store, a fake clock and an editor
 * state that builds picker models on request. Zones and labels travel through the store and Qt's
 * event queue, so the editor tests call settle() before they read the outcome.
 */
#include "Vantrel/Settings/TimeZonePickerView.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/Settings/Model/TimeZoneEditorState.h"
#include "Vantrel/Settings/Model/TimeZonePickerModel.h"
#include "Vantrel/Settings/TimeZoneListEditor.h"
#include "support/QtTestApplication.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Evaluated during static initialisation rather than inside a test, because Qt widgets can't be
// created without a QApplication.
const bool withApplication = test::wantApplication(__FILE__);

// Noon UTC on 15 January 2026. A fixed winter instant keeps the offsets in the expected rows
// steady: New York reads GMT-5 here but would read GMT-4 in summer.
const Instant january{std::chrono::milliseconds(1768478400000)};

// The view comes last because it is built from the model and its callbacks write to added and
// cancels; it is also destroyed first. The callbacks hold this, so a Picker has to stay where it
// was constructed.
struct Picker {
    std::shared_ptr<TimeZonePickerModel> model =
        std::make_shared<TimeZonePickerModel>(std::set<std::string>{"Europe/Paris"}, january, "en_US");
    std::vector<std::string> added;
    int cancels = 0;
    TimeZonePickerView view{model, [this](const TimeZoneOption& o) { added.push_back(o.id); }, [this] { ++cancels; }};

    Picker() { view.show(); }
    // Needs i below count(): QListWidget::item returns null past the end, and the result is
    // dereferenced.
    QString row(int i) const { return view.list()->item(i)->text(); }
    // Gives a null string when no row is highlighted, so a comparison fails with a message instead
    // of crashing.
    QString current() const { return view.list()->currentItem() ? view.list()->currentItem()->text() : QString(); }
};

TEST(TimeZonePickerViewTest, SearchTable)
{
    // Rows put the city first and its wider regions after it, nearest first, as in "Buenos Aires,
    // Argentina, America". Both "sao" and "São" must find the same row, so case and accents don't
    // count in the search.
    const struct {
        const char* typed;
        const char* firstRow;
    } rows[] = {
        {"sao", "Sao Paulo, America (GMT-3)"},
        {"São", "Sao Paulo, America (GMT-3)"},
        {"york", "New York, America (GMT-5)"},
        {"tokyo", "Tokyo, Asia (GMT+9)"},
        {"buenos", "Buenos Aires, Argentina, America (GMT-3)"},
        {"utc", "UTC (GMT)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        Picker p;
        const QString typed = QString::fromUtf8(row.typed);
        // The ã in "São" is 227, above the ASCII limit, so that row takes the other branch.
        if (std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.unicode() < 128; })) {
            QTest::keyClicks(p.view.field(), typed);
        } else {
            // QTest types ASCII only; an input method would insert the text.
            p.view.field()->setText(typed);
            // setText emits textChanged but not textEdited, so the signal that real typing would
            // cause is raised by hand.
            emit p.view.field()->textEdited(typed);
        }
        // Stops the test here on an empty list, since row(0) would have no item to read.
        ASSERT_GT(p.view.list()->count(), 0);
        EXPECT_EQ(p.row(0), row.firstRow);
        EXPECT_EQ(p.current(), row.firstRow);
        // isHidden looks at the label's own hidden flag, so the answer doesn't depend on whether
        // its parents are on screen.
        EXPECT_TRUE(p.view.emptyLabel()->isHidden());
        EXPECT_TRUE(p.view.addButton()->isEnabled());
    }
}

TEST(TimeZonePickerViewTest, ListedZonesAreNotOffered)
{
    Picker p;
    QTest::keyClicks(p.view.field(), "paris");
    // Other matches are allowed, and so is an empty list; a row for the zone that Picker excludes
    // is what fails.
    for (int i = 0; i < p.view.list()->count(); ++i)
        EXPECT_FALSE(p.row(i).startsWith("Paris, Europe"));
}

TEST(TimeZonePickerViewTest, ArrowsMoveTheHighlightAndReturnAddsIt)
{
    Picker p;
    QTest::keyClicks(p.view.field(), "america");
    const QString second = p.row(1);
    // The keys go to the search field while the highlight moves in the list, so the user can keep
    // typing between arrow presses.
    QTest::keyClick(p.view.field(), Qt::Key_Down);
    EXPECT_EQ(p.current(), second);
    QTest::keyClick(p.view.field(), Qt::Key_Up);
    // The first Up returns to row 0; the second checks that the highlight stays there instead of
    // wrapping to the end.
    QTest::keyClick(p.view.field(), Qt::Key_Up);
    EXPECT_EQ(p.current(), p.row(0));
    QTest::keyClick(p.view.field(), Qt::Key_Return);
    ASSERT_EQ(p.added.size(), 1u);
    // Row 0 is highlighted, so the id added must be that of the model's first result: the list
    // keeps the order of results().
    EXPECT_EQ(p.added[0], p.model->results()[0].id);
}

TEST(TimeZonePickerViewTest, NoMatchDisablesAddAndEscapeCancels)
{
    Picker p;
    QTest::keyClicks(p.view.field(), "qqqzzz");
    EXPECT_EQ(p.view.list()->count(), 0);
    EXPECT_FALSE(p.view.emptyLabel()->isHidden());
    EXPECT_EQ(p.view.emptyLabel()->text(), "No time zone matches");
    EXPECT_FALSE(p.view.addButton()->isEnabled());
    // With nothing to highlight, Return and Down must pass without adding a zone.
    QTest::keyClick(p.view.field(), Qt::Key_Return);
    QTest::keyClick(p.view.field(), Qt::Key_Down);
    EXPECT_TRUE(p.added.empty());
    QTest::keyClick(p.view.field(), Qt::Key_Escape);
    EXPECT_EQ(p.cancels, 1);
}

TEST(TimeZonePickerViewTest, ADoubleClickAddsThatRow)
{
    Picker p;
    QTest::keyClicks(p.view.field(), "tokyo");
    auto* item = p.view.list()->item(0);
    // visualItemRect gives viewport coordinates, which is why the mouse events go to the viewport
    // and not to the list itself.
    const QRect r = p.view.list()->visualItemRect(item);
    QTest::mouseClick(p.view.list()->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(p.view.list()->viewport(), Qt::LeftButton, {}, r.center());
    // The hand lets go (QtTest's double click leaves the button down, which
    // a later test's popup would take for a press outside it).
    QTest::mouseRelease(p.view.list()->viewport(), Qt::LeftButton, {}, r.center());
    // back() needs a non-empty vector. The number of adds is left open; the last one has to be
    // Tokyo.
    ASSERT_FALSE(p.added.empty());
    EXPECT_EQ(p.added.back(), "Asia/Tokyo");
}

// The editor is declared last, so it is destroyed before the store, state and executor it was
// built with.
struct EditorHarness {
    MemorySettingsStore store;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ManualExecutor main{clock};
    // Receives the ids to leave out and uses the same instant and locale as Picker, so both groups
    // of tests see the same names and offsets.
    TimeZoneEditorState state{[](const std::set<std::string>& excluding) {
        return std::make_shared<TimeZonePickerModel>(excluding, january, "en_US");
    }};
    std::unique_ptr<TimeZoneListEditor> editor;

    explicit EditorHarness(std::optional<std::string> pickerQuery = std::nullopt)
    {
        // The lookup answers for pickerVariable and gives nullopt for other names. It captures the
        // query by value, so it doesn't depend on the constructor's argument staying alive.
        editor = std::make_unique<TimeZoneListEditor>(
            store, state, main, true, [pickerQuery](std::string_view name) -> std::optional<std::string> {
                return name == TimeZoneEditorState::pickerVariable ? pickerQuery : std::nullopt;
            });
        editor->resize(460, 200);
        editor->show();
    }
    // Runs the events waiting in Qt's queue. It doesn't move the fake clock; main.advance does
    // that.
    void settle() { QCoreApplication::processEvents(); }
};

TEST(TimeZoneListEditorTest, AnEmptyListShowsItsPlaceholderAndAddsThroughThePicker)
{
    EditorHarness h;
    EXPECT_FALSE(h.editor->placeholder()->isHidden());
    EXPECT_FALSE(h.editor->removeButton()->isEnabled());
    EXPECT_EQ(h.editor->addButton()->toolTip(), "Add a time zone");
    QTest::mouseClick(h.editor->addButton(), Qt::LeftButton);
    ASSERT_TRUE(h.editor->pickerView());
    QTest::keyClicks(h.editor->pickerView()->field(), "tokyo");
    QTest::keyClick(h.editor->pickerView()->field(), Qt::Key_Return);
    h.settle();
    EXPECT_FALSE(h.state.pickerShown());
    EXPECT_EQ(h.editor->list()->count(), 1);
    EXPECT_TRUE(h.editor->placeholder()->isHidden());
    ASSERT_TRUE(h.editor->labelField("Asia/Tokyo"));
    // A zone added through the picker gets its city as the text of its label field.
    EXPECT_EQ(h.editor->labelField("Asia/Tokyo")->text(), "Tokyo");
    EXPECT_TRUE(h.editor->removeButton()->isEnabled());
    // Universal time is a zone like the others.
    QTest::mouseClick(h.editor->addButton(), Qt::LeftButton);
    ASSERT_TRUE(h.editor->pickerView());
    QTest::keyClicks(h.editor->pickerView()->field(), "utc");
    QTest::keyClick(h.editor->pickerView()->field(), Qt::Key_Return);
    h.settle();
    EXPECT_EQ(h.editor->list()->count(), 2);
    ASSERT_TRUE(h.editor->labelField("UTC"));
    EXPECT_EQ(h.editor->labelField("UTC")->text(), "UTC");
}

TEST(TimeZoneListEditorTest, LabelsKeepTheirBlanksWhileTypingAndAreTrimmedWhenEditingEnds)
{
    EditorHarness h;
    // Written straight to the store, so the editor has to notice the change itself. The entry has
    // no label, and the city appears as the placeholder instead.
    TimeZoneEditorState::store(h.store, {{"Europe/Paris", std::nullopt}});
    h.settle();
    QLineEdit* field = h.editor->labelField("Europe/Paris");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), "Paris");
    field->setFocus();
    QTest::keyClicks(field, " Home ");
    // Gives any refresh caused by the typing a chance to run. If it trimmed the field now, "Home"
    // followed by "office " would become "Homeoffice ".
    h.settle();
    EXPECT_EQ(field->text(), " Home ");
    QTest::keyClicks(field, "office ");
    EXPECT_EQ(field->text(), " Home office ");
    QTest::keyClick(field, Qt::Key_Return);
    h.settle();
    // Return ends the edit: " Home office " loses its outer blanks and keeps the inner one.
    EXPECT_EQ(TimeZoneEditorState::label(h.store, "Europe/Paris"), "Home office");
    // Looked up again instead of reusing the old pointer, so the check also holds if the row was
    // rebuilt.
    field = h.editor->labelField("Europe/Paris");
    EXPECT_EQ(field->text(), "Home office");
}

TEST(TimeZoneListEditorTest, DeleteRemovesTheSelectedRowAndAFullListRefusesMore)
{
    EditorHarness h;
    std::vector<TimeZoneSet::Entry> eight;
    for (const char* id : {"Europe/Paris", "Europe/Berlin", "Europe/Rome", "Europe/Madrid", "Asia/Tokyo",
                           "Asia/Kolkata", "America/Chicago", "America/Denver"})
        eight.push_back({id, std::nullopt});
    // Eight entries reach the limit named in the tooltip, which turns the add button off.
    TimeZoneEditorState::store(h.store, eight);
    h.settle();
    EXPECT_FALSE(h.editor->addButton()->isEnabled());
    EXPECT_EQ(h.editor->addButton()->toolTip(), "The strip shows up to 8 time zones");
    h.editor->list()->setCurrentRow(1);
    EXPECT_EQ(h.state.selection(), "Europe/Berlin");
    h.editor->list()->setFocus();
    QTest::keyClick(h.editor->list(), Qt::Key_Delete);
    h.settle();
    EXPECT_EQ(h.editor->list()->count(), 7);
    // Removing row 1 moves Rome from row 2 into its place, and the selection follows to that row.
    // Seven entries are below the limit, so adding is possible again.
    EXPECT_EQ(h.state.selection(), "Europe/Rome");
    EXPECT_TRUE(h.editor->addButton()->isEnabled());
}

TEST(TimeZoneListEditorTest, TheDebugRunOpensThePickerWithTheQuery)
{
    EditorHarness h("tokyo");
    EXPECT_FALSE(h.state.pickerShown());
    // The picker opens after a delay on the executor, not in the constructor. Advancing the fake
    // clock makes that task due without a real wait.
    h.main.advance(0.8);
    h.settle();
    ASSERT_TRUE(h.state.pickerShown());
    ASSERT_TRUE(h.editor->pickerView());
    EXPECT_EQ(h.editor->pickerView()->field()->text(), "tokyo");
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
