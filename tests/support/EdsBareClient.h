#pragma once

// The least a program can do to list the occurrences of a window over
// Evolution Data Server: connect to each enabled calendar, one after
// another, and have libecal generate the instances (EDS's own expander,
// detached occurrences included). The yardstick of the dump's speed, and
// the reference its listing is compared with.

#include <libecal/libecal.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

namespace vantrel {

class EdsBareClient {
public:
    // One occurrence: its calendar's title, local start day and times
    // ("YYYY-MM-DD", "HH:MM"; all-day ones have empty times), summary.
    struct Instance {
        std::string calendar;
        std::string day;
        std::string start;
        std::string end;
        std::string summary;
        bool operator<(const Instance& other) const
        {
            return std::tie(day, start, end, summary, calendar) <
                   std::tie(other.day, other.start, other.end, other.summary, other.calendar);
        }
        bool operator==(const Instance& other) const = default;
    };

    // The instances of every enabled event calendar in [from, to), in the
    // process's local zone (TZ); none when the registry cannot be reached.
    // `keep` false only counts them (`count`).
    static std::vector<Instance> instances(std::time_t from, std::time_t to, std::size_t& count, bool keep = true)
    {
        std::vector<Instance> result;
        count = 0;
        ESourceRegistry* registry = e_source_registry_new_sync(nullptr, nullptr);
        if (registry == nullptr)
            return result;
        GList* sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
        for (GList* item = sources; item != nullptr; item = item->next) {
            auto* source = static_cast<ESource*>(item->data);
            EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                        static_cast<guint32>(-1), nullptr, nullptr);
            if (client == nullptr)
                continue;
            Collector collector{e_source_get_display_name(source), keep, &result, 0};
            e_cal_client_generate_instances_sync(E_CAL_CLIENT(client), from, to, nullptr, &Collector::add, &collector);
            count += collector.count;
            g_object_unref(client);
        }
        g_list_free_full(sources, g_object_unref);
        g_object_unref(registry);
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    struct Collector {
        std::string calendar;
        bool keep;
        std::vector<Instance>* out;
        std::size_t count;

        static gboolean add(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data, GCancellable*,
                            GError**)
        {
            auto* self = static_cast<Collector*>(data);
            ++self->count;
            if (!self->keep)
                return TRUE;
            Instance instance;
            instance.calendar = self->calendar;
            const char* summary = i_cal_component_get_summary(component);
            instance.summary = summary != nullptr ? summary : "";
            if (i_cal_time_is_date(start)) {
                instance.day = text(i_cal_time_get_year(start), i_cal_time_get_month(start), i_cal_time_get_day(start));
            } else {
                const std::tm begins = localTime(start);
                const std::tm ends = localTime(end);
                instance.day = text(begins.tm_year + 1900, begins.tm_mon + 1, begins.tm_mday);
                instance.start = clock(begins);
                instance.end = clock(ends);
            }
            self->out->push_back(std::move(instance));
            return TRUE;
        }

        static std::tm localTime(ICalTime* time)
        {
            const std::time_t seconds = static_cast<std::time_t>(i_cal_time_as_timet_with_zone(
                time, i_cal_time_get_timezone(time) != nullptr ? i_cal_time_get_timezone(time)
                                                               : i_cal_timezone_get_utc_timezone()));
            std::tm parts{};
            localtime_r(&seconds, &parts);
            return parts;
        }

        static std::string text(int year, int month, int day)
        {
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
            return buffer;
        }

        static std::string clock(const std::tm& parts)
        {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%02d:%02d", parts.tm_hour, parts.tm_min);
            return buffer;
        }
    };
};

} // namespace vantrel
