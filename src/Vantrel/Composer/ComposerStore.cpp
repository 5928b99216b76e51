/*
 * Implements the store's non-virtual helpers on top of what a concrete store supplies. Each lookup
 * asks the store for its groups, flattens them into one list and searches that list by id or by
 * title hint, for calendars and reminder lists alike. The results are copies, so they do not
 * follow later changes in the store. The fixed texts for spans, access states and errors are here
 * too.
 */
#include "Vantrel/Composer/ComposerStore.h"

namespace vantrel {

namespace {

// Keeps group order and the order within each group, so the first element comes from the first
// group that has any calendars; empty groups add nothing.
std::vector<ComposerCalendar> flattened(const std::vector<ComposerCalendarGroup>& groups)
{
    std::vector<ComposerCalendar> result;
    for (const auto& group : groups)
        result.insert(result.end(), group.calendars.begin(), group.calendars.end());
    return result;
}

std::optional<ComposerCalendar> find(const std::vector<ComposerCalendar>& all, const std::optional<std::string>& id)
{
    if (!id)
        return std::nullopt;
    for (const auto& c : all)
        if (c.id == *id)
            return c;
    return std::nullopt;
}

std::optional<ComposerCalendar> matching(const std::vector<ComposerCalendar>& all,
                                         const std::optional<std::string>& hint)
{
    if (!hint)
        return std::nullopt;
    std::vector<std::string> titles;
    titles.reserve(all.size());
    for (const auto& c : all)
        titles.push_back(c.title);
    // The titles are collected in the same order as the calendars, so the index found among them
    // also selects the calendar.
    auto index = EventDraft::calendarIndex(*hint, titles);
    if (!index || *index >= all.size())
        return std::nullopt;
    return all[*index];
}

} // namespace

std::string_view spanName(ComposerSpan span) noexcept
{
    return span == ComposerSpan::futureEvents ? "futureEvents" : "thisEvent";
}

std::string_view accessName(ComposerReminderAccess access) noexcept
{
    switch (access) {
    case ComposerReminderAccess::granted:
        return "granted";
    case ComposerReminderAccess::notDetermined:
        return "notDetermined";
    case ComposerReminderAccess::denied:
        return "denied";
    case ComposerReminderAccess::writeOnly:
        return "writeOnly";
    }
    // Reached only by a value outside the enumerators, which then reads as no access.
    return "denied";
}

std::string ComposerStoreError::description() const
{
    switch (kind_) {
    case Kind::failed:
        return message_;
    case Kind::notFound:
        return "That event is no longer in the calendar.";
    case Kind::noWritableCalendar:
        return "None of your calendars can be edited here.";
    }
    return message_;
}

std::vector<ComposerCalendar> ComposerStore::calendars() const
{
    return flattened(calendarGroups());
}

std::vector<ComposerCalendar> ComposerStore::reminderLists() const
{
    return flattened(reminderListGroups());
}

std::optional<ComposerCalendar> ComposerStore::calendar(const std::optional<std::string>& id) const
{
    return find(calendars(), id);
}

std::optional<ComposerCalendar> ComposerStore::reminderList(const std::optional<std::string>& id) const
{
    return find(reminderLists(), id);
}

std::optional<ComposerCalendar> ComposerStore::defaultCalendar() const
{
    auto all = calendars();
    // The default id may be unset or name a calendar that cannot be written to; either way the
    // first writable one is used, and an empty list gives none.
    if (auto c = find(all, defaultCalendarIdentifier()))
        return c;
    if (!all.empty())
        return all.front();
    return std::nullopt;
}

std::optional<ComposerCalendar> ComposerStore::defaultReminderList() const
{
    auto all = reminderLists();
    if (auto c = find(all, defaultReminderListIdentifier()))
        return c;
    if (!all.empty())
        return all.front();
    return std::nullopt;
}

bool ComposerStore::canCreateReminders() const
{
    // Access alone is not enough, since a new reminder also needs a list to go into.
    return reminderAccess() == ComposerReminderAccess::granted && !reminderLists().empty();
}

std::optional<ComposerCalendar> ComposerStore::calendarMatchingHint(const std::optional<std::string>& hint) const
{
    return matching(calendars(), hint);
}

std::optional<ComposerCalendar> ComposerStore::reminderListMatchingHint(const std::optional<std::string>& hint) const
{
    return matching(reminderLists(), hint);
}

} // namespace vantrel
