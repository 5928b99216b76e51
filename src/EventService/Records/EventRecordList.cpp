/*
 * Builds and reads lists of shared, immutable blocks of event records. Both append overloads drop
 * empty input, so every held pointer can be dereferenced without a check, and an empty block list
 * means there are no records.
 */
#include "EventService/Records/EventRecordList.h"

#include <utility>

namespace vantrel {

EventRecordList::EventRecordList(std::vector<EventRecord> records)
{
    append(std::move(records));
}

void EventRecordList::append(Block block)
{
    if (block && !block->empty())
        blocks_.push_back(std::move(block));
}

void EventRecordList::append(std::vector<EventRecord> records)
{
    if (!records.empty())
        blocks_.push_back(block(std::move(records)));
}

std::size_t EventRecordList::size() const
{
    std::size_t count = 0;
    for (const Block& held : blocks_)
        count += held->size();
    return count;
}

std::vector<EventRecord> EventRecordList::flattened() const
{
    std::vector<EventRecord> records;
    // Counting first lets all the blocks be copied into one allocation instead of growing the
    // vector block by block.
    records.reserve(size());
    for (const Block& held : blocks_)
        records.insert(records.end(), held->begin(), held->end());
    return records;
}

EventRecordList::Block EventRecordList::block(std::vector<EventRecord> records)
{
    // Kept for as long as a holder refers to it: without spare capacity.
    records.shrink_to_fit();
    return std::make_shared<const std::vector<EventRecord>>(std::move(records));
}

} // namespace vantrel
