/*
 * Checks that a callable wrapped by a LifetimeGuard runs while the guard stands and is dropped
 * once the guard is destroyed or ended. Owner posts wrapped work to a ManualExecutor, which holds
 * it until runUntilIdle, so a test can destroy the owner in between; the other tests call the
 * wrapped callables directly.
 */
#include "Platform/LifetimeGuard.h"

#include "Platform/ManualExecutor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace vantrel;

namespace {
namespace VANTREL_TEST_FILE {

// An owner in the usual shape: it posts work that may run after it is gone.
class Owner {
public:
    Owner(Executor& main, std::vector<std::string>& log) : main_(main), log_(log) {}
    void postNote(std::string note)
    {
        // The raw this is used only when the call gets past the guard; note is captured by value
        // because the task runs after postNote has returned.
        main_.post(guard_.wrap([this, note] { log_.push_back(note); }));
    }

private:
    Executor& main_;
    std::vector<std::string>& log_;
    // Members are destroyed in reverse order, so the guard, declared last, goes before the
    // references that wrapped calls use.
    LifetimeGuard guard_;
};

TEST(LifetimeGuardTest, WrappedCallsRunWhileTheOwnerLivesAndAreDroppedAfter)
{
    ManualExecutor main;
    std::vector<std::string> log;
    auto owner = std::make_unique<Owner>(main, log);
    owner->postNote("first");
    main.runUntilIdle();
    owner->postNote("second");
    owner.reset();
    EXPECT_EQ(main.runUntilIdle(), 1u); // the task still runs, and does nothing
    EXPECT_EQ(log, std::vector<std::string>{"first"});
}

TEST(LifetimeGuardTest, ArgumentsReachTheCallableAndCopiesShareTheGuard)
{
    std::vector<std::string> heard;
    std::function<void(int, const std::string&)> copy;
    {
        LifetimeGuard guard;
        auto wrapped = guard.wrap([&](int n, const std::string& text) { heard.push_back(std::to_string(n) + text); });
        copy = wrapped;
        wrapped(1, "a");
        copy(2, "b");
    }
    copy(3, "c");
    EXPECT_EQ(heard, (std::vector<std::string>{"1a", "2b"}));
}

TEST(LifetimeGuardTest, EndingTheGuardDropsCallsWrappedBeforeAndAfter)
{
    LifetimeGuard guard;
    int calls = 0;
    auto before = guard.wrap([&] { ++calls; });
    guard.end();
    auto after = guard.wrap([&] { ++calls; });
    before();
    after();
    EXPECT_EQ(calls, 0);
}

TEST(LifetimeGuardTest, ACallMayDestroyTheOwnerOfItsGuard)
{
    auto guard = std::make_optional<LifetimeGuard>();
    int calls = 0;
    // The first call destroys the guard from inside the callable it protects; the second is
    // dropped, so calls stays at 1.
    std::function<void()> wrapped = guard->wrap([&] {
        ++calls;
        guard.reset();
    });
    wrapped();
    wrapped();
    EXPECT_EQ(calls, 1);
}

TEST(LifetimeGuardTest, AnAnsweringCallFallsBackOnceTheGuardIsGone)
{
    auto guard = std::make_optional<LifetimeGuard>();
    // The second callable answers in place of the first once the guard is gone: 3 gives 6 before
    // the reset and -3 after.
    const std::function<int(int)> twice = guard->wrap([](int n) { return 2 * n; }, [](int n) { return -n; });
    EXPECT_EQ(twice(3), 6);
    guard.reset();
    EXPECT_EQ(twice(3), -3);
}

} // namespace VANTREL_TEST_FILE
} // namespace
