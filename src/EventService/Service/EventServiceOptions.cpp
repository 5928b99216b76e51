/*
 * Reads the service's options from the settings store and hashes them. An absent selection and an
 * empty one are kept apart in both steps: load() leaves the optional empty only when the setting
 * gives no list, and hash() mixes in whether a list is there before its contents.
 */
#include "EventService/Service/EventServiceOptions.h"

#include "CalendarCore/Support/ModelHash.h"
#include "Platform/SettingsStore.h"

#include <iterator>

namespace vantrel {

namespace {

std::optional<std::set<std::string>> readSelection(const SettingsStore& settings, const StringListSetting& setting)
{
    auto ids = settings.read(setting);
    if (!ids)
        return std::nullopt;
    // The set drops repeats and order, so b, a, b becomes a, b.
    return std::set<std::string>(std::make_move_iterator(ids->begin()), std::make_move_iterator(ids->end()));
}

void addSelection(std::size_t& seed, const std::optional<std::set<std::string>>& selection)
{
    modelhash::add(seed, selection.has_value());
    if (!selection)
        return;
    // The size marks where one selection ends: without it, {a, b} then {c} would feed the same ids
    // in the same order as {a} then {b, c}.
    modelhash::add(seed, selection->size());
    for (const auto& id : *selection)
        modelhash::add(seed, id);
}

} // namespace

EventServiceOptions EventServiceOptions::load(const SettingsStore& settings)
{
    EventServiceOptions options;
    options.selectedCalendarIDs = readSelection(settings, SettingsSchema::selectedCalendars);
    options.selectedReminderListIDs = readSelection(settings, SettingsSchema::selectedReminderLists);
    options.showsReminders = settings.read(SettingsSchema::showReminders);
    options.showsCompletedReminders = settings.read(SettingsSchema::showCompletedReminders);
    options.showsOverdue = settings.read(SettingsSchema::showOverdue);
    options.showsDeclined = settings.read(SettingsSchema::showDeclined);
    options.mergesDuplicates = settings.read(SettingsSchema::mergeDuplicates);
    // An empty id means no default calendar.
    if (auto id = settings.read(SettingsSchema::defaultCalendar); !id.empty())
        options.defaultCalendarID = std::move(id);
    return options;
}

std::size_t EventServiceOptions::hash() const noexcept
{
    std::size_t seed = 0;
    // Order matters: both selections have the same type and are told apart only by position.
    addSelection(seed, selectedCalendarIDs);
    addSelection(seed, selectedReminderListIDs);
    modelhash::add(seed, showsReminders);
    modelhash::add(seed, showsCompletedReminders);
    modelhash::add(seed, showsOverdue);
    modelhash::add(seed, showsDeclined);
    modelhash::add(seed, mergesDuplicates);
    modelhash::addOptional(seed, defaultCalendarID);
    return seed;
}

} // namespace vantrel
