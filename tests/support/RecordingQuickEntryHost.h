#pragma once
// A stand-in for the application's answer to quick entry: every save, every
// hand-over to the full composer, every move to the month grid and every
// beep is recorded.

#include "Vantrel/Composer/QuickEntryModel.h"

#include <vector>

namespace vantrel::testsupport {

class RecordingQuickEntryHost : public QuickEntryHost {
public:
    std::vector<QuickEntrySave> saves;
    std::vector<EventDraft> fullForms;
    std::vector<ReminderDraft> reminderForms;
    int focusGrid = 0;
    int beeps = 0;

    void onSaved(QuickEntrySave save) override { saves.push_back(std::move(save)); }
    void onOpenFullForm(EventDraft draft) override { fullForms.push_back(std::move(draft)); }
    void onOpenReminderForm(ReminderDraft reminder) override { reminderForms.push_back(std::move(reminder)); }
    void onFocusGrid() override { ++focusGrid; }
    void beep() override { ++beeps; }
};

} // namespace vantrel::testsupport
