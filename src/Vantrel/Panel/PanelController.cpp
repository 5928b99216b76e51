#include "Vantrel/Panel/PanelController.h"

#include "Platform/Log.h"
#include "Vantrel/Panel/Model/ItemClipboard.h"
#include "Vantrel/Panel/PanelHelpers.h"
#include "Vantrel/Panel/PanelKeyInput.h"
#include "Vantrel/Panel/Views/ReducedMotion.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace vantrel {

namespace {

constexpr double repeatLapseSeconds = 3.0;
constexpr double settleSeconds = 0.35;
constexpr double todayAfterSeconds = 600.0;
constexpr int fadeInMilliseconds = 120;
constexpr int fadeOutMilliseconds = 100;

std::string text(const QRect& r)
{
    std::ostringstream out;
    out << "(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
    return out.str();
}

std::string text(const Rect& r)
{
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
    return out.str();
}

Rect toRect(const QRect& r)
{
    return Rect{static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
                static_cast<double>(r.height())};
}

QRect toQRect(const Rect& r)
{
    return QRect(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                 static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height)));
}

double elapsedSeconds(Instant from, Instant to)
{
    return static_cast<double>((to - from).count()) / 1000.0;
}

} // namespace

// --- The window

CalendarPanel::CalendarPanel(PanelController& controller)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), controller_(controller)
{
    setWindowTitle(QStringLiteral("Vantrel"));
    setAccessibleName(QStringLiteral("Vantrel"));
    setObjectName(QStringLiteral("CalendarPanel"));
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    setFocusPolicy(Qt::StrongFocus);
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
    : model_(dependencies.model), settings_(dependencies.settings), main_(dependencies.main), undo_(dependencies.undo),
      clock_(std::move(dependencies.clock)), reduceMotion_(std::move(dependencies.reduceMotion)),
      screens_(std::move(dependencies.screens)), pointer_(std::move(dependencies.pointer)),
      debugKeys_(std::move(dependencies.debugKeys))
{
    if (!reduceMotion_)
        reduceMotion_ = [] { return ReducedMotion::isOn(); };
    if (!screens_)
        screens_ = &WindowPlacer::monitors;
    if (!pointer_) {
        pointer_ = []() -> std::optional<Point> {
            const QPoint p = QCursor::pos();
            return Point{static_cast<double>(p.x()), static_cast<double>(p.y())};
        };
    }
    openMeeting = [](const MeetingLink&) { return false; };
    openDay = [](DayDate) { return false; };
    panel_ = std::make_unique<CalendarPanel>(*this);
    panel_->resize(static_cast<int>(model_.metrics().panelWidth()), 306);
    setRootView([](PanelController&, QWidget* parent) {
        auto* placeholder = new QLabel(QStringLiteral("Vantrel"), parent);
        placeholder->setTextFormat(Qt::PlainText);
        placeholder->setAlignment(Qt::AlignCenter);
        return placeholder;
    });

    modelObserver_ = model_.observe([this](PanelModel::Changes) { scheduleHeightUpdate(); });
    // Hidden: nobody sees the clock, so it does not tick (show() refreshes it).
    model_.setMinuteTicking(false);
    // The open panel is placed again when the screens change: one added or
    // removed, or one's resolution or usable area (a panel of the desktop
    // appearing, moving or resizing).
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, [this] { replace(); });
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { replace(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        replace();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { replace(); });
}

PanelController::~PanelController()
{
    guard_.end();
    if (repeatClear_ != 0)
        main_.cancel(repeatClear_);
    if (monitorInstalled_)
        qApp->removeEventFilter(this);
}

void PanelController::setRootView(const RootViewFactory& factory)
{
    delete panel_->layout();
    if (root_)
        delete root_.data();
    auto* layout = new QVBoxLayout(panel_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window's size is the controller's alone (applyHeight). A layout that
    // set the window's minimum from the content would resize the window on its
    // own, a turn apart from the controller, and would clamp a shrinking
    // window to the old minimum, leaving it taller than its content.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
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
    keyMap_.clearRepeatCount();

    anchor_ = anchor;
    const QRect frame = targetFrame(anchor);
    frameTarget_ = frame;
    panel_->setGeometry(frame);

    if (!monitorInstalled_) {
        qApp->installEventFilter(this);
        monitorInstalled_ = true;
    }

    // The keyboard starts in the grid: the window itself holds the focus, so
    // that activation does not hand it to the first text field.
    panel_->setFocus(Qt::OtherFocusReason);
    const bool immediate = reduceMotion();
    panel_->setWindowOpacity(immediate ? 1.0 : 0.0);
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
        return "panel shown at " + text(frame) + " (" + (immediate ? "no animation, Reduce Motion" : "animated") + ")";
    });
    runDebugScriptIfNeeded();
}

// --- The debug key script

namespace {

constexpr double debugScriptDelaySeconds = 0.5;
constexpr double debugTokenGapSeconds = 0.06;

std::string yesNo(bool value)
{
    return value ? "true" : "false";
}

} // namespace

void PanelController::runDebugScriptIfNeeded()
{
    if (debugScriptRan_ || debugKeys_.empty())
        return;
    debugScriptRan_ = true;
    std::vector<std::string> tokens;
    std::istringstream words(debugKeys_);
    for (std::string token; std::getline(words, token, ' ');) {
        if (!token.empty())
            tokens.push_back(token);
    }
    main_.postAfter(debugScriptDelaySeconds,
                    guard_.wrap([this, tokens = std::move(tokens)] { runDebugTokens(tokens, 0); }));
}

void PanelController::runDebugTokens(std::vector<std::string> tokens, std::size_t next)
{
    if (next >= tokens.size()) {
        Log::debug([&] {
            const auto& row = model_.focusedRowID();
            return "panel keys done: selected " + model_.selectedDate().description() + ", month " +
                   model_.displayedMonth().description() + ", rows " + std::to_string(model_.rowCount()) + ", focus " +
                   std::string(PanelKeyMap::rawValue(model_.focus())) + ", row " + (row ? *row : std::string("none")) +
                   ", pinned " + yesNo(model_.isPinned()) + ", weeks " + yesNo(model_.showsWeekNumbers()) +
                   ", offset " + std::to_string(model_.travelOffsetMinutes()) + ", visible " +
                   yesNo(panel_->isVisible());
        });
        return;
    }
    const std::string& token = tokens[next];
    bool handled = false;
    if (token.rfind("hover-", 0) == 0 && views_) {
        const std::string number = token.substr(6);
        const bool digits = !number.empty() && number.size() <= 9 &&
                            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        const DayDate month = model_.displayedMonth();
        const auto day = digits ? DayDate::make(month.year(), month.month(), std::stoll(number)) : std::nullopt;
        if (day) {
            if (const auto rect = views_->hoverDay(*day)) {
                handled = true;
                Log::debug([&] { return "panel keys: hover " + day->description() + " at " + text(*rect); });
            }
        }
    }
    if (!handled) {
        if (const auto input = debugKeyInput(token)) {
            const PanelKeyMap::Focus focus = textFieldHasFocus() ? PanelKeyMap::Focus::field : effectiveFocus();
            const auto result = keyMap_.handle(*input, focus);
            Log::debug([&] {
                return "panel keys: " + token + " with focus " + std::string(PanelKeyMap::rawValue(focus)) + " -> " +
                       debugResultText(result);
            });
            if (result.kind == PanelKeyMap::Result::Kind::command)
                perform(result.command, focus);
        } else {
            Log::debug([&] { return "panel keys: unknown token " + token; });
        }
    }
    main_.postAfter(debugTokenGapSeconds,
                    guard_.wrap([this, tokens = std::move(tokens), next] { runDebugTokens(tokens, next + 1); }));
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

    if (monitorInstalled_) {
        qApp->removeEventFilter(this);
        monitorInstalled_ = false;
    }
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

// --- Placement and height

QRect PanelController::targetFrame(const std::optional<QRect>& anchor)
{
    const auto screens = screens_();
    if (screens.empty())
        return panel_->geometry();
    std::optional<Rect> anchorRect;
    if (anchor && anchor->isValid())
        anchorRect = toRect(*anchor);
    const auto pointer = pointer_();
    const auto index = PanelPlacement::screenIndex(anchorRect, pointer, screens).value_or(0);
    const auto& screen = screens[static_cast<std::size_t>(index)];
    model_.setAvailableHeight(screen.available.height);
    const auto plan = model_.heightPlan(screen.available.height);
    const Size size{model_.metrics().panelWidth(), plan.totalHeight};
    const auto placement =
        PanelPlacement::place(positioner_, anchorRect, size, screens, pointer, PanelSettings::panelPosition(settings_));
    if (!placement) {
        QRect current = panel_->geometry();
        current.setSize(QSize(static_cast<int>(size.width), static_cast<int>(std::lround(size.height))));
        return current;
    }
    if (placement->usedFallback)
        Log::debug([] { return std::string("panel: status item not on screen, using the top-right fallback"); });
    Log::debug([&] {
        return "panel anchor " + (anchorRect ? text(*anchorRect) : std::string("none")) + ", visible " +
               text(screen.available) + ", plan " + std::to_string(plan.totalHeight);
    });
    return toQRect(placement->frame);
}

void PanelController::replace()
{
    if (!isShown_)
        return;
    const QRect frame = targetFrame(anchor_);
    frameTarget_ = frame;
    panel_->setGeometry(frame);
}

void PanelController::holdHeight(bool held)
{
    if (held == heightHeld_)
        return;
    heightHeld_ = held;
    if (!held)
        scheduleHeightUpdate();
}

void PanelController::scheduleHeightUpdate()
{
    if (!isShown_ || heightHeld_ || heightUpdateScheduled_)
        return;
    heightUpdateScheduled_ = true;
    main_.post(guard_.wrap([this] {
        heightUpdateScheduled_ = false;
        if (!heightHeld_)
            applyHeight();
    }));
}

void PanelController::applyHeight()
{
    if (!isShown_)
        return;
    const auto plan = model_.heightPlan(model_.availableHeight());
    const double height = plan.totalHeight;
    const double width = model_.metrics().panelWidth();
    const QRect current = frameTarget_.value_or(panel_->geometry());
    if (std::abs(current.height() - height) <= 0.5 && std::abs(current.width() - width) <= 0.5)
        return;
    const double midX = current.x() + current.width() / 2.0;
    double x = midX - width / 2;
    double y = current.y(); // the top edge stays (y-down)
    const auto screens = screens_();
    const auto index = PanelPlacement::screenIndex(toRect(current), std::nullopt, screens);
    if (index) {
        const Rect& visible = screens[static_cast<std::size_t>(*index)].available;
        x = std::max(x, visible.minX() + 8);
        x = std::min(x, visible.maxX() - width - 8);
        if (y + height > visible.maxY())
            y = std::max(visible.minY(), visible.maxY() - height);
    }
    Log::debug([&] { return "panel height " + std::to_string(current.height()) + " to " + std::to_string(height); });
    setFrame(toQRect(Rect{x, y, width, height}));
}

void PanelController::setFrame(const QRect& frame)
{
    frameTarget_ = frame;
    panel_->setGeometry(frame);
}

// --- Keys

bool PanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isShown_)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != panel_.get())
        return false;
    // The first delivery only: Qt hands an unaccepted key on to the parents.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == panel_.get() && widget != focus)
        return false;
    if (!focus && widget != panel_.get())
        return false;
    return handleKey(*static_cast<QKeyEvent*>(event));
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

PanelKeyMap::Focus PanelController::effectiveFocus() const
{
    const auto focus = model_.focus();
    if (focus == PanelKeyMap::Focus::strip && !model_.showsTimeZoneStrip())
        return PanelKeyMap::Focus::grid;
    if (focus == PanelKeyMap::Focus::agenda && model_.agendaState().kind != PanelModel::AgendaState::Kind::rows)
        return PanelKeyMap::Focus::grid;
    return focus;
}

bool PanelController::handleKey(QKeyEvent& event)
{
    if (views_ && views_->isDetailShown() && views_->detailHandleKey(event))
        return true;
    if (views_ && views_->isGoToDateShown() && views_->goToDateHandleKey(event))
        return true;
    const PanelKeyMap::Input input = panelKeyInput(event);
    const PanelKeyMap::Focus focus = textFieldHasFocus() ? PanelKeyMap::Focus::field : effectiveFocus();
    const auto result = keyMap_.handle(input, focus);
    switch (result.kind) {
    case PanelKeyMap::Result::Kind::unhandled:
        return false;
    case PanelKeyMap::Result::Kind::consumed:
        scheduleRepeatClear();
        return true;
    case PanelKeyMap::Result::Kind::command:
        perform(result.command, focus);
        return true;
    }
    return false;
}

void PanelController::scheduleRepeatClear()
{
    if (repeatClear_ != 0)
        main_.cancel(repeatClear_);
    repeatClear_ = main_.postAfter(repeatLapseSeconds, guard_.wrap([this] {
        repeatClear_ = 0;
        keyMap_.clearRepeatCount();
    }));
}

const DayItem* PanelController::focusedItem() const
{
    const AgendaRow* row = model_.focusedRow();
    return row ? row->item() : nullptr;
}

void PanelController::perform(const PanelKeyMap::Command& command, PanelKeyMap::Focus focus)
{
    using Kind = PanelKeyMap::Command::Kind;
    switch (command.kind) {
    case Kind::moveDays:
    case Kind::moveWeeks:
    case Kind::moveMonths:
    case Kind::moveYears:
    case Kind::today:
        return moveSelection(command);
    case Kind::changeRows:
    case Kind::stripOffset:
    case Kind::stripNow:
    case Kind::togglePin:
    case Kind::toggleWeekNumbers:
    case Kind::toggleLocations:
        return changeView(command);
    case Kind::escape:
    case Kind::focusNext:
    case Kind::focusPrevious:
    case Kind::focusQuickEntry:
        return moveKeyFocus(command.kind, focus);
    case Kind::newEvent:
    case Kind::joinNextMeeting:
    case Kind::goToDate:
    case Kind::openInCalendar:
    case Kind::refresh:
    case Kind::settings:
        return runPanelCommand(command.kind);
    case Kind::agendaMove:
    case Kind::agendaOpen:
    case Kind::agendaSpace:
    case Kind::agendaEdit:
    case Kind::agendaDelete:
    case Kind::agendaCopy:
    case Kind::agendaCopyLink:
        return actOnAgenda(command);
    case Kind::undo:
    case Kind::redo:
        return undoOrRedo(command.kind);
    }
}

void PanelController::moveSelection(const PanelKeyMap::Command& command)
{
    using Kind = PanelKeyMap::Command::Kind;
    const DayDate selected = model_.selectedDate();
    switch (command.kind) {
    case Kind::moveDays:
        model_.select(selected.addingDays(command.amount));
        break;
    case Kind::moveWeeks:
        model_.select(selected.addingDays(saturatingMul(command.amount, 7)));
        break;
    case Kind::moveMonths:
        model_.select(selected.addingMonths(command.amount));
        break;
    case Kind::moveYears:
        model_.select(selected.addingMonths(saturatingMul(command.amount, 12)));
        break;
    case Kind::today:
        model_.select(model_.today());
        break;
    default:
        break;
    }
}

// Rows, the time strip's offset and the panel's toggles.
void PanelController::changeView(const PanelKeyMap::Command& command)
{
    using Kind = PanelKeyMap::Command::Kind;
    switch (command.kind) {
    case Kind::changeRows:
        model_.setRowCount(saturatingAdd(model_.rowCount(), command.amount));
        break;
    case Kind::stripOffset:
        model_.setTravelOffsetMinutes(saturatingAdd(model_.travelOffsetMinutes(), command.amount));
        break;
    case Kind::stripNow:
        model_.setTravelOffsetMinutes(0);
        break;
    case Kind::togglePin:
        model_.togglePin();
        break;
    case Kind::toggleWeekNumbers:
        model_.toggleWeekNumbers();
        break;
    case Kind::toggleLocations:
        model_.toggleLocations();
        break;
    default:
        break;
    }
}

void PanelController::moveKeyFocus(PanelKeyMap::Command::Kind kind, PanelKeyMap::Focus focus)
{
    using Kind = PanelKeyMap::Command::Kind;
    switch (kind) {
    case Kind::escape:
        escape(focus);
        break;
    case Kind::focusNext:
        moveFocus(true, focus);
        break;
    case Kind::focusPrevious:
        moveFocus(false, focus);
        break;
    case Kind::focusQuickEntry:
        setFocus(PanelKeyMap::Focus::field);
        break;
    default:
        break;
    }
}

// Commands that reach beyond the panel: the composer, meetings, the calendar
// application, the event service and the settings window.
void PanelController::runPanelCommand(PanelKeyMap::Command::Kind kind)
{
    using Kind = PanelKeyMap::Command::Kind;
    switch (kind) {
    case Kind::newEvent:
        actions_->newEvent(model_.selectedDate());
        break;
    case Kind::joinNextMeeting:
        joinNextMeeting();
        break;
    case Kind::goToDate:
        showGoToDate();
        break;
    case Kind::openInCalendar:
        openInCalendar(model_.selectedDate());
        break;
    case Kind::refresh:
        actions_->refresh();
        model_.reload();
        break;
    case Kind::settings:
        actions_->openSettings(std::nullopt);
        break;
    default:
        break;
    }
}

// The agenda's keys act on its focused row; with no item there they beep or move the focus.
void PanelController::actOnAgenda(const PanelKeyMap::Command& command)
{
    using Kind = PanelKeyMap::Command::Kind;
    switch (command.kind) {
    case Kind::agendaMove:
        model_.moveAgendaFocus(command.amount);
        break;
    case Kind::agendaOpen:
        if (const AgendaRow* row = model_.focusedRow())
            openDetail(*row);
        else
            model_.moveAgendaFocus(1);
        break;
    case Kind::agendaSpace:
        return activateFocusedRow();
    case Kind::agendaEdit:
        if (const DayItem* item = focusedItem())
            edit(DayItem(*item));
        else
            beep();
        break;
    case Kind::agendaDelete:
        if (focusedItem()) {
            const AgendaRow row = *model_.focusedRow();
            deleteItem(*row.item(), row);
        } else {
            beep();
        }
        break;
    case Kind::agendaCopy:
        if (const DayItem* item = focusedItem())
            copyText(*item);
        else
            beep();
        break;
    case Kind::agendaCopyLink:
        if (const DayItem* item = focusedItem(); item && item->meetingLink)
            copyMeetingLink(*item);
        else
            beep();
        break;
    default:
        break;
    }
}

// Space: a reminder is ticked or unticked, an event opens its detail.
void PanelController::activateFocusedRow()
{
    const AgendaRow* row = model_.focusedRow();
    const DayItem* item = row ? row->item() : nullptr;
    if (!item) {
        model_.moveAgendaFocus(1);
    } else if (item->isReminder) {
        const DayItem copy = *item;
        model_.setCompleted(copy, !copy.isCompleted);
    } else {
        const AgendaRow copy = *row;
        openDetail(copy);
    }
}

void PanelController::undoOrRedo(PanelKeyMap::Command::Kind kind)
{
    // One application-wide stack; an asynchronous step still running disables it.
    const bool idle = !undo_.isUndoing() && !undo_.isRedoing();
    if (kind == PanelKeyMap::Command::Kind::undo) {
        if (undo_.canUndo() && idle)
            actions_->undo();
        else
            beep();
    } else if (!(undo_.canRedo() && idle && undo_.redo())) {
        beep();
    }
}

void PanelController::escape(PanelKeyMap::Focus focus)
{
    if (actions_->quickEntryHasText()) {
        actions_->clearQuickEntry();
    } else if (views_ && views_->isDetailShown()) {
        views_->closeDetail();
        activatePanel();
    } else if (views_ && views_->isGoToDateShown()) {
        views_->closeGoToDate();
        activatePanel();
    } else if (focus == PanelKeyMap::Focus::field) {
        setFocus(PanelKeyMap::Focus::grid);
    } else if (model_.travelOffsetMinutes() != 0) {
        model_.setTravelOffsetMinutes(0);
    } else {
        hide();
    }
}

bool PanelController::isAvailable(PanelKeyMap::Focus focus) const
{
    switch (focus) {
    case PanelKeyMap::Focus::field:
        return actions_->hasQuickEntry() && model_.accessState() == PanelAccessState::granted;
    case PanelKeyMap::Focus::grid:
        return true;
    case PanelKeyMap::Focus::agenda:
        return model_.agendaDays() != 0 && model_.accessState() == PanelAccessState::granted &&
               !model_.calendars().empty() && !model_.focusableRowIDs().empty();
    case PanelKeyMap::Focus::strip:
        return !model_.timeZones().entries().empty();
    }
    return false;
}

void PanelController::moveFocus(bool forward, PanelKeyMap::Focus from)
{
    PanelKeyMap::Focus candidate = from;
    for (int step = 1; step <= 4; ++step) {
        candidate = forward ? PanelKeyMap::next(candidate) : PanelKeyMap::previous(candidate);
        if (step == 4 || isAvailable(candidate))
            break;
    }
    setFocus(candidate);
}

void PanelController::setFocus(PanelKeyMap::Focus focus)
{
    if (focus == PanelKeyMap::Focus::field) {
        if (!isAvailable(PanelKeyMap::Focus::field))
            return;
        model_.setFocus(focus);
        actions_->focusQuickEntry();
        return;
    }
    resignTextField();
    model_.setFocus(focus);
    if (focus == PanelKeyMap::Focus::agenda) {
        if (!model_.focusedRowID())
            model_.moveAgendaFocus(1);
    } else {
        model_.setFocusedRowID(std::nullopt);
    }
}

// --- Menus and item actions

std::unique_ptr<QMenu> PanelController::dayMenu(DayDate day)
{
    auto menu = std::make_unique<QMenu>();
    const auto formatting = model_.formatting();
    addClosureItem(*menu,
                   QString::fromStdString("New event on " + formatting.shortDateString(day, model_.today()) + "…"),
                   true, guard_.wrap([this, day] { actions_->newEvent(day); }));
    addClosureItem(*menu, QString::fromUtf8(openInCalendarTitle), true,
                   guard_.wrap([this, day] { openInCalendar(day); }));
    addClosureItem(*menu, QStringLiteral("Copy date"), true,
                   guard_.wrap([text = formatting.longDateString(day)] { copyToClipboard(text); }));
    return menu;
}

std::unique_ptr<QMenu> PanelController::rowMenu(AgendaRow row)
{
    const DayItem* found = row.item();
    if (!found)
        return nullptr;
    const DayItem item = *found;
    const PanelEventDetail detail = model_.dataSource().detail(item);
    const bool editable = !detail.isReadOnly;
    const auto run = [this](auto f) { return guard_.wrap([this, f] { f(*this); }); };
    auto menu = std::make_unique<QMenu>();
    addClosureItem(*menu, QStringLiteral("Open"), true, run([row](PanelController& c) { c.openDetail(row); }));
    QAction* editAction =
        addClosureItem(*menu, QStringLiteral("Edit…"), editable, run([item](PanelController& c) { c.edit(item); }));
    if (!editable)
        editAction->setToolTip(QStringLiteral("This calendar is read-only."));
    if (item.meetingLink) {
        addClosureItem(*menu, QStringLiteral("Join meeting"), true, run([item](PanelController& c) { c.join(item); }));
        addClosureItem(*menu, QStringLiteral("Copy"), true, run([item](PanelController& c) { c.copyText(item); }));
        addClosureItem(*menu, QStringLiteral("Copy meeting link"), true,
                       run([item](PanelController& c) { c.copyMeetingLink(item); }));
    } else {
        addClosureItem(*menu, QStringLiteral("Copy"), true, run([item](PanelController& c) { c.copyText(item); }));
    }
    addClosureItem(*menu, QString::fromUtf8(openInCalendarTitle), true,
                   run([day = item.day](PanelController& c) { c.openInCalendar(day); }));
    if (detail.canRespond && editable && !item.isReminder) {
        menu->addSeparator();
        const std::pair<const char*, DayItem::ParticipationStatus> replies[] = {
            {"Accept", DayItem::ParticipationStatus::accepted},
            {"Maybe", DayItem::ParticipationStatus::tentative},
            {"Decline", DayItem::ParticipationStatus::declined},
        };
        for (const auto& [title, status] : replies) {
            QAction* reply =
                addClosureItem(*menu, QString::fromUtf8(title), true,
                               run([item, status = status](PanelController& c) { c.actions_->respond(item, status); }));
            reply->setCheckable(true);
            reply->setChecked(item.participationStatus == status);
        }
    }
    if (item.isReminder) {
        menu->addSeparator();
        addClosureItem(*menu,
                       item.isCompleted ? QStringLiteral("Mark as not completed") : QStringLiteral("Mark as completed"),
                       !item.isFutureOccurrence,
                       run([item](PanelController& c) { c.model_.setCompleted(item, !item.isCompleted); }));
    }
    menu->addSeparator();
    QAction* deleteAction = addClosureItem(*menu, QStringLiteral("Delete…"), editable,
                                           run([item, row](PanelController& c) { c.deleteItem(item, row); }));
    if (!editable)
        deleteAction->setToolTip(QStringLiteral("This calendar is read-only."));
    menu->setToolTipsVisible(true);
    return menu;
}

void PanelController::execMenu(QMenu& menu, const QPoint& globalPosition)
{
    ++menusOpen_;
    // The menu runs its own event loop, in which the controller may go.
    const auto afterMenu = guard_.wrap([this] {
        --menusOpen_;
        if (isShown_ && !panel_->isActiveWindow())
            activatePanel();
    });
    menu.exec(globalPosition);
    afterMenu();
}

void PanelController::openDetail(AgendaRow row)
{
    const DayItem* item = row.item();
    if (!item)
        return;
    if (!views_) {
        Log::debug([&] { return "detail: no anchor for " + row.id(); });
        return;
    }
    views_->hideTooltip();
    resignTextField();
    model_.setFocusedRowID(row.id());
    model_.setFocus(PanelKeyMap::Focus::agenda);
    views_->showDetail(row, model_.dataSource().detail(*item), false);
}

std::unique_ptr<QMenu> PanelController::contextMenu(AgendaRow row)
{
    if (auto menu = rowMenu(std::move(row)))
        execMenu(*menu, QCursor::pos());
    return nullptr;
}

void PanelController::deleteItem(DayItem item, AgendaRow row)
{
    // A read-only item cannot be deleted: say so now instead of failing later.
    const PanelEventDetail detail = model_.dataSource().detail(item);
    if (detail.isReadOnly) {
        beep();
        return;
    }
    if (!actions_->isRecurring(item)) {
        actions_->deleteItem(item, std::nullopt);
        return;
    }
    // The delete intent goes with the detail request, so it survives the
    // popover's deferred opening.
    model_.setFocusedRowID(row.id());
    model_.setFocus(PanelKeyMap::Focus::agenda);
    if (views_)
        views_->showDetail(row, detail, true);
    else
        beep();
}

void PanelController::copyText(const DayItem& item)
{
    copyToClipboard(ItemClipboard::text(item, model_.formatting(), model_.today()));
}

void PanelController::copyMeetingLink(const DayItem& item)
{
    if (item.meetingLink)
        copyToClipboard(item.meetingLink->url);
}

void PanelController::join(DayItem item)
{
    if (!item.meetingLink) {
        beep();
        return;
    }
    openMeeting(*item.meetingLink);
    if (!model_.isPinned())
        hide();
}

void PanelController::joinNextMeeting()
{
    const Instant now = model_.now();
    for (const auto& row : model_.agendaRows()) {
        const DayItem* item = row.item();
        if (!item || item->isReminder || !item->meetingLink)
            continue;
        if (item->start - std::chrono::seconds(600) <= now && now < item->end) {
            const DayItem chosen = *item;
            openMeeting(*chosen.meetingLink);
            if (!model_.isPinned())
                hide();
            return;
        }
    }
    beep();
}

void PanelController::edit(DayItem item)
{
    // A read-only item cannot be edited: say so now instead of failing later.
    if (model_.dataSource().detail(item).isReadOnly) {
        beep();
        return;
    }
    if (views_)
        views_->closeDetail();
    actions_->editItem(item);
}

void PanelController::showGoToDate()
{
    if (views_)
        views_->showGoToDate(model_.selectedDate());
}

void PanelController::selectFromGrid(DayDate day)
{
    model_.select(day);
    resignTextField();
    model_.setFocus(PanelKeyMap::Focus::grid);
    model_.setFocusedRowID(std::nullopt);
    if (views_)
        views_->hideTooltip();
}

void PanelController::openInCalendar(DayDate day)
{
    openDay(day);
}

} // namespace vantrel
