#include "Vantrel/Composer/ComposerWindowController.h"

#include "Platform/Log.h"
#include "Vantrel/Composer/ComposerForm.h"
#include "Vantrel/Composer/ComposerKeys.h"
#include "Vantrel/Shell/AccessibleRoles.h"
#include "Vantrel/Shell/ApplicationCommands.h"
#include "Vantrel/Shell/DebugSnapshot.h"
#include "Vantrel/Shell/ReducedMotion.h"
#include "Vantrel/Shell/WindowManagerHints.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

namespace vantrel {

namespace {

std::string shortest(double value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

// MARK: window

// Titled and closable only: no minimise or maximise button, and a size of
// its own (the form's), so no resizing either.
ComposerWindow::ComposerWindow(std::function<UndoManager*()> undoManager)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      undoManager_(std::move(undoManager))
{
    AccessibleRoles::install(); // a window and its section boxes, as such
    setAttribute(Qt::WA_DeleteOnClose, false);
    qApp->installEventFilter(this);
}

void ComposerWindow::closeEvent(QCloseEvent* e)
{
    if (detached_) {
        e->accept();
        return;
    }
    // While the form writes, the close button is as held as the rest.
    if (!writing_)
        emit cancelRequested();
    e->ignore();
}

// The window keeps the size of its form: a maximised or full-screen state
// that a window manager's key or menu gives it anyway is taken back.
void ComposerWindow::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
}

void ComposerWindow::detach()
{
    detached_ = true;
    for (QAction* command : actions())
        if (command->shortcut() != QKeySequence(ApplicationCommands::quitKey))
            removeAction(command);
}

bool ComposerWindow::request(void (ComposerWindow::*signal)())
{
    if (!detached_)
        emit(this->*signal)();
    return true;
}

void ComposerWindow::undoInPlace(bool redo)
{
    QWidget* focus = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        if (redo ? line->isRedoAvailable() : line->isUndoAvailable()) {
            redo ? line->redo() : line->undo();
            return;
        }
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
        if (redo ? text->document()->isRedoAvailable() : text->document()->isUndoAvailable()) {
            redo ? text->redo() : text->undo();
            return;
        }
    }
    if (UndoManager* manager = undoManager_ ? undoManager_() : nullptr) {
        if (redo ? manager->canRedo() : manager->canUndo()) {
            redo ? manager->redo() : manager->undo();
            return;
        }
    }
    emit beepRequested();
}

bool ComposerWindow::holdInput(QEvent& e)
{
    switch (e.type()) {
    case QEvent::ShortcutOverride: {
        // Taken as the focused widget's own key, the key fires none of the
        // window's commands; its press is then taken below. The Quit key
        // goes on to its command.
        auto& key = static_cast<QKeyEvent&>(e);
        if (QKeySequence(key.keyCombination()) == QKeySequence(ApplicationCommands::quitKey))
            return false;
        key.accept();
        return true;
    }
    case QEvent::KeyPress: {
        // A Quit whose shortcut did not fire: the window is hidden (a key on
        // its way when it went) or no longer the active one. It is run from
        // its key.
        const QKeySequence pressed(static_cast<QKeyEvent&>(e).keyCombination());
        if (pressed != QKeySequence(ApplicationCommands::quitKey))
            return true;
        for (QAction* command : actions()) {
            if (command->shortcut() == pressed && command->isEnabled()) {
                command->trigger();
                return true;
            }
        }
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

bool ComposerWindow::eventFilter(QObject* watched, QEvent* e)
{
    // Every event of the application passes here: the cheap test first.
    const bool held = holdsInput();
    if (!held && e->type() != QEvent::KeyPress)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    if (held)
        return holdInput(*e);
    auto* key = static_cast<QKeyEvent*>(e);
    const bool inTextArea = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()) != nullptr;
    const auto command = ComposerKeys::commandFor(key->keyCombination(), inTextArea);
    if (!command)
        return false;
    switch (*command) {
    case ComposerKeys::Command::save:
        return request(&ComposerWindow::saveRequested);
    case ComposerKeys::Command::cancel:
        return request(&ComposerWindow::cancelRequested);
    case ComposerKeys::Command::deleteEvent:
        return request(&ComposerWindow::deleteRequested);
    case ComposerKeys::Command::undo:
    case ComposerKeys::Command::redo:
        undoInPlace(*command == ComposerKeys::Command::redo);
        return true;
    case ComposerKeys::Command::toggleKind:
        return kindToggleEnabled_ && request(&ComposerWindow::kindToggleRequested);
    }
    return false;
}

// MARK: controller

ComposerWindowController::ComposerWindowController(std::shared_ptr<ComposerStore> store, CurrentCalendar calendar,
                                                   std::function<EventDraft::Defaults()> defaults, ComposerHost& host,
                                                   SettingsStore& settings, Executor& main)
    : store_(std::move(store)), calendar_(std::move(calendar)), defaults_(std::move(defaults)), host_(host),
      settings_(settings), main_(main), reports_(std::make_shared<FormReports>(*this))
{}

ComposerWindowController::~ComposerWindowController()
{
    guard_.end();
    tearDown();
    if (closingTask_ != 0)
        main_.cancel(closingTask_);
    closing_.reset();
}

std::optional<QPointF> ComposerWindowController::point(const std::string& text)
{
    std::vector<double> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string piece = text.substr(start, comma - start);
        if (!piece.empty()) {
            double value = 0;
            auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            if (error == std::errc() && end == piece.data() + piece.size() && std::isfinite(value))
                numbers.push_back(value);
        }
        start = comma + 1;
    }
    if (numbers.size() != 2)
        return std::nullopt;
    return QPointF(numbers[0], numbers[1]);
}

void ComposerWindowController::setServiceAvailable(bool available)
{
    serviceAvailable_ = available;
    if (model_)
        model_->setServiceAvailable(available);
}

void ComposerWindowController::followTimeZoneChanges(SystemEventSource& events)
{
    // The shared calendar has moved by the time the report arrives here.
    zoneFollower_ = std::make_unique<SystemTimeZoneFollower>(events, main_, [this](const PlatformTimeZone&) {
        if (model_)
            model_->followCurrentCalendar();
    });
}

// The form models report here; the controller owns it, the models hold it
// weakly, so a write that ends after the controller is gone tells nobody.
class ComposerWindowController::FormReports final : public ComposerFormModel::Host {
public:
    explicit FormReports(ComposerWindowController& owner) : owner_(owner) {}
    void onOutcome(const ComposerFormModel& model, ComposerFormModel::Outcome outcome) override
    {
        owner_.finish(outcome, &model);
    }
    void beep() override { owner_.host_.beep(); }

private:
    ComposerWindowController& owner_;
};

void ComposerWindowController::open(ComposerFormModel::Mode mode, const EventDraft& draft,
                                    std::optional<ReminderDraft> reminder, QScreen* screen)
{
    if (window_ && window_->isVisible()) {
        if (model_ && model_->isDirty()) {
            // Also when it was minimised or left on another workspace.
            bringToUser(*window_);
            host_.beep();
            return;
        }
        tearDown();
    }
    build(std::move(mode), draft, std::move(reminder));
    wire();
    placeAndShow(screen);
}

void ComposerWindowController::build(ComposerFormModel::Mode mode, const EventDraft& draft,
                                     std::optional<ReminderDraft> reminder)
{
    const auto kind = reminder ? ComposerFormModel::Kind::reminder : ComposerFormModel::Kind::event;
    // The form and the window may outlive the controller by a turn (deleteLater).
    const ComposerFormModel::UndoManagerProvider undoManager =
        guard_.wrap([this] { return host_.undoManager(); }, []() -> UndoManager* { return nullptr; });
    model_ = std::make_shared<ComposerFormModel>(std::move(mode), draft, store_, calendar_, defaults_(),
                                                 host_.extraTimeZoneIdentifiers(), undoManager, std::move(reminder),
                                                 kind, main_);
    model_->setHost(reports_);
    model_->setServiceAvailable(serviceAvailable_);

    auto* window = new ComposerWindow(undoManager); // owned by the controller; deleted in tearDown()
    window_ = window;
    window->addActions(menuCommands);
    form_ = new ComposerForm(model_, window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window's size is the form's, set by fitToContent(), never by the
    // layout's own minimum.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(form_);
    window->setWindowTitle(QString::fromStdString(model_->windowTitle()));
    window->setAccessibleName(window->windowTitle());
    window->setKindToggleEnabled(!model_->mode().isEdit());
}

void ComposerWindowController::wire()
{
    ComposerWindow* window = window_;
    QObject::connect(form_, &ComposerForm::serviceRetryRequested, window,
                     guard_.wrap([this] { host_.tryServiceAgain(); }));
    QObject::connect(form_, &ComposerForm::accessSettingsRequested, window,
                     guard_.wrap([this] { host_.openAccessSettings(); }));
    std::weak_ptr<ComposerFormModel> weakModel = model_;
    const auto onModel = [weakModel](auto operation) {
        return [weakModel, operation] {
            if (auto m = weakModel.lock())
                std::invoke(operation, *m);
        };
    };
    QObject::connect(window, &ComposerWindow::saveRequested, window, onModel(&ComposerFormModel::save));
    QObject::connect(window, &ComposerWindow::cancelRequested, window, onModel(&ComposerFormModel::cancel));
    QObject::connect(window, &ComposerWindow::deleteRequested, window, onModel(&ComposerFormModel::requestDelete));
    QObject::connect(window, &ComposerWindow::kindToggleRequested, window, onModel(&ComposerFormModel::toggleKind));
    QObject::connect(window, &ComposerWindow::beepRequested, window, guard_.wrap([this] { host_.beep(); }));
    QPointer<ComposerWindow> guardedWindow = window;
    auto lastKind = std::make_shared<ComposerFormModel::Kind>(model_->kind());
    windowObserver_ = model_->observe([weakModel, guardedWindow, lastKind] {
        auto m = weakModel.lock();
        if (!m || !guardedWindow)
            return;
        guardedWindow->setWriting(m->isBusy());
        if (m->kind() == *lastKind)
            return;
        *lastKind = m->kind();
        guardedWindow->setWindowTitle(QString::fromStdString(m->windowTitle()));
        guardedWindow->setAccessibleName(guardedWindow->windowTitle());
    });
    QObject::connect(form_, &ComposerForm::sizeChanged, window,
                     guard_.wrap([this](bool animated) { fitToContent(animated); }));
}

void ComposerWindowController::placeAndShow(QScreen* screen)
{
    ComposerWindow* window = window_;
    const QSize size = contentSize();
    form_->setFixedSize(size);
    window->setFixedSize(size);
    // On the requested screen (the panel's), unless the window comes back
    // to where it was closed.
    const auto monitors = WindowPlacer::monitors();
    const Rect area = WindowPlacer::areaOn(screen, monitors);
    std::optional<Point> remembered;
    if (auto text = settings_.stringValue(placementKey))
        if (const auto p = point(*text))
            remembered = Point{p->x(), p->y()};
    placer_.place(*window, size, [remembered, monitors, area](Size frameSize) {
        return WindowPlacement::restored(remembered, frameSize, monitors, area);
    });

    host_.willOpen();
    window->show();
    fitToContent(false);
    window->raise();
    window->activateWindow();
    form_->focusTitle();
    if (Log::enabled())
        placer_.whenPlaced(*window, guard_.wrap([this](Rect frame) {
            Log::debug([&] {
                return "composer opened (" + (model_ ? model_->windowTitle() : std::string()) + ") at " +
                       Log::text(frame);
            });
        }));
    if (snapshots)
        snapshots->capture(*window, "composer", 1.0);
}

void ComposerWindowController::openEdit(const std::string& id, QScreen* screen)
{
    QPointer<QScreen> guardedScreen = screen;
    store_->fetch(id, guard_.wrap([this, guardedScreen](ComposerResult<std::optional<ComposerStoredEvent>> result) {
        if (!result.succeeded()) {
            host_.didFail(result.error().description());
            return;
        }
        if (!result.value()) {
            host_.didFail("That event is no longer in the calendar.");
            return;
        }
        const ComposerStoredEvent& stored = *result.value();
        open(ComposerFormModel::Mode::edit(stored.id, stored.isRecurring), stored.draft, std::nullopt,
             guardedScreen.data());
    }));
}

bool ComposerWindowController::closeForQuit(std::function<void()> discarded)
{
    if (!window_ || !window_->isVisible() || !model_)
        return true;
    const ComposerFormModel* asked = model_.get();
    if (asked->isBusy()) {
        // A save or delete is under way: the quit goes on once it has
        // ended and closed the composer. When it fails, the composer stays
        // with what went wrong, and the user decides again.
        quitAfterClose_ = std::move(discarded);
        quitObserver_ = model_->observe(guard_.wrap([this, asked] {
            if (model_.get() != asked || asked->isBusy())
                return;
            quitAfterClose_ = nullptr;
            quitObserver_.reset();
            if (window_)
                bringToUser(*window_);
        }));
        return false;
    }
    if (!model_->isDirty())
        return true;
    quitAfterClose_ = std::move(discarded);
    // Discard closes the question and then the composer, in one turn; "Keep
    // editing" only the question. Whether the composer stayed is known once
    // that turn is over.
    quitObserver_ = model_->observe(guard_.wrap([this, asked] {
        if (model_.get() != asked || asked->confirmingDiscard())
            return;
        main_.post(guard_.wrap([this, asked] {
            if (model_.get() != asked)
                return;
            quitAfterClose_ = nullptr;
            quitObserver_.reset();
        }));
    }));
    model_->setConfirmingDiscard(true);
    // The question comes to the user, wherever the composer was left.
    bringToUser(*window_);
    return false;
}

void ComposerWindowController::finish(const ComposerFormModel::Outcome& outcome, const ComposerFormModel* from)
{
    std::function<void()> quit;
    // A write that ends after its form was closed (discarded while the
    // store worked) reports to the application, and leaves the window of a
    // composer opened since alone.
    if (window_ && from == model_.get()) {
        quit = std::exchange(quitAfterClose_, nullptr);
        rememberPlacement();
        // A save or delete ends as the user may still be pressing keys in
        // the window (Ctrl+Q right after a click on Save): it keeps the
        // keyboard a moment longer, so the keys already on their way reach it.
        tearDown(outcome.type != ComposerFormModel::Outcome::Type::cancelled);
        host_.didClose();
        Log::debug([] { return std::string("composer closed"); });
    }
    switch (outcome.type) {
    case ComposerFormModel::Outcome::Type::saved:
        host_.didSave(outcome.id, outcome.day, outcome.feedback);
        break;
    case ComposerFormModel::Outcome::Type::deleted:
        host_.didDelete(outcome.feedback);
        break;
    case ComposerFormModel::Outcome::Type::cancelled:
        break;
    }
    if (quit)
        quit();
}

void ComposerWindowController::tearDown(bool lingering)
{
    if (window_) {
        window_->detach();
        // What follows the outcome (the end of the write) no longer shows.
        form_->freeze();
        if (lingering) {
            QPointer<ComposerWindow> closed = window_;
            main_.postAfter(keysInFlightGrace, [closed] {
                if (closed)
                    closed->hide();
            });
        } else {
            window_->hide();
        }
        dropClosingWindow();
        closing_.reset(window_.data());
        closingTask_ = main_.postAfter(closingGrace, guard_.wrap([this] {
            closingTask_ = 0;
            dropClosingWindow();
        }));
    }
    window_ = nullptr;
    form_ = nullptr;
    windowObserver_.reset();
    quitObserver_.reset();
    quitAfterClose_ = nullptr;
    model_.reset();
}

void ComposerWindowController::dropClosingWindow()
{
    if (closingTask_ != 0)
        main_.cancel(std::exchange(closingTask_, 0));
    // Later: this may run in one of the window's own events.
    if (closing_)
        closing_.release()->deleteLater();
}

void ComposerWindowController::rememberPlacement()
{
    if (!window_)
        return;
    const Rect frame = placer_.frameOf(*window_);
    settings_.setString(placementKey, shortest(frame.x) + "," + shortest(frame.y));
}

QSize ComposerWindowController::contentSize() const
{
    // Measured as drawn: the style's fonts and margins apply once polished.
    window_->ensurePolished();
    form_->settleLayouts();
    // The form's own wish at its width, whatever size it was last given.
    const QLayout& column = *form_->layout();
    const int height = column.hasHeightForWidth() ? column.totalHeightForWidth(ComposerForm::formWidth)
                                                  : column.totalSizeHint().height();
    return QSize(ComposerForm::formWidth, height);
}

int ComposerWindowController::fitMilliseconds(int distance)
{
    // A window's own resize time: 0.2 s for every 150 pixels, here at most 0.15 s.
    return static_cast<int>(std::min<long>(fitMillisecondsAtMost, std::lround(200.0 * std::abs(distance) / 150.0)));
}

void ComposerWindowController::fitToContent(bool animated)
{
    if (!window_ || !form_)
        return;
    const QSize wanted = contentSize();
    if (wanted.height() <= 0)
        return;
    if (fitMotion_) {
        if (animated && fitMotion_->endValue().toSize() == wanted)
            return;
        fitMotion_->stop(); // deleted when stopped
    }
    // The form takes its size at once, so that nothing in it is squeezed
    // while the window moves to it.
    form_->setFixedSize(wanted);
    const QSize from = window_->size();
    if (wanted == from) {
        window_->setFixedSize(wanted);
        return;
    }
    const int distance = std::max(std::abs(wanted.width() - from.width()), std::abs(wanted.height() - from.height()));
    if (!animated || !window_->isVisible() || ReducedMotion::isOn() || fitMilliseconds(distance) == 0) {
        applySize(wanted);
        return;
    }
    auto* motion = new QVariantAnimation(window_);
    motion->setDuration(fitMilliseconds(distance));
    motion->setStartValue(from);
    motion->setEndValue(wanted);
    QObject::connect(motion, &QVariantAnimation::valueChanged, window_,
                     guard_.wrap([this](const QVariant& size) { applySize(size.toSize()); }));
    fitMotion_ = motion;
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

void ComposerWindowController::applySize(QSize size)
{
    if (!window_)
        return;
    window_->setFixedSize(size);
    placer_.resize(*window_, size);
}

} // namespace vantrel
