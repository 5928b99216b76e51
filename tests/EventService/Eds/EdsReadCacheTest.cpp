// The read cache of one calendar, without a calendar service: what it keeps
// of the reads, as far as the calendar's view has come, and what it forgets
// as changes are reported.

#include "EventService/Eds/EdsReadCache.h"

#include "support/UtcTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::eds;
using testsupport::at;
using testsupport::utc;
using Watch = ReadCache::Watch;

namespace {

// Lasts one hour and sets no field but the identifier and the times, so tests tell records apart
// by identifier alone.
EventRecord event(const std::string& identifier, Instant start)
{
    EventRecord record;
    record.identifier = identifier;
    record.start = start;
    record.end = start + std::chrono::hours(1);
    return record;
}

EventRecordList::Block block(std::vector<EventRecord> records)
{
    return EventRecordList::block(std::move(records));
}

// Takes a copy and sorts it, so a comparison doesn't depend on the order in which the cache lists
// changed items.
std::vector<std::string> sorted(std::vector<std::string> uids)
{
    std::sort(uids.begin(), uids.end());
    return uids;
}

// Bounds of two adjoining windows: monday to tuesday, and tuesday to wednesday.
const Instant monday = at(2026, 3, 2);
const Instant tuesday = at(2026, 3, 3);
const Instant wednesday = at(2026, 3, 4);

TEST(EdsReadCacheTest, KeepsEventsOnlyWhileTheViewWatchesAndTellsWhichItemsChangedSince)
{
    // The stamp handed over is the current one and the lookup asks as watching, so only the state
    // given to keepEvents can be why nothing is found.
    for (const Watch watch : {Watch::none, Watch::starting}) {
        StampCounter stamps;
        ReadCache cache;
        cache.touched(stamps);
        cache.keepEvents(watch, cache.stamp(), monday, tuesday, utc(), block({event("a", monday)}));
        EXPECT_EQ(cache.keptEvents(Watch::watching, monday, tuesday, utc()), nullptr);
    }

    StampCounter stamps;
    ReadCache cache;
    cache.watchStarted(stamps);
    // Taken before the read is handed over: changes are later told apart by whether they came
    // after this stamp.
    const std::uint64_t asked = cache.stamp();
    // An empty result means only that no window has to be read again, not that the events were
    // kept; the lookup below shows that.
    EXPECT_FALSE(cache.keepEvents(Watch::watching, asked, monday, tuesday, utc(),
                                  block({event("a", monday), event("b", monday)})));
    const auto* kept = cache.keptEvents(Watch::watching, monday, tuesday, utc());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->records->size(), 2u);
    // The same start with a later end is not answered from the shorter window.
    EXPECT_EQ(cache.keptEvents(Watch::watching, monday, wednesday, utc()), nullptr);
    EXPECT_TRUE(cache.changedSince(asked).empty());

    // "c" is in no kept record, yet it must be reported as changed too: a reader may not know it
    // yet.
    ASSERT_TRUE(cache.itemsTouched(stamps, {"b", "c"}));
    EXPECT_GT(cache.stamp(), asked);
    EXPECT_EQ(sorted(cache.changedSince(asked)), (std::vector<std::string>{"b", "c"}));
    // Only changes after the given stamp count, so asking with the current stamp yields nothing.
    EXPECT_TRUE(cache.changedSince(cache.stamp()).empty());
    EXPECT_TRUE(cache.unchangedSince("a", asked));
    EXPECT_FALSE(cache.unchangedSince("b", asked));
    EXPECT_TRUE(cache.unchangedSince("b", cache.stamp()));
    // Kept whatever changed since: the reader reads the changed items again.
    EXPECT_NE(cache.keptEvents(Watch::watching, monday, tuesday, utc()), nullptr);
    // Taking hands the events out and removes them, so the lookup after it finds nothing.
    EXPECT_TRUE(cache.takeEvents(Watch::watching, monday, tuesday, utc()).has_value());
    EXPECT_EQ(cache.keptEvents(Watch::watching, monday, tuesday, utc()), nullptr);
}

TEST(EdsReadCacheTest, AChangeNotKnownItemByItemForgetsEverythingRead)
{
    struct Case {
        const char* name;
        std::vector<std::string> touchedItems; // empty: touched()
    };
    // One empty UID is enough: {"a", ""} is handled like a change of the whole calendar, although
    // "a" is named.
    for (const Case& c : {Case{"the calendar", {}}, Case{"an item without UID", {"a", ""}}}) {
        StampCounter stamps;
        ReadCache cache;
        cache.watchStarted(stamps);
        const std::uint64_t asked = cache.stamp();
        cache.keepEvents(Watch::watching, asked, monday, tuesday, utc(), block({event("a", monday)}));
        // Fills the item records and the texts read again as well, so the checks below cover each
        // store and not just the windows.
        cache.items().keepRecord("a", std::nullopt, utc(), event("a", monday));
        cache.readAgainAs({{"a", {7}}});
        if (c.touchedItems.empty())
            cache.touched(stamps);
        else
            EXPECT_FALSE(cache.itemsTouched(stamps, c.touchedItems)) << c.name;
        EXPECT_EQ(cache.keptEvents(Watch::watching, monday, tuesday, utc()), nullptr) << c.name;
        EXPECT_EQ(cache.items().size(), 0u) << c.name;
        EXPECT_FALSE(cache.isReadAgain("a", 7)) << c.name;
        // "z" was never read or named in a change, but after such a change no item can be vouched
        // for.
        EXPECT_FALSE(cache.unchangedSince("z", asked)) << c.name;
        // A read asked before the change is not kept.
        cache.keepEvents(Watch::watching, asked, monday, tuesday, utc(), block({event("a", monday)}));
        EXPECT_EQ(cache.keptEvents(Watch::watching, monday, tuesday, utc()), nullptr) << c.name;
    }
}

TEST(EdsReadCacheTest, AChangedItemIsForgottenAloneWithItsTextsReadAgain)
{
    StampCounter stamps;
    ReadCache cache;
    cache.watchStarted(stamps);
    cache.items().keepRecord("a", std::nullopt, utc(), event("a", monday));
    cache.items().keepRecord("b", std::nullopt, utc(), event("b", monday));
    cache.readAgainAs({{"a", {1, 2}}, {"b", {3}}});
    EXPECT_TRUE(cache.isReadAgain("a", 2));
    // 3 was given for "b" only; a match under another item must not count.
    EXPECT_FALSE(cache.isReadAgain("a", 3));

    ASSERT_TRUE(cache.itemsTouched(stamps, {"a"}));
    EXPECT_FALSE(cache.isReadAgain("a", 1));
    EXPECT_TRUE(cache.isReadAgain("b", 3));
    // Looked up with the same arguments it was kept under, so a miss means it was forgotten; "b"
    // shows that the others stay.
    EXPECT_FALSE(cache.items().record("a", std::nullopt, utc()).has_value());
    EXPECT_TRUE(cache.items().record("b", std::nullopt, utc()).has_value());
}

TEST(EdsReadCacheTest, ReadsOfAStartingViewAreReadAgainOnceItWatches)
{
    StampCounter stamps;
    ReadCache cache;
    cache.touched(stamps);
    const std::uint64_t early = cache.stamp();
    // Nothing is asked for yet, but the cache remembers the window and hands it back when the view
    // begins to watch.
    EXPECT_FALSE(cache.keepEvents(Watch::starting, early, monday, tuesday, utc(), block({})));
    EXPECT_FALSE(cache.keepEvents(Watch::starting, early, tuesday, wednesday, utc(), block({})));

    const std::vector<ReadCache::Window> again = cache.watchStarted(stamps);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].from, monday);
    EXPECT_EQ(again[1].from, tuesday);
    // The windows are handed out once; a second start must not cause the same reads again.
    EXPECT_TRUE(cache.watchStarted(stamps).empty());

    // Asked before the view watched, answered after: read again, not kept.
    const auto readAgain = cache.keepEvents(Watch::watching, early, monday, tuesday, utc(), block({}));
    // The stamp is older than the start of the watch, so changes in between could have been
    // missed; the caller gets the window back to read again.
    ASSERT_TRUE(readAgain.has_value());
    EXPECT_EQ(readAgain->to, tuesday);
    EXPECT_EQ(cache.keptEvents(Watch::watching, monday, tuesday, utc()), nullptr);
}

TEST(EdsReadCacheTest, WindowsThatTogetherCoverAReadMakeItEachRecordOnce)
{
    StampCounter stamps;
    ReadCache cache;
    cache.watchStarted(stamps);
    const std::uint64_t first = cache.stamp();
    // "long" starts 23 hours after monday and is handed over in both windows, so joining them has
    // a duplicate to drop.
    cache.keepEvents(Watch::watching, first, monday, tuesday, utc(),
                     block({event("a", monday), event("long", monday + std::chrono::hours(23))}));
    // Moves the stamp on between the two reads, so the windows carry different stamps; "x" is in
    // neither of them.
    cache.itemsTouched(stamps, {"x"});
    cache.keepEvents(Watch::watching, cache.stamp(), tuesday, wednesday, utc(),
                     block({event("long", monday + std::chrono::hours(23)), event("b", tuesday)}));

    const auto covering = cache.coveringEvents(Watch::watching, monday, wednesday, utc());
    ASSERT_TRUE(covering.has_value());
    EXPECT_EQ(covering->stamp, first); // as of the oldest
    std::vector<std::string> identifiers;
    for (const auto& record : *covering->records)
        identifiers.push_back(record.identifier);
    // "long" appears once, at its place in the first window, and the second window adds only "b".
    EXPECT_EQ(identifiers, (std::vector<std::string>{"a", "long", "b"}));
    // One hour beyond the last window is enough for no answer at all; a partly covered read is not
    // returned.
    EXPECT_FALSE(cache.coveringEvents(Watch::watching, monday, wednesday + std::chrono::hours(1), utc()));
    EXPECT_FALSE(cache.coveringEvents(Watch::starting, monday, wednesday, utc()));
}

} // namespace
