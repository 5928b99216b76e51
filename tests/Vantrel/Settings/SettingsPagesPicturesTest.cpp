// Renders the Calendars and Menu bar tabs and the time-zone picker in the
// light and the dark palette. With VANTREL_SETTINGS_PICTURES naming a
// directory the pictures are written there as PNG files, to be looked at.

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"
#include "Vantrel/Settings/CalendarsSettingsView.h"
#include "Vantrel/Settings/MenuBarSettingsView.h"
#include "Vantrel/Settings/Model/CalendarsSettingsModel.h"
#include "Vantrel/Settings/Model/MenuBarPreviewModel.h"
#include "Vantrel/Settings/Model/SettingsDefaultsModel.h"
#include "Vantrel/Settings/Model/TimeZoneEditorState.h"
#include "Vantrel/Settings/Model/TimeZonePickerModel.h"
#include "Vantrel/Settings/TimeZonePickerView.h"
#include "Vantrel/Shell/ThemeController.h"
#include "support/QtTestApplication.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

const Instant origin{std::chrono::milliseconds(1768467630000)};

void save(QWidget& widget, const std::string& name)
{
    // The layouts take a change on the next turn of the event loop.
    QCoreApplication::sendPostedEvents();
    widget.adjustSize();
    // As tall as its wrapped texts need at its width, as the settings window
    // makes its pages.
    if (widget.hasHeightForWidth())
        widget.resize(widget.width(), std::max(widget.height(), widget.heightForWidth(widget.width())));
    QCoreApplication::sendPostedEvents();
    const QPixmap picture = widget.grab();
    EXPECT_GT(picture.width(), 300);
    EXPECT_GT(picture.height(), 100);
    if (const char* directory = std::getenv("VANTREL_SETTINGS_PICTURES")) {
        EXPECT_TRUE(picture.save(QString::fromUtf8(directory) + "/" + QString::fromStdString(name) + ".png"));
    }
}

class SettingsPagesPicturesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(GetParam() ? ThemeController::darkPalette() : ThemeController::lightPalette());
    }
    std::string suffix() const { return GetParam() ? "-dark" : "-light"; }
};

TEST_P(SettingsPagesPicturesTest, MenuBarTab)
{
    auto clock = std::make_shared<FakeClock>();
    ManualExecutor main(clock);
    MemorySettingsStore store;
    store.set("menubar.clock.pattern", "E HH:mm");
    store.set("menubar.next.enabled", true);
    store.set("appearance.timeZones",
              SettingsStore::Value::array({{{"identifier", "America/Los_Angeles"}},
                                           {{"identifier", "Asia/Tokyo"}, {"label", "Tokyo office"}}}));
    store.set("menubar.secondClock", "Asia/Tokyo");
    MenuBarSettings menuBar(store, main);
    const auto zone = PlatformTimeZone::utc();
    MenuBarPreviewModel preview(menuBar, main, QApplication::font(), Qt::black,
                                {[] { return origin; }, [] { return std::string("en_US"); },
                                 [zone] { return PlatformCalendar::gregorian(zone); }, [zone] { return zone; }});
    MenuBarSettingsView view(menuBar, preview);
    view.setFixedWidth(500);
    view.show();
    save(view, "menubar" + suffix());

    QTest::keyClicks(view.patternField(), " t");
    save(view, "menubar-problem" + suffix());

    // Weekday and month on: both are left out of the tray's icon. A tray
    // without labels shows them, the clock and the next event only in the
    // tooltip (one note says so); one that draws labels leads its label with them.
    menuBar.setShowWeekday(true);
    menuBar.setShowMonth(true);
    save(view, "menubar-tray-note" + suffix());
    view.setTray(MenuBarSettingsView::Tray::withLabels);
    save(view, "menubar-tray-labels" + suffix());
}

TEST_P(SettingsPagesPicturesTest, CalendarsTab)
{
    auto clock = std::make_shared<FakeClock>();
    ManualExecutor main(clock);
    MemorySettingsStore settings;
    MemorySettingsStore sample;
    sample.setBool("calendars.showReminders", true);
    SettingsDefaultsModel defaults(settings, main);
    CalendarsSettingsModel model(nullptr, settings, SampleMode::full, sample, main,
                                 [](std::string_view) { return std::nullopt; });
    CalendarsSettingsView view(model, defaults);
    view.setFixedWidth(500);
    view.show();
    save(view, "calendars" + suffix());

    CalendarsSettingsModel writeOnly(nullptr, settings, SampleMode::writeonly, sample, main,
                                     [](std::string_view) { return std::nullopt; });
    CalendarsSettingsView noAccess(writeOnly, defaults);
    noAccess.setFixedWidth(500);
    noAccess.show();
    save(noAccess, "calendars-writeonly" + suffix());
}

TEST_P(SettingsPagesPicturesTest, TimeZonePicker)
{
    auto model = std::make_shared<TimeZonePickerModel>(std::set<std::string>{}, origin, "en_US");
    TimeZonePickerView view(
        model, [](const TimeZoneOption&) {}, [] {});
    view.show();
    QTest::keyClicks(view.field(), "america");
    save(view, "zone-picker" + suffix());
}

INSTANTIATE_TEST_SUITE_P(Palettes, SettingsPagesPicturesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& palette) {
                             return palette.param ? "dark" : "light";
                         });

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
