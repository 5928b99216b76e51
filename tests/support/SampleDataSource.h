#pragma once

// An in-memory panel data source for demonstrations, screenshots and tests:
// five fixed calendars, items held in memory, per-item details and reminder
// completion kept in memory. The mode (SampleMode, chosen from
// VANTREL_SAMPLE) names the situation shown. The running application feeds
// the panel through the sample event store instead; this source stands
// without any store.

#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Sample/SampleMode.h"
#include "Vantrel/Panel/Model/PanelDataSource.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

class SampleDataSource final : public PanelDataSource {
public:
    // Details by the item's source identifier.
    using Details = std::map<std::string, PanelEventDetail>;

    SampleDataSource(SampleMode mode, PlatformCalendar calendar, std::vector<DayItem> items, Details details = {});

    // The five calendars: Work, Personal, Family, UK Holidays (read-only) and
    // Reminders (a reminder list).
    static const std::vector<PanelCalendar>& sampleCalendars();
    // A small lifelike set around `today`: timed and all-day events, a
    // meeting with a link, open, completed and overdue reminders.
    static std::vector<DayItem> sampleItems(const PlatformCalendar& calendar, DayDate today);
    // Attendees and a repeat text for the sample meeting ("sample-standup").
    static Details sampleDetails(const std::vector<DayItem>& items);

    SampleMode mode() const { return mode_; }

    std::vector<PanelCalendar> calendars() const override;
    PanelAccessState accessState() const override;
    std::vector<DayItem> items(const DayRange& range) override;
    std::vector<DayItem> overdueReminders(DayDate day) const override;
    PanelEventDetail detail(const DayItem& item) override;
    void setCompleted(const DayItem& item, bool completed) override;
    Signal<>& changes() override { return changes_; }
    FetchWindow unreadDays() const override { return unread_; }

    // Days answered as not read (a calendar did not answer); emits changes().
    void setUnreadDays(FetchWindow days)
    {
        unread_ = std::move(days);
        changes_.notify();
    }

private:
    DayItem withCompletion(DayItem item) const;

    SampleMode mode_;
    PlatformCalendar calendar_;
    std::vector<DayItem> store_;
    Details details_;
    std::set<std::string> completed_;
    Signal<> changes_;
    FetchWindow unread_;
};

} // namespace vantrel
