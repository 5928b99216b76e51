// The symbols of the assembled panel and of its detail popover, measured on
// the pixels drawn, in the dark look the application starts in, after a
// switch to light and after one back to dark: each reads 3:1 against what
// it is drawn on. An open detail popover takes the new look with the panel.
// With VANTREL_PICTURES_DIR set, the panel and the popover of each step go
// there (panel-symbols-<step>.png, detail-symbols-<step>.png).

#include "support/QtTestApplication.h"
#include "support/StandInSystemStore.h"

#include "support/DrawnContrast.h"

#include "Platform/MemorySettingsStore.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/Panel/PanelController.h"
#include "Vantrel/Panel/Views/AgendaItemDelegate.h"
#include "Vantrel/Panel/Views/AgendaListModel.h"
#include "Vantrel/Panel/Views/AgendaView.h"
#include "Vantrel/Panel/Views/ChromeIconButton.h"
#include "Vantrel/Panel/Views/EventDetailPopover.h"
#include "Vantrel/Panel/Views/GlyphLabel.h"
#include "Vantrel/Panel/Views/PanelChrome.h"
#include "Vantrel/Panel/Views/PanelView.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/DesktopSettings.h"
#include "Vantrel/Shell/ThemeController.h"
#include "Vantrel/Shell/UpdateController.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

// One symbol as drawn: the box it is drawn in and a point of its ground
// that it does not touch, both in the picture's coordinates. A filled
// symbol (a disc with a white tick) is measured by its fill, read at
// `fillAt`; any other by its stroke's core.
struct Symbol {
    std::string name;
    QRect box;
    QPoint ground;
    std::optional<QPoint> fillAt = std::nullopt;
};

// The application on the sample data, started in the dark look, its panel
// shown and holding the keyboard.
class PanelSymbolContrastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        ::unsetenv("VANTREL_DEBUG");
        ::setenv("XDG_CONFIG_HOME", directory.path().toUtf8().constData(), 1);
        AppSettings::registerDefaults(settings);
        settings.setBool(AppSettings::hasSeenWelcome, true);
        settings.setString(UpdateController::feedKey, "http://127.0.0.1:9/none"); // never checks
        settings.setString(AppSettings::appearanceTheme, "dark");
        ::setenv("VANTREL_SAMPLE", "full", 1);
        delegate =
            std::make_unique<AppDelegate>(LaunchOptions{}, AppDelegate::Environment{settings,
                                                                                    directory.path().toStdString(),
                                                                                    testsupport::standInSystemStore(),
                                                                                    {},
                                                                                    testsupport::standInCalendarApp()});
        ::unsetenv("VANTREL_SAMPLE");
        delegate->desktopSettings().set({.animations = false});
        delegate->finishLaunching();
        ASSERT_NE(delegate->panel(), nullptr);
    }
    void TearDown() override
    {
        delegate->willTerminate();
        delegate.reset();
        QApplication::setPalette(ThemeController::lightPalette());
    }

    QWidget& window() { return delegate->panel()->panel(); }
    PanelView* view() { return window().findChild<PanelView*>(); }

    void show()
    {
        delegate->togglePanel();
        QApplication::setActiveWindow(&window());
        ASSERT_TRUE(test::processEventsUntil([&] {
            return window().isActiveWindow() && view() && view()->agendaView() &&
                   view()->agendaView()->listModel()->rowCount() > 3 && view()->topBar()->quickEntry();
        }));
        QApplication::processEvents();
    }

    // The symbols of the panel: the top bar's, the month header's and those
    // of the agenda rows in view.
    std::vector<Symbol> panelSymbols()
    {
        std::vector<Symbol> symbols;
        QWidget& w = window();
        const auto place = [&w](const QWidget* widget) {
            return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size());
        };
        const TopBarView* bar = view()->topBar();
        const QRect gear = place(bar->gearButton());
        symbols.push_back({"the gear (More actions)", gear, gear.topLeft() + QPoint(1, 1)});
        // The field's plus in its leading 10 + 14 points, on the field's capsule.
        const QRect field = place(bar->quickEntry());
        symbols.push_back({"the quick-entry field's plus",
                           QRect(field.left() + 8, field.top() + 4, 18, field.height() - 8),
                           QPoint(field.left() + 17, field.top() + 3)});
        for (const ChromeIconButton* button : view()->findChildren<ChromeIconButton*>()) {
            if (!button->isVisible())
                continue;
            const QRect r = place(button);
            symbols.push_back(
                {"the month header's " + button->accessibleName().toStdString(), r, r.topLeft() + QPoint(1, 1)});
        }
        AgendaView* agenda = view()->agendaView();
        QWidget* viewport = agenda->viewport();
        const QPoint origin = viewport->mapTo(&w, QPoint(0, 0));
        for (int i = 0; i < agenda->listModel()->rowCount(); ++i) {
            const AgendaRow* row = agenda->listModel()->row(i);
            const QRect rect = agenda->visualRect(agenda->listModel()->index(i));
            if (!row || rect.isEmpty() || !viewport->rect().contains(rect))
                continue;
            const QRect at = rect.translated(origin);
            if (std::holds_alternative<AgendaRow::OverdueHeading>(row->kind())) {
                symbols.push_back({"the overdue heading's chevron",
                                   QRect(at.right() - 36, at.top() + 2, 36, at.height() - 4),
                                   QPoint(at.right() - 36, at.top() + 2)});
                continue;
            }
            const DayItem* item = row->item();
            if (!item)
                continue;
            const AgendaItemDelegate::ItemLayout l = agenda->delegate()->itemLayout(agenda->content(), *item, rect);
            const std::string title = " of \"" + item->title + "\"";
            if (item->isReminder) {
                const QPoint centre(static_cast<int>(l.leading.center().x()), rect.center().y());
                symbols.push_back(
                    {(item->isCompleted ? "the tick" : "the circle") + title,
                     QRect(centre - QPoint(8, 8), QSize(17, 17)).translated(origin),
                     QPoint(centre.x(), rect.top() + 3) + origin,
                     item->isCompleted ? std::optional<QPoint>(centre - QPoint(0, 5) + origin) : std::nullopt});
            }
            if (!l.join.isEmpty() && l.join.width() < 30)
                symbols.push_back({"the video symbol" + title, l.join.toAlignedRect().translated(origin),
                                   QPoint(static_cast<int>(l.join.center().x()), rect.top() + 2) + origin});
        }
        return symbols;
    }

    // The popover's symbols: those of its sections and of the attendees' answers.
    static std::vector<Symbol> popoverSymbols(EventDetailPopover& popover)
    {
        std::vector<Symbol> symbols;
        for (const GlyphLabel* glyph : popover.content()->findChildren<GlyphLabel*>()) {
            const QRect r(glyph->mapTo(&popover, QPoint(0, 0)), glyph->size());
            if (!glyph->isVisible() || !popover.rect().contains(r))
                continue;
            const QWidget* row = glyph->parentWidget();
            const std::string in = row && !row->accessibleName().isEmpty() ? row->accessibleName().toStdString()
                                                                           : std::string("a section");
            // The glyph is 12 points square in the middle of its label.
            const std::optional<QPoint> fill =
                glyph->symbol().endsWith(QStringLiteral(".fill"))
                    ? std::optional<QPoint>(QPoint(r.center().x(), r.top() + (r.height() - 12) / 2 + 2))
                    : std::nullopt;
            symbols.push_back({"\"" + glyph->symbol().toStdString() + "\" of " + in, r, r.topLeft(), fill});
        }
        return symbols;
    }

    // Measures each symbol on the picture; every one reads 3:1.
    static void expectReadable(const QImage& picture, const std::vector<Symbol>& symbols, const std::string& where)
    {
        for (const Symbol& s : symbols) {
            test::DrawnContrast c = test::drawnContrast(picture, s.box, s.ground);
            if (s.fillAt) {
                c.text = picture.pixelColor(*s.fillAt);
                c.ratio = test::wcagRatio(c.text, c.fill);
            }
            std::cout << where << ": " << s.name << ": " << c.describe() << "\n";
            EXPECT_GE(c.ratio, 3.0) << where << ": " << s.name << ": " << c.describe();
        }
    }

    static EventDetailPopover* openPopover()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* popover = qobject_cast<EventDetailPopover*>(top); popover && popover->isOpen())
                return popover;
        return nullptr;
    }

    QTemporaryDir directory;
    MemorySettingsStore settings;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(PanelSymbolContrastTest, EverySymbolReadsInBothLooksStartingDarkAndSwitching)
{
    show();
    const QString pictures = qEnvironmentVariable("VANTREL_PICTURES_DIR");
    if (!pictures.isEmpty())
        QDir().mkpath(pictures);

    // The stand-up's row opens its detail, with its repeat rule, place,
    // meeting, attendees and notes, under a real click.
    AgendaView* agenda = view()->agendaView();
    QPoint standup;
    for (int i = 0; i < agenda->listModel()->rowCount(); ++i) {
        const AgendaRow* row = agenda->listModel()->row(i);
        if (row && row->item() && row->item()->title == "Standup")
            standup = agenda->visualRect(agenda->listModel()->index(i)).center();
    }
    ASSERT_FALSE(standup.isNull());
    ASSERT_TRUE(agenda->viewport()->rect().contains(standup));

    struct Step {
        const char* name;
        AppAppearance appearance;
    };
    for (const Step& step :
         {Step{"dark-at-start", AppAppearance::dark}, Step{"switched-to-light", AppAppearance::light},
          Step{"switched-back-to-dark", AppAppearance::dark}}) {
        SCOPED_TRACE(step.name);
        delegate->theme().setAppearance(step.appearance);
        QApplication::processEvents();
        const bool dark = step.appearance == AppAppearance::dark;
        const PanelPalette look = dark ? PanelPalette::dark() : PanelPalette::light();
        ASSERT_EQ(view()->panelPalette().isDark, dark);

        const QImage panel = window().grab().toImage().convertToFormat(QImage::Format_RGB32);
        const std::vector<Symbol> symbols = panelSymbols();
        EXPECT_GE(symbols.size(), 9u);
        expectReadable(panel, symbols, std::string("panel ") + step.name);

        if (!openPopover()) {
            QTest::mouseClick(agenda->viewport(), Qt::LeftButton, Qt::NoModifier, standup);
            ASSERT_TRUE(test::processEventsUntil([] { return openPopover() != nullptr; }));
        }
        EventDetailPopover* popover = openPopover();
        QApplication::processEvents();
        const QImage detail = popover->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The popover stands on the panel's ground of the look, its title
        // reading on it.
        EXPECT_EQ(detail.pixelColor(4, 4).name(), look.windowBackground.name()) << "the popover's ground";
        const test::DrawnContrast title =
            test::drawnContrast(detail, QRect(16, 14, detail.width() - 48, 16), QPoint(4, 4));
        EXPECT_GE(title.ratio, 4.5) << "the popover's title: " << title.describe();
        const std::vector<Symbol> inside = popoverSymbols(*popover);
        EXPECT_GE(inside.size(), 6u);
        expectReadable(detail, inside, std::string("detail ") + step.name);

        if (!pictures.isEmpty()) {
            EXPECT_TRUE(panel.save(pictures + "/panel-symbols-" + step.name + ".png"));
            EXPECT_TRUE(detail.save(pictures + "/detail-symbols-" + step.name + ".png"));
        }
    }
    openPopover()->close();
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
