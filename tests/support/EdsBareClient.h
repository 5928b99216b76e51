#pragma once

// The least a program can do to list the occurrences of a window over
// Evolution Data Server: connect to every enabled calendar at once and, as
// each one connects, have libecal generate its instances (EDS's own
// expander, detached occurrences included), all calendars in flight
// together. The yardstick of the dump's speed, and the reference its
// listing is compared with.

#include <libecal/libecal.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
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
        Reading reading{from, to, 0, {}};
        for (GList* item = sources; item != nullptr; item = item->next) {
            auto* source = static_cast<ESource*>(item->data);
            reading.calendars.push_back(std::make_unique<Collector>(
                Collector{&reading, e_source_get_display_name(source), keep, {}, 0, nullptr}));
            ++reading.pending;
            e_cal_client_connect(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1), nullptr,
                                 &Collector::connected, reading.calendars.back().get());
        }
        while (reading.pending > 0)
            g_main_context_iteration(nullptr, TRUE);
        for (auto& calendar : reading.calendars) {
            count += calendar->count;
            std::move(calendar->instances.begin(), calendar->instances.end(), std::back_inserter(result));
            if (calendar->client != nullptr)
                g_object_unref(calendar->client);
        }
        g_list_free_full(sources, g_object_unref);
        g_object_unref(registry);
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    struct Collector;
    struct Reading {
        std::time_t from;
        std::time_t to;
        // Calendars not connected or not generated yet.
        int pending;
        std::vector<std::unique_ptr<Collector>> calendars;

        // Whether the instance overlaps the window: a timed one by its
        // instants, an all-day one by its days (its end day excluded; none
        // or not after the start: one day) against the local days the
        // window touches.
        bool overlaps(ICalTime* start, ICalTime* end) const
        {
            if (!i_cal_time_is_date(start))
                return Collector::seconds(start) < to && Collector::seconds(end) > from;
            const auto dayOf = [](ICalTime* time) {
                return Collector::text(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time));
            };
            const std::string first = dayOf(start);
            const std::string after = end != nullptr && i_cal_time_is_date(end) ? dayOf(end) : std::string();
            const bool oneDay = after <= first;
            return first <= localDay(to - 1) && (oneDay ? first >= localDay(from) : after > localDay(from));
        }

        static std::string localDay(std::time_t at)
        {
            std::tm parts{};
            localtime_r(&at, &parts);
            return Collector::text(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
        }
    };

    struct Collector {
        Reading* reading;
        std::string calendar;
        bool keep;
        std::vector<Instance> instances;
        std::size_t count;
        EClient* client;

        static void connected(GObject*, GAsyncResult* result, gpointer data)
        {
            auto* self = static_cast<Collector*>(data);
            self->client = e_cal_client_connect_finish(result, nullptr);
            if (self->client == nullptr) {
                --self->reading->pending;
                return;
            }
            // EDS generates the instances of a window moved by the local
            // zone's offset from UTC (east of it, one at 23:00 on the last
            // day falls out): it is asked for the window widened by that
            // much, and what lies outside the window is left out.
            std::tm parts{};
            localtime_r(&self->reading->to, &parts);
            const long offset = parts.tm_gmtoff;
            e_cal_client_generate_instances(E_CAL_CLIENT(self->client), self->reading->from - std::max(-offset, 0L),
                                            self->reading->to + std::max(offset, 0L), nullptr, &Collector::add, self,
                                            &Collector::generated);
        }

        static void generated(gpointer data) { --static_cast<Collector*>(data)->reading->pending; }

        static gboolean add(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data, GCancellable*,
                            GError**)
        {
            auto* self = static_cast<Collector*>(data);
            if (!self->reading->overlaps(start, end))
                return TRUE;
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
            self->instances.push_back(std::move(instance));
            return TRUE;
        }

        static std::time_t seconds(ICalTime* time)
        {
            return static_cast<std::time_t>(i_cal_time_as_timet_with_zone(
                time, i_cal_time_get_timezone(time) != nullptr ? i_cal_time_get_timezone(time)
                                                               : i_cal_timezone_get_utc_timezone()));
        }

        static std::tm localTime(ICalTime* time)
        {
            const std::time_t at = seconds(time);
            std::tm parts{};
            localtime_r(&at, &parts);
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
