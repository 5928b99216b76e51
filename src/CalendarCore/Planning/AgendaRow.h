#pragma once
// One row of the panel's agenda list: a stable identifier and a kind with its
// payload. The agenda builder makes the rows; the panel draws one view per
// row, keyed by the identifier, and moves keyboard focus between item rows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Time/DayDate.h"

namespace vantrel {

class AgendaRow {
public:
    // Heading of the overdue block: how many overdue reminders, and whether
    // they are listed under it.
    struct OverdueHeading {
        std::int64_t count = 0;
        bool isExpanded = false;
        friend bool operator==(const OverdueHeading&, const OverdueHeading&) = default;
    };
    struct DayHeading {
        DayDate day;
        friend bool operator==(const DayHeading&, const DayHeading&) = default;
    };
    // One event or reminder. `isOverdue` marks a reminder past its due moment
    // (and every row of the overdue block); `hasEnded` an event whose finish
    // is at or before the current moment.
    struct Item {
        DayItem item;
        bool isOverdue = false;
        bool hasEnded = false;
        friend bool operator==(const Item&, const Item&) = default;
    };
    // The line that marks the current time inside today.
    struct NowLine {
        friend bool operator==(const NowLine&, const NowLine&) = default;
    };
    // Placeholder under the heading of a day without items; `unread` when
    // the day's events could not be read, `reading` while they are still
    // being read (either way it is not known to be empty).
    struct EmptyDay {
        DayDate day;
        bool unread = false;
        bool reading = false;
        friend bool operator==(const EmptyDay&, const EmptyDay&) = default;
    };
    // Placeholder when no day of the range has rows; the number of days asked
    // for, `unread` when some of them could not be read, and `reading` while
    // some of them are still being read.
    struct NothingInRange {
        std::int64_t dayCount = 0;
        bool unread = false;
        bool reading = false;
        friend bool operator==(const NothingInRange&, const NothingInRange&) = default;
    };

    // The alternatives in this order; `kind().index()` is the kind's position.
    using Kind = std::variant<OverdueHeading, DayHeading, Item, NowLine, EmptyDay, NothingInRange>;
    enum class KindCase { overdueHeading = 0, dayHeading, item, nowLine, emptyDay, nothingInRange };

    AgendaRow(std::string id, Kind kind) : id_(std::move(id)), kind_(std::move(kind)) {}

    const std::string& id() const noexcept { return id_; }
    const Kind& kind() const noexcept { return kind_; }
    KindCase kindCase() const noexcept { return static_cast<KindCase>(kind_.index()); }

    // The day item of an item row; null for every other kind.
    const DayItem* item() const noexcept;
    // Exactly the item rows (those of the overdue block included) take focus.
    bool isFocusable() const noexcept { return item() != nullptr; }
    // An item row of the overdue block: the identifier begins with "overdue-".
    bool isOverdueRow() const noexcept;

    friend bool operator==(const AgendaRow&, const AgendaRow&) = default;
    std::size_t hash() const;

private:
    std::string id_;
    Kind kind_;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::AgendaRow> {
    std::size_t operator()(const vantrel::AgendaRow& row) const { return row.hash(); }
};
