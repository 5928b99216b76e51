// The panel's key commands. While the panel shows, an application-wide event
// filter hands every key press in the panel's window to handleKey, once
// (the first delivery; Qt passes unaccepted keys on to the parents). An
// open detail or go-to-date popover takes its keys first; the rest goes
// through the keyboard map with the focus area (the quick-entry field when
// a text field has the focus), and a command runs through perform. A
// repeat count typed as digits lapses three seconds after the last key.
//
// Focus moves between the areas that are available (the field with quick
// entry and calendar access, the agenda with focusable rows, the strip
// with time zones); Escape closes one thing at a time: the field's text,
// a popover, the field's focus, the strip's offset, then the panel.
//
// A debug run's key script (VANTREL_PANEL_KEYS) plays its tokens through the
// same map, once, after the panel first shows, and logs each result.

#include "Vantrel/Panel/PanelController.h"

#include "Platform/Log.h"
#include "Vantrel/Panel/PanelHelpers.h"
#include "Vantrel/Panel/PanelKeyInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <sstream>

namespace vantrel {

namespace {

constexpr double repeatLapseSeconds = 3.0;

} // namespace

// Returning false lets the event go on to its receiver; true ends its delivery, so a key the panel
// has used never reaches the focused widget as typed text.
bool PanelController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !isShown_)
        return false;
    // An application-wide filter also sees events sent to objects that are not widgets, such as
    // Qt's window objects; the cast gives null for those and they pass through.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != panel_.get())
        return false;
    // The first delivery only: Qt hands an unaccepted key on to the parents.
    QWidget* focus = QApplication::focusWidget();
    // With the focus inside the panel, only the delivery to the focused widget counts. Without
    // this test, a key left unhandled there would go through the map again for each parent, and a
    // digit or a move could count twice.
    if (focus && focus->window() == panel_.get() && widget != focus)
        return false;
    // With no focused widget, Qt sends the key to the window itself, so that delivery is the one
    // to take.
    if (!focus && widget != panel_.get())
        return false;
    // The cast is valid because the type was checked to be KeyPress above.
    return handleKey(*static_cast<QKeyEvent*>(event));
}

bool PanelController::textFieldHasFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != panel_.get())
        return false;
    // QTextEdit and QPlainTextEdit do not derive from one another, so each needs its own test. A
    // focused field in another window was already ruled out above.
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
}

void PanelController::resignTextField()
{
    if (textFieldHasFocus()) {
        // The check above guarantees that there is a focus widget to call this on.
        QApplication::focusWidget()->clearFocus();
        // Clearing alone would leave no widget with the focus; giving it to the window keeps later
        // keys arriving in the panel.
        panel_->setFocus(Qt::OtherFocusReason);
    }
}

// The model's focus can name an area that is not on show at the moment. The key is then treated as
// the grid's, while the model keeps its own value, so the area counts again once it is back.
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
    // A popover that does not want the key returns false, and the key then goes on to the map like
    // any other.
    if (views_ && views_->isDetailShown() && views_->detailHandleKey(event))
        return true;
    if (views_ && views_->isGoToDateShown() && views_->goToDateHandleKey(event))
        return true;
    const PanelKeyMap::Input input = panelKeyInput(event);
    // A text field with the real keyboard focus wins over the focus the model remembers. The same
    // value goes to the map and to perform, so both judge the key by one focus.
    const PanelKeyMap::Focus focus = textFieldHasFocus() ? PanelKeyMap::Focus::field : effectiveFocus();
    // The map keeps the repeat count between calls, so each key press must reach it exactly once.
    const auto result = keyMap_.handle(input, focus);
    switch (result.kind) {
    case PanelKeyMap::Result::Kind::unhandled:
        return false;
    case PanelKeyMap::Result::Kind::consumed:
        // The key was taken but completes no command, as with a digit of a repeat count, so the
        // lapse starts anew from this key.
        scheduleRepeatClear();
        return true;
    case PanelKeyMap::Result::Kind::command:
        perform(result.command, focus);
        return true;
    }
    // Reached only if the kind holds a value outside the three cases; the key then counts as
    // unhandled.
    return false;
}

// At most one clearing is pending. Each call cancels the earlier one, so with keys at 0 and 2
// seconds the count is cleared at 5 seconds, not at 3.
void PanelController::scheduleRepeatClear()
{
    if (repeatClear_ != 0)
        main_.cancel(repeatClear_);
    repeatClear_ = main_.postAfter(repeatLapseSeconds, guard_.wrap([this] {
        // Zero means that nothing is pending; resetting it here keeps the next call from
        // cancelling a task that has already run.
        repeatClear_ = 0;
        keyMap_.clearRepeatCount();
    }));
}

// Null both when no row has the focus and when the focused row is not an item. The pointer leads
// into the model's rows, so callers copy the item before a call that may rebuild them.
const DayItem* PanelController::focusedItem() const
{
    const AgendaRow* row = model_.focusedRow();
    return row ? row->item() : nullptr;
}

void PanelController::perform(const PanelKeyMap::Command& command, PanelKeyMap::Focus focus)
{
    using Kind = PanelKeyMap::Command::Kind;
    // Sorts each command to the method for its group. A new kind needs a case here as well as in
    // that method, whose default would otherwise drop it silently.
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
        // An amount of -2 moves by -14 days. A huge amount stops at the integer's limit instead of
        // overflowing.
        model_.select(selected.addingDays(saturatingMul(command.amount, 7)));
        break;
    case Kind::moveMonths:
        model_.select(selected.addingMonths(command.amount));
        break;
    case Kind::moveYears:
        // Years are counted as months, so 2 years move by 24 months and follow the same rule for
        // the day of the month as a move by months.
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
        // The amount is a change, not a new count: 6 rows with an amount of -1 ask the model for
        // 5.
        model_.setRowCount(saturatingAdd(model_.rowCount(), command.amount));
        break;
    case Kind::stripOffset:
        // Also a change to the present value: an offset of 30 minutes with an amount of -60
        // becomes -30.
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
        commands_->refresh();
        model_.reload();
        break;
    case Kind::settings:
        commands_->openSettings(std::nullopt);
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
        // Any focused row will do here, item or not, unlike in the cases below. With no row, the
        // key moves the focus into the agenda instead.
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
            // The row is copied first and the item is read from that copy, so both arguments stay
            // valid when the deletion changes the model's rows.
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
        // An item without a meeting link is treated like no item at all: the key beeps.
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
        // The copy keeps the item and its old state readable while the model changes its rows; the
        // new state is the opposite of the copied one.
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
    // Undo runs through the quick-entry field, while redo goes straight to the stack. Both beep
    // when the stack has no such step or another one is still running.
    if (kind == PanelKeyMap::Command::Kind::undo) {
        if (!(undo_.canUndo() && idle))
            beep();
        else if (quickEntry_)
            quickEntry_->undo();
    } else if (!(undo_.canRedo() && idle && undo_.redo())) {
        // Also reached when redo was tried and returned false; it is tried only if the stack can
        // redo and is idle.
        beep();
    }
}

void PanelController::escape(PanelKeyMap::Focus focus)
{
    // Only the first case that applies runs. In a field with text and a strip offset of 60, and no
    // popover open, the first Escape clears the text, the second moves to the grid, the third sets
    // the offset to 0 and the fourth hides the panel.
    if (quickEntry_ && quickEntry_->hasText()) {
        quickEntry_->clear();
    } else if (views_ && views_->isDetailShown()) {
        views_->closeDetail();
        // The popover may have held the activation, and the panel needs it back to go on receiving
        // keys.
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
        // A true answer also means that the field exists; setFocus relies on this when it uses the
        // pointer without a test.
        return quickEntry_ && model_.accessState() == PanelAccessState::granted;
    case PanelKeyMap::Focus::grid:
        // The grid needs no condition, so there is always one area that can take the focus.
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
    // Unavailable areas are skipped, and the fourth step is taken untested so that the search
    // ends. From the grid with nothing else available, a full round of the four areas leads back
    // to the grid.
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
        // An unavailable field leaves the focus exactly as it was.
        if (!isAvailable(PanelKeyMap::Focus::field))
            return;
        model_.setFocus(focus);
        quickEntry_->focus();
        return;
    }
    // The text field must let go first; while it holds the keyboard focus, handleKey treats keys
    // as the field's, whatever the model says.
    resignTextField();
    model_.setFocus(focus);
    if (focus == PanelKeyMap::Focus::agenda) {
        // A row that already has the focus keeps it; otherwise one step forward picks a row.
        if (!model_.focusedRowID())
            model_.moveAgendaFocus(1);
    } else {
        // Outside the agenda no row stays focused, so the agenda's item commands find nothing to
        // act on.
        model_.setFocusedRowID(std::nullopt);
    }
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
    // Set before the work is posted, so showing the panel again during the delay does not start a
    // second run.
    debugScriptRan_ = true;
    std::vector<std::string> tokens;
    std::istringstream words(debugKeys_);
    for (std::string token; std::getline(words, token, ' ');) {
        // Several spaces in a row yield empty tokens, which are dropped.
        if (!token.empty())
            tokens.push_back(token);
    }
    main_.postAfter(debugScriptDelaySeconds,
                    guard_.wrap([this, tokens = std::move(tokens)] { runDebugTokens(tokens, 0); }));
}

// Plays one token and posts the next, so the event loop runs in between and the views can follow.
// Three tokens run at about 0.5, 0.56 and 0.62 seconds, and the closing log comes at about 0.68.
// The list travels by value because each posted step must own it.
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
        // At most nine digits and no sign, so stoll can neither throw nor overflow. For "hover-15"
        // the number is 15, taken as a day of the displayed month.
        const bool digits = !number.empty() && number.size() <= 9 &&
                            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        const DayDate month = model_.displayedMonth();
        const auto day = digits ? DayDate::make(month.year(), month.month(), std::stoll(number)) : std::nullopt;
        if (day) {
            // Without a cell for the day the token stays unhandled and is tried as a key below.
            if (const auto rect = views_->hoverDay(*day)) {
                handled = true;
                Log::debug([&] { return "panel keys: hover " + day->description() + " at " + rectText(*rect); });
            }
        }
    }
    if (!handled) {
        if (const auto input = debugKeyInput(token)) {
            // The focus is chosen as in handleKey, but open popovers are not asked first: script
            // keys go straight to the map.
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
    // The move empties the list that the token refers to, so it has to come after the token's last
    // use.
    main_.postAfter(debugTokenGapSeconds,
                    guard_.wrap([this, tokens = std::move(tokens), next] { runDebugTokens(tokens, next + 1); }));
}

} // namespace vantrel
