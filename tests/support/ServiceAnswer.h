#pragma once

// Waits on the test's thread for an answer handed to a callback (the event
// service's completions). The promise is shared with the callback, so an
// answer that comes after the wait gave up lands in it harmlessly instead of
// in a promise that is gone.

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vantrel::test {

// Calls `start` with the callback that takes the answer (a T); throws when
// none came within `limit`. The limit only ends a test whose service never
// answers: it is longer than the calendar store's own limits (connecting,
// reading each calendar) add up to when a dozen test programs share two
// cores, so an answer that is merely slow still arrives.
template <typename T, typename Start>
T awaitAnswer(Start start, std::chrono::seconds limit = std::chrono::seconds(180))
{
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    start([promise](T value) { promise->set_value(std::move(value)); });
    if (future.wait_for(limit) != std::future_status::ready)
        throw std::runtime_error("the service did not answer");
    return future.get();
}

} // namespace vantrel::test
