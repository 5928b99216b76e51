#pragma once

// The repeat rows of the composer over the host's event draft: the rule read
// as a preset (Never, Every day, ..., Custom), the custom rows (frequency,
// interval, weekdays) and the end (never, on a date, after a count), and the
// edits those rows make. Choosing Custom keeps the custom rows open even when
// the rule is one of the presets; the other rows show what the rule holds.
// A rule the calendar store holds in a form these rows cannot show
// (RecurrenceRule::Unread) reads as Custom with no rows below it, and no row
// changes it: only choosing another preset replaces it.
// Days are counted in the host's calendar as it is at each call.
//
// Main executor only; owned by the host and living no longer than it.

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/Time/DayDate.h"
#include "Vantrel/Composer/EventDraftHost.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string_view>

namespace vantrel {

class RepeatEditModel {
public:
    enum class EndChoice { never, onDate, after };

    explicit RepeatEditModel(EventDraftHost& host);
    RepeatEditModel(const RepeatEditModel&) = delete;
    RepeatEditModel& operator=(const RepeatEditModel&) = delete;

    EventDraft::RecurrencePreset preset() const;
    void setPreset(EventDraft::RecurrencePreset preset);
    bool customExpanded() const { return customExpanded_; }
    // Frequency, interval and weekdays: for a repeating draft that chose
    // Custom or whose rule is none of the presets, when the rows can edit it.
    bool showsCustomRows() const;
    // End repeat and its day or count: for a repeating draft whose rule the
    // rows can edit.
    bool showsEndRows() const;

    // The custom and end rows change a repeating draft only, and only a rule
    // they can edit.
    RecurrenceRule::Frequency customFrequency() const;
    void setCustomFrequency(RecurrenceRule::Frequency frequency);
    std::int64_t customInterval() const;
    // 1 ... 30.
    void setCustomInterval(std::int64_t interval);
    std::set<Weekday> customWeekdays() const;
    // Adds or removes the day; the last day stays.
    void toggleWeekday(Weekday weekday);

    EndChoice endChoice() const;
    void setEndChoice(EndChoice choice);
    // The end day as a date (noon), or the default end day's.
    Instant untilDate() const;
    void setUntil(Instant date);
    // The number of times, 10 when the rule has none.
    std::int64_t count() const;
    // 1 ... 99.
    void setCount(std::int64_t count);
    // The day an end on a date starts at: a month after the start for daily
    // and weekly rules, a year for monthly, ten years for yearly ones.
    DayDate defaultUntilDay() const;

private:
    const EventDraft& draft() const { return host_.draft(); }
    const PlatformCalendar& calendar() const { return host_.calendar(); }
    DayDate dayOf(Instant date) const { return DayDate::containing(date, calendar()); }
    bool editsRule() const { return draft().recurrence && !draft().recurrence->unread; }
    void editRule(const std::function<void(RecurrenceRule&)>& edit);

    EventDraftHost& host_;
    bool customExpanded_ = false;
};

std::string_view rawValue(RepeatEditModel::EndChoice choice) noexcept;

} // namespace vantrel
