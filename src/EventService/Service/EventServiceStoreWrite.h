#pragma once

// What the service's writes and reverts share: how a store write's failure
// becomes an EventServiceError, how a write's failure becomes its result,
// and the feedback of an undo action that names no calendar. Private to the
// event service.

#include "EventService/Records/EventServiceError.h"
#include "EventService/Records/UndoAction.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Store writes: the store's own EventServiceError passes unchanged, any
// other failure becomes a store error with its description.
template <typename Call>
auto storeWrite(Call&& call) -> decltype(call())
{
    try {
        return call();
    } catch (const EventServiceError&) {
        throw;
    } catch (const std::exception& error) {
        throw EventServiceError::store(error.what());
    } catch (...) {
        throw EventServiceError::store("The calendar store failed.");
    }
}

// What `body` returns as a Result, or the error it threw as one: an
// EventServiceError as it is, any other failure as a store error with its
// description.
template <typename Result, typename Body>
Result resultOf(Body&& body)
{
    try {
        return Result(body());
    } catch (const EventServiceError& error) {
        return Result(error);
    } catch (const std::exception& error) {
        return Result(EventServiceError::store(error.what()));
    }
}

inline std::string feedbackWithout(std::string_view verb, const std::string& title)
{
    return UndoAction::makeFeedback(verb, title, std::nullopt);
}

} // namespace vantrel
