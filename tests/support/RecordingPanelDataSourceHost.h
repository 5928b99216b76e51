#pragma once
// A stand-in for the application's answer to the panel's data source: its
// undo stack is `undo` (none: nothing is registered), and every failure of
// a completion or of its undo or redo goes to `failures` as its
// description.

#include "Vantrel/Integration/EventPanelDataSource.h"

#include <string>
#include <vector>

namespace vantrel::testsupport {

class RecordingPanelDataSourceHost : public EventPanelDataSource::Host {
public:
    UndoManager* undo = nullptr;
    std::vector<std::string> failures;

    UndoManager* undoManager() override { return undo; }
    void completionFailed(EventServiceError error) override { failures.push_back(error.errorDescription()); }
};

} // namespace vantrel::testsupport
