/*
 * Turns the typed line into a draft and the draft into a stored item, keeping one hint in step
 * along the way. Edits go through a delayed parse whose result refreshHint turns into chips.
 * Return does not wait for that: submit parses the current text itself, chooses event or reminder,
 * and both paths meet again in finishSave. State setters ignore equal values and notify observers
 * on a visible change. Delayed work and store completions go through guard_, so they may fire late
 * without touching a destroyed model.
 */
#include "Vantrel/Composer/QuickEntryModel.h"

#include "CalendarCore/QuickEntry/QuickEntryParser.h"
#include "Platform/Log.h"
#include "Platform/NewItemIdentity.h"
#include "Vantrel/Composer/ComposerUndoRegistrar.h"

#include <chrono>
#include <utility>

namespace vantrel {

namespace {

constexpr std::int64_t typingPauseMilliseconds = 60;
constexpr double feedbackSeconds = 5.0;

std::vector<std::string> titles(const std::vector<ComposerCalendar>& calendars)
{
    std::vector<std::string> result;
    result.reserve(calendars.size());
    for (const auto& c : calendars)
        result.push_back(c.title);
    return result;
}

} // namespace

std::string_view rawValue(QuickEntryScale scale) noexcept
{
    switch (scale) {
    case QuickEntryScale::small:
        return "small";
    case QuickEntryScale::medium:
        return "medium";
    case QuickEntryScale::large:
        return "large";
    }
    return "medium";
}

// Matches exactly by going through rawValue, so both directions share one spelling: "medium" gives
// medium, while "Medium" or an empty string gives nullopt.
std::optional<QuickEntryScale> quickEntryScaleFromRawValue(std::string_view raw) noexcept
{
    for (auto scale : {QuickEntryScale::small, QuickEntryScale::medium, QuickEntryScale::large})
        if (rawValue(scale) == raw)
            return scale;
    return std::nullopt;
}

QuickEntryScale quickEntryScale(PanelMetrics::SizeClass size) noexcept
{
    switch (size) {
    case PanelMetrics::SizeClass::small:
        return QuickEntryScale::small;
    case PanelMetrics::SizeClass::medium:
        return QuickEntryScale::medium;
    case PanelMetrics::SizeClass::large:
        return QuickEntryScale::large;
    }
    return QuickEntryScale::medium;
}

QuickEntryModel::QuickEntryModel(std::shared_ptr<ComposerStore> store, CurrentCalendar calendar, QuickEntryScale scale,
                                 DefaultsProvider defaults, UndoManagerProvider undoManager, Executor& main)
    : now([] { return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); }),
      scale_(scale), store_(std::move(store)), calendar_(std::move(calendar)), defaults_(std::move(defaults)),
      undoManager_(std::move(undoManager)), main_(main)
{}

QuickEntryModel::~QuickEntryModel()
{
    // The follower goes first because its callback holds a bare `this`, outside guard_. Ending the
    // guard then disarms the wrapped callbacks, including store completions and shake steps, for
    // which no task id is kept to cancel.
    zoneFollower_.reset();
    guard_.end();
    if (parseTask_ != 0)
        main_.cancel(parseTask_);
    if (feedbackTask_)
        main_.cancel(*feedbackTask_);
}

void QuickEntryModel::setText(std::string text)
{
    if (text == text_)
        return;
    text_ = std::move(text);
    // Observers see the new text at once, while the hint still describes the previous line until
    // the delayed parse runs.
    changed();
    scheduleParse(typingPauseMilliseconds);
}

void QuickEntryModel::setAvailability(QuickEntryAvailability availability)
{
    if (availability == availability_)
        return;
    availability_ = availability;
    changed();
    refreshHint();
}

void QuickEntryModel::setReferenceDay(std::optional<DayDate> day)
{
    if (day == referenceDay_)
        return;
    referenceDay_ = day;
    // No changed() here: the day alters how the same text is read, so observers hear of it only if
    // the new parse leads to a different hint.
    scheduleParse(0);
}

void QuickEntryModel::setFocused(bool focused)
{
    if (focused == isFocused_)
        return;
    isFocused_ = focused;
    changed();
    refreshHint();
}

void QuickEntryModel::setScale(QuickEntryScale scale)
{
    if (scale == scale_)
        return;
    scale_ = scale;
    changed();
}

void QuickEntryModel::followTimeZoneChanges(SystemEventSource& events)
{
    zoneFollower_ = std::make_unique<SystemTimeZoneFollower>(events, main_, [this](const PlatformTimeZone&) {
        // The zone passed in is ignored because parsing asks calendar() for the current one. An
        // empty field has nothing to read again.
        if (!text_.empty())
            scheduleParse(0);
    });
}

void QuickEntryModel::requestFocus()
{
    // A counter rather than a flag, so a second request differs from the first even if nobody
    // reset anything in between.
    ++focusRequest_;
    changed();
}

DayDate QuickEntryModel::today() const
{
    return DayDate::containing(now(), calendar());
}

// The moment relative words are read against. With the reference day unset or equal to today it is
// the actual time, say 15:20; with any other day it is the start of that day, so the current time
// of day does not leak into it.
Instant QuickEntryModel::referenceNow() const
{
    if (referenceDay_ && *referenceDay_ != today())
        return referenceDay_->startOfDay(calendar());
    return now();
}

QuickEntryModel::Parse QuickEntryModel::parseText() const
{
    QuickEntryIntent intent(text_);
    const EventDraft::Defaults d = defaults_();
    // The default duration is kept in minutes and handed over in seconds: 45 becomes 2700.0. The
    // parser reads intent.text rather than text_, so it sees the line as the intent left it.
    QuickEntryParser parser(
        calendar(), QuickEntryParser::Options{static_cast<double>(d.durationMinutes) * 60.0, 300.0, std::nullopt});
    auto parsed = parser.parse(intent.text, referenceNow());
    return Parse{std::move(intent), std::move(parsed)};
}

void QuickEntryModel::scheduleParse(std::int64_t milliseconds)
{
    // At most one parse is pending, and a new request replaces it. Edits at 0, 40 and 80 ms give a
    // single parse at about 140 ms; a request with 0 ms also overrides a longer wait. An id of 0
    // means none is pending.
    if (parseTask_ != 0)
        main_.cancel(parseTask_);
    parseTask_ = main_.postAfter(std::chrono::milliseconds(milliseconds), guard_.wrap([this] {
        parseTask_ = 0;
        parseNow();
    }));
}

void QuickEntryModel::parseNow()
{
    Parse result = parseText();
    lastIntent_ = std::move(result.intent);
    lastParse_ = std::move(result.parsed);
    // New typing ends the confirmation early. The id stays set on purpose: refreshHint still sees
    // a held confirmation and gives it up only when the field is focused and has text.
    if (hint_.kind == QuickEntryHint::Kind::feedback && !text_.empty() && feedbackTask_)
        main_.cancel(*feedbackTask_); // still counts as pending below
    refreshHint();
}

void QuickEntryModel::setHint(QuickEntryHint hint)
{
    if (hint == hint_)
        return;
    hint_ = std::move(hint);
    changed();
}

// Derives the hint from focus, availability, text and last parse. The order matters: a
// confirmation or an error that must stay is tested first, since the later branches would
// overwrite it. A confirmation holds while feedbackTask_ is set, even without focus; an error
// needs focus, text and a parse. The noTitle hint has no such protection, so the next refresh
// replaces it.
void QuickEntryModel::refreshHint()
{
    using Kind = QuickEntryHint::Kind;
    if (hint_.kind == Kind::feedback && feedbackTask_ && !(isFocused_ && !text_.empty()))
        return;
    if (hint_.kind == Kind::error && !text_.empty() && lastParse_ && isFocused_)
        return;
    if (!isFocused_ || availability_ != QuickEntryAvailability::enabled)
        return setHint(QuickEntryHint::hidden());
    if (!lastParse_ || text_.empty())
        return setHint(QuickEntryHint::tip());
    std::vector<QuickEntryChip> chips;
    if (kind(*lastParse_, lastIntent_) == QuickEntryIntent::Kind::reminder)
        chips = QuickEntryChips::make(reminderDraft(*lastParse_), *lastParse_, *store_, calendar(), today());
    else
        chips = QuickEntryChips::make(*lastParse_, draft(*lastParse_), *store_, calendar(), today());
    std::string spoken = QuickEntryChips::spoken(chips);
    setHint(QuickEntryHint::recognised(std::move(chips), std::move(spoken)));
}

QuickEntryIntent::Kind QuickEntryModel::kind(const ParsedEvent& parsed, const QuickEntryIntent& intent) const
{
    return intent.kind(parsed.calendarHint, titles(store_->calendars()), titles(store_->reminderLists()));
}

EventDraft QuickEntryModel::draft(const ParsedEvent& parsed) const
{
    const EventDraft::Defaults d = defaults_();
    auto target = store_->calendarMatchingHint(parsed.calendarHint);
    if (!target)
        target = store_->defaultCalendar();
    const PlatformCalendar calendar = this->calendar();
    EventDraft result =
        EventDraft::fromParsed(parsed, target ? std::optional<std::string>(target->id) : std::nullopt, calendar, d);
    // A line with nothing but a title, such as "Dentist", becomes an all-day event on the
    // reference day, or today without one. These fields replace what fromParsed filled in,
    // including the alert, which takes the all-day default.
    if (parsed.isTitleOnly()) {
        const DayDate day = referenceDay_.value_or(today());
        result.start = day.startOfDay(calendar);
        result.end = day.endOfDay(calendar);
        result.isAllDay = true;
        result.timeZoneIdentifier.reset();
        result.alertOffset = d.allDayAlertOffset;
    }
    return result;
}

ReminderDraft QuickEntryModel::reminderDraft(const ParsedEvent& parsed) const
{
    auto list = store_->reminderListMatchingHint(parsed.calendarHint);
    if (!list)
        list = store_->defaultReminderList();
    return ReminderDraft::fromParsed(parsed, list ? std::optional<std::string>(list->id) : std::nullopt,
                                     referenceDay_.value_or(today()), calendar());
}

void QuickEntryModel::submit(bool openingFullForm)
{
    // While a save is under way a second Return does nothing, so one line cannot start two creates
    // at once.
    if (availability_ != QuickEntryAvailability::enabled || isSaving_)
        return;
    // Parses afresh because Return may come before the delayed parse; lastParse_ could still
    // describe an earlier text.
    Parse result = parseText();
    if (!result.parsed)
        return;
    lastIntent_ = result.intent;
    lastParse_ = result.parsed;
    const ParsedEvent& parsed = *result.parsed;
    if (kind(parsed, result.intent) == QuickEntryIntent::Kind::reminder)
        return submitReminder(reminderDraft(parsed).normalised(), openingFullForm);

    EventDraft event = draft(parsed).normalised(calendar());
    if (event.title.empty()) {
        setHint(QuickEntryHint::noTitle());
        shake();
        return;
    }
    // The title check above applies to the full form too. Nothing is saved on this path and the
    // typed text stays in the field.
    if (openingFullForm) {
        if (host_)
            host_->onOpenFullForm(event);
        return;
    }
    save(event);
}

void QuickEntryModel::submitReminder(const ReminderDraft& reminder, bool openingFullForm)
{
    if (reminder.title.empty()) {
        setHint(QuickEntryHint::noTitle());
        shake();
        return;
    }
    // Comes before the access check so that Shift+Return still reaches the form when reminders
    // cannot be created; two of the messages below send the user there.
    if (openingFullForm) {
        if (host_)
            host_->onOpenReminderForm(reminder);
        return;
    }
    if (store_->canCreateReminders())
        return saveReminder(reminder);
    std::string message;
    switch (store_->reminderAccess()) {
    case ComposerReminderAccess::denied:
    case ComposerReminderAccess::writeOnly:
        message = "Reminders access is off. Shift+Return for how to turn it on";
        break;
    case ComposerReminderAccess::notDetermined:
        message = "Reminders need access. Shift+Return to allow it";
        break;
    case ComposerReminderAccess::granted:
        message = "None of your reminder lists can be edited here";
        break;
    }
    setHint(QuickEntryHint::error(std::move(message)));
    if (host_)
        host_->beep();
}

std::string QuickEntryModel::identityForText()
{
    // The identity is tied to the exact text. Retrying "Lunch 1pm" after a failure reuses it,
    // while editing the line to "Lunch 2pm" gets a new one.
    if (!attempt_ || attempt_->text != text_)
        attempt_ = Attempt{text_, newItemIdentity()};
    return attempt_->identity;
}

void QuickEntryModel::save(const EventDraft& draft)
{
    EventDraft event = draft;
    event.newItemIdentity = identityForText();
    // Set before the store is called: if the completion ran inside create, setting it afterwards
    // would leave the model saving for good.
    isSaving_ = true;
    changed();
    // Captures the event by value, since `draft` refers to a local of submit that is gone once
    // submit returns.
    store_->create(event, guard_.wrap([this, event](ComposerResult<ComposerSaveResult> result) {
        if (!result.succeeded()) {
            // On failure the text and attempt_ are kept, so Return can try the same line again.
            showError(result.error());
            isSaving_ = false;
            changed();
            return;
        }
        std::optional<std::string> calendarTitle;
        if (auto c = store_->calendar(event.calendarIdentifier))
            calendarTitle = c->title;
        ComposerFeedback feedback{ComposerFeedback::Kind::added, event.title, calendarTitle};
        finishSave(result.value(), feedback, DayDate::containing(event.start, calendar()), "quick entry added ");
    }));
}

void QuickEntryModel::saveReminder(const ReminderDraft& draft)
{
    ReminderDraft reminder = draft;
    reminder.newItemIdentity = identityForText();
    isSaving_ = true;
    changed();
    // The title is looked up before the write and carried into the completion, with the default
    // list standing in when the identifier finds none.
    auto list = store_->reminderList(reminder.listIdentifier);
    if (!list)
        list = store_->defaultReminderList();
    std::optional<std::string> listTitle = list ? std::optional<std::string>(list->title) : std::nullopt;
    store_->createReminder(reminder,
                           guard_.wrap([this, reminder, listTitle](ComposerResult<ComposerSaveResult> result) {
                               if (!result.succeeded()) {
                                   showError(result.error());
                                   isSaving_ = false;
                                   changed();
                                   return;
                               }
                               ComposerFeedback feedback{ComposerFeedback::Kind::added, reminder.title, listTitle};
                               finishSave(result.value(), feedback, reminder.dueDay, "quick entry added reminder ");
                           }));
}

void QuickEntryModel::finishSave(const ComposerSaveResult& result, const ComposerFeedback& feedback,
                                 std::optional<DayDate> day, std::string_view logPrefix)
{
    // The stored item's identity must not be reused: typing the same line again has to create a
    // second item.
    attempt_.reset();
    // Both the provider and the manager it returns may be null; the save then completes without
    // registering an undo.
    if (UndoManager* manager = undoManager_ ? undoManager_() : nullptr) {
        ComposerUndoRegistrar::registerChange(result.undo, feedback, *manager,
                                              guard_.wrap([this](std::optional<ComposerStoreError> error) {
                                                  if (error)
                                                      showError(*error);
                                              }));
    }
    // Clearing precedes the confirmation, because refreshHint drops a confirmation when a focused
    // field has text. The parse this schedules finds empty text and leaves the confirmation alone.
    setText("");
    lastParse_.reset();
    showFeedback(feedback);
    if (host_)
        host_->onSaved(QuickEntrySave{result.id, day, feedback});
    if (host_)
        host_->onFocusGrid();
    Log::debug([&] { return std::string(logPrefix) + result.id + ": " + feedback.title; });
    // Cleared last, so a submit made from inside the host callbacks above is still turned away.
    isSaving_ = false;
    changed();
}

void QuickEntryModel::showError(const ComposerStoreError& error)
{
    const std::string message = error.description();
    setHint(QuickEntryHint::error(message));
    Log::debug([&] { return "quick entry failed: " + message; });
}

void QuickEntryModel::showFeedback(ComposerFeedback feedback)
{
    if (feedbackTask_)
        main_.cancel(*feedbackTask_);
    setHint(QuickEntryHint::confirmation(std::move(feedback)));
    feedbackTask_ = main_.postAfter(feedbackSeconds, guard_.wrap([this] {
        // Must be reset before refreshHint, which keeps the confirmation as long as a timer is
        // recorded. If another hint has taken over meanwhile, it is left as it is.
        feedbackTask_.reset();
        if (hint_.kind == QuickEntryHint::Kind::feedback)
            refreshHint();
    }));
}

void QuickEntryModel::undoLastChange()
{
    if (feedbackTask_)
        main_.cancel(*feedbackTask_);
    // Forgetting the timer lets the refresh below remove the confirmation at once instead of after
    // the rest of its five seconds.
    feedbackTask_.reset();
    if (UndoManager* manager = undoManager_ ? undoManager_() : nullptr)
        manager->undo();
    refreshHint();
}

bool QuickEntryModel::escape()
{
    // With "Lunch" typed, the first Escape empties the field and the second moves to the grid.
    // Without a host the second returns false, leaving the key to the caller.
    if (!text_.empty()) {
        clear();
        return true;
    }
    if (host_) {
        host_->onFocusGrid();
        return true;
    }
    return false;
}

void QuickEntryModel::clear()
{
    setText("");
    lastParse_.reset();
    // Updates the hint now rather than when the parse scheduled by setText runs.
    refreshHint();
}

void QuickEntryModel::shake()
{
    if (reducesMotion && reducesMotion())
        return;
    // Five steps 50 ms apart, at 0, 50, 100, 150 and 200 ms. The last offset must be 0, or the
    // field would come to rest off its place.
    static constexpr double offsets[] = {-2, 2, -2, 2, 0};
    for (int k = 0; k < 5; ++k) {
        main_.postAfter(0.05 * k, guard_.wrap([this, offset = offsets[k]] {
            shakeOffset_ = offset;
            changed();
        }));
    }
}

} // namespace vantrel
