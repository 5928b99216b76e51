#pragma once

// Quick entry as the panel places and drives it: builds the quick-entry field
// and its hint row over the application's one quick-entry model, and turns
// the panel's keys into the model's operations (focus, clear as Escape does,
// undo its last change). Main thread only; the model outlives it.

#include "Vantrel/Panel/PanelQuickEntry.h"

namespace vantrel {

class QuickEntryModel;

class QuickEntryPanelWiring final : public PanelQuickEntry {
public:
    explicit QuickEntryPanelWiring(QuickEntryModel& model) : model_(model) {}

    QWidget* fieldView(PanelMetrics metrics, bool accessGranted, QWidget* parent) override;
    QWidget* hintView(QWidget* parent) override;
    void focus() override;
    bool hasText() const override;
    void clear() override;
    void undo() override;

private:
    QuickEntryModel& model_;
};

} // namespace vantrel
