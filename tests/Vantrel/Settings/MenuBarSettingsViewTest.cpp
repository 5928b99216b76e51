#include "Vantrel/Settings/MenuBarSettingsView.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"
#include "Vantrel/Settings/InfoButton.h"
#include "Vantrel/Settings/MenuBarPreviewStrip.h"
#include "Vantrel/Settings/Model/MenuBarPreviewModel.h"
#include "Vantrel/Settings/SettingLabel.h"
#include "Vantrel/Settings/SettingsMessage.h"
#include "Vantrel/Shell/SegmentedControl.h"
#include "support/QtTestApplication.h"

#include <QComboBox>
#include <QLabel>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using Value = SettingsStore::Value;

// Thursday 15 January 2026, 09:00:30 UTC.
const Instant origin{std::chrono::milliseconds(1768467630000)};

struct Tab {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ManualExecutor main{clock};
    MemorySettingsStore store;
    std::unique_ptr<MenuBarSettings> menuBar;
    std::unique_ptr<MenuBarPreviewModel> preview;
    std::unique_ptr<MenuBarSettingsView> view;

    explicit Tab(Value stored = Value::object(), std::string locale = "en_US")
    {
        for (const auto& [key, value] : stored.items())
            store.set(key, value);
        menuBar = std::make_unique<MenuBarSettings>(store, main);
        const auto zone = PlatformTimeZone::utc();
        preview = std::make_unique<MenuBarPreviewModel>(
            *menuBar, main, QApplication::font(), Qt::black,
            MenuBarPreviewModel::Environment{[] { return origin; }, [locale] { return locale; },
                                             [zone] { return PlatformCalendar::gregorian(zone); },
                                             [zone] { return zone; }});
        view = std::make_unique<MenuBarSettingsView>(*menuBar, *preview);
        view->resize(500, 700);
        view->show();
    }

    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
    void choose(QComboBox* combo, int index)
    {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    QStringList items(QComboBox* combo) const
    {
        QStringList result;
        for (int i = 0; i < combo->count(); ++i)
            result << combo->itemText(i);
        return result;
    }
};

TEST(MenuBarSettingsViewTest, BuildsWithTheStoredValues)
{
    Tab t(Value{{"menubar.icon.style", "outlined"}, {"menubar.clock.pattern", "HH:mm"}});
    EXPECT_EQ(t.view->styleControl()->selectedIndex(), 1);
    EXPECT_EQ(t.view->styleControl()->button(2)->accessibleName(), "Calendar glyph");
    EXPECT_FALSE(t.view->styleControl()->button(0)->icon().isNull());
    EXPECT_EQ(t.view->patternField()->text(), "HH:mm");
    EXPECT_TRUE(t.view->problemMessage()->isHidden());
    t.view->setTray(MenuBarSettingsView::Tray::withLabels);
    EXPECT_EQ(t.view->previewStrip()->shownTitle(), "09:00");
}

// The visible notes of the tab that speak of the tray's tooltip.
std::vector<SettingsMessage*> tooltipNotes(QWidget& view)
{
    std::vector<SettingsMessage*> notes;
    for (SettingsMessage* message : view.findChildren<SettingsMessage*>()) {
        if (message->isVisibleTo(&view) && message->text().contains("tooltip"))
            notes.push_back(message);
    }
    return notes;
}

// On a tray that draws no labels (the tab's starting assumption), what
// shows only in the tooltip is said once, in one note naming every part
// that is on: the month and the weekday the icon leaves out, the clock and
// the next event.
TEST(MenuBarSettingsViewTest, OnATrayWithoutLabelsOneNoteNamesWhatShowsOnlyInTheTooltip)
{
    Tab t(Value{{"menubar.icon.showMonth", true}, {"menubar.icon.showWeekday", true}});
    QTest::keyClicks(t.view->patternField(), "HH:mm");
    t.click(t.view->nextEnabledBox());
    ASSERT_TRUE(t.menuBar->values().nextEnabled);
    const auto notes = tooltipNotes(*t.view);
    ASSERT_EQ(notes.size(), 1u);
    const QString text = notes.front()->text();
    for (const char* part : {"the month", "the weekday", "the clock", "the next event"})
        EXPECT_TRUE(text.contains(part)) << part << ": " << text.toStdString();
}

// The note names only the parts that are on, and goes when none is: the
// glyph style shows no date, a tray that draws labels shows them all.
TEST(MenuBarSettingsViewTest, TheTooltipNoteFollowsThePartsAndTheTray)
{
    using Parts = MenuBarSettingsView::TooltipOnly;
    EXPECT_EQ(MenuBarSettingsView::tooltipNote(Parts{}), QString());
    EXPECT_EQ(MenuBarSettingsView::tooltipNote(Parts{.clock = true}),
              "This desktop's tray shows no text beside its icons, so the clock appears in the icon's tooltip.");
    EXPECT_EQ(MenuBarSettingsView::tooltipNote(Parts{.weekday = true, .clock = true, .secondClock = true}),
              "This desktop's tray shows no text beside its icons, so the weekday, the clock and the second clock "
              "appear in the icon's tooltip.");

    Tab t;
    EXPECT_TRUE(tooltipNotes(*t.view).empty());
    t.click(t.view->showWeekdayBox());
    ASSERT_EQ(tooltipNotes(*t.view).size(), 1u);
    EXPECT_EQ(t.view->trayNote()->text(), MenuBarSettingsView::tooltipNote(Parts{.weekday = true}));
    EXPECT_EQ(t.view->previewStrip()->accessibleDescription(), t.view->trayNote()->text());
    t.click(t.view->styleControl()->button(2));
    EXPECT_TRUE(tooltipNotes(*t.view).empty());
    t.click(t.view->styleControl()->button(0));
    ASSERT_EQ(tooltipNotes(*t.view).size(), 1u);

    // A tray that draws labels: the weekday leads the preview's label, and
    // nothing needs saying.
    t.view->setTray(MenuBarSettingsView::Tray::withLabels);
    EXPECT_TRUE(tooltipNotes(*t.view).empty());
    EXPECT_EQ(t.view->previewStrip()->shownTitle(), "Thu");
    QTest::keyClicks(t.view->patternField(), "HH:mm");
    EXPECT_EQ(t.view->previewStrip()->shownTitle(), "Thu  09:00");
    t.view->setTray(MenuBarSettingsView::Tray::withoutLabels);
    ASSERT_EQ(tooltipNotes(*t.view).size(), 1u);
    EXPECT_EQ(t.view->trayNote()->text(), MenuBarSettingsView::tooltipNote(Parts{.weekday = true, .clock = true}));
}

// The badge of every locale is laid out by the locale's own fields, also
// where they stand without spaces between them ("1月15日(木)"): the
// weekday the tray's icon leaves out is named by the note on a tray without
// labels, and leads the label on one that draws labels.
TEST(MenuBarSettingsViewTest, TheDatePartsTheIconLeavesOutAreSaidInEveryLocale)
{
    const struct {
        const char* locale;
        const char* weekday;
    } rows[] = {{"en_US", "Thu"}, {"ja_JP", "(木)"}, {"zh_CN", "周四"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locale);
        Tab t(Value{{"menubar.icon.showMonth", true}, {"menubar.icon.showWeekday", true}}, row.locale);
        ASSERT_EQ(tooltipNotes(*t.view).size(), 1u);
        EXPECT_TRUE(t.view->trayNote()->text().contains("the weekday")) << t.view->trayNote()->text().toStdString();
        t.view->setTray(MenuBarSettingsView::Tray::withLabels);
        EXPECT_TRUE(tooltipNotes(*t.view).empty());
        EXPECT_TRUE(t.view->previewStrip()->shownTitle().contains(QString::fromUtf8(row.weekday)))
            << t.view->previewStrip()->shownTitle().toStdString();
    }
}

// The note and the preview say what the desktop shows, with "Show icon" off
// and a clock on: without a tray, nothing shows anywhere (no tooltip
// either); a tray without labels keeps the icon, and the note says why; a
// tray that draws labels shows the clock alone.
TEST(MenuBarSettingsViewTest, TheNoteAndThePreviewFollowTheTray)
{
    using Tray = MenuBarSettingsView::Tray;
    Tab t(Value{{"menubar.icon.hidden", true}, {"menubar.clock.pattern", "HH:mm"}});
    ASSERT_FALSE(t.view->showIconBox()->isChecked());

    t.view->setTray(Tray::withoutLabels);
    EXPECT_FALSE(t.view->previewStrip()->shownImage().isNull());
    EXPECT_EQ(t.view->trayNote()->text(),
              MenuBarSettingsView::tooltipNote({.clock = true}) + " " + MenuBarSettingsView::keptIconNote);
    EXPECT_TRUE(t.view->trayNote()->isVisibleTo(t.view.get()));

    t.view->setTray(Tray::withLabels);
    EXPECT_TRUE(t.view->previewStrip()->shownImage().isNull());
    EXPECT_EQ(t.view->previewStrip()->shownTitle(), "09:00");
    EXPECT_FALSE(t.view->trayNote()->isVisibleTo(t.view.get()));

    t.view->setTray(Tray::none);
    EXPECT_EQ(t.view->trayNote()->text(), MenuBarSettingsView::noTrayNote);
    EXPECT_FALSE(t.view->trayNote()->text().contains("tooltip"));
    EXPECT_TRUE(t.view->trayNote()->isVisibleTo(t.view.get()));

    // With the icon on, a tray without labels has nothing more to say of it.
    t.view->setTray(Tray::withoutLabels);
    t.click(t.view->showIconBox());
    EXPECT_EQ(t.view->trayNote()->text(), MenuBarSettingsView::tooltipNote({.clock = true}));
}

// The preview shows what the tray shows: on a tray that draws no labels
// the badge alone, whatever text is on (it goes to the tooltip); on one
// that draws labels the badge and the label.
TEST(MenuBarSettingsViewTest, OnATrayWithoutLabelsThePreviewShowsTheBadgeAlone)
{
    using Tray = MenuBarSettingsView::Tray;
    Tab t(Value{{"menubar.icon.showMonth", true}, {"menubar.icon.showWeekday", true}});
    ASSERT_EQ(t.view->tray(), Tray::withoutLabels);
    QTest::keyClicks(t.view->patternField(), "HH:mm");
    t.click(t.view->nextEnabledBox());
    ASSERT_TRUE(t.menuBar->values().nextEnabled);
    const QImage badge = t.view->previewStrip()->shownImage();
    EXPECT_FALSE(badge.isNull());
    EXPECT_EQ(t.view->previewStrip()->shownTitle(), QString());

    t.view->setTray(Tray::withLabels);
    EXPECT_TRUE(t.view->previewStrip()->shownTitle().startsWith("Thu Jan  09:00"))
        << t.view->previewStrip()->shownTitle().toStdString();
    EXPECT_TRUE(t.view->previewStrip()->shownTitle().contains("Standup"));

    t.view->setTray(Tray::withoutLabels);
    EXPECT_EQ(t.view->previewStrip()->shownTitle(), QString());
    EXPECT_EQ(t.view->previewStrip()->shownImage(), badge);
    // Without a tray the preview shows the icon such a tray would show.
    t.view->setTray(Tray::none);
    EXPECT_EQ(t.view->previewStrip()->shownTitle(), QString());
    EXPECT_FALSE(t.view->previewStrip()->shownImage().isNull());
}

TEST(MenuBarSettingsViewTest, ThePreviewChangesWhenAMenuBarSettingChanges)
{
    Tab t;
    t.view->setTray(MenuBarSettingsView::Tray::withLabels);
    EXPECT_TRUE(t.view->previewStrip()->shownTitle().isEmpty());
    EXPECT_FALSE(t.view->previewStrip()->shownImage().isNull());
    const QImage filled = t.view->previewStrip()->shownImage();

    t.click(t.view->nextEnabledBox());
    EXPECT_EQ(t.store.storedObject("menubar.next.enabled"), Value(true));
    EXPECT_TRUE(t.view->previewStrip()->shownTitle().contains("Standup"));

    t.click(t.view->styleControl()->button(1));
    EXPECT_EQ(t.store.storedObject("menubar.icon.style"), Value("outlined"));
    EXPECT_NE(t.view->previewStrip()->shownImage(), filled);

    QTest::keyClicks(t.view->patternField(), "HH:mm");
    EXPECT_EQ(t.store.storedObject("menubar.clock.pattern"), Value("HH:mm"));
    EXPECT_TRUE(t.view->previewStrip()->shownTitle().startsWith("09:00"));
    EXPECT_TRUE(t.view->previewStrip()->accessibleName().startsWith("Preview: Vantrel"));
}

TEST(MenuBarSettingsViewTest, TheGlyphStyleDisablesTheDateParts)
{
    Tab t(Value{{"menubar.icon.showMonth", true}});
    EXPECT_TRUE(t.view->showMonthBox()->isEnabled());
    t.click(t.view->styleControl()->button(2));
    EXPECT_FALSE(t.view->showMonthBox()->isEnabled());
    EXPECT_FALSE(t.view->showWeekdayBox()->isEnabled());
    EXPECT_TRUE(t.view->showMonthBox()->isChecked());
}

TEST(MenuBarSettingsViewTest, TheIconCanBeHiddenOnlyWhileTextIsShown)
{
    Tab t(Value{{"menubar.icon.hidden", true}});
    EXPECT_TRUE(t.view->showIconBox()->isChecked());
    EXPECT_FALSE(t.view->showIconBox()->isEnabled());

    QTest::keyClicks(t.view->patternField(), "HH:mm");
    EXPECT_TRUE(t.view->showIconBox()->isEnabled());
    EXPECT_FALSE(t.view->showIconBox()->isChecked());
    t.click(t.view->showIconBox());
    EXPECT_EQ(t.store.storedObject("menubar.icon.hidden"), Value(false));
    t.click(t.view->showIconBox());
    EXPECT_EQ(t.store.storedObject("menubar.icon.hidden"), Value(true));
    // A tray that draws no labels keeps the icon; one that draws labels hides it.
    EXPECT_FALSE(t.view->previewStrip()->shownImage().isNull());
    t.view->setTray(MenuBarSettingsView::Tray::withLabels);
    EXPECT_TRUE(t.view->previewStrip()->shownImage().isNull());
}

TEST(MenuBarSettingsViewTest, PatternProblemsShowTheirMessage)
{
    const struct {
        const char* pattern;
        const char* message;
    } rows[] = {
        {"HH:mm t", "\u201Ct\u201D is not a date token. Put plain words in single quotes, like 'at'."},
        {"'at HH", "A single quote is not closed. Put plain words between two single quotes, like 'at'."},
        {"'at'", "No date or time letters yet. Add a token such as HH:mm or E d MMM."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        Tab t;
        QTest::keyClicks(t.view->patternField(), row.pattern);
        EXPECT_EQ(t.store.storedObject("menubar.clock.pattern"), Value(row.pattern));
        EXPECT_FALSE(t.view->problemMessage()->isHidden());
        EXPECT_EQ(t.view->problemMessage()->text().toStdString(), row.message);
        EXPECT_EQ(t.view->problemMessage()->tone(), SettingsMessage::Tone::error);
    }
}

TEST(MenuBarSettingsViewTest, PresetsAreTitledForNowAndStoreTheirPattern)
{
    Tab t(Value{{"menubar.clock.pattern", "HH:mm"}});
    auto actions = t.view->presetsButton()->menu()->actions();
    ASSERT_EQ(actions.size(), 8);
    EXPECT_EQ(actions[0]->text(), "None");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Thu 15");
    EXPECT_EQ(actions[7]->text(), "15 Jan 09:00:30");
    actions[7]->trigger();
    EXPECT_EQ(t.store.storedObject("menubar.clock.pattern"), Value("d MMM HH:mm:ss"));
    EXPECT_EQ(t.view->patternField()->text(), "d MMM HH:mm:ss");
    actions = t.view->presetsButton()->menu()->actions();
    actions[0]->trigger();
    EXPECT_EQ(t.store.storedObject("menubar.clock.pattern"), Value(""));
    EXPECT_TRUE(t.view->problemMessage()->isHidden());
}

// The Presets button's arrow keeps clear of its title: in a picture of the
// button, the last run of drawn columns (the arrow) and the run before it
// (the title's last letter) are at least 3 columns apart.
TEST(MenuBarSettingsViewTest, ThePresetsArrowKeepsClearOfItsTitle)
{
    Tab t;
    QWidget* button = t.view->presetsButton();
    const QImage picture = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb face = picture.pixel(picture.width() / 2, 4);
    const auto inked = [&](int x) {
        for (int y = 4; y < picture.height() - 4; ++y) {
            const QRgb p = picture.pixel(x, y);
            if (std::abs(qRed(p) - qRed(face)) + std::abs(qGreen(p) - qGreen(face)) + std::abs(qBlue(p) - qBlue(face)) >
                120)
                return true;
        }
        return false;
    };
    // Runs of inked columns inside the frame, left to right.
    std::vector<std::pair<int, int>> runs;
    for (int x = 4; x < picture.width() - 4; ++x) {
        if (!inked(x))
            continue;
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    ASSERT_GE(runs.size(), 2u);
    const int gap = runs[runs.size() - 1].first - runs[runs.size() - 2].second - 1;
    EXPECT_GE(gap, 3);
}

TEST(MenuBarSettingsViewTest, SecondClockOffersTheListedZones)
{
    Tab none;
    EXPECT_FALSE(none.view->secondClockPicker()->isEnabled());
    EXPECT_EQ(none.view->secondClockPicker()->currentText(), "None");
    EXPECT_TRUE(none.view->secondClockLabel()->infoButton()->text().endsWith("Add time zones in Appearance first."));

    Tab t(Value{{"appearance.timeZones", Value::array({{{"identifier", "America/Los_Angeles"}},
                                                       {{"identifier", "Asia/Tokyo"}, {"label", "Office"}},
                                                       {{"identifier", "Nowhere/Atlantis"}}})},
                {"menubar.secondClock", "Asia/Tokyo"}});
    EXPECT_TRUE(t.view->secondClockPicker()->isEnabled());
    EXPECT_EQ(t.items(t.view->secondClockPicker()), (QStringList{"None", "Los Angeles", "Office"}));
    EXPECT_EQ(t.view->secondClockPicker()->currentText(), "Office");
    EXPECT_FALSE(t.view->secondClockLabel()->infoButton()->text().contains("Appearance"));
    t.choose(t.view->secondClockPicker(), 0);
    EXPECT_EQ(t.store.storedObject("menubar.secondClock"), Value("none"));
    t.choose(t.view->secondClockPicker(), 1);
    EXPECT_EQ(t.store.storedObject("menubar.secondClock"), Value("America/Los_Angeles"));
}

// A tray draws the item's label itself: there is no text position to nudge,
// so the tab offers none, and a stored offset stays as it is.
TEST(MenuBarSettingsViewTest, NoTextPositionIsOffered)
{
    Tab t(Value{{"menubar.text.baselineOffset", 0.5}, {"menubar.clock.pattern", "HH:mm"}});
    for (const QComboBox* picker : t.view->findChildren<QComboBox*>())
        EXPECT_NE(picker->accessibleName(), "Text position");
    for (const QLabel* label : t.view->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("Text position")) << label->text().toStdString();
    EXPECT_EQ(t.store.storedObject("menubar.text.baselineOffset"), Value(0.5));
}

TEST(MenuBarSettingsViewTest, NextEventOptionsFollowTheSwitch)
{
    Tab t;
    EXPECT_FALSE(t.view->nextWindowPicker()->isEnabled());
    EXPECT_FALSE(t.view->nextWidthPicker()->isEnabled());
    EXPECT_FALSE(t.view->meetingsOnlyBox()->isEnabled());
    EXPECT_TRUE(t.view->videoGlyphBox()->isEnabled());
    EXPECT_EQ(t.items(t.view->nextWindowPicker()), (QStringList{"1 hour ahead", "2 hours ahead", "3 hours ahead",
                                                                "6 hours ahead", "12 hours ahead", "Rest of the day"}));
    t.click(t.view->nextEnabledBox());
    EXPECT_TRUE(t.view->nextWindowPicker()->isEnabled());
    t.choose(t.view->nextWindowPicker(), 5);
    EXPECT_EQ(t.store.storedObject("menubar.next.window"), Value("today"));
    t.choose(t.view->nextWidthPicker(), 2);
    EXPECT_EQ(t.store.storedObject("menubar.next.width"), Value("wide"));
    t.click(t.view->meetingsOnlyBox());
    EXPECT_EQ(t.store.storedObject("menubar.next.meetingsOnly"), Value(true));
    t.click(t.view->videoGlyphBox());
    EXPECT_EQ(t.store.storedObject("menubar.next.videoGlyph"), Value(false));
}

TEST(MenuBarSettingsViewTest, LabelTables)
{
    EXPECT_EQ(MenuBarSettingsView::windowLabel(MenuBarTitlePlan::NextEventWindow::twelveHours), "12 hours ahead");
    EXPECT_FALSE(MenuBarSettingsView::problemText(ClockPatternAnalyzer::Problem::empty()));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
