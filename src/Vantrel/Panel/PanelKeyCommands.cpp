/*
 * Turns key presses in the shown panel into actions on the model and the controller. An
 * application-wide event filter takes a press at its first delivery and offers it to an open
 * detail or go-to-date popover, then to the menu keys, then to the key map, whose command perform
 * hands to the method for its group. The focus is worked out once per press and passed along with
 * the command. The key map's repeat count outlives a single press: it is cleared when the panel is
 * shown and by a timer that starts over with each press the map consumes. A debug script feeds
 * tokens to the same key map and perform.
 */
#include "Vantrel/Panel/PanelKeyCommands.h"

#include "Vantrel/Panel/PanelController.h"

#include "Platform/Log.h"
#include "Vantrel/Panel/PanelHelpers.h"
#include "Vantrel/Panel/PanelKeyInput.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <sstream>

namespace vantrel {

namespace {

// Seconds from the last consumed press until the key map's repeat count is cleared.
constexpr double repeatLapseSeconds = 3.0;

} // namespace

PanelKeyCommands::PanelKeyCommands(Dependencies dependencies)
    : controller_(dependencies.controller), main_(dependencies.main), undo_(dependencies.undo),
      debugKeys_(std::move(dependencies.debugKeys))
{}

// The guard ends first because the posted closures capture this. The repeat timer can also be
// cancelled by its handle, but the debug script's posts keep none, so for them the guard is the
// only stop.
PanelKeyCommands::~PanelKeyCommands()
{
    guard_.end();
    if (repeatClear_ != 0)
        main_.cancel(repeatClear_);
    if (monitorInstalled_)
        qApp->removeEventFilter(this);
}

// A count left from an earlier showing must not carry over into the first command. The flag keeps
// the filter installed once however often this is called.
void PanelKeyCommands::panelShown()
{
    keyMap_.clearRepeatCount();
    if (!monitorInstalled_) {
        qApp->installEventFilter(this);
        monitorInstalled_ = true;
    }
}

// A pending repeat timer is left to run: it only clears the count, which panelShown clears as
// well.
void PanelKeyCommands::panelHidden()
{
    if (monitorInstalled_) {
        qApp->removeEventFilter(this);
        monitorInstalled_ = false;
    }
}

PanelModel& PanelKeyCommands::model() const
{
    return controller_.model();
}

PanelActions& PanelKeyCommands::actions() const
{
    return controller_.actions();
}

// True swallows the press; false lets Qt deliver it as usual. Being installed on the application,
// the filter sees the events of other windows too and has to sort them out itself.
bool PanelKeyCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !controller_.isShown())
        return false;
    // Qt also passes a key through the native window object, which is not a widget and drops out
    // here. Popovers with a window of their own fail the window comparison.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != &controller_.panel())
        return false;
    // The first delivery only: Qt hands an unaccepted key on to the parents.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == &controller_.panel() && widget != focus)
        return false;
    // With no focus widget, the panel itself is the one receiver that counts as the first
    // delivery.
    if (!focus && widget != &controller_.panel())
        return false;
    return handleKey(*static_cast<QKeyEvent*>(event));
}

PanelKeyMap::Focus PanelKeyCommands::effectiveFocus() const
{
    return model().keyboardArea();
}

// The order decides who wins a key: an open popover may take it before the panel does, and
// whatever it declines falls through to the panel's own keys.
bool PanelKeyCommands::handleKey(QKeyEvent& event)
{
    PanelController::Views* views = controller_.views();
    if (views && views->isDetailShown() && views->detailHandleKey(event))
        return true;
    if (views && views->isGoToDateShown() && views->goToDateHandleKey(event))
        return true;
    const PanelKeyMap::Input input = panelKeyInput(event);
    // One reading serves the menu keys, the key map and the command, so a command is carried out
    // for the same area it was mapped for.
    const PanelKeyMap::Focus focus = keyFocus();
    if (openMenuForKey(event, focus))
        return true;
    const auto result = keyMap_.handle(input, focus);
    switch (result.kind) {
    case PanelKeyMap::Result::Kind::unhandled:
        return false;
    case PanelKeyMap::Result::Kind::consumed:
        // The map kept the key without yielding a command, so the wait for the next one starts
        // over.
        scheduleRepeatClear();
        return true;
    case PanelKeyMap::Result::Kind::command:
        perform(result.command, focus);
        return true;
    }
    return false;
}

// The keys this desktop opens menus with, none of which the key map has:
// F10 opens the window's primary menu, the gear menu here (and Space,
// Return or Down open it while the gear has the focus, as on any menu
// button); the Menu key and Shift+F10 open the context menu of what has the
// focus, a row of the agenda here. In the quick-entry field they are the
// field's own.
bool PanelKeyCommands::openMenuForKey(const QKeyEvent& event, PanelKeyMap::Focus focus)
{
    PanelController::Views* views = controller_.views();
    if (!views)
        return false;
    // Enter and the arrows on the keypad carry KeypadModifier, which would make the exact
    // comparisons with NoModifier below fail.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    const bool opensGear =
        (key == Qt::Key_F10 && modifiers == Qt::NoModifier) ||
        (views->moreActionsHasFocus() && modifiers == Qt::NoModifier &&
         (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down));
    // A false result does not end the matter: handleKey then offers the press to the key map.
    if (opensGear)
        return views->openMoreActions();
    const bool opensContextMenu =
        (key == Qt::Key_Menu && modifiers == Qt::NoModifier) || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    // The menu runs its own event loop, in which the controller may go, so after a true result the
    // callers return at once without touching a member. Without a focused item this is false and
    // the key map gets the press.
    if (opensContextMenu && focus == PanelKeyMap::Focus::agenda)
        return controller_.showFocusedRowMenu();
    return false;
}

// Real text focus outranks the model's keyboard area, so keys typed in the field are mapped as the
// field's even while the model names another area.
PanelKeyMap::Focus PanelKeyCommands::keyFocus() const
{
    return controller_.textFieldHasFocus() ? PanelKeyMap::Focus::field : effectiveFocus();
}

// Each call replaces the pending timer, so the count lapses only after a full pause. A handle of 0
// means none is pending; the closure resets it so that a timer already fired is not cancelled
// later.
void PanelKeyCommands::scheduleRepeatClear()
{
    if (repeatClear_ != 0)
        main_.cancel(repeatClear_);
    repeatClear_ = main_.postAfter(repeatLapseSeconds, guard_.wrap([this] {
        repeatClear_ = 0;
        keyMap_.clearRepeatCount();
    }));
}

// Null without a focused row or when that row holds no item. The pointer leads into the model's
// rows, so copy the item before calling anything that may rebuild them.
const DayItem* PanelKeyCommands::focusedItem() const
{
    const AgendaRow* row = model().focusedRow();
    return row ? row->item() : nullptr;
}

// For callers that have not mapped a key themselves: the focus is read at the time of the call.
void PanelKeyCommands::perform(const PanelKeyMap::Command& command)
{
    perform(command, keyFocus());
}

void PanelKeyCommands::perform(const PanelKeyMap::Command& command, PanelKeyMap::Focus focus)
{
    using Kind = PanelKeyMap::Command::Kind;
    // With no default label here, a compiler's switch warning can point out a new kind that has no
    // group. The group methods do have one and silently ignore a kind sent to the wrong method.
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

void PanelKeyCommands::moveSelection(const PanelKeyMap::Command& command)
{
    using Kind = PanelKeyMap::Command::Kind;
    // Steps count from the selected date, not from today.
    const DayDate selected = model().selectedDate();
    switch (command.kind) {
    case Kind::moveDays:
        model().select(selected.addingDays(command.amount));
        break;
    case Kind::moveWeeks:
        // Weeks become days, so an amount of -2 moves 14 days back. The saturating product stops
        // at the limit of the type where a plain one would overflow.
        model().select(selected.addingDays(saturatingMul(command.amount, 7)));
        break;
    case Kind::moveMonths:
        model().select(selected.addingMonths(command.amount));
        break;
    case Kind::moveYears:
        // Years go through months: an amount of 3 adds 36.
        model().select(selected.addingMonths(saturatingMul(command.amount, 12)));
        break;
    case Kind::today:
        model().select(model().today());
        break;
    default:
        break;
    }
}

// Rows, the time strip's offset and the panel's toggles.
void PanelKeyCommands::changeView(const PanelKeyMap::Command& command)
{
    using Kind = PanelKeyMap::Command::Kind;
    switch (command.kind) {
    case Kind::changeRows:
        // The amount is relative to the present count and may be negative. Only the addition is
        // guarded here; no range is checked.
        model().setRowCount(saturatingAdd(model().rowCount(), command.amount));
        break;
    case Kind::stripOffset:
        // Adds to the offset already set: at 60 minutes, an amount of -15 gives 45.
        model().setTravelOffsetMinutes(saturatingAdd(model().travelOffsetMinutes(), command.amount));
        break;
    case Kind::stripNow:
        model().setTravelOffsetMinutes(0);
        break;
    case Kind::togglePin:
        model().togglePin();
        break;
    case Kind::toggleWeekNumbers:
        model().toggleWeekNumbers();
        break;
    case Kind::toggleLocations:
        model().toggleLocations();
        break;
    default:
        break;
    }
}

void PanelKeyCommands::moveKeyFocus(PanelKeyMap::Command::Kind kind, PanelKeyMap::Focus focus)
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
void PanelKeyCommands::runPanelCommand(PanelKeyMap::Command::Kind kind)
{
    using Kind = PanelKeyMap::Command::Kind;
    switch (kind) {
    case Kind::newEvent:
        actions().newEvent(model().selectedDate());
        break;
    case Kind::joinNextMeeting:
        controller_.joinNextMeeting();
        break;
    case Kind::goToDate:
        controller_.showGoToDate();
        break;
    case Kind::openInCalendar:
        controller_.openInCalendar(model().selectedDate());
        break;
    case Kind::refresh:
        controller_.refresh();
        break;
    case Kind::settings:
        controller_.commands().openSettings(std::nullopt);
        break;
    default:
        break;
    }
}

// The agenda's keys act on its focused row; with no item there they beep or move the focus.
void PanelKeyCommands::actOnAgenda(const PanelKeyMap::Command& command)
{
    using Kind = PanelKeyMap::Command::Kind;
    switch (command.kind) {
    case Kind::agendaMove:
        model().moveAgendaFocus(command.amount);
        break;
    case Kind::agendaOpen:
        // Without a focused row the press steps into the agenda instead, and the next one can open
        // the row. A focused row that holds no item still goes to openDetail, which then does
        // nothing.
        if (const AgendaRow* row = model().focusedRow())
            controller_.openDetail(*row);
        else
            model().moveAgendaFocus(1);
        break;
    case Kind::agendaSpace:
        return activateFocusedRow();
    case Kind::agendaEdit:
        if (const DayItem* item = focusedItem())
            controller_.edit(DayItem(*item));
        else
            PanelActions::beep();
        break;
    case Kind::agendaDelete:
        // The row is copied because deleting may rebuild the agenda, and the model's pointer would
        // then dangle. Once focusedItem has answered, both the row and its item are known to
        // exist.
        if (focusedItem()) {
            const AgendaRow row = *model().focusedRow();
            controller_.deleteItem(*row.item(), row);
        } else {
            PanelActions::beep();
        }
        break;
    case Kind::agendaCopy:
        if (const DayItem* item = focusedItem())
            controller_.copyText(*item);
        else
            PanelActions::beep();
        break;
    case Kind::agendaCopyLink:
        // An item without a link beeps as well; copyMeetingLink alone would return without a sign.
        if (const DayItem* item = focusedItem(); item && item->meetingLink)
            controller_.copyMeetingLink(*item);
        else
            PanelActions::beep();
        break;
    default:
        break;
    }
}

// Space: a reminder is ticked or unticked, an event opens its detail.
void PanelKeyCommands::activateFocusedRow()
{
    const AgendaRow* row = model().focusedRow();
    const DayItem* item = row ? row->item() : nullptr;
    // Unlike opening, this also moves on from a focused row that holds no item.
    if (!item) {
        model().moveAgendaFocus(1);
    } else if (item->isReminder) {
        // Copied so that the item stays valid if the change rebuilds the rows it came from.
        const DayItem copy = *item;
        model().setCompleted(copy, !copy.isCompleted);
    } else {
        const AgendaRow copy = *row;
        controller_.openDetail(copy);
    }
}

void PanelKeyCommands::undoOrRedo(PanelKeyMap::Command::Kind kind)
{
    // One application-wide stack; an asynchronous step still running disables it.
    const bool idle = !undo_.isUndoing() && !undo_.isRedoing();
    // Undo is asked of the quick-entry field, redo of the stack itself. The checks before redo()
    // short-circuit, so it runs only when a step is available and none is in progress, and a false
    // result from it beeps too.
    if (kind == PanelKeyMap::Command::Kind::undo) {
        if (!(undo_.canUndo() && idle))
            PanelActions::beep();
        else if (PanelQuickEntry* field = controller_.quickEntry())
            field->undo();
    } else if (!(undo_.canRedo() && idle && undo_.redo())) {
        PanelActions::beep();
    }
}

// Takes back one layer per press, and hides the panel only when nothing is left. With text in the
// focused field, no popover open and an offset of 60, the first press clears the text, the second
// moves to the grid, the third sets the offset to 0 and the fourth hides the panel. Text counts
// even when the field lacks the focus.
void PanelKeyCommands::escape(PanelKeyMap::Focus focus)
{
    PanelController::Views* views = controller_.views();
    if (PanelQuickEntry* field = controller_.quickEntry(); field && field->hasText()) {
        field->clear();
    } else if (views && views->isDetailShown()) {
        views->closeDetail();
        // The event filter accepts only keys of the panel's own window, so the panel claims the
        // keyboard again once the popover is closed.
        controller_.takeKey();
    } else if (views && views->isGoToDateShown()) {
        views->closeGoToDate();
        controller_.takeKey();
    } else if (focus == PanelKeyMap::Focus::field) {
        setFocus(PanelKeyMap::Focus::grid);
    } else if (model().travelOffsetMinutes() != 0) {
        model().setTravelOffsetMinutes(0);
    } else {
        controller_.hide();
    }
}

// Tells where the focus cycle may stop. The grid is available under all conditions, which gives
// the cycle a place to land.
bool PanelKeyCommands::isAvailable(PanelKeyMap::Focus focus) const
{
    switch (focus) {
    case PanelKeyMap::Focus::field:
        // Only a field that can take text: without calendar access it is disabled.
        return controller_.quickEntry() != nullptr && model().accessState() == PanelAccessState::granted;
    case PanelKeyMap::Focus::grid:
        return true;
    case PanelKeyMap::Focus::agenda:
        // Without a focusable row the agenda's keys would have nothing to act on, so days to show,
        // access and calendars are not enough by themselves.
        return model().agendaDays() != 0 && model().accessState() == PanelAccessState::granted &&
               !model().calendars().empty() && !model().focusableRowIDs().empty();
    case PanelKeyMap::Focus::strip:
        return !model().timeZones().entries().empty();
    }
    return false;
}

void PanelKeyCommands::moveFocus(bool forward, PanelKeyMap::Focus from)
{
    PanelKeyMap::Focus candidate = from;
    // Skips unavailable areas. The fourth step is taken unasked: in a cycle of four areas it is
    // the starting one, so the loop ends there when the other three are unavailable.
    for (int step = 1; step <= 4; ++step) {
        candidate = forward ? PanelKeyMap::next(candidate) : PanelKeyMap::previous(candidate);
        if (step == 4 || isAvailable(candidate))
            break;
    }
    setFocus(candidate);
}

void PanelKeyCommands::setFocus(PanelKeyMap::Focus focus)
{
    if (focus == PanelKeyMap::Focus::field) {
        // A refused field leaves the focus as it was. Passing this check also guarantees that
        // quickEntry() is not null below.
        if (!isAvailable(PanelKeyMap::Focus::field))
            return;
        model().setFocus(focus);
        controller_.quickEntry()->focus();
        return;
    }
    // The field must let go of the keyboard, because keyFocus answers field for as long as it has
    // it, whatever the model says.
    controller_.resignTextField();
    model().setFocus(focus);
    if (focus == PanelKeyMap::Focus::agenda) {
        // A row that already has the focus keeps it; otherwise the focus steps onto one, so that
        // the agenda's keys have a target.
        if (!model().focusedRowID())
            model().moveAgendaFocus(1);
    } else {
        // Outside the agenda no row stays focused, so commands for the focused row find none.
        model().setFocusedRowID(std::nullopt);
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

// Runs at most once in this object's life, however often it is called.
void PanelKeyCommands::runDebugScriptIfNeeded()
{
    if (debugScriptRan_ || debugKeys_.empty())
        return;
    debugScriptRan_ = true;
    std::vector<std::string> tokens;
    std::istringstream words(debugKeys_);
    // Empty pieces are dropped, so doubled spaces do no harm. A script of nothing but spaces still
    // runs and logs the final state.
    for (std::string token; std::getline(words, token, ' ');) {
        if (!token.empty())
            tokens.push_back(token);
    }
    main_.postAfter(debugScriptDelaySeconds,
                    guard_.wrap([this, tokens = std::move(tokens)] { runDebugTokens(tokens, 0); }));
}

// Handles one token, then posts itself for the next, so that work queued by a token can run in
// between. The call past the last token logs the resulting state and ends the chain.
void PanelKeyCommands::runDebugTokens(std::vector<std::string> tokens, std::size_t next)
{
    if (next >= tokens.size()) {
        Log::debug([&] {
            const auto& row = model().focusedRowID();
            return "panel keys done: selected " + model().selectedDate().description() + ", month " +
                   model().displayedMonth().description() + ", rows " + std::to_string(model().rowCount()) +
                   ", focus " + std::string(PanelKeyMap::rawValue(model().focus())) + ", row " +
                   (row ? *row : std::string("none")) + ", pinned " + yesNo(model().isPinned()) + ", weeks " +
                   yesNo(model().showsWeekNumbers()) + ", offset " + std::to_string(model().travelOffsetMinutes()) +
                   ", visible " + yesNo(controller_.panel().isVisible());
        });
        return;
    }
    const std::string& token = tokens[next];
    bool handled = false;
    // A token such as hover-14 points at day 14 of the displayed month. If the number is no such
    // day or the view gives no rectangle for it, the token goes on to the key lookup below.
    if (token.rfind("hover-", 0) == 0 && controller_.views()) {
        const std::string number = token.substr(6);
        // Digits only and nine at most, so std::stoll can neither throw nor go out of range.
        const bool digits = !number.empty() && number.size() <= 9 &&
                            std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        const DayDate month = model().displayedMonth();
        const auto day = digits ? DayDate::make(month.year(), month.month(), std::stoll(number)) : std::nullopt;
        if (day) {
            if (const auto rect = controller_.views()->hoverDay(*day)) {
                handled = true;
                Log::debug([&] { return "panel keys: hover " + day->description() + " at " + rectText(*rect); });
            }
        }
    }
    if (!handled) {
        if (const auto input = debugKeyInput(token)) {
            const PanelKeyMap::Focus focus = keyFocus();
            // Unlike a real press, a consumed token does not restart the timer that clears the
            // repeat count.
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
    // This has to stay the last step: token refers into the vector that is moved away here.
    main_.postAfter(debugTokenGapSeconds,
                    guard_.wrap([this, tokens = std::move(tokens), next] { runDebugTokens(tokens, next + 1); }));
}

} // namespace vantrel
