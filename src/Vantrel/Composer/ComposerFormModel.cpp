/*
 * Holds the state behind the composer form for events and reminders and turns its edits, saves and
 * deletions into store calls. Field setters change a copy of the draft and hand it to setDraft or
 * setReminder, which ignore equal values and otherwise announce the change. Saving checks the
 * draft, may stop to ask which occurrences of a repeating event are meant, and then marks the
 * model busy while the store works. The store's answer comes back in a callback that registers
 * undo and reports the outcome, or keeps the error text, before it ends the busy state. These
 * callbacks hold the model through shared_from_this, so it must be owned by a shared pointer
 * before it saves or deletes.
 */
#include "Vantrel/Composer/ComposerFormModel.h"

#include "CalendarCore/Support/UnicodeSpaces.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "Platform/Log.h"
#include "Platform/NewItemIdentity.h"
#include "Vantrel/Composer/ComposerUndoRegistrar.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

namespace vantrel {

namespace {

std::string issueMessage(EventDraft::Issue issue)
{
    switch (issue) {
    case EventDraft::Issue::titleMissing:
        return "Give it a title";
    case EventDraft::Issue::endBeforeStart:
        return "The end is before the start";
    case EventDraft::Issue::recurrenceEndsBeforeStart:
        return "End repeat is before the first event";
    case EventDraft::Issue::invalidRecurrence:
        return "The repeat rule cannot be saved";
    }
    // The switch has no default, so compilers that check enums can warn about a new issue without
    // a message; a value that matches no case ends here.
    return "The event cannot be saved";
}

} // namespace

std::string_view rawValue(ComposerFormModel::Kind kind) noexcept
{
    return kind == ComposerFormModel::Kind::reminder ? "reminder" : "event";
}

// Members are initialised in the order of their declaration, not of this list. kind_ must stay
// declared before mode_, because it reads the parameter that mode_ moves from, and current_ before
// calendar_, which is taken from it. Editing applies to events alone, so an edit mode overrides
// the kind passed in.
ComposerFormModel::ComposerFormModel(Mode mode, const EventDraft& draft, std::shared_ptr<ComposerStore> store,
                                     CurrentCalendar calendar, EventDraft::Defaults defaults,
                                     std::vector<std::string> extraTimeZoneIdentifiers, UndoManagerProvider undoManager,
                                     std::optional<ReminderDraft> reminder, Kind kind, Executor& main)
    : now([] { return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); }),
      currentTimeZoneIdentifier([] { return PlatformTimeZone::current().identifier(); }),
      kind_(mode.isEdit() ? Kind::event : kind), mode_(std::move(mode)), store_(std::move(store)),
      current_(std::move(calendar)), calendar_(current_.calendar()), defaults_(std::move(defaults)),
      extraTimeZoneIdentifiers_(std::move(extraTimeZoneIdentifiers)), undoManager_(std::move(undoManager)), main_(main)
{
    // Without a given reminder the form starts from an untitled one due on the day the event draft
    // starts, with no time.
    ReminderDraft r =
        reminder ? *reminder : ReminderDraft{"", std::nullopt, dayOf(draft.start), std::nullopt, std::nullopt};
    // A list the store does not know is replaced by the default list, or by none when there is no
    // default either.
    if (!store_->reminderList(r.listIdentifier)) {
        auto list = store_->defaultReminderList();
        r.listIdentifier = list ? std::optional<std::string>(list->id) : std::nullopt;
    }
    reminder_ = r;
    // Only the original is stored normalised; isDirty normalises the current reminder before it
    // compares, so a difference that normalising removes does not count as an edit.
    originalReminder_ = r.normalised();

    EventDraft d = draft.normalised(calendar_);
    if (!store_->calendar(d.calendarIdentifier)) {
        auto c = store_->defaultCalendar();
        d.calendarIdentifier = c ? std::optional<std::string>(c->id) : std::nullopt;
    }
    // Both copies are taken after the calendar was replaced, so falling back to the default
    // calendar does not make a fresh form dirty.
    draft_ = d;
    original_ = d;
    urlText_ = d.url.value_or("");
    originalURLText_ = urlText_;
    // Only a timed draft has times worth restoring; setAllDay hands them back when all-day is
    // switched on and off again.
    if (!d.isAllDay)
        rememberedTimes_ = EventDraft::TimeRange{d.start, d.end};
    issues_ = draft_.issues(calendar_);
}

ComposerFormModel::~ComposerFormModel() = default;

void ComposerFormModel::setDraft(EventDraft draft)
{
    if (draft == draft_)
        return;
    draft_ = std::move(draft);
    // validationMessage, canSave and save read this cached list rather than checking the draft
    // again, so it has to be renewed before changed() lets anyone redraw.
    issues_ = draft_.issues(calendar_);
    changed();
}

// Moves the form to the present time zone. An all-day draft is stored as instants at the edges of
// its days, so midnight on 5 May in one zone may fall on 4 May in another; its days are read in
// the old zone and written in the new one. Timed drafts keep their instants.
void ComposerFormModel::followCurrentCalendar()
{
    const PlatformCalendar next = current_.calendar();
    if (next.timeZone() == calendar_.timeZone())
        return;
    // A copy, since the days must still be read in the old zone while the new one is being
    // applied.
    const PlatformCalendar before = calendar_;
    // The days of the old zone, as the same days of the new one.
    const auto sameDays = [&](EventDraft& d) {
        if (!d.isAllDay)
            return;
        const DayDate first = d.startDay(before);
        const DayDate last = d.lastDay(before);
        d.start = first.startOfDay(next);
        d.end = last.endOfDay(next);
    };
    sameDays(draft_);
    // The original moves along with the draft, otherwise a mere change of zone would look like an
    // unsaved edit.
    sameDays(original_);
    // A default zone that differs from the old current zone was not following it and stays as it
    // is.
    if (defaults_.timeZoneIdentifier == before.timeZoneId())
        defaults_.timeZoneIdentifier = next.timeZoneId();
    calendar_ = next;
    issues_ = draft_.issues(calendar_);
    changed();
}

void ComposerFormModel::setURLText(std::string text)
{
    if (text == urlText_)
        return;
    // The text is kept as typed, apart from the draft, so a half-written address can stand in the
    // field; performSave turns it into the draft's URL.
    urlText_ = std::move(text);
    changed();
}

void ComposerFormModel::setPending(Pending pending)
{
    if (pending == pending_)
        return;
    pending_ = pending;
    changed();
}

void ComposerFormModel::clearErrorMessage()
{
    if (!errorMessage_)
        return;
    errorMessage_.reset();
    changed();
}

void ComposerFormModel::report(Outcome outcome)
{
    // The host is held weakly: once it is gone the outcome is dropped, and the model does not keep
    // it alive.
    if (auto host = host_.lock())
        host->onOutcome(*this, std::move(outcome));
}

void ComposerFormModel::refuse()
{
    if (auto host = host_.lock())
        host->beep();
}

void ComposerFormModel::discard()
{
    setConfirmingDiscard(false);
    report(Outcome{Outcome::Type::cancelled, {}, std::nullopt, {}});
}

void ComposerFormModel::setConfirmingDiscard(bool on)
{
    if (on == confirmingDiscard_)
        return;
    confirmingDiscard_ = on;
    changed();
}

void ComposerFormModel::setReminder(ReminderDraft reminder)
{
    if (reminder == reminder_)
        return;
    reminder_ = std::move(reminder);
    changed();
}

std::string ComposerFormModel::windowTitle() const
{
    if (mode_.isEdit())
        return "Edit event";
    return kind_ == Kind::reminder ? "New reminder" : "New event";
}

bool ComposerFormModel::isDirty() const
{
    if (kind_ == Kind::reminder)
        return reminder_.normalised() != originalReminder_;
    // The URL is compared by its text because typing in that field does not touch the draft;
    // blanks around it do not count as a change.
    return draft_.normalised(calendar_) != original_ || unicode_spaces::trimmedBlanks(urlText_) != originalURLText_;
}

bool ComposerFormModel::titleIsMissing() const
{
    return std::find(issues_.begin(), issues_.end(), EventDraft::Issue::titleMissing) != issues_.end();
}

// MARK: kind

void ComposerFormModel::toggleKind()
{
    setKind(kind_ == Kind::event ? Kind::reminder : Kind::event);
}

void ComposerFormModel::setKind(Kind kind)
{
    // An existing event cannot turn into a reminder, and a switch during a save would change the
    // form under the running operation.
    if (mode_.isEdit() || kind == kind_ || isBusy_)
        return;
    errorMessage_.reset();
    // Forgetting the earlier attempt keeps the new kind from opening with a complaint about a
    // missing title.
    attemptedSave_ = false;
    pending_ = Pending::none;
    if (kind == Kind::reminder) {
        std::optional<std::string> list = reminder_.listIdentifier;
        if (!list)
            if (auto d = store_->defaultReminderList())
                list = d->id;
        ReminderDraft carried = ReminderDraft::carrying(draft_, list, calendar_);
        // While the event still has the times it opened with, the user has chosen none, so the
        // reminder keeps its own due time, or its lack of one, instead of what was carried over.
        if (draft_.start == original_.start && draft_.end == original_.end && draft_.isAllDay == original_.isAllDay)
            carried.dueTime = reminder_.dueTime;
        reminder_ = carried;
    } else {
        EventDraft d = draft_;
        d.title = reminder_.title;
        d.notes = reminder_.notes;
        setDraft(d);
        // The event's start is touched only when the reminder is due on another day; a reminder
        // without a day leaves it alone.
        if (reminder_.dueDay && *reminder_.dueDay != dayOf(draft_.start))
            setStartDay(reminder_.dueDay->noon(calendar_));
    }
    kind_ = kind;
    if (kind == Kind::reminder && store_->reminderAccess() == ComposerReminderAccess::granted &&
        !reminder_.listIdentifier)
        if (auto d = store_->defaultReminderList())
            reminder_.listIdentifier = d->id;
    changed();
}

// MARK: dates

Instant ComposerFormModel::stepped(Instant date, Instant old) const
{
    // Turns a change of exactly one minute into a step of five, and lets every other change
    // through. From 10:00, a new value of 10:01 gives 10:05, and 9:59 gives 9:55.
    const auto difference = date - old;
    if (difference != std::chrono::seconds(60) && difference != std::chrono::seconds(-60))
        return date;
    Instant result =
        old + (difference > Instant::duration::zero() ? std::chrono::seconds(300) : std::chrono::seconds(-300));
    // From a multiple of five the result is also rounded to a whole five minutes, which drops
    // stray seconds: 10:00:30 steps to 10:05:30 and becomes 10:05:00. From 10:02 a step up gives
    // 10:07, unrounded.
    auto components = calendar_.components(old);
    if (components && components->minute % 5 == 0)
        result = instantFromSeconds(std::round(secondsSince1970(result) / 300.0) * 300.0);
    return result;
}

void ComposerFormModel::setStart(Instant date)
{
    EventDraft d = draft_;
    d.moveStart(stepped(date, draft_.start));
    setDraft(d);
}

void ComposerFormModel::setEnd(Instant date)
{
    EventDraft d = draft_;
    d.setEnd(stepped(date, draft_.end), calendar_);
    setDraft(d);
}

Instant ComposerFormModel::startDayDate() const
{
    // Noon stands for the day because it is far from midnight, where a clock change could tip the
    // value into a neighbouring day.
    return dayOf(draft_.start).noon(calendar_);
}

void ComposerFormModel::setStartDay(Instant date)
{
    EventDraft d = draft_;
    d.moveStart(dayOf(date).startOfDay(calendar_));
    setDraft(d);
}

void ComposerFormModel::setLastDay(Instant date)
{
    EventDraft d = draft_;
    d.setLastDay(dayOf(date), calendar_);
    setDraft(d);
}

void ComposerFormModel::setAllDay(bool on)
{
    if (on == draft_.isAllDay)
        return;
    EventDraft d = draft_;
    if (on) {
        // Must be taken from the draft before setAllDay replaces its times.
        rememberedTimes_ = EventDraft::TimeRange{draft_.start, draft_.end};
        d.setAllDay(true, calendar_, std::nullopt, 3600, std::nullopt);
    } else {
        // Going back to a timed event prefers the zone the event was opened with, and uses the
        // default zone only if it had none.
        std::optional<std::string> zone = original_.timeZoneIdentifier;
        if (!zone)
            zone = defaults_.timeZoneIdentifier;
        // The default length is kept in minutes but passed on in seconds, so 45 becomes 2700.
        d.setAllDay(false, calendar_, rememberedTimes_, static_cast<double>(defaults_.durationMinutes) * 60.0, zone);
    }
    // Timed and all-day events have separate default alerts, so an alert is swapped for the
    // default of the new mode. An event without an alert does not gain one.
    if (d.alertOffset)
        d.alertOffset = on ? defaults_.allDayAlertOffset : defaults_.alertOffset;
    setDraft(d);
}

// MARK: time zones

std::string ComposerFormModel::timeZoneIdentifier() const
{
    // A draft without a zone of its own is shown in the current one; the draft itself stays
    // without.
    return draft_.timeZoneIdentifier.value_or(currentTimeZoneIdentifier());
}

void ComposerFormModel::setTimeZoneIdentifier(std::string identifier)
{
    EventDraft d = draft_;
    d.timeZoneIdentifier = std::move(identifier);
    setDraft(d);
}

PlatformCalendar ComposerFormModel::timeZoneCalendar() const
{
    return calendar_.withTimeZone(PlatformTimeZone::named(timeZoneIdentifier()));
}

std::vector<ComposerFormModel::TimeZoneOption> ComposerFormModel::timeZoneOptions() const
{
    // The current zone comes first, then the extra ones, then the event's own. A repeated
    // identifier keeps its first place, and one that yields no option is left out of the result.
    std::vector<std::string> ids{currentTimeZoneIdentifier()};
    auto addOnce = [&ids](const std::string& id) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    for (const auto& id : extraTimeZoneIdentifiers_)
        addOnce(id);
    if (draft_.timeZoneIdentifier)
        addOnce(*draft_.timeZoneIdentifier);
    std::vector<TimeZoneOption> result;
    for (const auto& id : ids)
        if (auto o = ZoneSearchModel::option(id, draft_.start))
            result.push_back(*o);
    return result;
}

// MARK: calendar and alert

std::string ComposerFormModel::calendarIdentifier() const
{
    if (draft_.calendarIdentifier)
        return *draft_.calendarIdentifier;
    if (auto c = store_->defaultCalendar())
        return c->id;
    return {};
}

void ComposerFormModel::setCalendarIdentifier(std::string identifier)
{
    EventDraft d = draft_;
    d.calendarIdentifier = std::move(identifier);
    setDraft(d);
}

std::string ComposerFormModel::alertKey(std::optional<double> offset)
{
    if (!offset)
        return "none";
    // Keys are whole seconds, so an offset of -900.5 gives "-900". The fraction is cut off rather
    // than rounded.
    const double value = std::trunc(*offset);
    if (!std::isfinite(value))
        return "none";
    // Converting a double outside the range of long long is undefined, so the value is first held
    // just inside it.
    return std::to_string(static_cast<long long>(std::clamp(value, -9.2e18, 9.2e18)));
}

std::string ComposerFormModel::alertKey() const
{
    return alertKey(draft_.alertOffset);
}

void ComposerFormModel::setAlertKey(std::string_view key)
{
    EventDraft d = draft_;
    long long seconds = 0;
    // The whole key has to be a number. Parsing "-900x" stops before the x, so end falls short of
    // the key's end and the alert is cleared, just as for "none" or a number too large.
    auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), seconds);
    if (key == "none" || key.empty() || error != std::errc() || end != key.data() + key.size())
        d.alertOffset.reset();
    else
        d.alertOffset = static_cast<double>(seconds);
    setDraft(d);
}

std::vector<std::optional<double>> ComposerFormModel::alertOptions() const
{
    std::vector<std::optional<double>> options;
    if (draft_.isAllDay)
        options.assign(EventDraft::allDayAlertOffsets.begin(), EventDraft::allDayAlertOffsets.end());
    else
        options.assign(EventDraft::timedAlertOffsets.begin(), EventDraft::timedAlertOffsets.end());
    // An offset that is not among the standard choices is added so that the menu can show it. It
    // goes before the first smaller one: with 0, -300 and -900 in the list, -600 lands between
    // -300 and -900. If none is smaller it goes last.
    if (draft_.alertOffset && std::find(options.begin(), options.end(), draft_.alertOffset) == options.end()) {
        auto at = std::find_if(options.begin(), options.end(),
                               [&](const std::optional<double>& o) { return o && *o < *draft_.alertOffset; });
        options.insert(at, draft_.alertOffset);
    }
    return options;
}

// MARK: reminder

bool ComposerFormModel::reminderHasDay() const
{
    return reminder_.dueDay.has_value();
}

void ComposerFormModel::setReminderHasDay(bool on)
{
    ReminderDraft r = reminder_;
    if (on) {
        // A day that is already set is kept. Otherwise the day the reminder opened with returns,
        // or failing that the event's start day.
        if (!r.dueDay)
            r.dueDay = originalReminder_.dueDay.value_or(dayOf(draft_.start));
    } else {
        r.dueDay.reset();
        // The time goes with the day, so switching the day off leaves no due time behind.
        r.dueTime.reset();
    }
    setReminder(r);
}

Instant ComposerFormModel::reminderDayDate() const
{
    return reminder_.dueDay.value_or(dayOf(draft_.start)).noon(calendar_);
}

void ComposerFormModel::setReminderDayDate(Instant date)
{
    ReminderDraft r = reminder_;
    r.dueDay = dayOf(date);
    setReminder(r);
}

bool ComposerFormModel::reminderHasTime() const
{
    return reminder_.dueTime.has_value();
}

void ComposerFormModel::setReminderHasTime(bool on)
{
    ReminderDraft r = reminder_;
    if (!on) {
        r.dueTime.reset();
    } else if (!r.dueTime) {
        const Instant current = now();
        if (r.dueDay && *r.dueDay == dayOf(current)) {
            auto c = calendar_.components(current);
            // Today's suggestion is the next full hour: at 14:20 it is 15:00. The cap keeps it
            // within the day, so at 23:40 it is 23:00 and not hour 24.
            r.dueTime = ReminderDraft::TimeOfDay{std::min<std::int64_t>(23, (c ? c->hour : 0) + 1), 0};
        } else {
            r.dueTime = ReminderDraft::TimeOfDay{9, 0};
        }
    }
    setReminder(r);
}

Instant ComposerFormModel::reminderTimeDate() const
{
    // The 9:00 here only gives the time field something to show; the reminder gets no due time
    // from it.
    const ReminderDraft::TimeOfDay time = reminder_.dueTime.value_or(ReminderDraft::TimeOfDay{9, 0});
    return time.date(reminder_.dueDay.value_or(dayOf(draft_.start)), calendar_);
}

void ComposerFormModel::setReminderTimeDate(Instant date)
{
    ReminderDraft r = reminder_;
    // Only the time of day is taken from the instant; its date is ignored, and the due day is left
    // as it was.
    r.dueTime = ReminderDraft::TimeOfDay::of(date, calendar_);
    setReminder(r);
}

std::string ComposerFormModel::reminderListIdentifier() const
{
    if (reminder_.listIdentifier)
        return *reminder_.listIdentifier;
    if (auto list = store_->defaultReminderList())
        return list->id;
    return {};
}

void ComposerFormModel::setReminderListIdentifier(std::string identifier)
{
    ReminderDraft r = reminder_;
    r.listIdentifier = std::move(identifier);
    setReminder(r);
}

void ComposerFormModel::requestReminderAccess()
{
    // Asks only while the user has not yet decided, and the flag keeps a second request from
    // starting before the first is answered.
    if (store_->reminderAccess() != ComposerReminderAccess::notDetermined || isRequestingReminderAccess_)
        return;
    isRequestingReminderAccess_ = true;
    changed();
    store_->requestReminderAccess(guard_.wrap([this](bool granted) {
        // The snapshot that lists the reminder lists follows the answer; the
        // lists are read again whenever the form redraws.
        if (granted && !store_->reminderList(reminder_.listIdentifier)) {
            auto list = store_->defaultReminderList();
            reminder_.listIdentifier = list ? std::optional<std::string>(list->id) : std::nullopt;
        }
        Log::debug([&] { return std::string("composer: reminders access ") + (granted ? "granted" : "not granted"); });
        isRequestingReminderAccess_ = false;
        changed();
    }));
}

// MARK: validation

std::optional<std::string> ComposerFormModel::validationMessage() const
{
    // The first match wins: a failure from the store, then the notice of a running operation, then
    // problems in the form itself.
    if (errorMessage_)
        return errorMessage_;
    if (busyNotice_)
        return busyNotice_;
    if (kind_ == Kind::reminder) {
        if (store_->reminderAccess() != ComposerReminderAccess::granted)
            return std::nullopt;
        if (store_->reminderLists().empty())
            return std::string("None of your reminder lists can be edited here");
        auto issues = reminder_.issues();
        // A missing title is mentioned only after a first attempt to save, so an empty new form
        // does not open with a complaint. Wrong dates or repeat rules of an event are shown at
        // once.
        if (attemptedSave_ &&
            std::find(issues.begin(), issues.end(), ReminderDraft::Issue::titleMissing) != issues.end())
            return std::string("Give it a title");
        return std::nullopt;
    }
    if (attemptedSave_) {
        if (titleIsMissing())
            return std::string("Give it a title");
        if (!EventDraft::isAcceptableURLText(urlText_))
            return std::string("The URL is not a web address");
    }
    auto has = [this](EventDraft::Issue issue) {
        return std::find(issues_.begin(), issues_.end(), issue) != issues_.end();
    };
    if (has(EventDraft::Issue::endBeforeStart))
        return std::string("The end is before the start");
    if (has(EventDraft::Issue::recurrenceEndsBeforeStart))
        return std::string("End repeat is before the first event");
    if (has(EventDraft::Issue::invalidRecurrence))
        return std::string("The repeat rule cannot be saved");
    return std::nullopt;
}

bool ComposerFormModel::validationIsError() const
{
    // A progress notice such as "Saving…" travels through the same message but is not an error.
    // The order matches validationMessage, where an error text hides the notice.
    if (!errorMessage_ && busyNotice_)
        return false;
    if (kind_ == Kind::reminder)
        return errorMessage_.has_value() || validationMessage().has_value();
    if (errorMessage_)
        return true;
    if (attemptedSave_ && (titleIsMissing() || !EventDraft::isAcceptableURLText(urlText_)))
        return true;
    return !issues_.empty();
}

bool ComposerFormModel::canSave() const
{
    if (!serviceAvailable_)
        return false;
    if (kind_ == Kind::reminder)
        return store_->canCreateReminders() && reminder_.isValid() && !isBusy_;
    // An open question about occurrences blocks saving until it is answered or cancelled. The URL
    // text is not looked at here; save checks it.
    return issues_.empty() && !isBusy_ && pending_ == Pending::none;
}

void ComposerFormModel::setServiceAvailable(bool available)
{
    if (available == serviceAvailable_)
        return;
    serviceAvailable_ = available;
    // Calendars may become known only with the service, so a draft whose calendar the store cannot
    // find is given the default one now.
    if (available && !store_->calendar(draft_.calendarIdentifier)) {
        if (const auto c = store_->defaultCalendar()) {
            // Not the user's change: the form stays as clean as it was.
            if (original_.calendarIdentifier == draft_.calendarIdentifier)
                original_.calendarIdentifier = c->id;
            draft_.calendarIdentifier = c->id;
        }
    }
    changed();
}

// MARK: saving and deleting

void ComposerFormModel::save()
{
    if (isBusy_)
        return;
    attemptedSave_ = true;
    errorMessage_.reset();
    // Announced before the checks, because the attempt itself can bring up the message about a
    // missing title or a bad URL, even when nothing is saved.
    changed();
    if (kind_ == Kind::reminder) {
        if (canSave())
            performSaveReminder();
        else
            refuse();
        return;
    }
    if (!serviceAvailable_ || !issues_.empty() || !EventDraft::isAcceptableURLText(urlText_)) {
        refuse();
        return;
    }
    if (!mode_.isEdit() || !mode_.isRecurring)
        return performSave(ComposerSpan::thisEvent);
    // A repeating event that changes calendar skips the question and is saved for this and the
    // future occurrences.
    if (draft_.calendarIdentifier != original_.calendarIdentifier)
        return performSave(ComposerSpan::futureEvents);
    // Nothing is stored yet; the save goes on when performSave is called with the chosen span.
    setPending(Pending::saveSpan);
}

void ComposerFormModel::performSave(ComposerSpan span)
{
    if (isBusy_)
        return;
    // Has to come before the draft is copied, so that the days saved are those of the present time
    // zone.
    followCurrentCalendar();
    pending_ = Pending::none;
    EventDraft d = draft_;
    // The URL must be set before normalising and the validity check, so that both see the draft
    // that will be stored.
    d.url = EventDraft::urlFromText(urlText_);
    d = d.normalised(calendar_);
    if (!d.isValid(calendar_)) {
        // Nothing is saved; say why instead of failing silently.
        const auto blocking = d.issues(calendar_);
        errorMessage_ = blocking.empty() ? std::string("The event cannot be saved") : issueMessage(blocking.front());
        changed();
        refuse();
        return;
    }
    beginBusy("Saving\u2026");
    errorMessage_.reset();
    changed();
    std::optional<std::string> calendarTitle;
    if (auto c = store_->calendar(d.calendarIdentifier))
        calendarTitle = c->title;
    const DayDate day = dayOf(d.start);
    auto self = shared_from_this();
    // Serves both update and create. On success it needs an identifier and an undo handle, on
    // failure an error; it dereferences them without further checks, so each caller must pass one
    // complete set. The handle and error are read only during the call.
    auto finish = [self, d, day, span, calendarTitle](std::optional<std::string> id, const ComposerUndoHandle* handle,
                                                      const ComposerStoreError* error) {
        ComposerFormModel& model = *self;
        if (error) {
            model.errorMessage_ = error->description();
            Log::debug([&] { return "composer save failed: " + *model.errorMessage_; });
        } else {
            ComposerFeedback feedback{model.mode_.isEdit() ? ComposerFeedback::Kind::updated
                                                           : ComposerFeedback::Kind::added,
                                      d.title, calendarTitle};
            model.registerUndo(*handle, feedback);
            Log::debug([&] { return "composer saved " + *id + " (" + std::string(spanName(span)) + "): " + d.title; });
            model.report(Outcome{Outcome::Type::saved, *id, day, feedback});
        }
        // Ends after the report, so a save or delete that the host calls while handling the
        // outcome is still turned away as busy.
        model.endBusy();
        model.changed();
    };
    if (mode_.isEdit()) {
        const std::string id = *mode_.editID;
        // A change to this and later occurrences splits the series: saved
        // again after a failure, the new series is the same one.
        d.newItemIdentity = identityForNewItem();
        store_->update(id, d, span, [finish, id](ComposerResult<ComposerUndoHandle> result) {
            if (result.succeeded())
                finish(id, &result.value(), nullptr);
            else
                finish(std::nullopt, nullptr, &result.error());
        });
    } else {
        // A save again after a failure is the same new event: if the failed
        // attempt was stored after all, this one changes it.
        d.newItemIdentity = identityForNewItem();
        store_->create(d, [finish](ComposerResult<ComposerSaveResult> result) {
            if (result.succeeded())
                finish(result.value().id, &result.value().undo, nullptr);
            else
                finish(std::nullopt, nullptr, &result.error());
        });
    }
}

const std::string& ComposerFormModel::identityForNewItem()
{
    // Made on first use and then kept, so every retry carries the same identity. Events and
    // reminders share it, even if the kind is switched in between.
    if (!newItemIdentity_)
        newItemIdentity_ = newItemIdentity();
    return *newItemIdentity_;
}

// Has no busy check of its own; save comes here only after canSave has ruled out a running
// operation and an invalid reminder.
void ComposerFormModel::performSaveReminder()
{
    ReminderDraft r = reminder_.normalised();
    r.newItemIdentity = identityForNewItem();
    beginBusy("Saving\u2026");
    errorMessage_.reset();
    changed();
    auto list = store_->reminderList(r.listIdentifier);
    // This fallback only supplies the list's name for the feedback; the reminder is sent with the
    // identifier it had.
    if (!list)
        list = store_->defaultReminderList();
    std::optional<std::string> listTitle = list ? std::optional<std::string>(list->title) : std::nullopt;
    auto self = shared_from_this();
    store_->createReminder(r, [self, r, listTitle](ComposerResult<ComposerSaveResult> result) {
        ComposerFormModel& model = *self;
        if (result.succeeded()) {
            ComposerFeedback feedback{ComposerFeedback::Kind::added, r.title, listTitle};
            model.registerUndo(result.value().undo, feedback);
            Log::debug([&] { return "composer saved reminder " + result.value().id + ": " + r.title; });
            model.report(Outcome{Outcome::Type::saved, result.value().id, r.dueDay, feedback});
        } else {
            model.errorMessage_ = result.error().description();
            Log::debug([&] { return "composer reminder save failed: " + *model.errorMessage_; });
        }
        model.endBusy();
        model.changed();
    });
}

void ComposerFormModel::requestDelete()
{
    if (!mode_.isEdit() || isBusy_)
        return;
    errorMessage_.reset();
    // For a repeating event only the question is raised; performDelete follows with the answer. A
    // single event is deleted straight away.
    if (mode_.isRecurring) {
        pending_ = Pending::deleteSpan;
        changed();
    } else {
        performDelete(ComposerSpan::thisEvent);
    }
}

void ComposerFormModel::performDelete(ComposerSpan span)
{
    if (!mode_.isEdit() || isBusy_)
        return;
    pending_ = Pending::none;
    beginBusy("Deleting\u2026");
    changed();
    // Title and calendar come from the original, since unsaved edits in the form never reached the
    // event being deleted.
    const std::string title = original_.title;
    std::optional<std::string> calendarTitle;
    if (auto c = store_->calendar(original_.calendarIdentifier))
        calendarTitle = c->title;
    const std::string id = *mode_.editID;
    auto self = shared_from_this();
    store_->deleteEvent(id, span, [self, id, span, title, calendarTitle](ComposerResult<ComposerUndoHandle> result) {
        ComposerFormModel& model = *self;
        if (result.succeeded()) {
            ComposerFeedback feedback{ComposerFeedback::Kind::deleted, title, calendarTitle};
            model.registerUndo(result.value(), feedback);
            Log::debug([&] { return "composer deleted " + id + " (" + std::string(spanName(span)) + ")"; });
            model.report(Outcome{Outcome::Type::deleted, id, std::nullopt, feedback});
        } else {
            model.errorMessage_ = result.error().description();
            Log::debug([&] { return "composer delete failed: " + *model.errorMessage_; });
        }
        model.endBusy();
        model.changed();
    });
}

void ComposerFormModel::beginBusy(std::string notice)
{
    isBusy_ = true;
    // The number ties the delayed notice to its own operation. If the first save fails quickly and
    // a second begins, the first timer finds 2 where it captured 1 and does nothing, instead of
    // showing its notice too early.
    const std::uint64_t count = ++busyCount_;
    main_.postAfter(busyNoticeDelay, guard_.wrap([this, count, notice = std::move(notice)] {
        if (!isBusy_ || busyCount_ != count)
            return;
        busyNotice_ = notice;
        changed();
    }));
}

void ComposerFormModel::endBusy()
{
    // Does not announce anything; the callers do so afterwards, once the error text is in place as
    // well.
    isBusy_ = false;
    busyNotice_.reset();
}

void ComposerFormModel::registerUndo(const ComposerUndoHandle& handle, const ComposerFeedback& feedback)
{
    // The manager is asked for at the moment of the change. Without a provider or a manager the
    // change stands, only with no undo for it.
    UndoManager* manager = undoManager_ ? undoManager_() : nullptr;
    if (!manager)
        return;
    // The callback captures nothing of the model, so an undo that runs after the composer is gone
    // can still log its failure.
    ComposerUndoRegistrar::registerChange(handle, feedback, *manager, [](const std::optional<ComposerStoreError>& e) {
        if (e)
            Log::debug([&] { return "composer undo failed: " + e->description(); });
    });
}

// Closes one layer per call and returns true only when the composer itself was cancelled. On a
// changed form with the occurrence question open, the first call closes the question, the second
// asks whether to discard, and a third withdraws that again; the discarding itself is left to
// discard().
bool ComposerFormModel::cancel()
{
    if (pending_ != Pending::none) {
        setPending(Pending::none);
        return false;
    }
    if (zoneSearch_.isShowing()) {
        zoneSearch_.setShowing(false);
        return false;
    }
    if (confirmingDiscard_) {
        setConfirmingDiscard(false);
        return false;
    }
    if (!isDirty()) {
        report(Outcome{Outcome::Type::cancelled, {}, std::nullopt, {}});
        return true;
    }
    setConfirmingDiscard(true);
    return false;
}

} // namespace vantrel
