#pragma once
// A stand-in for the application's answer to the composer window: undo goes
// to `undo`, the zone menu offers `zones`, and every opening, closing, save,
// delete, failure and request to try the service again or to open the access
// settings is recorded.

#include "Vantrel/Composer/ComposerHost.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel::testsupport {

class RecordingComposerHost : public ComposerHost {
public:
    UndoManager* undo = nullptr;
    std::vector<std::string> zones;

    int opens = 0;
    int closes = 0;
    // The id of each save, and the confirmation of each save and delete.
    std::vector<std::string> saved;
    std::vector<ComposerFeedback> feedback;
    std::vector<std::string> failures;
    int serviceTries = 0;
    int accessSettingsOpened = 0;
    int beeps = 0;

    UndoManager* undoManager() override { return undo; }
    void willOpen() override { ++opens; }
    void didClose() override { ++closes; }
    void didSave(std::string id, std::optional<DayDate>, ComposerFeedback confirmation) override
    {
        saved.push_back(std::move(id));
        feedback.push_back(std::move(confirmation));
    }
    void didDelete(ComposerFeedback confirmation) override { feedback.push_back(std::move(confirmation)); }
    void didFail(std::string message) override { failures.push_back(std::move(message)); }
    std::vector<std::string> extraTimeZoneIdentifiers() const override { return zones; }
    void tryServiceAgain() override { ++serviceTries; }
    void openAccessSettings() override { ++accessSettingsOpened; }
    void beep() override { ++beeps; }
};

} // namespace vantrel::testsupport
