#pragma once

#include "EventService/Records/EventRecord.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vantrel {

// Event records as a store answers a read: a list of blocks, each shared
// with whoever else holds it (a store's kept reads of one calendar, the
// event service's day lists) and never changed once made. An answer made of
// reads kept from before copies no record, and a holder can tell an
// unchanged block by its address.
//
// A value; blocks are immutable, so copies may be read on any thread.
class EventRecordList {
public:
    using Block = std::shared_ptr<const std::vector<EventRecord>>;

    EventRecordList() = default;
    // One block of these records (an answer made in one piece).
    EventRecordList(std::vector<EventRecord> records);

    // Adds a block; an empty or absent one is skipped.
    void append(Block block);
    void append(std::vector<EventRecord> records);

    const std::vector<Block>& blocks() const { return blocks_; }
    std::size_t size() const;
    bool empty() const { return blocks_.empty(); }

    // Calls `visit` with every record, block by block, in order.
    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        for (const Block& block : blocks_)
            for (const EventRecord& record : *block)
                visit(record);
    }

    // Every record, copied into one list.
    std::vector<EventRecord> flattened() const;

    // Makes a block of these records (fitted to their number).
    static Block block(std::vector<EventRecord> records);

private:
    std::vector<Block> blocks_;
};

} // namespace vantrel
