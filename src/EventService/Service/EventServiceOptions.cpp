#include "EventService/Service/EventServiceOptions.h"

#include "CalendarCore/Support/ModelHash.h"
#include "Platform/SettingsStore.h"

namespace vantrel {

namespace {

std::optional<std::set<std::string>> readSelection(const SettingsStore& settings, std::string_view key)
{
    const auto value = settings.object(key);
    if (!value || !value->is_array())
        return std::nullopt;
    std::set<std::string> ids;
    for (const auto& element : *value) {
        if (!element.is_string())
            return std::nullopt;
        ids.insert(element.get<std::string>());
    }
    return ids;
}

bool readFlag(const SettingsStore& settings, std::string_view key, bool fallback)
{
    const auto value = settings.object(key);
    if (!value)
        return fallback;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number()) {
        const double number = value->get<double>();
        if (number == 0.0)
            return false;
        if (number == 1.0)
            return true;
    }
    return fallback;
}

void addSelection(std::size_t& seed, const std::optional<std::set<std::string>>& selection)
{
    modelhash::add(seed, selection.has_value());
    if (!selection)
        return;
    modelhash::add(seed, selection->size());
    for (const auto& id : *selection)
        modelhash::add(seed, id);
}

} // namespace

EventServiceOptions EventServiceOptions::load(const SettingsStore& settings)
{
    EventServiceOptions options;
    options.selectedCalendarIDs = readSelection(settings, Keys::selected);
    options.selectedReminderListIDs = readSelection(settings, Keys::selectedReminderLists);
    options.showsReminders = readFlag(settings, Keys::showReminders, false);
    options.showsCompletedReminders = readFlag(settings, Keys::showCompletedReminders, false);
    options.showsOverdue = readFlag(settings, Keys::showOverdue, true);
    options.showsDeclined = readFlag(settings, Keys::showDeclined, false);
    options.mergesDuplicates = readFlag(settings, Keys::mergeDuplicates, true);
    if (auto id = settings.stringValue(Keys::defaultCalendar); id && !id->empty())
        options.defaultCalendarID = std::move(*id);
    return options;
}

std::size_t EventServiceOptions::hash() const noexcept
{
    std::size_t seed = 0;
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
