/*
 * Orders, groups and serialises calendars and reminder lists. precedesInDisplay() defines the one
 * display order; sortedForDisplay() applies it and groups() builds on that sorted copy, so groups
 * and their members follow it too. The names from rawValue() are shared by the JSON form and by
 * Group::id(), and sourceKindFromRawValue() reads them back. Nothing here changes the caller's
 * list: the functions work on copies and return new values.
 */
#include "CalendarCore/Items/CalendarInfo.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Time/Collation.h"

namespace vantrel {

// These strings are written to JSON and into group ids. Changing one makes fromJson() reject data
// saved with the old name.
std::string_view CalendarInfo::rawValue(SourceKind kind)
{
    switch (kind) {
    case SourceKind::local:
        return "local";
    case SourceKind::exchange:
        return "exchange";
    case SourceKind::calDAV:
        return "calDAV";
    case SourceKind::iCloud:
        return "iCloud";
    case SourceKind::subscribed:
        return "subscribed";
    case SourceKind::birthdays:
        return "birthdays";
    case SourceKind::unknown:
        return "unknown";
    }
    return "unknown";
}

// "unknown" is a listed name and reads back as that kind, while an unlisted string gives nothing.
std::optional<CalendarInfo::SourceKind> CalendarInfo::sourceKindFromRawValue(std::string_view raw)
{
    for (SourceKind kind : allSourceKinds)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

int CalendarInfo::displayOrder(SourceKind kind)
{
    switch (kind) {
    case SourceKind::iCloud:
        return 0;
    case SourceKind::exchange:
        return 1;
    case SourceKind::calDAV:
        return 1;
    case SourceKind::local:
        return 2;
    case SourceKind::subscribed:
        return 3;
    case SourceKind::birthdays:
        return 4;
    case SourceKind::unknown:
        return 5;
    }
    return 5;
}

bool CalendarInfo::precedesInDisplay(const CalendarInfo& a, const CalendarInfo& b)
{
    // The keys are tried in turn, and each decides only when the two sides differ.
    if (a.isReminderList != b.isReminderList)
        return !a.isReminderList;
    const int orderA = displayOrder(a.sourceKind);
    const int orderB = displayOrder(b.sourceKind);
    if (orderA != orderB)
        return orderA < orderB;
    // Exchange and calDAV tie on display order, so their accounts are mixed together by title
    // here.
    if (const int c = Collation::standard(a.sourceTitle, b.sourceTitle); c != 0)
        return c < 0;
    if (const int c = Collation::standard(a.title, b.title); c != 0)
        return c < 0;
    // Settles calendars whose titles collate as equal, so that the order of calendars with
    // different identifiers does not depend on the input order.
    return a.id < b.id;
}

std::vector<CalendarInfo> CalendarInfo::sortedForDisplay(std::vector<CalendarInfo> calendars)
{
    std::stable_sort(calendars.begin(), calendars.end(), &CalendarInfo::precedesInDisplay);
    return calendars;
}

std::vector<CalendarInfo> CalendarInfo::eventCalendars(const std::vector<CalendarInfo>& calendars)
{
    std::vector<CalendarInfo> out;
    std::copy_if(calendars.begin(), calendars.end(), std::back_inserter(out),
                 [](const CalendarInfo& c) { return !c.isReminderList; });
    return out;
}

std::vector<CalendarInfo> CalendarInfo::reminderLists(const std::vector<CalendarInfo>& calendars)
{
    std::vector<CalendarInfo> out;
    std::copy_if(calendars.begin(), calendars.end(), std::back_inserter(out),
                 [](const CalendarInfo& c) { return c.isReminderList; });
    return out;
}

std::vector<CalendarInfo::Group> CalendarInfo::groups(const std::vector<CalendarInfo>& calendars)
{
    std::vector<Group> out;
    // The loop runs over a temporary sorted copy that lives until the loop ends, so its elements
    // can be moved from.
    for (CalendarInfo& calendar : sortedForDisplay(calendars)) {
        // Searches every group, not just the last, because members of one group need not be
        // adjacent. With Exchange and calDAV accounts both titled "Work", calendars A (Exchange),
        // B (calDAV) and C (Exchange) sort as A, B, C, yet A and C belong together.
        auto it = std::find_if(out.begin(), out.end(), [&](const Group& g) {
            return g.sourceKind == calendar.sourceKind && g.isReminderList == calendar.isReminderList &&
                   g.sourceTitle == calendar.sourceTitle;
        });
        if (it != out.end()) {
            it->calendars.push_back(std::move(calendar));
        } else {
            // Copies the title, kind and flag before the next line moves the calendar away; in the
            // other order the title could be lost.
            Group group{calendar.sourceTitle, calendar.sourceKind, calendar.isReminderList, {}};
            group.calendars.push_back(std::move(calendar));
            out.push_back(std::move(group));
        }
    }
    return out;
}

// Joins the same three fields groups() matches on, for example "events|calDAV|Work". The title
// comes last, so a "|" inside it cannot be confused with the separators.
std::string CalendarInfo::Group::id() const
{
    std::string out = isReminderList ? "reminders" : "events";
    out += '|';
    out += rawValue(sourceKind);
    out += '|';
    out += sourceTitle;
    return out;
}

std::size_t CalendarInfo::Group::hash() const
{
    std::size_t seed = 0;
    modelhash::add(seed, sourceTitle);
    modelhash::add(seed, static_cast<int>(sourceKind));
    modelhash::add(seed, isReminderList);
    for (const CalendarInfo& c : calendars)
        modelhash::mix(seed, c.hash());
    return seed;
}

nlohmann::json CalendarInfo::toJson() const
{
    // The kind is stored by name, so reordering the enumerators does not change the meaning of
    // saved data.
    return nlohmann::json{{"id", id},
                          {"title", title},
                          {"color", color.toJson()},
                          {"sourceTitle", sourceTitle},
                          {"sourceKind", std::string(rawValue(sourceKind))},
                          {"allowsModifications", allowsModifications},
                          {"isReminderList", isReminderList}};
}

// All or nothing: a missing key, a value of the wrong type, an unlisted kind or an unreadable
// colour gives nothing. Extra keys are ignored.
std::optional<CalendarInfo> CalendarInfo::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    // Null stands for both an absent key and a wrong type, so the get calls further down do not
    // meet a type they would throw on. The pointer refers into json and makes no copy.
    auto text = [&](const char* key) -> const nlohmann::json* {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? &*it : nullptr;
    };
    auto flag = [&](const char* key) -> const nlohmann::json* {
        const auto it = json.find(key);
        return it != json.end() && it->is_boolean() ? &*it : nullptr;
    };
    const auto* id = text("id");
    const auto* title = text("title");
    const auto* sourceTitle = text("sourceTitle");
    const auto* kindText = text("sourceKind");
    const auto* allows = flag("allowsModifications");
    const auto* reminder = flag("isReminderList");
    const auto colorIt = json.find("color");
    if (!id || !title || !sourceTitle || !kindText || !allows || !reminder || colorIt == json.end())
        return std::nullopt;
    const auto color = RGBAColor::fromJson(*colorIt);
    const auto kind = sourceKindFromRawValue(kindText->get_ref<const std::string&>());
    if (!color || !kind)
        return std::nullopt;
    // Filled by position, so the order must follow the member declarations. Swapping the last two
    // flags would still compile.
    return CalendarInfo{
        id->get<std::string>(), title->get<std::string>(), *color, sourceTitle->get<std::string>(), *kind,
        allows->get<bool>(),    reminder->get<bool>()};
}

// Covers each field that equality compares, so equal calendars hash alike.
std::size_t CalendarInfo::hash() const
{
    std::size_t seed = 0;
    modelhash::add(seed, id);
    modelhash::add(seed, title);
    modelhash::mix(seed, color.hash());
    modelhash::add(seed, sourceTitle);
    modelhash::add(seed, static_cast<int>(sourceKind));
    modelhash::add(seed, allowsModifications);
    modelhash::add(seed, isReminderList);
    return seed;
}

} // namespace vantrel
