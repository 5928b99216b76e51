#pragma once

// The identity a new calendar item is saved under (EventDraft::newItemIdentity):
// chosen once by whoever saves the item, at its first attempt, and sent with
// every attempt, so that a store that holds an item created under it already
// changes that item instead of adding a second copy.

#include <string>

namespace vantrel {

// A new random identity: a version 4 UUID in lower-case text
// ("0b8e4f6c-3d2a-4e1f-9a7b-5c6d7e8f9a0b"), which a calendar store can take
// as an iCalendar UID. Any thread.
std::string newItemIdentity();

} // namespace vantrel
