#include "Vantrel/Composer/QuickEntryField.h"

#include "support/ComposerTestSupport.h"

#include "CalendarCore/Planning/PanelMetrics.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "support/AccessibilityEventLog.h"
#include "support/QtTestApplication.h"
#include "support/RecordingQuickEntryHost.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using Kind = QuickEntryHint::Kind;

// The keyboard leaves the field for `grid`, as it leaves for the panel's
// month grid.
class FieldHost final : public testsupport::RecordingQuickEntryHost {
public:
    QWidget* grid = nullptr;
    void onFocusGrid() override
    {
        RecordingQuickEntryHost::onFocusGrid();
        grid->setFocus();
    }
};

class QuickEntryFieldTest : public ::testing::Test {
protected:
    composertest::World world;
    QuickEntryModel model{world.store,
                          composertest::calendar(),
                          QuickEntryScale::medium,
                          [this] { return world.defaults(); },
                          [this] { return &world.undo; },
                          world.main};
    FieldHost host;
    QWidget window;
    QuickEntryField* field = nullptr;
    QuickEntryHintRow* row = nullptr;
    QLineEdit* other = nullptr;

    void SetUp() override
    {
        model.now = [this] { return world.now(); };
        auto* layout = new QVBoxLayout(&window);
        field = new QuickEntryField(model);
        row = new QuickEntryHintRow(model);
        other = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(row);
        layout->addWidget(other);
        host.grid = other;
        model.setHost(&host);
        window.resize(420, 120);
        window.show();
        QApplication::setActiveWindow(&window);
        field->lineEdit()->setFocus();
        QApplication::processEvents();
    }

    void settle()
    {
        world.main.advance(0.06);
        world.main.runUntilIdle();
        QApplication::processEvents();
    }
};

TEST_F(QuickEntryFieldTest, TypingUpdatesTheChipsAsYouType)
{
    EXPECT_TRUE(model.isFocused());
    EXPECT_EQ(model.hint().kind, Kind::tip);
    EXPECT_TRUE(row->isVisible());
    QTest::keyClicks(field->lineEdit(), "Lunch tomorrow 1pm");
    EXPECT_EQ(model.text(), "Lunch tomorrow 1pm");
    settle();
    ASSERT_EQ(model.hint().kind, Kind::chips);
    EXPECT_EQ(model.hint().chips[0].text, "Thu, Mar 21");
    EXPECT_TRUE(row->accessibleName().startsWith("Recognised: "));
    QTest::keyClicks(field->lineEdit(), " /chess");
    settle();
    EXPECT_EQ(model.hint().chips[2].text, "Chess");
}

TEST_F(QuickEntryFieldTest, ReturnSavesAndCtrlZUndoes)
{
    QTest::keyClicks(field->lineEdit(), "Lunch tomorrow 1pm");
    settle();
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    settle();
    ASSERT_EQ(world.store->events.size(), 1u);
    EXPECT_EQ(field->lineEdit()->text(), "");
    EXPECT_TRUE(other->hasFocus()); // the grid's stand-in
    ASSERT_EQ(model.hint().kind, Kind::feedback);
    EXPECT_TRUE(row->undoButton()->isVisible());
    EXPECT_EQ(row->undoButton()->accessibleName(), "Undo Add Event");
    QTest::mouseClick(row->undoButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(world.store->events.empty());
}

// What the row shows reaches a screen reader without the focus: the row is
// a notification, read out as each new hint shows, the recognised sentence
// as it changes while typing, and the confirmation after Return, when the
// keyboard has gone back to the grid.
TEST_F(QuickEntryFieldTest, EachNewHintIsReadOut)
{
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::Notification);
    testsupport::AccessibilityEventLog log;
    const auto readOut = [&log] {
        std::vector<std::string> names;
        for (const auto& entry : log.of(QAccessible::ObjectShow))
            if (entry.role == QAccessible::Notification)
                names.push_back(entry.name);
        log.entries.clear();
        return names;
    };
    QTest::keyClicks(field->lineEdit(), "Lunch tomorrow 1pm");
    settle();
    ASSERT_EQ(model.hint().kind, Kind::chips);
    EXPECT_EQ(readOut(), std::vector<std::string>{row->accessibleName().toStdString()});
    EXPECT_TRUE(row->accessibleName().startsWith("Recognised: "));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    settle();
    ASSERT_EQ(model.hint().kind, Kind::feedback);
    EXPECT_TRUE(other->hasFocus());
    const auto confirmation = readOut();
    ASSERT_EQ(confirmation.size(), 1u);
    EXPECT_EQ(confirmation[0], model.hint().feedback.toastText());
    EXPECT_EQ(confirmation[0].rfind("Added \u201CLunch\u201D to ", 0), 0u) << confirmation[0];
}

TEST_F(QuickEntryFieldTest, ShiftReturnOpensTheFullFormAndEscapeClears)
{
    QTest::keyClicks(field->lineEdit(), "Dinner friday 7pm");
    QTest::keyClick(field->lineEdit(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(host.fullForms.size(), 1u);
    EXPECT_EQ(host.fullForms[0].title, "Dinner");
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(field->lineEdit()->text(), "");
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(other->hasFocus());
    settle();
    EXPECT_EQ(model.hint().kind, Kind::hidden);
    EXPECT_FALSE(row->isVisible());
}

TEST_F(QuickEntryFieldTest, AFailedSaveKeepsTheLineAndShowsTheWholeMessageAsPlainText)
{
    // The row is one line; the tooltip carries the whole failure, escaped.
    const std::string message =
        "The calendar service is not available right now (<b>evolution-data-server</b> is not running); nothing "
        "was changed. Try again in a moment.";
    world.store->failNextWrite = ComposerStoreError::failed(message);
    QTest::keyClicks(field->lineEdit(), "Lunch tomorrow 1pm");
    settle();
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(world.store->events.empty());
    EXPECT_EQ(field->lineEdit()->text(), "Lunch tomorrow 1pm");
    ASSERT_EQ(model.hint().kind, Kind::error);
    EXPECT_EQ(row->accessibleName(), QString::fromStdString(message));
    EXPECT_EQ(row->toolTip(), "<qt>" + QString::fromStdString(message).toHtmlEscaped() + "</qt>");
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(row->toolTip().isEmpty());
}

// A reminder line that cannot be saved for want of access says, after
// Return, which key goes on: Shift+Return, by the name the desktop gives it,
// as the help beside the chips does.
TEST_F(QuickEntryFieldTest, RemindersWithoutAccessNameShiftReturnAsTheDesktopDoes)
{
    EXPECT_STREQ(QuickEntryHintRow::chipsHelpText, "Return to add, Shift+Return for the full form");
    struct Row {
        ComposerReminderAccess access;
        const char* message;
    };
    for (const Row& r :
         {Row{ComposerReminderAccess::notDetermined, "Reminders need access. Shift+Return to allow it"},
          Row{ComposerReminderAccess::denied, "Reminders access is off. Shift+Return for how to turn it on"}}) {
        SCOPED_TRACE(r.message);
        world.store->access = r.access;
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), "todo: buy milk");
        settle();
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        settle();
        ASSERT_EQ(model.hint().kind, Kind::error);
        EXPECT_EQ(row->accessibleName(), QString::fromUtf8(r.message));
        EXPECT_TRUE(world.store->reminders.empty());
        QTest::keyClick(field->lineEdit(), Qt::Key_Return, Qt::ShiftModifier);
        ASSERT_FALSE(host.reminderForms.empty());
        EXPECT_EQ(host.reminderForms.back().title, "buy milk");
        field->lineEdit()->clear();
        settle();
    }
}

// A failure longer than the row shows its whole first sentences rather
// than a sentence cut through; one sentence that does not fit is cut.
TEST(QuickEntryHintRowTest, AFailureTooLongForTheRowShowsItsWholeSentences)
{
    const QFontMetrics metrics(QApplication::font());
    const QString first = QStringLiteral("The calendar service is not available.");
    const QString second = QStringLiteral("Nothing was changed; try again in a moment.");
    const QString message = first + QLatin1Char(' ') + second;
    const int firstWidth = metrics.horizontalAdvance(first);
    struct Case {
        const char* name;
        QString message;
        int width;
        QString shown; // empty: cut with "…"
    };
    for (const Case& c : {
             Case{"it fits", message, metrics.horizontalAdvance(message), message},
             Case{"the first sentence fits", message, firstWidth + 20, first},
             Case{"exactly the first sentence fits", message, firstWidth, first},
             Case{"not even the first sentence fits", message, firstWidth - 1, QString()},
             Case{"one long sentence", second + second, metrics.horizontalAdvance(second), QString()},
         }) {
        const QString shown = QuickEntryHintRow::errorLine(c.message, metrics, c.width);
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << c.name << ": " << shown.toStdString();
            EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << c.name;
        } else {
            EXPECT_EQ(shown, c.shown) << c.name;
        }
    }
}

TEST_F(QuickEntryFieldTest, NoAccessDisablesTheFieldAndScaleSetsItsHeight)
{
    model.setAvailability(QuickEntryAvailability::noAccess);
    QApplication::processEvents();
    EXPECT_FALSE(field->lineEdit()->isEnabled());
    EXPECT_EQ(field->lineEdit()->placeholderText(), "Access needed");
    // Without a reachable calendar service it says so.
    model.setAvailability(QuickEntryAvailability::noService);
    QApplication::processEvents();
    EXPECT_FALSE(field->lineEdit()->isEnabled());
    EXPECT_EQ(field->lineEdit()->placeholderText(), "Calendar service not available");
    model.setAvailability(QuickEntryAvailability::noAccess);
    QApplication::processEvents();
    model.setScale(QuickEntryScale::large);
    QApplication::processEvents();
    EXPECT_EQ(field->height(), 30);
    EXPECT_EQ(field->lineEdit()->font().pixelSize(), 14);
}

TEST_F(QuickEntryFieldTest, FocusRequestPutsTheCaretAtTheEnd)
{
    other->setFocus();
    model.setText("Lunch");
    QApplication::processEvents();
    model.requestFocus();
    QApplication::processEvents();
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    EXPECT_EQ(field->lineEdit()->cursorPosition(), 5);
}

// The hint row as the panel sizes it, for each size class.
struct PanelRow {
    const char* name;
    const PanelMetrics& metrics;
    QuickEntryScale scale;
};
const PanelRow panelRows[] = {{"small", PanelMetrics::small, QuickEntryScale::small},
                              {"medium", PanelMetrics::medium, QuickEntryScale::medium},
                              {"large", PanelMetrics::large, QuickEntryScale::large}};

// Whether anything is drawn in the row's last columns: a chip or a text cut
// by the row's edge leaves its ink there. The row's top corner is background.
bool inkAtTrailingEdge(const QImage& picture)
{
    const QRgb ground = picture.pixel(picture.width() - 1, 0);
    for (int x = picture.width() - 2; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            if (picture.pixel(x, y) != ground)
                return true;
    return false;
}

// A line with every kind of chip: day, time, calendar, location and alert.
constexpr const char* everyChip = "Lunch with Ana tomorrow 1pm at Cafe Rouge alert 1h before /chess";

// No chip is drawn cut through at the panel's edge, at any panel size:
// what does not fit is left out whole from the trailing end (the row keeps
// its one line and never widens the panel), and every chip is still in the
// row's spoken sentence.
TEST_F(QuickEntryFieldTest, NoChipIsCutAtAnyPanelSize)
{
    QTest::keyClicks(field->lineEdit(), everyChip);
    settle();
    ASSERT_EQ(model.hint().kind, Kind::chips);
    ASSERT_GE(model.hint().chips.size(), 5u);
    for (const PanelRow& panel : panelRows) {
        SCOPED_TRACE(panel.name);
        model.setScale(panel.scale);
        QApplication::processEvents();
        const QSize size(static_cast<int>(panel.metrics.contentWidth() - 18),
                         static_cast<int>(panel.metrics.hintRowHeight()));
        row->setFixedSize(size);
        EXPECT_FALSE(inkAtTrailingEdge(row->grab().toImage()));

        const auto layout = QuickEntryHintRow::chipLayout(model.hint().chips, size.width(), size.height());
        ASSERT_FALSE(layout.chips.empty());
        for (std::size_t i = 0; i < layout.chips.size(); ++i) {
            EXPECT_LE(layout.chips[i].capsule.right(), size.width() - 1) << i;
            EXPECT_EQ(layout.chips[i].text.toStdString(), model.hint().chips[i].text) << i;
        }
        if (layout.chips.size() < model.hint().chips.size()) {
            EXPECT_FALSE(layout.help);
        }
        for (const auto& chip : model.hint().chips)
            EXPECT_TRUE(row->accessibleName().contains(QString::fromStdString(chip.spoken))) << chip.spoken;
    }
    // A row wide enough shows every chip and the help after them.
    const auto wide = QuickEntryHintRow::chipLayout(model.hint().chips, 2000, 28);
    EXPECT_EQ(wide.chips.size(), model.hint().chips.size());
    EXPECT_TRUE(wide.help);
}

// With VANTREL_PICTURES_DIR set, writes quick-entry-chips-<size>-<shade>.png
// there: the chip row of a line with every kind of chip at each panel size;
// and quick-entry-reminder-access-<shade>.png: a reminder line without
// access, its chips and then the row after Return.
TEST_F(QuickEntryFieldTest, WritesChipRowPictures)
{
    const QByteArray directory = qgetenv("VANTREL_PICTURES_DIR");
    if (directory.isEmpty())
        GTEST_SKIP() << "VANTREL_PICTURES_DIR is not set";
    QDir().mkpath(QString::fromLocal8Bit(directory));
    QTest::keyClicks(field->lineEdit(), everyChip);
    settle();
    for (const auto& [shade, ground, text] : {std::tuple("light", QColor(0xf6, 0xf6, 0xf6), QColor(Qt::black)),
                                              std::tuple("dark", QColor(0x2b, 0x2b, 0x2b), QColor(Qt::white))}) {
        QPalette palette = row->palette();
        palette.setColor(QPalette::Window, ground);
        palette.setColor(QPalette::WindowText, text);
        row->setPalette(palette);
        for (const PanelRow& panel : panelRows) {
            model.setScale(panel.scale);
            QApplication::processEvents();
            row->setFixedSize(static_cast<int>(panel.metrics.contentWidth() - 18),
                              static_cast<int>(panel.metrics.hintRowHeight()));
            const QImage shot = row->grab().toImage();
            // The panel around the row: 9 points of it on each side.
            QImage out(shot.size() + QSize(18, 8), QImage::Format_ARGB32);
            out.fill(ground);
            QPainter painter(&out);
            painter.drawImage(9, 4, shot);
            painter.setPen(QColor(0xff, 0x30, 0x30));
            painter.drawLine(9 + shot.width(), 0, 9 + shot.width(), out.height());
            painter.end();
            EXPECT_TRUE(out.save(QString::fromLocal8Bit(directory) + "/quick-entry-chips-" + panel.name + "-" + shade +
                                 ".png"));
        }
    }
    // The row after Return on a reminder line without access, and the chips
    // of that line with the help after them, at the medium size.
    model.setScale(QuickEntryScale::medium);
    row->setFixedSize(600, static_cast<int>(PanelMetrics::medium.hintRowHeight()));
    field->lineEdit()->clear();
    world.store->access = ComposerReminderAccess::notDetermined;
    QTest::keyClicks(field->lineEdit(), "todo: buy milk");
    settle();
    QImage chips[2];
    QImage error[2];
    const std::tuple<const char*, QColor, QColor> shades[] = {{"light", QColor(0xf6, 0xf6, 0xf6), QColor(Qt::black)},
                                                              {"dark", QColor(0x2b, 0x2b, 0x2b), QColor(Qt::white)}};
    const auto grabIn = [&](int shade) {
        QPalette palette = row->palette();
        palette.setColor(QPalette::Window, std::get<1>(shades[shade]));
        palette.setColor(QPalette::WindowText, std::get<2>(shades[shade]));
        row->setPalette(palette);
        QApplication::processEvents();
        return row->grab().toImage();
    };
    for (int shade = 0; shade < 2; ++shade)
        chips[shade] = grabIn(shade);
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    settle();
    for (int shade = 0; shade < 2; ++shade)
        error[shade] = grabIn(shade);
    for (int shade = 0; shade < 2; ++shade) {
        QImage out(chips[shade].width() + 18, chips[shade].height() * 2 + 12, QImage::Format_ARGB32);
        out.fill(std::get<1>(shades[shade]));
        QPainter painter(&out);
        painter.drawImage(9, 4, chips[shade]);
        painter.drawImage(9, 8 + chips[shade].height(), error[shade]);
        painter.end();
        EXPECT_TRUE(out.save(QString::fromLocal8Bit(directory) + "/quick-entry-reminder-access-" +
                             std::get<0>(shades[shade]) + ".png"));
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
