#pragma once

// The seam between the panel model and the data it shows, and the small
// values that cross it.
//
// Every operation is called on the main thread. An implementation that loads
// data elsewhere hands its results back to the main thread before it emits
// `changes()`.

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Items/FetchWindow.h"
#include "CalendarCore/Items/RGBAColor.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/DayRange.h"
#include "Platform/Signal.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel {

// A calendar or reminder list as the panel shows it.
struct PanelCalendar {
    std::string id;
    std::string title;
    RGBAColor color = RGBAColor::neutral;
    bool isReminderList = false;
    std::string sourceTitle; // the account's title
    bool isReadOnly = false;

    friend bool operator==(const PanelCalendar&, const PanelCalendar&) = default;
};

// Only `granted` lets the panel show items; the others select the access card.
enum class PanelAccessState { granted, notDetermined, denied, writeOnly };
std::string_view rawValue(PanelAccessState state);

// What the detail popover shows of one item beyond the item itself.
struct PanelEventDetail {
    struct Attendee {
        std::string name;
        DayItem::ParticipationStatus status = DayItem::ParticipationStatus::unknown;
        bool isOrganiser = false;
        bool isCurrentUser = false;
        friend bool operator==(const Attendee&, const Attendee&) = default;
    };

    DayItem item;
    std::vector<Attendee> attendees; // display order, organiser first
    std::optional<std::string> recurrenceDescription;
    std::optional<std::string> timeZoneIdentifier; // the event's own zone
    std::string sourceTitle;
    bool isReadOnly = false;
    bool canRespond = false;

    // The item with empty details.
    static PanelEventDetail bare(DayItem item, std::string sourceTitle = {}, bool isReadOnly = false);

    friend bool operator==(const PanelEventDetail&, const PanelEventDetail&) = default;
};

class PanelDataSource {
public:
    // One day's items, shared by whoever holds them: never changed once made.
    using DayList = std::shared_ptr<const std::vector<DayItem>>;
    // The lists of the days that have items, keyed by the items' day.
    using DayLists = std::unordered_map<DayDate, DayList>;

    virtual ~PanelDataSource() = default;

    // The calendars and reminder lists shown; empty when none is selected or
    // access is missing.
    virtual std::vector<PanelCalendar> calendars() const = 0;
    virtual PanelAccessState accessState() const = 0;
    // The items of the days of the range; also asks the source to load the
    // range when it does not hold it yet, and may answer with what it has.
    virtual std::vector<DayItem> items(const DayRange& range) = 0;
    // The same items (and the same request) as one list per day that has
    // any, each in the order items(range) gives. By default grouped from
    // items(range); a source that holds its days' lists hands them out
    // without copying a single item.
    virtual DayLists dayLists(const DayRange& range);
    // Overdue reminders whose day lies before `day`.
    virtual std::vector<DayItem> overdueReminders(DayDate day) const = 0;
    // Never fails: a source without details answers the item with empty ones.
    virtual PanelEventDetail detail(const DayItem& item) = 0;
    // The items whose details are likely asked for next (those the agenda
    // lists), each time they change: a source that reads details elsewhere
    // has these ready and need keep no others. By default nothing.
    virtual void prepareDetails(const std::vector<const DayItem*>& items) { (void)items; }
    // Completes (true) or reopens (false) a reminder; the source reports the
    // outcome itself and emits `changes()` when its data changed.
    virtual void setCompleted(const DayItem& item, bool completed) = 0;
    // Emitted whenever any other answer may have changed.
    virtual Signal<>& changes() = 0;
    // True when items(range) answers the complete content of the range.
    virtual bool hasLoaded(const DayRange&) const { return true; }
    // The days whose events could not be read (the source tries again): what
    // items() answers of them may be incomplete, and their emptiness says
    // nothing. By default none.
    virtual FetchWindow unreadDays() const { return {}; }
    // The days of the range the source is still reading (asked for, not
    // answered yet): what items() answers of them is not known to be
    // complete, and their emptiness says nothing. By default none.
    virtual FetchWindow readingDays(const DayRange& range) const
    {
        (void)range;
        return {};
    }
    // False until the source has read which calendars there are: an empty
    // calendars() then says nothing about the user's selection. By default
    // true.
    virtual bool hasReadCalendars() const { return true; }
};

// A source with no data; the access state comes from a callback.
class PlaceholderDataSource final : public PanelDataSource {
public:
    explicit PlaceholderDataSource(PanelAccessState access = PanelAccessState::notDetermined) : access_(access) {}

    std::vector<PanelCalendar> calendars() const override { return {}; }
    PanelAccessState accessState() const override { return access_; }
    std::vector<DayItem> items(const DayRange&) override { return {}; }
    std::vector<DayItem> overdueReminders(DayDate) const override { return {}; }
    PanelEventDetail detail(const DayItem& item) override { return PanelEventDetail::bare(item); }
    void setCompleted(const DayItem&, bool) override {}
    Signal<>& changes() override { return changes_; }

    // Changes the access state and emits `changes()`.
    void setAccessState(PanelAccessState access);

private:
    PanelAccessState access_;
    Signal<> changes_;
};

} // namespace vantrel
