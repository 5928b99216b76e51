#pragma once

// The large data set the EDS benchmarks and the dump comparisons run over,
// written into the Evolution Data Server of the current session (a private
// one: see PrivateEdsSession.h). Deterministic for a shape and a day: event
// calendars with single events over a year around that day (one in ten all
// day), repeating series (daily, weekly, monthly, some ending) each with a
// removed occurrence, a number of changed occurrences (moved and renamed,
// some to the next day), and task lists with tasks due around that day. All
// times are in Europe/Berlin; no event crosses midnight.
//
// With `edsExpandedEvery` set, every so many series are of the kinds the
// store leaves to the calendar service's own expander (see
// EdsSeriesExpander.h), in turn: one with extra dates (RDATE), one with
// BYHOUR, and one that starts at 03:00 (in the hours Europe/Berlin changes
// its clocks).

#include "CalendarCore/Time/DayDate.h"
#include "EventService/Eds/EdsEventStore.h"

#include <libecal/libecal.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace vantrel {

struct EdsDataSetShape {
    int calendars = 12;
    int events = 10'000; // series included
    int series = 400;
    int changedOccurrences = 38;
    int taskLists = 5;
    int tasks = 2'000;
    // Every so many series take the calendar service's expander; 0: none.
    int edsExpandedEvery = 0;
    unsigned seed = 20260310;
};

class EdsDataSet {
public:
    struct Calendar {
        std::string title;
        bool taskList = false;
        // Whole VEVENT or VTODO components, one item each.
        std::vector<std::string> items;
        // Changed occurrences of series among the items (RECURRENCE-ID).
        std::vector<std::string> changedOccurrences;
    };

    static constexpr const char* zone = "Europe/Berlin";

    static std::vector<Calendar> generate(const EdsDataSetShape& shape, DayDate today)
    {
        std::mt19937 random(shape.seed);
        const auto pick = [&random](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
        std::vector<Calendar> calendars;
        for (int c = 0; c < shape.calendars; ++c)
            calendars.push_back(Calendar{"Calendar " + std::to_string(c), false, {}, {}});
        const int singles = shape.events - shape.series;
        int changedSoFar = 0;
        for (int i = 0; i < singles; ++i) {
            const DayDate day = today.addingDays(pick(365) - 182);
            const std::string uid = "event-" + std::to_string(i);
            std::string text = "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Event " + std::to_string(i) + "\r\n";
            if (pick(10) == 0) {
                text +=
                    "DTSTART;VALUE=DATE:" + basic(day) + "\r\nDTEND;VALUE=DATE:" + basic(day.addingDays(1)) + "\r\n";
            } else {
                const int start = (7 + pick(12)) * 60 + pick(4) * 15;
                const int end = start + 30 * (1 + pick(8));
                text += local("DTSTART", day, start) + local("DTEND", day, end);
            }
            if (pick(5) == 0)
                text += "LOCATION:Room " + std::to_string(pick(40)) + "\r\n";
            text += "END:VEVENT\r\n";
            calendars[static_cast<std::size_t>(pick(shape.calendars))].items.push_back(std::move(text));
        }
        for (int i = 0; i < shape.series; ++i) {
            const DayDate first = today.addingDays(-pick(400));
            // Which of the service's kinds this series is (see the shape), or -1.
            const int edsKind =
                shape.edsExpandedEvery > 0 && i % shape.edsExpandedEvery == 0 ? (i / shape.edsExpandedEvery) % 3 : -1;
            const int start = edsKind == 2 ? 3 * 60 : (8 + i % 9) * 60;
            const std::string uid = "series-" + std::to_string(i);
            const char* frequency = i % 4 == 0 ? "DAILY" : i % 4 == 3 ? "MONTHLY" : "WEEKLY";
            const int step = i % 4 == 0 ? 1 : i % 4 == 3 ? 0 : 7;
            std::string rule = std::string("RRULE:FREQ=") + frequency;
            if (i % 10 == 5)
                rule += ";COUNT=" + std::to_string(20 + pick(200));
            else if (i % 10 == 7)
                rule += ";UNTIL=" + basic(today.addingDays(pick(60) - 10)) + "T235959Z";
            if (edsKind == 1)
                rule += ";BYHOUR=" + std::to_string(start / 60);
            // An extra date, the series' own time half an hour later.
            const std::string extraDate =
                edsKind == 0 ? local("RDATE", today.addingDays(pick(20) - 5), start + 30) : std::string();
            // One removed occurrence: the first one on or after today.
            DayDate removed = first;
            int k = 0;
            while (removed < today && step > 0)
                removed = first.addingDays(step * ++k);
            std::string text = "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Series " + std::to_string(i) + "\r\n" +
                               local("DTSTART", first, start) + local("DTEND", first, start + 45) + rule + "\r\n" +
                               extraDate;
            if (step > 0)
                text += local("EXDATE", removed, start);
            text += "END:VEVENT\r\n";
            auto& calendar = calendars[static_cast<std::size_t>(pick(shape.calendars))];
            calendar.items.push_back(std::move(text));
            // Changed occurrences: the occurrence after the removed one,
            // moved an hour later (every third to the next day).
            if (changedSoFar < shape.changedOccurrences && i % 5 == 1 && step > 0) {
                ++changedSoFar;
                const DayDate original = removed.addingDays(step);
                const int changed = calendar.changedOccurrences.size() % 3 == 2 ? 1 : 0;
                calendar.changedOccurrences.push_back(
                    "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:Series " + std::to_string(i) + " (moved)\r\n" +
                    local("RECURRENCE-ID", original, start) +
                    local("DTSTART", original.addingDays(changed), start + 60) +
                    local("DTEND", original.addingDays(changed), start + 105) + "END:VEVENT\r\n");
            }
        }
        for (int l = 0; l < shape.taskLists; ++l)
            calendars.push_back(Calendar{"Tasks " + std::to_string(l), true, {}, {}});
        for (int i = 0; i < shape.tasks; ++i) {
            const DayDate due = today.addingDays(pick(60) - 30);
            std::string text = "BEGIN:VTODO\r\nUID:task-" + std::to_string(i) + "\r\nSUMMARY:Task " +
                               std::to_string(i) + "\r\nDUE;VALUE=DATE:" + basic(due) + "\r\n";
            if (i % 4 == 0)
                text += "STATUS:COMPLETED\r\nCOMPLETED:" + basic(due) + "T120000Z\r\n";
            text += "END:VTODO\r\n";
            calendars[static_cast<std::size_t>(shape.calendars + i % shape.taskLists)].items.push_back(std::move(text));
        }
        return calendars;
    }

    // Writes the calendars through the store (which makes the sources) and a
    // plain client per calendar; false when something was not written.
    static bool write(const std::vector<Calendar>& calendars, EdsEventStore& store)
    {
        ESourceRegistry* registry = e_source_registry_new_sync(nullptr, nullptr);
        if (registry == nullptr)
            return false;
        bool written = true;
        for (const auto& calendar : calendars) {
            const std::string id =
                store.addLocalCalendar(calendar.title, calendar.taskList ? "#66aa33" : "#336699",
                                       calendar.taskList ? EventEntity::reminder : EventEntity::event);
            ESource* source = e_source_registry_ref_source(registry, id.c_str());
            EClient* client = source == nullptr
                                  ? nullptr
                                  : e_cal_client_connect_sync(source,
                                                              calendar.taskList ? E_CAL_CLIENT_SOURCE_TYPE_TASKS
                                                                                : E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                              static_cast<guint32>(-1), nullptr, nullptr);
            if (source != nullptr)
                g_object_unref(source);
            if (client == nullptr) {
                written = false;
                continue;
            }
            written = e_cal_client_add_timezone_sync(E_CAL_CLIENT(client), i_cal_timezone_get_builtin_timezone(zone),
                                                     nullptr, nullptr) &&
                      written;
            GSList* components = nullptr;
            for (const auto& item : calendar.items)
                components = g_slist_prepend(components, i_cal_component_new_from_string(item.c_str()));
            components = g_slist_reverse(components);
            if (components != nullptr)
                written = e_cal_client_create_objects_sync(E_CAL_CLIENT(client), components, E_CAL_OPERATION_FLAG_NONE,
                                                           nullptr, nullptr, nullptr) &&
                          written;
            g_slist_free_full(components, g_object_unref);
            for (const auto& changed : calendar.changedOccurrences) {
                ICalComponent* component = i_cal_component_new_from_string(changed.c_str());
                written = e_cal_client_modify_object_sync(E_CAL_CLIENT(client), component, E_CAL_OBJ_MOD_THIS,
                                                          E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr) &&
                          written;
                g_object_unref(component);
            }
            g_object_unref(client);
        }
        g_object_unref(registry);
        return written;
    }

private:
    static std::string basic(DayDate day)
    {
        char text[40];
        std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(day.year()), static_cast<int>(day.month()),
                      static_cast<int>(day.day()));
        return text;
    }

    // A property with the local time `minutes` after the day's midnight.
    static std::string local(const char* name, DayDate day, int minutes)
    {
        char text[40];
        std::snprintf(text, sizeof text, "T%02d%02d00", minutes / 60, minutes % 60);
        return std::string(name) + ";TZID=" + zone + ":" + basic(day) + text + "\r\n";
    }
};

} // namespace vantrel
