#include "Vantrel/Settings/SettingsWindowController.h"

#include "EventService/Service/EventSnapshotModel.h"
#include "Platform/Log.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"
#include "Vantrel/Settings/AppearanceSettingsView.h"
#include "Vantrel/Settings/CalendarsSettingsView.h"
#include "Vantrel/Settings/GeneralSettingsView.h"
#include "Vantrel/Settings/MenuBarSettingsView.h"
#include "Vantrel/Settings/Model/CalendarsSettingsModel.h"
#include "Vantrel/Settings/Model/MenuBarPreviewModel.h"
#include "Vantrel/Settings/Model/SettingsDefaultsModel.h"
#include "Vantrel/Settings/Model/SettingsTransferModel.h"
#include "Vantrel/Settings/Model/TimeZoneEditorState.h"
#include "Vantrel/Settings/SettingLabel.h"
#include "Vantrel/Settings/SettingsFileDialogs.h"
#include "Vantrel/Settings/SettingsForm.h"
#include "Vantrel/Settings/TimeZoneListEditor.h"
#include "Vantrel/Shell/AccessibleRoles.h"
#include "Vantrel/Shell/ReducedMotion.h"
#include "Vantrel/Shell/ReturnKey.h"
#include "Vantrel/Shell/WindowManagerHints.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vantrel {

// MARK: window

// Titled and closable only: no minimise or maximise button; its size is
// the selected page's.
SettingsWindow::SettingsWindow(std::function<int(const QWidget&)> maximumContentHeight)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      maximumContentHeight_(std::move(maximumContentHeight))
{
    AccessibleRoles::install(); // a window and its section boxes, as such
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The window itself takes the keyboard focus, so that no field of a page
    // starts focused.
    setFocusPolicy(Qt::ClickFocus);
    // Return never switches the focused check box (some desktops' themes
    // make it press the focused button).
    new ReturnKey(*this);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    tabBar_ = new QTabBar(this);
    tabBar_->setExpanding(false);
    tabBar_->setUsesScrollButtons(false);
    tabBar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tabBar_->setDrawBase(true);
    tabBar_->setDocumentMode(true);
    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 8, 0, 0);
    barLayout->addStretch(1);
    barLayout->addWidget(tabBar_);
    barLayout->addStretch(1);
    layout_->addWidget(bar);
    // Under the page: the room the window has over it while it moves to a
    // smaller page's height, so that the tabs and the page stay where they
    // are under the title bar and the bottom edge closes over the rest.
    layout_->addStretch(1);
    connect(tabBar_, &QTabBar::currentChanged, this, [this](int index) { showPage(index); });
}

void SettingsWindow::addPage(SettingsTab tab, QWidget* page)
{
    auto* area = new QScrollArea(this);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(page);
    area->setFixedWidth(pageWidth);
    // Not a stop of the Tab order: Tab goes from control to control, and the
    // area scrolls to the one with the focus. For assistive technology it is
    // the page, named after its tab.
    area->setFocusPolicy(Qt::NoFocus);
    area->setAccessibleName(QString::fromUtf8(title(tab).data(), static_cast<qsizetype>(title(tab).size())));
    area->hide();
    page->installEventFilter(this);
    areas_.push_back(area);
    const QSignalBlocker blocker(tabBar_);
    tabBar_->addTab(QString::fromUtf8(title(tab).data(), static_cast<qsizetype>(title(tab).size())));
    tabBar_->setFixedSize(tabBar_->sizeHint());
    if (areas_.size() == 1)
        showPage(0);
}

QScrollArea* SettingsWindow::scrollArea(SettingsTab tab) const
{
    const auto index = static_cast<std::size_t>(tab);
    return index < areas_.size() ? areas_[index] : nullptr;
}

QWidget* SettingsWindow::page(SettingsTab tab) const
{
    QScrollArea* area = scrollArea(tab);
    return area ? area->widget() : nullptr;
}

void SettingsWindow::select(SettingsTab tab)
{
    tabBar_->setCurrentIndex(static_cast<int>(tab));
}

void SettingsWindow::showPage(int index)
{
    const auto tab = settingsTabFromRawValue(index);
    if (!tab || static_cast<std::size_t>(index) >= areas_.size())
        return;
    QScrollArea* next = areas_[static_cast<std::size_t>(index)];
    if (shown_ && shown_ != next) {
        layout_->removeWidget(shown_);
        shown_->hide();
    }
    if (shown_ != next) {
        layout_->insertWidget(1, next, 0, Qt::AlignHCenter | Qt::AlignTop);
        next->show();
        shown_ = next;
    }
    selected_ = *tab;
    setWindowTitle(QString::fromUtf8(title(*tab).data(), static_cast<qsizetype>(title(*tab).size())));
    setFocus(Qt::OtherFocusReason);
    resizeToFit();
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A page whose content changed size (a row shown, a list grown).
    if (event->type() == QEvent::LayoutRequest && shown_ && watched == shown_->widget())
        resizeToFit();
    return QWidget::eventFilter(watched, event);
}

int SettingsWindow::pageHeight(const QScrollArea& area) const
{
    QWidget* content = area.widget();
    if (!content)
        return 0;
    // Wrapped texts need the height for the page's real width (and at least
    // the page's minimum, which the scroll area keeps), not the size hint:
    // that measures them at a narrower width of their own, taller by a line
    // or two each, which left a blank under the last section that grew with
    // every note shown.
    const int width = area.viewport()->width() > 0 ? area.viewport()->width() : pageWidth;
    const int least = content->minimumSizeHint().height();
    const int wanted = content->hasHeightForWidth() ? std::max(content->heightForWidth(width), least)
                                                    : std::max(content->sizeHint().height(), least);
    if (wanted <= 0)
        return 0;
    return std::min(wanted, maximumContentHeight_ ? maximumContentHeight_(*this) : wanted);
}

int SettingsWindow::barHeight() const
{
    return layout_->itemAt(0)->widget()->sizeHint().height();
}

void SettingsWindow::placeForTallestPage(const QScreen* screen)
{
    int tallest = 0;
    for (const QScrollArea* area : areas_)
        tallest = std::max(tallest, pageHeight(*area));
    const auto monitors = WindowPlacer::monitors();
    const Rect area = WindowPlacer::areaOn(screen, monitors);
    // Centred for the tallest page, so that changing the tab never has to
    // move the window to keep it on the screen.
    const int tallestClient = barHeight() + tallest;
    placer_.place(*this, QSize(pageWidth, height()), [this, area, tallestClient](Size frameSize) {
        const double taller = std::max(0, tallestClient - height());
        const Rect centred = WindowPlacement::centred(Size{frameSize.width, frameSize.height + taller}, area);
        return Rect{centred.x, centred.y, frameSize.width, frameSize.height};
    });
}

void SettingsWindow::resizeToFit()
{
    if (!shown_)
        return;
    const int height = pageHeight(*shown_);
    if (height <= 0)
        return;
    shown_->setFixedHeight(height);
    const int target = barHeight() + height;
    if (resizing_) {
        if (resizing_->endValue().toInt() == target)
            return;        // on its way there
        resizing_->stop(); // deleted when stopped; the new height measures from where it stopped
    }
    const QRect current = geometry();
    if (target == current.height() && current.width() == pageWidth)
        return;
    Log::debug([&] {
        return "settings resizing from " + Log::text(double(current.height())) + " to " + Log::text(double(target));
    });
    const int milliseconds = resizeMilliseconds(target - current.height());
    if (!isVisible() || ReducedMotion::isOn() || milliseconds == 0) {
        applyHeight(target);
        return;
    }
    // The page takes its height at once and the window uncovers it (or
    // closes over it) as it moves.
    auto* motion = new QVariantAnimation(this);
    motion->setDuration(milliseconds);
    motion->setStartValue(current.height());
    motion->setEndValue(target);
    connect(motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& h) { applyHeight(h.toInt()); });
    resizing_ = motion;
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

int SettingsWindow::resizeMilliseconds(int distance)
{
    return static_cast<int>(std::lround(200.0 * std::abs(distance) / 150.0));
}

void SettingsWindow::applyHeight(int height)
{
    // The window keeps its top-left corner; it moves up only as far as it
    // must to keep its frame inside the screen's available area.
    setFixedSize(pageWidth, height);
    if (isVisible())
        placer_.resize(*this, QSize(pageWidth, height));
}

// MARK: controller

int SettingsWindowController::maximumContentHeight(
    const QScreen* screen, int chrome, bool debugRun,
    const std::function<std::optional<std::string>(const char*)>& environment)
{
    if (debugRun && environment) {
        if (const auto text = environment("VANTREL_SETTINGS_MAX_HEIGHT"); text && !text->empty()) {
            // Read the same in every locale (the application's C locale
            // follows the user's, where "250.7" may not be a number).
            double value = 0;
            const char* const last = text->data() + text->size();
            const auto [end, error] = std::from_chars(text->data(), last, value);
            // Only a finite number of at least 1 counts; anything else is ignored.
            if (error == std::errc() && end == last && std::isfinite(value) && value >= 1)
                return value >= static_cast<double>(std::numeric_limits<int>::max())
                           ? std::numeric_limits<int>::max()
                           : static_cast<int>(std::floor(value));
        }
    }
    if (!screen)
        return std::numeric_limits<int>::max();
    return std::max(screen->availableGeometry().height() - 32 - chrome, 200);
}

SettingsWindowController::SettingsWindowController(Dependencies dependencies) : deps_(std::move(dependencies))
{
    settings_ = std::make_unique<SettingsDefaultsModel>(deps_.defaults, deps_.main);
    const auto readVariable = [read = deps_.environment](std::string_view name) -> std::optional<std::string> {
        return read ? read(std::string(name).c_str()) : std::nullopt;
    };
    calendars_ = std::make_unique<CalendarsSettingsModel>(
        deps_.events, deps_.defaults, deps_.sampleDefaults ? deps_.sampleMode : std::nullopt,
        deps_.sampleDefaults ? *deps_.sampleDefaults : deps_.defaults, deps_.main, readVariable);
    menuBar_ = deps_.menuBar;
    if (!menuBar_) {
        ownMenuBar_ = std::make_unique<MenuBarSettings>(deps_.defaults, deps_.main);
        menuBar_ = ownMenuBar_.get();
    }
    preview_ = std::make_unique<MenuBarPreviewModel>(*menuBar_, deps_.main, QApplication::font(), Qt::black);
    zoneState_ = std::make_unique<TimeZoneEditorState>();
    transfer_ = std::make_unique<SettingsTransferModel>(SettingsTransferModel::Dependencies{
        .theme = deps_.theme,
        .settings = *settings_,
        .calendars = *calendars_,
        .menuBar = *menuBar_,
        .now = deps_.now,
        .appVersion = deps_.appVersion.empty() ? std::nullopt : std::optional<std::string>(deps_.appVersion)});

    const bool debugRun = deps_.debugRun;
    window_ = std::make_unique<SettingsWindow>([debugRun, environment = deps_.environment](const QWidget& window) {
        const QScreen* s = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        const int decoration = window.frameGeometry().height() - window.geometry().height();
        const auto* bar = static_cast<const SettingsWindow&>(window).tabBar();
        const int chrome = decoration + (bar ? bar->sizeHint().height() + 8 : 0);
        return maximumContentHeight(s, chrome, debugRun, environment);
    });
    generalView_ = new GeneralSettingsView(GeneralSettingsView::Dependencies{.updates = deps_.updates,
                                                                             .settings = *settings_,
                                                                             .transfer = *transfer_,
                                                                             .launchAtLogin = deps_.launchAtLogin,
                                                                             .appVersion = deps_.appVersion});
    generalView_->setTrayRuns(deps_.tray != MenuBarSettingsView::Tray::none);
    window_->addPage(SettingsTab::general, generalView_);
    window_->addPage(SettingsTab::calendars, new CalendarsSettingsView(*calendars_, *settings_));
    window_->addPage(SettingsTab::appearance,
                     new AppearanceSettingsView(deps_.theme, *settings_,
                                                new TimeZoneListEditor(deps_.defaults, *zoneState_, deps_.main,
                                                                       deps_.debugRun, readVariable)));
    menuBarView_ = new MenuBarSettingsView(*menuBar_, *preview_);
    menuBarView_->setTray(deps_.tray);
    window_->addPage(SettingsTab::menuBar, menuBarView_);
    window_->resizeToFit();

    panels_ = std::make_unique<SettingsFileDialogs>(*window_);
    transfer_->setPanels(panels_.get());
    transfer_->runDebugTransfer(deps_.debugRun, deps_.environment);
}

SettingsWindowController::~SettingsWindowController()
{
    if (transfer_)
        transfer_->setPanels(nullptr);
    window_.reset(); // the pages observe the models: they go first
}

CalendarSettingsAccess& SettingsWindowController::calendars() const
{
    return *calendars_;
}

void SettingsWindowController::setTray(MenuBarSettingsView::Tray tray)
{
    generalView_->setTrayRuns(tray != MenuBarSettingsView::Tray::none);
    menuBarView_->setTray(tray);
}

void SettingsWindowController::show(std::optional<SettingsTab> tab, const QScreen* screen)
{
    if (tab)
        window_->select(*tab);
    const bool wasVisible = window_->isVisible();
    if (!placed_) {
        window_->placeForTallestPage(screen);
        placed_ = true;
    }
    window_->show();
    if (!wasVisible)
        window_->resizeToFit();
    // Also when it was minimised or left on another workspace.
    bringToUser(*window_);
    window_->setFocus(Qt::OtherFocusReason);
    if (Log::enabled())
        window_->whenPlaced([tab = std::string(title(window_->selected()))](Rect frame) {
            Log::debug([&] { return "settings shown on " + tab + " at " + Log::text(frame); });
        });
}

} // namespace vantrel
