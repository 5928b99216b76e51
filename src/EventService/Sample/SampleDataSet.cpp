/*
 * Lays out a fixed cast of calendars, people, events and reminders around the day and minute it is
 * given. A Builder turns day offsets, wall-clock times and minutes from now into record dates, and
 * records() uses it to append one record after another, adding guests, links, alarms and repeat
 * rules where a case needs them. The calendars and the user's own attendee are built once on first
 * use and shared by reference, and records point to calendars by identifier. The order of
 * appending matters, because the store numbers the records in that order.
 */
#include "EventService/Sample/SampleDataSet.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "CalendarCore/Items/RGBAColor.h"
#include "CalendarCore/Recurrence/RecurrenceRule.h"
#include "CalendarCore/Time/DayDate.h"

namespace vantrel {

namespace {

using Status = DayItem::ParticipationStatus;

// The initialiser is positional, so the argument order has to follow the fields of CalendarInfo. A
// colour text that does not parse gives the neutral colour instead of failing.
CalendarInfo makeCalendar(const char* id, const char* title, const char* hex, const char* sourceTitle,
                          CalendarInfo::SourceKind kind, bool writable, bool reminderList)
{
    return CalendarInfo{id,       title,       RGBAColor::fromHex(hex).value_or(RGBAColor::neutral), sourceTitle, kind,
                        writable, reminderList};
}

// The people of the sample meetings (all fictional).
constexpr std::string_view personA = "Priya Shah"; // organises "Standup"
constexpr std::string_view personB = "Tom Becker"; // "1:1 with Tom", "Lunch with Tom"
constexpr std::string_view firstNameB = "Tom";
constexpr std::string_view personC = "Ana Costa";
constexpr std::string_view personD = "Jonas Weber"; // organises "Design review"
constexpr std::string_view personE = "Mei Lin";
constexpr std::string_view personF = "Omar Haddad";
constexpr std::string_view personG = "Grace Okafor"; // organises "Town hall"
constexpr std::string_view personH = "Lukas Novak";  // organises "Planning (invitation)"

// Meeting links, each recognised by the meeting-link detector.
constexpr std::string_view zoomLink = "https://zoom.us/j/482915736";
constexpr std::string_view meetLink = "https://meet.google.com/kqv-mxtd-wpe";
constexpr std::string_view zoomPasscodeLink = "https://us02web.zoom.us/j/84521937604?pwd=VnRyZWxTYW1wbGUx";
constexpr std::string_view teamsLink =
    "https://teams.microsoft.com/l/meetup-join/19%3ameeting_VnRyZWxTYW1wbGVNZWV0aW5n%40thread.v2/0";

// The meeting link sits inside an anchor's attribute, so it can be found only by something that
// reads the markup and not just the visible words "Join Zoom".
std::string htmlAgenda()
{
    return "<p>Agenda:</p><ul><li>Yesterday</li><li>Today</li><li>Blockers</li></ul>"
           "<p>Dial-in: <a href=\"" +
           std::string(zoomLink) + "\">Join Zoom</a></p>";
}

// The closing bracket follows the link directly, with no blank between, so whoever extracts the
// link must not take the bracket along.
std::string teamsNote()
{
    return "Join here: <" + std::string(teamsLink) + ">";
}

// Alarm offsets are seconds from the event's start: negative is before it, positive after it. An
// all-day event starts at the beginning of its day, so 9 * 3600 = 32400 comes to nine in the
// morning.
constexpr double timedAlarm = -600;    // ten minutes before
constexpr double dentistAlarm = -3600; // an hour before
constexpr double allDayAlarm = 32400;  // 09:00 on the day

// An empty list gives a weekly rule that names no weekday, which the plant-watering reminder uses.
// The week starts on Monday whatever the calendar's own setting.
RecurrenceRule weeklyOn(std::vector<Weekday> weekdays, RecurrenceRule::End end)
{
    std::vector<RecurrenceRule::WeekdayOccurrence> days;
    days.reserve(weekdays.size());
    for (Weekday w : weekdays)
        days.emplace_back(w, 0);
    return RecurrenceRule{.frequency = RecurrenceRule::Frequency::weekly,
                          .firstWeekday = Weekday::monday,
                          .daysOfTheWeek = std::move(days),
                          .end = end};
}

// Builds the records relative to one day and one minute.
class Builder {
public:
    // Today and the current minute are both taken from the same instant, so all records of one run
    // agree even if midnight passes while they are built.
    Builder(const PlatformCalendar& calendar, Instant now) : calendar_(calendar)
    {
        today_ = DayDate::containing(now, calendar);
        // The current minute: `now` with its seconds cut off.
        currentMinute_ = now;
        if (auto c = calendar.components(now)) {
            // Example: at 10:15:42.300 this takes off 42 * 1000 + 300 = 42300 ms and leaves
            // 10:15:00.000. When the calendar gives no components, the instant stays uncut.
            currentMinute_ = addingMilliseconds(now, -(static_cast<std::int64_t>(c->second) * 1000 + c->millisecond));
        }
    }

    DayDate today() const { return today_; }
    // Counting in Julian days lets an offset cross month and year ends without special cases;
    // negative offsets go back in time.
    DayDate day(std::int64_t offset) const { return DayDate::fromJulianDay(today_.julianDay() + offset); }
    // Counts elapsed time, not a time of day, so the result may fall on a neighbouring day: 12
    // minutes from 23:55 is 00:07 tomorrow.
    Instant minuteFromNow(std::int64_t minutes) const { return addingSeconds(currentMinute_, minutes * 60); }

    Instant at(DayDate day, int hour, int minute) const { return day.date(calendar_, std::nullopt, hour, minute, 0); }

    // The common base of the timed events. It leaves the identifier empty for the store to fill
    // and sets the ten-minute alarm, which callers replace or clear when they need something else.
    EventRecord timed(std::string title, const CalendarInfo& calendar, Instant start, Instant end) const
    {
        EventRecord r;
        r.calendarIdentifier = calendar.id;
        r.title = std::move(title);
        r.start = start;
        r.end = end;
        r.isAllDay = false;
        r.timeZone = calendar_.timeZone();
        r.alarmOffsets = {timedAlarm};
        return r;
    }

    // Both times fall on the same day, so an event that runs into another day has to call timed()
    // with two instants instead.
    EventRecord timedOn(std::string title, const CalendarInfo& calendar, DayDate day, int startHour, int startMinute,
                        int endHour, int endMinute) const
    {
        return timed(std::move(title), calendar, at(day, startHour, startMinute), at(day, endHour, endMinute));
    }

    // The last day is included: day 9 to day 13 covers five days, and a one-day event passes the
    // same day twice. Unlike timed(), this sets no time zone on the record.
    EventRecord allDay(std::string title, const CalendarInfo& calendar, DayDate first, DayDate last) const
    {
        EventRecord r;
        r.calendarIdentifier = calendar.id;
        r.title = std::move(title);
        r.start = first.startOfDay(calendar_);
        r.end = addingSeconds(last.endOfDay(calendar_), std::int64_t{-1});
        r.isAllDay = true;
        r.alarmOffsets = {allDayAlarm};
        return r;
    }

    // Without a time, hour and minute stay unset, and that is what marks the reminder as due on a
    // day rather than at midnight. The start date is the same as the due date.
    ReminderRecord reminder(std::string title, DayDate due, std::optional<std::pair<int, int>> time) const
    {
        CalendarDateComponents c;
        c.calendar = calendar_;
        c.timeZone = calendar_.timeZone();
        c.year = due.year();
        c.month = due.month();
        c.day = due.day();
        if (time) {
            c.hour = time->first;
            c.minute = time->second;
        }
        ReminderRecord r;
        r.calendarIdentifier = SampleDataSet::reminders().id;
        r.title = std::move(title);
        r.priority = 0;
        r.dueDate = c;
        r.startDate = c;
        return r;
    }

private:
    // Held by reference, so the calendar must outlive the builder; records() keeps its builder
    // only for the length of the call.
    const PlatformCalendar& calendar_;
    DayDate today_ = DayDate::minimum;
    Instant currentMinute_{};
};

// Joins the parts as they are, so the first one has to bring its own trailing blank.
std::string name(std::string_view first, std::string_view rest)
{
    return std::string(first) + std::string(rest);
}

} // namespace

// Like the other calendar functions, this builds its value on the first call, which C++ makes
// thread-safe, and the returned reference stays good until the program exits. The first argument
// is the identifier that records carry, so changing it moves their link to the calendar as well.
const CalendarInfo& SampleDataSet::work()
{
    static const CalendarInfo value =
        makeCalendar("work", "Work", "#3478F6", "iCloud", CalendarInfo::SourceKind::iCloud, true, false);
    return value;
}

const CalendarInfo& SampleDataSet::personal()
{
    static const CalendarInfo value =
        makeCalendar("personal", "Personal", "#30D158", "iCloud", CalendarInfo::SourceKind::iCloud, true, false);
    return value;
}

const CalendarInfo& SampleDataSet::family()
{
    static const CalendarInfo value =
        makeCalendar("family", "Family", "#FF9F0A", "Google", CalendarInfo::SourceKind::calDAV, true, false);
    return value;
}

const CalendarInfo& SampleDataSet::holidays()
{
    static const CalendarInfo value = makeCalendar("holidays", "UK Holidays", "#BF5AF2", "Subscriptions",
                                                   CalendarInfo::SourceKind::subscribed, false, false);
    return value;
}

// The last flag is what sets this apart as a reminder list, and Builder::reminder() files every
// sample reminder under its identifier.
const CalendarInfo& SampleDataSet::reminders()
{
    static const CalendarInfo value =
        makeCalendar("reminders", "Reminders", "#FF453A", "iCloud", CalendarInfo::SourceKind::iCloud, true, true);
    return value;
}

const std::vector<CalendarInfo>& SampleDataSet::calendars()
{
    static const std::vector<CalendarInfo> value{work(), personal(), family(), holidays(), reminders()};
    return value;
}

EventRecord::Attendee SampleDataSet::person(std::string_view fullName, DayItem::ParticipationStatus status)
{
    std::string local;
    local.reserve(fullName.size());
    for (char c : fullName) {
        if (c == ' ') {
            local += '.';
        } else if (c >= 'A' && c <= 'Z') {
            local += static_cast<char>(c - 'A' + 'a');
        } else {
            local += c;
        }
    }
    EventRecord::Attendee a;
    a.name = std::string(fullName);
    a.email = local + "@" + std::string(exampleDomain);
    a.isCurrentUser = false;
    a.status = status;
    a.role = EventRecord::Attendee::Role::unknown;
    a.kind = EventRecord::Attendee::Kind::person;
    return a;
}

// person() marks everyone as not the current user, so the flag is set afterwards on the one shared
// value.
const EventRecord::Attendee& SampleDataSet::me()
{
    static const EventRecord::Attendee value = [] {
        EventRecord::Attendee a = person("Sam Rivera", Status::accepted);
        a.isCurrentUser = true;
        return a;
    }();
    return value;
}

// A record inserted in the middle shifts the number of each later one of its type, and so its
// identifier in the store. Events and reminders are counted separately, so adding a reminder
// leaves the event numbers alone.
std::vector<SampleDataSet::Record> SampleDataSet::records(const PlatformCalendar& calendar, Instant now)
{
    const Builder b(calendar, now);
    const DayDate today = b.today();
    std::vector<Record> out;
    // 27 events and 6 reminders.
    out.reserve(33);

    // Works on a copy, so the shared attendee keeps its accepted status whatever answer a meeting
    // needs.
    auto meAs = [](Status status) {
        EventRecord::Attendee a = me();
        a.status = status;
        return a;
    };

    // 1: the daily stand-up, repeating on today's weekday.
    {
        EventRecord r = b.timedOn("Standup", work(), today, 9, 30, 10, 0);
        r.location = "Room 4";
        r.url = std::string(zoomLink);
        r.notes = htmlAgenda();
        // Day 43 is one day past six full weeks, so the occurrences fall on days 0, 7, 14 and so
        // on up to 42, seven in all.
        r.recurrenceRule = weeklyOn({today.weekday()}, RecurrenceRule::End::until(b.day(43)));
        r.organizer = person(personA);
        r.attendees = {person(personA), person(personB), meAs(Status::accepted), person(personC, Status::pending)};
        out.emplace_back(std::move(r));
    }
    // 2: in progress: started 20 minutes ago, 45 minutes long.
    {
        // Starts at -20 and ends at +25, so the current minute lies inside it. The next event
        // starts at +12, which makes the two overlap for 13 minutes.
        EventRecord r = b.timed(name("1:1 with ", firstNameB), work(), b.minuteFromNow(-20), b.minuteFromNow(25));
        r.url = std::string(meetLink);
        out.emplace_back(std::move(r));
    }
    // 3: starts in 12 minutes, overlapping event 2.
    {
        EventRecord r = b.timed("Design review", work(), b.minuteFromNow(12), b.minuteFromNow(57));
        // The link goes into the location and the URL stays unset, so this event shows a join link
        // only if the location is searched too.
        r.location = std::string(zoomPasscodeLink);
        r.notes = "Figma file in the thread.";
        r.organizer = person(personD);
        r.attendees = {person(personD), meAs(Status::accepted), person(personE, Status::tentative),
                       person(personF, Status::declined)};
        out.emplace_back(std::move(r));
    }
    // 4
    {
        EventRecord r = b.timedOn("Dentist", personal(), today, 15, 0, 15, 45);
        r.location = "12 High Street";
        r.notes = "Bring the insurance card.";
        // Replaces the ten-minute alarm that timed() sets, rather than adding a second one.
        r.alarmOffsets = {dentistAlarm};
        out.emplace_back(std::move(r));
    }
    // 5: declined.
    {
        EventRecord r = b.timedOn("Optional sync", work(), today, 16, 30, 17, 0);
        r.organizer = person(personB);
        r.attendees = {person(personB), meAs(Status::declined)};
        out.emplace_back(std::move(r));
    }
    // Reminders 1 and 2: due today, one open, one completed.
    out.emplace_back(b.reminder("Buy milk", today, std::pair{14, 0}));
    {
        ReminderRecord r = b.reminder("Call the plumber", today, std::pair{9, 0});
        r.isCompleted = true;
        r.completionDate = b.at(today, 9, 5);
        out.emplace_back(std::move(r));
    }
    // 6
    {
        EventRecord r = b.timedOn("Sprint retro", work(), b.day(-1), 14, 0, 15, 0);
        r.location = "Room 2";
        out.emplace_back(std::move(r));
    }
    // Reminders 3 and 4: overdue.
    {
        ReminderRecord r = b.reminder("Send invoice", b.day(-1), std::pair{17, 0});
        r.notes = "October, net 30";
        out.emplace_back(std::move(r));
    }
    // Due on an earlier day, so it is overdue at whatever hour the data is laid out.
    out.emplace_back(b.reminder("Book flights", b.day(-3), std::pair{9, 0}));
    // 7 to 15: tomorrow holds nine events.
    {
        EventRecord r = b.allDay("Company offsite", work(), b.day(1), b.day(1));
        r.location = "The Barn, Oxford";
        out.emplace_back(std::move(r));
    }
    // Makes two separate records that differ only in their calendar, for the case of one event
    // kept in two places.
    for (const CalendarInfo* cal : {&personal(), &family()}) {
        EventRecord r = b.timedOn(name("Lunch with ", firstNameB), *cal, b.day(1), 13, 0, 13, 45);
        r.location = "Dishoom";
        out.emplace_back(std::move(r));
    }
    for (int k = 1; k <= 6; ++k) {
        // Two reviews share each hour: k = 1 gives 9:00, 2 gives 9:30, 3 gives 10:00 and 6 gives
        // 11:30. The end adds 25 minutes to 0 or 30, so it never reaches 60. With the offsite and
        // the two lunches, the six reviews make nine events.
        const int hour = 9 + (k - 1) / 2;
        const int minute = k % 2 == 0 ? 30 : 0;
        out.emplace_back(b.timedOn("Review " + std::to_string(k), work(), b.day(1), hour, minute, hour, minute + 25));
    }
    // 16
    {
        EventRecord r = b.timedOn("Vendor call", work(), b.day(2), 11, 0, 11, 30);
        r.notes = teamsNote();
        r.attendees = {person("Vendor Team"), meAs(Status::tentative)};
        out.emplace_back(std::move(r));
    }
    // Reminder 5: due without a time.
    out.emplace_back(b.reminder("Renew passport", b.day(2), std::nullopt));
    // 17
    out.emplace_back(b.allDay("Mum's birthday", family(), b.day(3), b.day(3)));
    // 18: 26 attendees.
    {
        EventRecord r = b.timedOn("Town hall", work(), b.day(3), 16, 0, 17, 0);
        r.location = "Main stage";
        r.url = std::string(teamsLink);
        r.organizer = person(personG);
        r.attendees = {person(personG), meAs(Status::accepted)};
        // The organiser and the user are already in the list, so 24 more make 26. Every third
        // colleague has not answered: 8 pending and 16 accepted.
        for (int n = 1; n <= 24; ++n) {
            r.attendees.push_back(
                person("Colleague " + std::to_string(n), n % 3 == 0 ? Status::pending : Status::accepted));
        }
        out.emplace_back(std::move(r));
    }
    // 19: not answered yet.
    {
        EventRecord r = b.timedOn("Planning (invitation)", work(), b.day(4), 10, 0, 11, 0);
        r.location = "Room 1";
        r.organizer = person(personH);
        r.attendees = {person(personH), meAs(Status::pending)};
        out.emplace_back(std::move(r));
    }
    // Reminder 6: repeats weekly.
    {
        ReminderRecord r = b.reminder("Water the plants", b.day(6), std::pair{8, 0});
        // Names neither a weekday nor an end, unlike the event series here, which all have both.
        r.recurrenceRule = weeklyOn({}, RecurrenceRule::End::never());
        out.emplace_back(std::move(r));
    }
    // 20: a timed event over three days.
    {
        // Built from two instants because timedOn() can only end on the day it starts.
        EventRecord r = b.timed("Conference", work(), b.at(b.day(5), 9, 0), b.at(b.day(7), 17, 0));
        r.location = "ExCeL London";
        out.emplace_back(std::move(r));
    }
    // 21 to 23: five all-day days, and one day in two calendars.
    out.emplace_back(b.allDay("Half term", family(), b.day(9), b.day(13)));
    // Both holidays lie on day 11, inside the half term of days 9 to 13, so that day shows three
    // all-day events, two of them from the family calendar.
    out.emplace_back(b.allDay("Bank holiday", holidays(), b.day(11), b.day(11)));
    out.emplace_back(b.allDay("Bank holiday", family(), b.day(11), b.day(11)));
    // 24 and 25: weekly series that began two to three weeks ago; no alarms.
    {
        // Looking for the Monday from three weeks back makes the first occurrence fall on a
        // weekday that the rule itself names, whatever day today is.
        const DayDate first = b.day(-21).next(Weekday::monday, true);
        EventRecord r = b.timedOn("Gym", personal(), first, 7, 0, 8, 0);
        r.alarmOffsets.clear();
        r.recurrenceRule =
            weeklyOn({Weekday::monday, Weekday::wednesday, Weekday::friday}, RecurrenceRule::End::until(b.day(42)));
        out.emplace_back(std::move(r));
    }
    {
        const DayDate first = b.day(-21).next(Weekday::saturday, true);
        EventRecord r = b.timedOn("Yoga", personal(), first, 9, 0, 10, 0);
        r.location = "Studio 3";
        r.alarmOffsets.clear();
        r.recurrenceRule = weeklyOn({Weekday::saturday}, RecurrenceRule::End::until(b.day(42)));
        out.emplace_back(std::move(r));
    }
    // 26 and 27
    out.emplace_back(b.timedOn("Sprint review", work(), b.day(12), 14, 0, 15, 0));
    // Comes last although day 8 is before day 12: the numbering follows the order here and not the
    // dates.
    out.emplace_back(b.timedOn("Team lunch", work(), b.day(8), 12, 30, 14, 0));
    return out;
}

} // namespace vantrel
