// The panel's window and its life cycle: the window, the controller's
// construction, showing (a fade-in unless Reduce Motion is on), activation,
// hiding (a fade-out), and hiding when another window becomes active. The
// other concerns of the controller have files of their own:
// PanelWindowPlacement (where the window goes and how tall it is),
// PanelKeyCommands (keys and the debug key script) and
// PanelControllerMenus.cpp (context menus and item actions).

#include "Vantrel/Panel/PanelController.h"

#include "Platform/Log.h"
#include "Vantrel/Panel/PanelHelpers.h"
#include "Vantrel/Shell/AccessibleRoles.h"
#include "Vantrel/Shell/ReducedMotion.h"
#include "Vantrel/Shell/TaskList.h"
#include "Vantrel/Shell/WindowSurface.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QTextEdit>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vantrel {

namespace {

constexpr double settleSeconds = 0.35;
constexpr double todayAfterSeconds = 600.0;
constexpr int fadeInMilliseconds = 120;
constexpr int fadeOutMilliseconds = 100;

double elapsedSeconds(Instant from, Instant to)
{
    return static_cast<double>((to - from).count()) / 1000.0;
}

// Hangs the panel's root view from the top edge of the part of the window
// the panel shows, whichever edge faces the tray. The month grid and the
// quick-entry field sit at the top of the root: while the panel moves to a
// new height they stay where they are under a tray at the top, and move with
// the top edge over a tray at the bottom, which is then the far edge. The
// root keeps its own height within its limits (the panel's view is as tall as
// its content), else it takes the shown part's; a root taller than the part
// runs on past its bottom edge, which uncovers it or closes over it. The
// window's size is the controller's alone: the layout asks nothing of it.
class TopEdgeLayout final : public QLayout {
public:
    explicit TopEdgeLayout(CalendarPanel* window) : QLayout(window), window_(window)
    {
        setContentsMargins(0, 0, 0, 0);
        setSizeConstraint(QLayout::SetNoConstraint);
    }
    ~TopEdgeLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    TopEdgeLayout(const TopEdgeLayout&) = delete;
    TopEdgeLayout& operator=(const TopEdgeLayout&) = delete;

    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override
    {
        return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
    }
    QLayoutItem* takeAt(int index) override
    {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem* item = items_[static_cast<std::size_t>(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    QSize sizeHint() const override { return items_.empty() ? QSize() : items_.front()->sizeHint(); }
    void setGeometry(const QRect& whole) override
    {
        QLayout::setGeometry(whole);
        const QRect rect = window_->shownPart();
        for (QLayoutItem* item : items_) {
            const QSize least = item->minimumSize();
            const QSize most = item->maximumSize();
            const QSize size(std::max(least.width(), std::min(rect.width(), most.width())),
                             std::max(least.height(), std::min(rect.height(), most.height())));
            const QRect place(QPoint(rect.x() + (rect.width() - size.width()) / 2, rect.y()), size);
            // A root taller than the part runs on below it; a layout item
            // would not place it beyond its window.
            if (QWidget* widget = item->widget())
                widget->setGeometry(place);
            else
                item->setGeometry(place);
        }
    }

private:
    CalendarPanel* window_;
    std::vector<QLayoutItem*> items_;
};

} // namespace

// --- The window

CalendarPanel::CalendarPanel(PanelController& controller)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), controller_(controller)
{
    AccessibleRoles::install(); // a window
    setWindowTitle(QStringLiteral("Vantrel"));
    setAccessibleName(QStringLiteral("Vantrel"));
    setObjectName(QStringLiteral("CalendarPanel"));
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    setFocusPolicy(Qt::StrongFocus);
    // The window paints all of itself, edge to edge.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackground(palette().color(QPalette::Window), QColor(0, 0, 0, 30));
}

void CalendarPanel::setBackground(const QColor& fill, const QColor& outline)
{
    if (fill == fill_ && outline == outline_)
        return;
    fill_ = fill;
    outline_ = outline;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, fill_);
    setPalette(colours);
    if (testAttribute(Qt::WA_WState_Created))
        WindowSurface::setBackground(*this, fill_);
    update();
}

void CalendarPanel::moveContentDown(const QRect& before, const QRect& after)
{
    const int dy = after.top() - before.top();
    const QLayoutItem* item = layout() ? layout()->itemAt(0) : nullptr;
    const QWidget* root = item ? item->widget() : nullptr;
    if (root && isVisible() && dy > 0)
        WindowSurface::moveShown(*this, root->geometry() & before, dy);
}

void CalendarPanel::partChanged(const QRect& before)
{
    const QRect after = shownPart();
    // The content hangs from the top edge and moves with it.
    if (QLayout* layout = this->layout())
        layout->setGeometry(rect());
    // Drawn at once, so that the new shape and what shows in it reach the X
    // server close together: the content where it now is, what the part
    // uncovers (which the X server shows plain until it is drawn), and the
    // outline where it was (a corner's height along the edges).
    const auto edges = [](const QRect& r) {
        constexpr int corner = cornerHeight;
        QRegion region;
        region += QRect(r.left(), r.top(), r.width(), corner);
        region += QRect(r.left(), r.bottom() - corner + 1, r.width(), corner);
        region += QRect(r.left(), r.top(), corner, r.height());
        region += QRect(r.right() - corner + 1, r.top(), corner, r.height());
        return region;
    };
    const QRegion changed = QRegion(after) + edges(before);
    if (isVisible())
        repaint(changed);
    else
        update(changed);
}

void CalendarPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    WindowSurface::setBackground(*this, fill_);
    paintedWhole_ = false;
}

void CalendarPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size is a new surface: nothing of the last drawing is kept.
    paintedWhole_ = false;
}

QRegion CalendarPanel::keptPart() const
{
    const QLayoutItem* item = layout() ? layout()->itemAt(0) : nullptr;
    const QWidget* root = item ? item->widget() : nullptr;
    const QRect part = shownPart();
    if (!root || !paintedWhole_)
        return {};
    const int top = root->geometry().bottom() + 1;
    const int bottom = part.bottom() - cornerHeight;
    if (top > bottom)
        return {};
    return QRect(QPoint(part.left(), top), QPoint(part.right(), bottom));
}

void CalendarPanel::paintEvent(QPaintEvent* event)
{
    // An opaque rectangle (no compositing manager blends the corners of the
    // panel's window): the background everywhere, the rounded outline
    // inside the edge of the part shown. Where the shown part runs on below
    // a root that has just become shorter (it is on its way to the root's
    // height), what the panel showed there stays until the bottom edge has
    // passed over it, so that no plain block opens under the content; the
    // corners along that edge are drawn where it is.
    QPainter p(this);
    // Only on the window's own surface: a picture of the window (a grab)
    // is painted whole.
    const bool onOwnSurface =
        backingStore() && p.paintEngine() && p.paintEngine()->paintDevice() == backingStore()->paintDevice();
    const QRegion kept = onOwnSurface ? keptPart() : QRegion();
    if (!kept.isEmpty())
        p.setClipRegion(event->region() - kept);
    paintedWhole_ = paintedWhole_ || onOwnSurface;
    p.fillRect(rect(), fill_);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(shownPart()).adjusted(0.25, 0.25, -0.25, -0.25), 16, 16);
    p.setPen(QPen(outline_, 0.5));
    p.drawPath(shape);
}

void CalendarPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        controller_.activationChanged();
}

void CalendarPanel::closeEvent(QCloseEvent* event)
{
    // Only hide() takes the panel off screen.
    event->ignore();
}

// --- Construction

PanelController::PanelController(Dependencies dependencies)
    : model_(dependencies.model), main_(dependencies.main), clock_(std::move(dependencies.clock)),
      reduceMotion_(std::move(dependencies.reduceMotion))
{
    if (!reduceMotion_)
        reduceMotion_ = [] { return ReducedMotion::isOn(); };
    panel_ = std::make_unique<CalendarPanel>(*this);
    panel_->resize(static_cast<int>(model_.metrics().panelWidth()), 306);
    setRootView([](PanelController&, QWidget* parent) {
        auto* placeholder = new QLabel(QStringLiteral("Vantrel"), parent);
        placeholder->setTextFormat(Qt::PlainText);
        placeholder->setAlignment(Qt::AlignCenter);
        return placeholder;
    });
    placement_ = std::make_unique<PanelWindowPlacement>(PanelWindowPlacement::Dependencies{
        .model = model_,
        .settings = dependencies.settings,
        .main = main_,
        .shown = panel_->shown(),
        .isShown = [this] { return isShown_; },
        .screens = std::move(dependencies.screens),
        .pointer = std::move(dependencies.pointer),
        .reduceMotion = reduceMotion_,
        .bars = std::move(dependencies.bars),
    });
    keys_ = std::make_unique<PanelKeyCommands>(PanelKeyCommands::Dependencies{
        .controller = *this,
        .main = main_,
        .undo = dependencies.undo,
        .debugKeys = std::move(dependencies.debugKeys),
    });

    modelObserver_ = model_.observe([this](PanelModel::Changes) { placement_->scheduleHeightUpdate(); });
    // Hidden: nobody sees the clock, so it does not tick (show() refreshes it).
    model_.setMinuteTicking(false);
}

PanelController::~PanelController()
{
    guard_.end();
}

void PanelController::setRootView(const RootViewFactory& factory)
{
    delete panel_->layout();
    if (root_)
        delete root_.data();
    // The window's size is the controller's alone (applyHeight). A layout that
    // set the window's minimum from the content would resize the window on its
    // own, a turn apart from the controller, and would clamp a shrinking
    // window to the old minimum, leaving it taller than its content.
    auto* layout = new TopEdgeLayout(panel_.get());
    root_ = factory(*this, panel_.get());
    if (root_)
        layout->addWidget(root_);
}

bool PanelController::reduceMotion() const
{
    return reduceMotion_();
}

// --- Show and hide

void PanelController::show(std::optional<QRect> anchor)
{
    const Instant now = clock_();
    isShown_ = true;
    ++visibilityGeneration_;
    shownAt_ = now;

    if (hiddenAt_ && elapsedSeconds(*hiddenAt_, now) > todayAfterSeconds) {
        model_.refreshClock();
        model_.select(model_.today());
    } else {
        model_.refreshClock();
    }
    hiddenAt_.reset();
    model_.setMinuteTicking(true);
    model_.reload();
    model_.setFocus(PanelKeyMap::Focus::grid);
    model_.setFocusedRowID(std::nullopt);
    model_.setTravelOffsetMinutes(0);
    const bool immediate = reduceMotion();
    const QRect frame = placement_->place(anchor, !immediate);
    // The edge by the tray may be another one than at the last show.
    if (QLayout* layout = panel_->layout()) {
        layout->invalidate();
        layout->activate();
    }
    keys_->panelShown();

    // The keyboard starts in the grid: the window itself holds the focus, so
    // that activation does not hand it to the first text field.
    panel_->setFocus(Qt::OtherFocusReason);
    panel_->setWindowOpacity(immediate ? 1.0 : 0.0);
    keepOutOfTaskList(*panel_);
    panel_->show();
    activatePanel();
    if (!immediate) {
        auto* fade = new QPropertyAnimation(panel_.get(), "windowOpacity", panel_.get());
        fade->setDuration(fadeInMilliseconds);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    emit didShow();
    Log::debug([&] {
        return "panel shown at " + rectText(frame) + " (" + (immediate ? "no animation, Reduce Motion" : "animated") +
               ")";
    });
    keys_->runDebugScriptIfNeeded();
}

namespace {

// Asks the window manager to activate the window as a pager would (source
// indication 2): a tray click carries no X timestamp, so an ordinary request
// may be refused by focus-stealing prevention.
void requestActivation(QWidget& window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    static xcb_atom_t activeWindow = XCB_ATOM_NONE;
    if (activeWindow == XCB_ATOM_NONE) {
        static const char name[] = "_NET_ACTIVE_WINDOW";
        const auto cookie = xcb_intern_atom(connection, 0, sizeof name - 1, name);
        if (auto* reply = xcb_intern_atom_reply(connection, cookie, nullptr)) {
            activeWindow = reply->atom;
            std::free(reply);
        }
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (activeWindow == XCB_ATOM_NONE || !screens.rem)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window.winId());
    event.type = activeWindow;
    event.data.data32[0] = 2; // from a pager
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, screens.data->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

} // namespace

void PanelController::activatePanel()
{
    panel_->raise();
    panel_->activateWindow();
    requestActivation(*panel_);
}

void PanelController::takeKey()
{
    if (isShown_)
        activatePanel();
}

void PanelController::hide()
{
    if (!isShown_)
        return;
    isShown_ = false;
    const int generation = ++visibilityGeneration_;
    shownAt_.reset();

    keys_->panelHidden();
    if (views_) {
        views_->hideTooltip();
        views_->closeDetail();
        views_->closeGoToDate();
    }
    model_.setTravelOffsetMinutes(0);
    model_.setHoveredSpan(std::nullopt);
    model_.setMinuteTicking(false);
    hiddenAt_ = clock_();

    if (reduceMotion()) {
        panel_->hide();
        panel_->setWindowOpacity(1.0);
    } else {
        auto* fade = new QPropertyAnimation(panel_.get(), "windowOpacity", panel_.get());
        fade->setDuration(fadeOutMilliseconds);
        fade->setEndValue(0.0);
        connect(fade, &QPropertyAnimation::finished, this, [this, generation] {
            if (visibilityGeneration_ != generation)
                return; // shown again meanwhile
            panel_->hide();
            panel_->setWindowOpacity(1.0);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    emit didHide();
    Log::debug([] { return std::string("panel hidden"); });
}

void PanelController::toggle(std::optional<QRect> anchor)
{
    if (isShown_)
        hide();
    else
        show(anchor);
}

bool PanelController::textFieldHasFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != panel_.get())
        return false;
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
}

void PanelController::resignTextField()
{
    if (textFieldHasFocus()) {
        QApplication::focusWidget()->clearFocus();
        panel_->setFocus(Qt::OtherFocusReason);
    }
}

bool PanelController::popoverShown() const
{
    return views_ && (views_->isDetailShown() || views_->isGoToDateShown());
}

void PanelController::activationChanged()
{
    if (!isShown_ || panel_->isActiveWindow())
        return;
    // After the change has been delivered, when the new active window is known.
    main_.post(guard_.wrap([this] { resignedKey(); }));
}

void PanelController::resignedKey()
{
    if (!isShown_ || panel_->isActiveWindow() || model_.isPinned() || popoverShown() || menusOpen_ > 0)
        return;
    QWidget* newKey = QApplication::activeWindow();
    Log::debug([&] {
        return "panel resigned key to " +
               (newKey ? std::string(newKey->metaObject()->className()) : std::string("no window of ours"));
    });
    const bool settling =
        shownAt_ && elapsedSeconds(*shownAt_, clock_()) < settleSeconds &&
        (!newKey || (newKey != panel_.get() && newKey->windowFlags().testFlag(Qt::FramelessWindowHint)));
    if (settling) {
        Log::debug([] { return std::string("panel: key lost while the opening click settled, taking it back"); });
        activatePanel();
        return;
    }
    hide();
}

} // namespace vantrel
