/*
 * Drives a state machine that turns bursts of change notifications into few refetches, using
 * made-up times instead of a clock. Calls go in as changes, timer firings and refetch starts or
 * ends, and most answer with an action for the caller: do nothing, wait until an instant, or
 * refetch. The tables feed a sequence of such calls to one object, so a step's answer depends on
 * the steps before it. The remaining tests look at the fields between calls, at how the
 * constructor adjusts its delays, and at extreme delays.
 */
#include "CalendarCore/Items/ChangeCoalescer.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using vantrel::ChangeCoalescer;
using vantrel::Instant;
using Action = ChangeCoalescer::Action;

namespace {
namespace VANTREL_TEST_FILE {

// Times in the tables are seconds after an arbitrary origin.
const Instant origin = vantrel::instantFromSeconds(1'800'000'000.0);
Instant at(double seconds)
{
    return vantrel::addingSeconds(origin, seconds);
}

enum class Call { change, timer, started, finished, reset };

struct Step {
    Call call;
    double time;     // ignored for started and reset
    Action expected; // ignored for started and reset
};

Action wait(double seconds)
{
    return Action::wait(at(seconds));
}
const Action none = Action::none();
const Action refetch = Action::refetch();

// Gives the wait time relative to the origin, so a failure message can be read against the table.
std::string describe(const Action& a)
{
    switch (a.kind) {
    case Action::Kind::none:
        return "none";
    case Action::Kind::refetch:
        return "refetch";
    case Action::Kind::wait:
        return "wait(" + std::to_string(vantrel::secondsBetween(origin, a.until)) + ")";
    }
    return "?";
}

// The state carries over from step to step, so after one failed step the later ones may fail as a
// consequence; the first failure is the one to read.
void run(ChangeCoalescer& c, const std::vector<Step>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        Action got = none;
        switch (s.call) {
        case Call::change:
            got = c.changeArrived(at(s.time));
            break;
        case Call::timer:
            got = c.timerFired(at(s.time));
            break;
        case Call::finished:
            got = c.refetchFinished(at(s.time));
            break;
        case Call::started:
            c.refetchStarted();
            // There is no action to compare for this call, so the check after the switch is
            // skipped.
            continue;
        case Call::reset:
            c.reset();
            continue;
        }
        EXPECT_EQ(got, s.expected) << "step " << i << " at " << s.time << ": got " << describe(got) << ", want "
                                   << describe(s.expected);
    }
}

struct Timeline {
    const char* name;
    std::vector<Step> steps;
};

class CoalescerTimeline : public ::testing::TestWithParam<Timeline> {};

TEST_P(CoalescerTimeline, ActionsFollowTheTable)
{
    ChangeCoalescer c(0.25, 1.0);
    run(c, GetParam().steps);
}

// The coalescer waits 0.25 after the latest change, but at most 1.0 after the first of the burst.
// A change at 0.8 would give 1.05 and is capped at 1.0; one at 0.9 leaves the deadline at 1.0, so
// the answer is none and the caller's timer stays valid. A change during a refetch is only
// remembered: when the refetch ends at 2.0, a new wait runs to 2.25.
const Timeline timelines[] = {
    {"SingleNotification", {{Call::change, 0, wait(0.25)}, {Call::timer, 0.25, refetch}}},
    {"SecondNotificationPushesDeadline",
     {{Call::change, 0, wait(0.25)}, {Call::change, 0.1, wait(0.35)}, {Call::timer, 0.35, refetch}}},
    {"BurstCappedAtMaximum",
     {{Call::change, 0.0, wait(0.25)},
      {Call::change, 0.1, wait(0.35)},
      {Call::change, 0.2, wait(0.45)},
      {Call::change, 0.3, wait(0.55)},
      {Call::change, 0.4, wait(0.65)},
      {Call::change, 0.5, wait(0.75)},
      {Call::change, 0.6, wait(0.85)},
      {Call::change, 0.7, wait(0.95)},
      {Call::change, 0.8, wait(1.0)},
      {Call::change, 0.9, none},
      {Call::timer, 1.0, refetch}}},
    {"EarlyTimerReArms",
     {{Call::change, 0, wait(0.25)},
      {Call::change, 0.1, wait(0.35)},
      {Call::timer, 0.30, wait(0.35)},
      {Call::timer, 0.35, refetch}}},
    {"StaleTimerAfterDeadlineMovedIsHarmless",
     {{Call::change, 0, wait(0.25)},
      {Call::change, 0.2, wait(0.45)},
      {Call::timer, 0.25, wait(0.45)},
      {Call::timer, 0.45, refetch},
      {Call::timer, 0.46, none}}},
    {"TimerOnIdleDoesNothing", {{Call::timer, 5, none}}},
    {"NotificationDuringRefetchFollowsUp",
     {{Call::change, 0, wait(0.25)},
      {Call::timer, 0.25, refetch},
      {Call::change, 0.5, none},
      {Call::change, 0.6, none},
      {Call::timer, 0.7, none},
      {Call::finished, 2.0, wait(2.25)},
      {Call::timer, 2.25, refetch},
      {Call::finished, 2.5, none},
      {Call::timer, 3, none}}},
    {"QuietRefetchEndsIdle",
     {{Call::change, 0, wait(0.25)},
      {Call::timer, 0.25, refetch},
      {Call::finished, 2.0, none},
      {Call::change, 3, wait(3.25)}}},
    {"OwnerRefetchClosesTheBurst",
     {{Call::change, 0, wait(0.25)}, {Call::started, 0, none}, {Call::timer, 0.25, none}, {Call::finished, 0.5, none}}},
    {"OwnerRefetchWithChangeFollowsUp",
     {{Call::started, 0, none}, {Call::change, 0.1, none}, {Call::finished, 0.2, wait(0.45)}}},
    {"ResetForgetsEverything",
     {{Call::change, 0, wait(0.25)}, {Call::reset, 0, none}, {Call::timer, 0.25, none}, {Call::change, 1, wait(1.25)}}},
    {"ResetDuringRefetchDropsFollowUp",
     {{Call::change, 0, wait(0.25)},
      {Call::timer, 0.25, refetch},
      {Call::change, 0.3, none},
      {Call::reset, 0, none},
      {Call::finished, 0.5, none}}},
    {"EarlierNotificationTimeNeverMovesDeadlineBack",
     {{Call::change, 1, wait(1.25)}, {Call::change, 0.5, none}, {Call::timer, 1.25, refetch}}},
    {"EqualCandidateKeepsDeadline",
     {{Call::change, 0, wait(0.25)}, {Call::change, 0, none}, {Call::timer, 0.25, refetch}}},
};

// googletest needs names that are unique within the suite and made of letters, digits and
// underscores, which limits what a timeline may be called.
INSTANTIATE_TEST_SUITE_P(Timelines, CoalescerTimeline, ::testing::ValuesIn(timelines),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ChangeCoalescer, StateAfterTransitions)
{
    ChangeCoalescer c(0.25, 1.0);
    EXPECT_FALSE(c.isWaiting());
    c.changeArrived(at(0));
    c.changeArrived(at(0.1));
    EXPECT_TRUE(c.isWaiting());
    // Two changes in one burst: burstStart stays at the first, while the deadline follows the
    // second, 0.1 + 0.25 = 0.35.
    EXPECT_EQ(c.pendingChanges, 2);
    EXPECT_EQ(c.burstStart, at(0));
    EXPECT_EQ(c.deadline, at(0.35));
    c.timerFired(at(0.35));
    EXPECT_FALSE(c.isWaiting());
    EXPECT_TRUE(c.isRefetching);
    EXPECT_EQ(c.pendingChanges, 0);
    c.changeArrived(at(0.4));
    // During a refetch a change sets the flag and leaves the count alone. When the refetch ends,
    // the flag is traded for one pending change, however many arrived.
    EXPECT_TRUE(c.changedWhileRefetching);
    EXPECT_EQ(c.pendingChanges, 0);
    c.refetchFinished(at(1));
    EXPECT_FALSE(c.isRefetching);
    EXPECT_FALSE(c.changedWhileRefetching);
    EXPECT_EQ(c.pendingChanges, 1);
    c.reset();
    // A reset object equals a new one with the same delays, so reset() has to clear the state but
    // keep the delays.
    EXPECT_EQ(c, ChangeCoalescer(0.25, 1.0));
    EXPECT_EQ(c.hash(), ChangeCoalescer(0.25, 1.0).hash());
}

TEST(ChangeCoalescer, InitNormalisesDelays)
{
    struct Case {
        double delay, maximum, wantDelay, wantMaximum;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A negative or NaN delay becomes 0. A maximum that is NaN or below the delay is raised to the
    // delay, so {2, 1} gives 2 and 2.
    const Case cases[] = {
        {0.25, 1.0, 0.25, 1.0}, {-1, 5, 0, 5}, {2, 1, 2, 2}, {0, 0, 0, 0}, {nan, 1, 0, 1}, {0.5, nan, 0.5, 0.5},
    };
    for (const Case& k : cases) {
        const ChangeCoalescer c(k.delay, k.maximum);
        EXPECT_EQ(c.delay, k.wantDelay);
        EXPECT_EQ(c.maximumDelay, k.wantMaximum);
        EXPECT_FALSE(c.isWaiting());
        EXPECT_FALSE(c.isRefetching);
        EXPECT_EQ(c.pendingChanges, 0);
    }
}

TEST(ChangeCoalescer, ZeroDelayRefetchesAtOnce)
{
    ChangeCoalescer c(0, 0);
    // Even without a delay the first answer is a wait, with a deadline of now; the refetch comes
    // from the timer call at the same instant.
    run(c, {{Call::change, 3, wait(3)}, {Call::change, 3, none}, {Call::timer, 3, refetch}});
}

TEST(ChangeCoalescer, HugeDelaysSaturate)
{
    ChangeCoalescer c(1e300, std::numeric_limits<double>::infinity());
    const Action a = c.changeArrived(at(0));
    EXPECT_EQ(a.kind, Action::Kind::wait);
    EXPECT_GT(a.until, at(0));
    // Both changes reach the same saturated deadline, so the second one moves nothing and needs no
    // new timer.
    EXPECT_EQ(c.changeArrived(at(1)), none);
}

TEST(ChangeCoalescer, ActionEquality)
{
    EXPECT_EQ(Action::none(), Action::none());
    EXPECT_NE(Action::none(), Action::refetch());
    EXPECT_NE(wait(1), wait(2));
    EXPECT_EQ(wait(1).hash(), wait(1).hash());
}

} // namespace VANTREL_TEST_FILE
} // namespace
