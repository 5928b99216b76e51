#pragma once

// What the service core's writes and reverts share: how a store write's
// failure becomes an EventServiceError, and the feedback of an undo action
// that names no calendar. Private to the service core's files.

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

inline std::string feedbackWithout(std::string_view verb, const std::string& title)
{
    return UndoAction::makeFeedback(verb, title, std::nullopt);
}

} // namespace vantrel
