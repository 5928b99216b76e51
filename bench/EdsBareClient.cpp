// The bare libecal client of the whole-process comparison (dump-vs-bare.sh),
// run inside a private EDS session:
//   EdsBareClient seed [user|years]
//                               writes the benchmark data set (today in
//                               Europe/Berlin) into the session's EDS; with
//                               "user", the one shaped like a user's
//                               calendars of some years; with "years", of
//                               many years (series begun decades ago, long
//                               notes, alarms, attendees, meeting links)
//   EdsBareClient list DAYS     connects to every calendar at once and has
//                               EDS generate the instances of today and
//                               the following days, all calendars in
//                               flight together; prints their number
//   EdsBareClient print DAYS    the same, printing every instance
//   EdsBareClient hold          opens every calendar and task list and
//                               keeps them open until standard input ends
//   EdsBareClient hold events   the same with the event calendars only (a
//                               desktop where some clients run, not all)
//   EdsBareClient churn SECONDS another client's changes: every SECONDS
//                               seconds one change to today's events of the
//                               personal calendar (an event added,
//                               changed, then removed, in turn, so the
//                               calendar keeps its size) until it is
//                               stopped

#include "support/EdsBareClient.h"
#include "CalendarCore/Time/DayDate.h"
#include "EventService/Eds/EdsEventStore.h"
#include "support/EdsDataSet.h"

#include <libecal/libecal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {

std::time_t localMidnight(int addDays)
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    parts.tm_hour = 0;
    parts.tm_min = 0;
    parts.tm_sec = 0;
    parts.tm_mday += addDays;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

int seed(const EdsDataSetShape& shape)
{
    const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named(EdsDataSet::zone));
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    EdsEventStore::Options options;
    options.makeCalendar = [calendar] { return calendar; };
    options.connectTimeout = std::chrono::seconds(20);
    EdsEventStore store(options);
    const bool written = EdsDataSet::write(EdsDataSet::generate(shape, DayDate::containing(now, calendar)), store);
    std::fprintf(stderr, written ? "data set written\n" : "data set NOT fully written\n");
    return written ? 0 : 1;
}

int list(long days, bool print)
{
    std::size_t count = 0;
    const auto instances =
        EdsBareClient::instances(localMidnight(0), localMidnight(static_cast<int>(days)), count, print);
    for (const auto& instance : instances)
        std::printf("%s %s %s %s (%s)\n", instance.day.c_str(),
                    instance.start.empty() ? "all-day" : instance.start.c_str(), instance.end.c_str(),
                    instance.summary.c_str(), instance.calendar.c_str());
    std::printf("%zu instances\n", count);
    return 0;
}

int hold(bool tasksToo)
{
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, nullptr);
    if (registry == nullptr)
        return 1;
    std::vector<EClient*> clients;
    for (const bool tasks : {false, true}) {
        if (tasks && !tasksToo)
            break;
        GList* sources = e_source_registry_list_enabled(registry, tasks ? E_SOURCE_EXTENSION_TASK_LIST
                                                                        : E_SOURCE_EXTENSION_CALENDAR);
        for (GList* item = sources; item != nullptr; item = item->next)
            if (EClient* client =
                    e_cal_client_connect_sync(static_cast<ESource*>(item->data),
                                              tasks ? E_CAL_CLIENT_SOURCE_TYPE_TASKS : E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                              static_cast<guint32>(-1), nullptr, nullptr))
                clients.push_back(client);
        g_list_free_full(sources, g_object_unref);
    }
    std::printf("holding %zu\n", clients.size());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    for (EClient* client : clients)
        g_object_unref(client);
    g_object_unref(registry);
    return 0;
}

// One VEVENT of today at `hour`:`minute` local time, an hour long.
ICalComponent* churnEvent(const std::string& uid, int hour, int minute, const std::string& summary)
{
    std::time_t start = localMidnight(0) + hour * 3600 + minute * 60;
    ICalTimezone* utc = i_cal_timezone_get_utc_timezone();
    ICalComponent* event = i_cal_component_new_vevent();
    i_cal_component_set_uid(event, uid.c_str());
    ICalTime* from = i_cal_time_new_from_timet_with_zone(start, 0, utc);
    ICalTime* to = i_cal_time_new_from_timet_with_zone(start + 3600, 0, utc);
    ICalTime* stamp = i_cal_time_new_current_with_zone(utc);
    i_cal_component_set_dtstart(event, from);
    i_cal_component_set_dtend(event, to);
    i_cal_component_set_dtstamp(event, stamp);
    i_cal_component_set_summary(event, summary.c_str());
    g_object_unref(from);
    g_object_unref(to);
    g_object_unref(stamp);
    return event;
}

int churn(long seconds)
{
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, nullptr);
    if (registry == nullptr)
        return 1;
    ESource* personal = e_source_registry_ref_builtin_calendar(registry);
    EClient* client = personal != nullptr ? e_cal_client_connect_sync(personal, E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                                      static_cast<guint32>(-1), nullptr, nullptr)
                                          : nullptr;
    if (personal != nullptr)
        g_object_unref(personal);
    if (client == nullptr) {
        g_object_unref(registry);
        return 1;
    }
    auto* calendar = E_CAL_CLIENT(client);
    long changes = 0;
    for (long step = 0;; ++step) {
        const std::string uid = "churn-" + std::to_string(step / 3) + "@vantrel.bench";
        const int hour = 8 + static_cast<int>((step / 3) % 10);
        GError* error = nullptr;
        bool done = false;
        if (step % 3 == 0 || step % 3 == 1) {
            ICalComponent* event = churnEvent(uid, hour, step % 3 == 0 ? 0 : 30, "Churn " + std::to_string(step / 3));
            done = step % 3 == 0 ? e_cal_client_create_object_sync(calendar, event, E_CAL_OPERATION_FLAG_NONE, nullptr,
                                                                   nullptr, &error)
                                 : e_cal_client_modify_object_sync(calendar, event, E_CAL_OBJ_MOD_ALL,
                                                                   E_CAL_OPERATION_FLAG_NONE, nullptr, &error);
            g_object_unref(event);
        } else {
            done = e_cal_client_remove_object_sync(calendar, uid.c_str(), nullptr, E_CAL_OBJ_MOD_ALL,
                                                   E_CAL_OPERATION_FLAG_NONE, nullptr, &error);
        }
        if (!done) {
            std::fprintf(stderr, "change %ld failed: %s\n", step, error != nullptr ? error->message : "?");
            g_clear_error(&error);
        } else {
            ++changes;
        }
        if (step % 30 == 0) {
            std::printf("%ld changes\n", changes);
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "seed") {
        const std::string shape = argc > 2 ? argv[2] : "";
        return seed(shape == "user"    ? EdsDataSetShape::user()
                    : shape == "years" ? EdsDataSetShape::years()
                                       : EdsDataSetShape{});
    }
    if ((command == "list" || command == "print") && argc > 2)
        return list(std::strtol(argv[2], nullptr, 10), command == "print");
    if (command == "hold")
        return hold(argc < 3 || std::string(argv[2]) != "events");
    if (command == "churn" && argc > 2)
        return churn(std::max(std::strtol(argv[2], nullptr, 10), 1L));
    std::fprintf(stderr,
                 "usage: EdsBareClient seed [user|years] | list DAYS | print DAYS | hold [events] | churn SECONDS\n");
    return 2;
}
