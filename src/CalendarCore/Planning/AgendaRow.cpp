/*
 * Reads a row's payload back out and hashes the row. `hash` combines the identifier, the kind's
 * position and the fields of whichever kind is held, so it draws on the same members that
 * `operator==` compares.
 */
#include "CalendarCore/Planning/AgendaRow.h"

#include <type_traits>

#include "CalendarCore/Support/ModelHash.h"

namespace vantrel {

const DayItem* AgendaRow::item() const noexcept
{
    if (const auto* row = std::get_if<Item>(&kind_))
        return &row->item;
    return nullptr;
}

bool AgendaRow::isOverdueRow() const noexcept
{
    return id_.starts_with("overdue-");
}

std::size_t AgendaRow::hash() const
{
    using modelhash::add;
    using modelhash::mix;
    std::size_t h = 0;
    add(h, id_);
    // The position keeps kinds apart whose payloads add little or nothing: a now line adds no
    // field of its own, and a day heading and an empty day both start with the same year, month
    // and day.
    mix(h, kind_.index());
    std::visit(
        [&h](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, OverdueHeading>) {
                add(h, payload.count);
                add(h, payload.isExpanded);
            } else if constexpr (std::is_same_v<T, DayHeading> || std::is_same_v<T, EmptyDay>) {
                add(h, payload.day.year());
                add(h, payload.day.month());
                add(h, payload.day.day());
                if constexpr (std::is_same_v<T, EmptyDay>) {
                    add(h, payload.unread);
                    add(h, payload.reading);
                }
            } else if constexpr (std::is_same_v<T, Item>) {
                // The item is already a finished hash, so it is mixed in directly instead of
                // through `add`.
                mix(h, payload.item.hash());
                add(h, payload.isOverdue);
                add(h, payload.hasEnded);
            } else if constexpr (std::is_same_v<T, NothingInRange>) {
                add(h, payload.dayCount);
                add(h, payload.unread);
                add(h, payload.reading);
            }
        },
        kind_);
    return h;
}

} // namespace vantrel
