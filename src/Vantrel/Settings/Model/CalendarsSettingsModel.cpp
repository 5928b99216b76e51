/*
 * Keeps the calendar selection, display flags and access state for the settings, backed by the
 * event service or, in sample mode, by a settings store alone. Setters change the members first,
 * call changed() and then write, so the views do not wait for the write. In normal use selections
 * and calendars come back through snapshots, flags through store notices and access also through
 * separate readings. In sample mode the calendars are fixed at construction and the selections are
 * worked out from the store after each notice.
 */
#include "Vantrel/Settings/Model/CalendarsSettingsModel.h"

#include "CalendarCore/Support/AsciiCase.h"
#include "EventService/Sample/SampleEventStore.h"
#include "Platform/Log.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>

namespace vantrel {

namespace {

std::string accessText(const EventSnapshot::Authorization& a)
{
    return std::string(EventSnapshot::rawValue(a.events)) + "/" + std::string(EventSnapshot::rawValue(a.reminders));
}

// An empty set gives an empty array, not a missing value.
SettingsStore::Value sortedArray(const std::set<std::string>& ids)
{
    // std::set is already in ascending order.
    SettingsStore::Value array = SettingsStore::Value::array();
    for (const auto& id : ids)
        array.push_back(id);
    return array;
}

std::set<std::string> toSet(const EventSnapshot::IDSet& ids)
{
    return std::set<std::string>(ids.begin(), ids.end());
}

} // namespace

// None means the variable is unset; one that is set but empty still gives a string. The name is
// copied first because a string_view need not end in the null that getenv needs.
std::optional<std::string> CalendarsSettingsModel::processEnvironment(std::string_view name)
{
    if (const char* value = std::getenv(std::string(name).c_str()))
        return std::string(value);
    return std::nullopt;
}

// Sample mode drops the events pointer, so later tests of events_ also keep sample code away from
// the service. Without sample mode the pointer may still be null; then the flags load from the
// store but no calendars arrive.
CalendarsSettingsModel::CalendarsSettingsModel(EventSnapshotModel* events, SettingsStore& defaults,
                                               std::optional<SampleMode> sampleMode, SettingsStore& sampleDefaults,
                                               Executor& main, Environment environment)
    : events_(sampleMode ? nullptr : events), sampleMode_(sampleMode), store_(sampleMode ? sampleDefaults : defaults)
{
    flags_ = EventServiceOptions::load(store_);
    if (!sampleMode_) {
        if (events_) {
            const auto& current = events_->snapshot();
            // The placeholder's access is not read yet: ask the service.
            if (current && !current->isPlaceholder())
                authorization_ = current->authorization();
            snapshots_ = events_->observe(guard_.wrap([this](EventService::SnapshotPtr snapshot) { take(snapshot); }));
            // False, because the lines below already fetch or take a snapshot; a changed reading
            // here need not start another fetch.
            readAuthorization(false);
            // A placeholder carries no calendars to take, so a fetch is asked for. A real snapshot
            // is used at once instead of waiting for the next one.
            if (!current || current->isPlaceholder())
                events_->refresh();
            else
                take(current);
        }
    } else {
        // The environment function may be empty, which counts as the variable being unset.
        const auto variable = environment ? environment(sampleRemindersVariable) : std::nullopt;
        authorization_ = sampleAuthorization(*sampleMode_, variable);
        calendars_ = sampleCalendars(*sampleMode_);
        // Needs calendars_ filled first: with no stored selection it selects what is in that list.
        applySampleSelection();
        isLoaded_ = true;
        Log::debug([&] {
            return "calendars settings: sample (" + std::string(rawValue(*sampleMode_)) + "), access " +
                   accessText(authorization_);
        });
    }
    // Notices are posted to the main executor, which is captured by reference and so must outlive
    // this observation.
    storeChanges_ = store_.observe(guard_.wrap([this](SettingsChange) { reloadFlags(); }),
                                   [&main](std::function<void()> deliver) { main.post(std::move(deliver)); });
    // The cast gives null when there is no application object or only a QCoreApplication; access
    // is then not read on activation.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Access may have been changed elsewhere while another application was in front, so it is
        // read again on return.
        activation_ = QObject::connect(app, &QGuiApplication::applicationStateChanged,
                                       guard_.wrap([this](Qt::ApplicationState s) {
                                           if (s == Qt::ApplicationActive)
                                               refreshAuthorization();
                                       }));
    }
}

CalendarsSettingsModel::~CalendarsSettingsModel()
{
    // The connection was made without a context object, so Qt does not end it with this model; it
    // has to be cut by hand.
    QObject::disconnect(activation_);
    storeChanges_.reset();
    snapshots_.reset();
}

// Keeps the order of calendars_, which matters because sample mode falls back to the first entry
// as the default calendar.
std::vector<CalendarInfo> CalendarsSettingsModel::writableCalendars() const
{
    std::vector<CalendarInfo> result;
    for (const auto& calendar : calendars_) {
        if (!calendar.isReminderList && calendar.allowsModifications)
            result.push_back(calendar);
    }
    return result;
}

bool CalendarsSettingsModel::isSelected(const CalendarInfo& calendar) const
{
    const auto& ids = calendar.isReminderList ? selectedReminderListIDs_ : selectedCalendarIDs_;
    return ids.count(calendar.id) > 0;
}

// Replaces calendars, access and selections together, including any selection a setter has just
// shown. A placeholder is ignored so that it cannot wipe real data. The flags are not touched
// here; they come from the store.
void CalendarsSettingsModel::take(const EventService::SnapshotPtr& snapshot)
{
    if (!snapshot || snapshot->isPlaceholder())
        return;
    calendars_ = snapshot->calendars();
    authorization_ = snapshot->authorization();
    selectedCalendarIDs_ = toSet(snapshot->selectedCalendarIDs());
    selectedReminderListIDs_ = toSet(snapshot->selectedReminderListIDs());
    defaultCalendarID_ = snapshot->defaultCalendarID();
    isLoaded_ = true;
    changed();
}

// Outside sample mode a notice that brings no new flag values ends without changed(). In sample
// mode the selections come from the store too and are not compared, so changed() is called each
// time.
void CalendarsSettingsModel::reloadFlags()
{
    const auto loaded = EventServiceOptions::load(store_);
    const bool differs = !(loaded == flags_);
    if (differs)
        flags_ = loaded;
    if (sampleMode_)
        applySampleSelection();
    if (differs || sampleMode_)
        changed();
}

// A missing selection means everything is selected, while a stored empty one means nothing is.
// With calendars A and B and no stored selection both are selected; with a stored empty set
// neither is. Stored identifiers are taken without checking that they exist.
void CalendarsSettingsModel::applySampleSelection()
{
    const auto options = EventServiceOptions::load(store_);
    if (options.selectedCalendarIDs) {
        selectedCalendarIDs_ = *options.selectedCalendarIDs;
    } else {
        selectedCalendarIDs_.clear();
        for (const auto& c : eventCalendars())
            selectedCalendarIDs_.insert(c.id);
    }
    if (options.selectedReminderListIDs) {
        selectedReminderListIDs_ = *options.selectedReminderListIDs;
    } else {
        selectedReminderListIDs_.clear();
        for (const auto& c : reminderLists())
            selectedReminderListIDs_.insert(c.id);
    }
    // A stored default counts only while it names a writable calendar. If it names a read-only
    // one, the first writable calendar is used, and with no writable calendar there is no default.
    const auto writable = writableCalendars();
    const bool storedIsWritable =
        options.defaultCalendarID && std::any_of(writable.begin(), writable.end(), [&](const CalendarInfo& c) {
            return c.id == *options.defaultCalendarID;
        });
    if (storedIsWritable)
        defaultCalendarID_ = options.defaultCalendarID;
    else if (!writable.empty())
        defaultCalendarID_ = writable.front().id;
    else
        defaultCalendarID_.reset();
}

// Only writes; callers have already updated the members. With neither sample mode nor a service
// nothing is stored.
void CalendarsSettingsModel::storeSelection(bool reminderLists, const std::set<std::string>& ids)
{
    if (sampleMode_) {
        store_.set(reminderLists ? EventServiceOptions::Keys::selectedReminderLists
                                 : EventServiceOptions::Keys::selected,
                   sortedArray(ids));
        return;
    }
    if (!events_)
        return;
    if (reminderLists)
        events_->service().setSelectedReminderListIDs(ids);
    else
        events_->service().setSelectedCalendarIDs(ids);
}

void CalendarsSettingsModel::setSelected(bool selected, const CalendarInfo& calendar)
{
    auto& ids = calendar.isReminderList ? selectedReminderListIDs_ : selectedCalendarIDs_;
    if (selected)
        ids.insert(calendar.id);
    else
        ids.erase(calendar.id);
    // ids refers to the member, which code run by changed() could alter. The copy makes sure that
    // the selection chosen here is the one stored.
    const auto copy = ids;
    changed();
    storeSelection(calendar.isReminderList, copy);
}

// None means "cannot tell" and differs from an empty set, which means that there are no such
// calendars. Anything short of full access, write-only included, gives none, and
// selectionToApply() then takes an imported list unfiltered.
std::optional<std::set<std::string>> CalendarsSettingsModel::known(bool reminderLists) const
{
    if (!isLoaded_)
        return std::nullopt;
    if ((reminderLists ? authorization_.reminders : authorization_.events) != AccessState::fullAccess)
        return std::nullopt;
    std::set<std::string> ids;
    for (const auto& c : calendars_) {
        if (c.isReminderList == reminderLists)
            ids.insert(c.id);
    }
    return ids;
}

void CalendarsSettingsModel::replaceSelection(std::optional<std::vector<std::string>> calendarIDs,
                                              std::optional<std::vector<std::string>> reminderListIDs)
{
    // Each kind is handled by itself, so a calendar list with no match does not stop the reminder
    // lists. With full access to events but none to reminders, calendar identifiers are filtered
    // while reminder list identifiers are kept as given.
    const auto replace = [this](bool lists, const std::vector<std::string>& given) {
        auto ids = selectionToApply(given, known(lists));
        if (!ids)
            return;
        (lists ? selectedReminderListIDs_ : selectedCalendarIDs_) = *ids;
        changed();
        storeSelection(lists, *ids);
    };
    if (calendarIDs)
        replace(false, *calendarIDs);
    if (reminderListIDs)
        replace(true, *reminderListIDs);
}

void CalendarsSettingsModel::setShowsReminders(bool on)
{
    flags_.showsReminders = on;
    if (sampleMode_) {
        // Sample mode acts as if the access question had been answered with yes. Access that was
        // denied stays denied.
        if (on && authorization_.reminders == AccessState::notDetermined)
            authorization_.reminders = AccessState::fullAccess;
        changed();
        store_.setBool(EventServiceOptions::Keys::showReminders, on);
        return;
    }
    changed();
    // The callback's result is ignored; access is read again instead, and a change in it also asks
    // for a new fetch.
    if (events_)
        events_->service().setShowsReminders(on, guard_.wrap([this](bool) { refreshAuthorization(); }));
}

// With neither sample mode nor a service, the new value lives only in flags_ and is not written.
// The next three setters work the same way.
void CalendarsSettingsModel::setShowsCompletedReminders(bool on)
{
    flags_.showsCompletedReminders = on;
    changed();
    if (sampleMode_)
        store_.setBool(EventServiceOptions::Keys::showCompletedReminders, on);
    else if (events_)
        events_->service().setShowsCompletedReminders(on);
}

void CalendarsSettingsModel::setShowsOverdue(bool on)
{
    flags_.showsOverdue = on;
    changed();
    if (sampleMode_)
        store_.setBool(EventServiceOptions::Keys::showOverdue, on);
    else if (events_)
        events_->service().setShowsOverdue(on);
}

void CalendarsSettingsModel::setShowsDeclined(bool on)
{
    flags_.showsDeclined = on;
    changed();
    if (sampleMode_)
        store_.setBool(EventServiceOptions::Keys::showDeclined, on);
    else if (events_)
        events_->service().setShowsDeclined(on);
}

void CalendarsSettingsModel::setMergesDuplicates(bool on)
{
    flags_.mergesDuplicates = on;
    changed();
    if (sampleMode_)
        store_.setBool(EventServiceOptions::Keys::mergeDuplicates, on);
    else if (events_)
        events_->service().setMergesDuplicates(on);
}

// In normal use only the stored choice in flags_ changes at once; defaultCalendarID_ follows with
// a later snapshot. Sample mode has no snapshots, so it is set here, with none giving the first
// writable calendar.
void CalendarsSettingsModel::setDefaultCalendar(std::optional<std::string> id)
{
    flags_.defaultCalendarID = id;
    if (!sampleMode_) {
        changed();
        if (events_)
            events_->service().setDefaultCalendarID(id);
        return;
    }
    if (id) {
        defaultCalendarID_ = id;
    } else {
        const auto writable = writableCalendars();
        defaultCalendarID_ = writable.empty() ? std::nullopt : std::optional(writable.front().id);
    }
    changed();
    // No choice is stored as a missing key.
    if (id)
        store_.setString(EventServiceOptions::Keys::defaultCalendar, *id);
    else
        store_.remove(EventServiceOptions::Keys::defaultCalendar);
}

// In sample mode access is granted at once, even from denied, and is not stored, so it lasts only
// as long as this model.
void CalendarsSettingsModel::requestCalendarAccess()
{
    if (sampleMode_) {
        authorization_.events = AccessState::fullAccess;
        changed();
        return;
    }
    if (events_)
        events_->service().requestEventsAccess(guard_.wrap([this](bool) { refreshAuthorization(); }));
}

// In sample mode this changes access alone; the showsReminders flag stays as it is.
void CalendarsSettingsModel::requestRemindersAccess()
{
    if (sampleMode_) {
        authorization_.reminders = AccessState::fullAccess;
        changed();
        return;
    }
    if (events_)
        events_->service().requestRemindersAccess(guard_.wrap([this](bool) { refreshAuthorization(); }));
}

void CalendarsSettingsModel::refreshAuthorization()
{
    readAuthorization(true);
}

void CalendarsSettingsModel::readAuthorization(bool refreshOnChange)
{
    if (sampleMode_ || !events_)
        return;
    events_->service().authorization(guard_.wrap([this, refreshOnChange](Authorization read) {
        // An unchanged reading stops here, so coming back to the application does not redraw or
        // fetch for nothing.
        if (read == authorization_)
            return;
        authorization_ = read;
        changed();
        // The calendars held so far were read under the old access, so a new fetch is needed to
        // match the new one.
        if (refreshOnChange) {
            Log::debug([&] { return "calendars settings: access now " + accessText(read); });
            if (events_)
                events_->refresh();
        }
    }));
}

// The override is applied last and touches reminders only, whatever the mode. Mode denied with
// "Granted" gives events denied and reminders full access, as case is ignored. An unknown word
// leaves the mode's own value.
CalendarsSettingsModel::Authorization
CalendarsSettingsModel::sampleAuthorization(SampleMode mode, const std::optional<std::string>& remindersOverride)
{
    Authorization a;
    switch (mode) {
    case SampleMode::full:
    case SampleMode::empty:
    case SampleMode::nocalendars:
        a = {AccessState::fullAccess, AccessState::fullAccess};
        break;
    case SampleMode::denied:
        a = {AccessState::denied, AccessState::denied};
        break;
    case SampleMode::notasked:
        a = {AccessState::notDetermined, AccessState::notDetermined};
        break;
    case SampleMode::writeonly:
        a = {AccessState::writeOnly, AccessState::notDetermined};
        break;
    }
    if (remindersOverride) {
        const auto value = asciiLowered(*remindersOverride);
        if (value == "granted")
            a.reminders = AccessState::fullAccess;
        else if (value == "notasked")
            a.reminders = AccessState::notDetermined;
        else if (value == "denied")
            a.reminders = AccessState::denied;
    }
    return a;
}

// Only full and empty have calendars. For nocalendars access is full, so known() gives an empty
// set and a non-empty import leaves the selection alone; for denied it gives none and the import
// is taken as it is.
std::vector<CalendarInfo> CalendarsSettingsModel::sampleCalendars(SampleMode mode)
{
    if (mode != SampleMode::full && mode != SampleMode::empty)
        return {};
    std::vector<CalendarInfo> result;
    for (const CalendarInfo* c : {&SampleEventStore::work(), &SampleEventStore::personal(), &SampleEventStore::family(),
                                  &SampleEventStore::holidays(), &SampleEventStore::reminders()}) {
        // Works on a copy, so the shared sample entry keeps its own sourceKind. The kind is
        // derived from the source title, and a title that matches none of the three gives unknown.
        CalendarInfo info = *c;
        info.sourceKind = info.sourceTitle == "iCloud"          ? CalendarInfo::SourceKind::iCloud
                          : info.sourceTitle == "Google"        ? CalendarInfo::SourceKind::calDAV
                          : info.sourceTitle == "Subscriptions" ? CalendarInfo::SourceKind::subscribed
                                                                : CalendarInfo::SourceKind::unknown;
        result.push_back(std::move(info));
    }
    return result;
}

} // namespace vantrel
