/*
 * Checks that a list assembled from several blocks of event records reads as one sequence. The two
 * helpers turn plain titles into records and back, so expectations can be written as short lists
 * of strings.
 */
#include "EventService/Records/EventRecordList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

std::vector<EventRecord> titled(std::vector<std::string> titles)
{
    std::vector<EventRecord> records;
    for (auto& title : titles) {
        EventRecord record;
        // The parameter is this function's own copy, so its strings can be moved out rather than
        // copied a second time.
        record.title = std::move(title);
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<std::string> titlesOf(const std::vector<EventRecord>& records)
{
    std::vector<std::string> titles;
    for (const auto& record : records)
        titles.push_back(record.title);
    return titles;
}

// Blocks are kept in order and shared, not copied; empty ones are left out.
TEST(EventRecordListTest, KeepsSharedBlocksInOrderAndSkipsEmptyOnes)
{
    const auto kept = EventRecordList::block(titled({"a", "b"}));
    EventRecordList list;
    list.append(kept);
    list.append(EventRecordList::Block());
    list.append(std::vector<EventRecord>{});
    list.append(EventRecordList::block({}));
    list.append(titled({"c"}));
    // Five appends leave two blocks, {a, b} and {c}, while size() counts records across the
    // blocks: 2 + 1 = 3.
    ASSERT_EQ(list.blocks().size(), 2u);
    EXPECT_EQ(list.blocks().front(), kept);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(titlesOf(list.flattened()), (std::vector<std::string>{"a", "b", "c"}));
    std::vector<std::string> visited;
    list.forEach([&](const EventRecord& record) { visited.push_back(record.title); });
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c"}));

    // Constructing from an empty vector, as opposed to appending one, must give an empty list too.
    const EventRecordList none{std::vector<EventRecord>{}};
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.size(), 0u);
    EXPECT_TRUE(none.flattened().empty());
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
