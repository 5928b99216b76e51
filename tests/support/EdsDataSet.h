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
// The user's shape (EdsDataSetShape::user) has the same counts over years of
// history: single events over the last five years and the next, three in
// four series ended (some years ago), and contacts with birthdays and
// anniversaries in the address book, which the contacts' birthdays calendar
// lists.
//
// The shape of a user's calendars of many years (EdsDataSetShape::years)
// adds what such calendars carry: series that began decades ago and still
// run, long notes, alarms (several on some events), attendees with the
// user among them and meeting links in notes or the URL.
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
    // The days before and after today the single events spread over.
    int pastDays = 182;
    int futureDays = 183;
    // Of every four series, about how many ended before today.
    int endedSeriesOfFour = 0;
    // Contacts with a birthday (every third with an anniversary too).
    int birthdays = 0;
    // Series that run still began up to this many years ago (0: within
    // the last 400 days).
    int seriesStartYearsAgo = 0;
    // Every so many events carry a note of a few hundred words, alarms (up
    // to three), attendees (up to twenty, the user among them) and a
    // meeting link; 0: none.
    int notesEvery = 0;
    int alarmsEvery = 0;
    int attendeesEvery = 0;
    int meetingLinksEvery = 0;
    unsigned seed = 20260310;

    // A data set shaped like a user's calendars of some years.
    static EdsDataSetShape user()
    {
        EdsDataSetShape shape;
        shape.pastDays = 5 * 365;
        shape.futureDays = 365;
        shape.endedSeriesOfFour = 3;
        shape.birthdays = 300;
        return shape;
    }

    // Years of a real user's calendars: the same counts, single events over
    // the last ten years and the next, half the series ended, those that
    // run began up to thirty years ago; notes on one event in four, alarms
    // on one in three, attendees on one in five, meeting links on one in
    // eight; birthdays of the address book's contacts.
    static EdsDataSetShape years()
    {
        EdsDataSetShape shape;
        shape.pastDays = 10 * 365;
        shape.futureDays = 365;
        shape.endedSeriesOfFour = 2;
        shape.birthdays = 300;
        shape.seriesStartYearsAgo = 30;
        shape.notesEvery = 4;
        shape.alarmsEvery = 3;
        shape.attendeesEvery = 5;
        shape.meetingLinksEvery = 8;
        shape.seed = 20261216;
        return shape;
    }
};

class EdsDataSet {
public:
    struct Calendar {
        std::string title;
        bool taskList = false;
        // vCards for the address book instead (their birthdays and
        // anniversaries reach the contacts' birthdays calendar).
        bool contacts = false;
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
            calendars.push_back(Calendar{"Calendar " + std::to_string(c), false, false, {}, {}});
        const int singles = shape.events - shape.series;
        int changedSoFar = 0;
        for (int i = 0; i < singles; ++i) {
            const DayDate day = today.addingDays(pick(shape.pastDays + shape.futureDays) - shape.pastDays);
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
            text += extras(shape, i, pick) + "END:VEVENT\r\n";
            calendars[static_cast<std::size_t>(pick(shape.calendars))].items.push_back(std::move(text));
        }
        for (int i = 0; i < shape.series; ++i) {
            // An ended series stopped up to four years ago, after up to two.
            const bool ended = shape.endedSeriesOfFour > 0 && pick(4) < shape.endedSeriesOfFour;
            const int endedAgo = ended ? 1 + pick(4 * 365) : 0;
            const DayDate first = ended ? today.addingDays(-endedAgo - 30 - pick(2 * 365))
                                  : shape.seriesStartYearsAgo > 0
                                      ? today.addingDays(-pick(shape.seriesStartYearsAgo * 365))
                                      : today.addingDays(-pick(400));
            // Which of the service's kinds this series is (see the shape), or -1.
            const int edsKind =
                shape.edsExpandedEvery > 0 && i % shape.edsExpandedEvery == 0 ? (i / shape.edsExpandedEvery) % 3 : -1;
            const int start = edsKind == 2 ? 3 * 60 : (8 + i % 9) * 60;
            const std::string uid = "series-" + std::to_string(i);
            const char* frequency = i % 4 == 0 ? "DAILY" : i % 4 == 3 ? "MONTHLY" : "WEEKLY";
            const int step = i % 4 == 0 ? 1 : i % 4 == 3 ? 0 : 7;
            std::string rule = std::string("RRULE:FREQ=") + frequency;
            if (ended)
                rule += ";UNTIL=" + basic(today.addingDays(-endedAgo)) + "T000000Z";
            else if (i % 10 == 5)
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
            text += extras(shape, shape.events + i, pick) + "END:VEVENT\r\n";
            auto& calendar = calendars[static_cast<std::size_t>(pick(shape.calendars))];
            calendar.items.push_back(std::move(text));
            // Changed occurrences: the occurrence after the removed one,
            // moved an hour later (every third to the next day).
            if (changedSoFar < shape.changedOccurrences && i % 5 == 1 && step > 0 && !ended) {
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
            calendars.push_back(Calendar{"Tasks " + std::to_string(l), true, false, {}, {}});
        for (int i = 0; i < shape.tasks; ++i) {
            const DayDate due = today.addingDays(pick(60) - 30);
            std::string text = "BEGIN:VTODO\r\nUID:task-" + std::to_string(i) + "\r\nSUMMARY:Task " +
                               std::to_string(i) + "\r\nDUE;VALUE=DATE:" + basic(due) + "\r\n";
            if (i % 4 == 0)
                text += "STATUS:COMPLETED\r\nCOMPLETED:" + basic(due) + "T120000Z\r\n";
            text += "END:VTODO\r\n";
            calendars[static_cast<std::size_t>(shape.calendars + i % shape.taskLists)].items.push_back(std::move(text));
        }
        if (shape.birthdays > 0) {
            Calendar contacts{"Contacts", false, true, {}, {}};
            for (int i = 0; i < shape.birthdays; ++i) {
                const DayDate born =
                    DayDate::fromJulianDay(DayDate::unchecked(1950, 1, 1).julianDay() + pick(50 * 365));
                std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Contact " + std::to_string(i) +
                                   "\r\nN:" + std::to_string(i) + ";Contact;;;\r\nBDAY:" + born.description() + "\r\n";
                if (i % 3 == 0)
                    card += "X-EVOLUTION-ANNIVERSARY:" +
                            DayDate::fromJulianDay(born.julianDay() + 20 * 365 + pick(20 * 365)).description() + "\r\n";
                contacts.items.push_back(card + "END:VCARD\r\n");
            }
            calendars.push_back(std::move(contacts));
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
            if (calendar.contacts) {
                written = addContacts(calendar.items) && written;
                continue;
            }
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
    // Adds vCards to the session's built-in address book, through its
    // service's D-Bus interface.
    static bool addContacts(const std::vector<std::string>& cards)
    {
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus == nullptr)
            return false;
        const auto call = [bus](const char* name, const char* path, const char* interface, const char* method,
                                GVariant* arguments) {
            return g_dbus_connection_call_sync(bus, name, path, interface, method, arguments, nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, 60'000, nullptr, nullptr);
        };
        const char* factory = "org.gnome.evolution.dataserver.AddressBook10";
        bool written = false;
        if (GVariant* opened = call(factory, "/org/gnome/evolution/dataserver/AddressBookFactory",
                                    "org.gnome.evolution.dataserver.AddressBookFactory", "OpenAddressBook",
                                    g_variant_new("(s)", "system-address-book"))) {
            const gchar* path = nullptr;
            const gchar* name = nullptr;
            g_variant_get(opened, "(&s&s)", &path, &name);
            const char* book = "org.gnome.evolution.dataserver.AddressBook";
            if (GVariant* open = call(name, path, book, "Open", nullptr)) {
                g_variant_unref(open);
                GVariantBuilder list;
                g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
                for (const auto& card : cards)
                    g_variant_builder_add(&list, "s", card.c_str());
                if (GVariant* created = call(name, path, book, "CreateContacts", g_variant_new("(asu)", &list, 0u))) {
                    g_variant_unref(created);
                    written = true;
                }
            }
            g_variant_unref(opened);
        }
        g_object_unref(bus);
        return written;
    }

    // What events of the years' shape carry besides their times: a long
    // note, alarms, an organizer with attendees, a meeting link; none for
    // the other shapes (whose random sequence stays as it was).
    template <typename Pick>
    static std::string extras(const EdsDataSetShape& shape, int index, Pick& pick)
    {
        const auto every = [index](int n) { return n > 0 && index % n == 0; };
        std::string text;
        std::string link;
        if (every(shape.meetingLinksEvery))
            link = "https://meet.example.com/" + std::to_string(100'000 + pick(900'000)) + "-room";
        if (every(shape.notesEvery)) {
            static const char* const words[] = {"agenda", "review", "budget", "quarter", "team",   "draft",
                                                "notes",  "follow", "client", "design",  "launch", "plan"};
            std::string note = "DESCRIPTION:";
            const int count = 100 + pick(300);
            for (int w = 0; w < count; ++w) {
                note += words[pick(12)];
                note += w % 20 == 19 ? "\\n" : " ";
            }
            if (!link.empty() && index % 2 == 0)
                note += "\\nJoin: " + link;
            text += fold(note);
        }
        if (!link.empty() && (index % 2 != 0 || !every(shape.notesEvery)))
            text += "URL:" + link + "\r\n";
        if (every(shape.attendeesEvery)) {
            text += "ORGANIZER;CN=Organizer " + std::to_string(index % 50) + ":mailto:organizer" +
                    std::to_string(index % 50) + "@example.com\r\n";
            static const char* const statuses[] = {"ACCEPTED", "NEEDS-ACTION", "TENTATIVE", "DECLINED"};
            const int count = 2 + pick(19);
            for (int a = 0; a < count; ++a)
                text += fold("ATTENDEE;CN=Person " + std::to_string(a) + ";PARTSTAT=" + statuses[pick(4)] +
                             ";ROLE=REQ-PARTICIPANT:mailto:person" + std::to_string(pick(500)) + "@example.com");
            text += fold(std::string("ATTENDEE;CN=Me;PARTSTAT=") + statuses[pick(4)] +
                         ";ROLE=REQ-PARTICIPANT:mailto:me@example.com");
        }
        if (every(shape.alarmsEvery)) {
            const int count = 1 + pick(3);
            for (int a = 0; a < count; ++a)
                text += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER:-PT" +
                        std::to_string(5 + 15 * pick(8)) + "M\r\nEND:VALARM\r\n";
        }
        return text;
    }

    // A content line folded at 74 octets, as iCalendar writes it.
    static std::string fold(const std::string& line)
    {
        std::string text;
        for (std::size_t at = 0; at < line.size(); at += 74) {
            if (at > 0)
                text += "\r\n ";
            text += line.substr(at, 74);
        }
        return text + "\r\n";
    }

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
