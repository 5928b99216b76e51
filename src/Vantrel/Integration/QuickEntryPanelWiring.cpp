#include "Vantrel/Integration/QuickEntryPanelWiring.h"

#include "Vantrel/Composer/QuickEntryField.h"
#include "Vantrel/Composer/QuickEntryModel.h"

namespace vantrel {

// The field follows the model, which the application keeps in step with the
// panel's size and access.
QWidget* QuickEntryPanelWiring::fieldView(PanelMetrics, bool, QWidget* parent)
{
    return new QuickEntryField(model_, parent);
}

QWidget* QuickEntryPanelWiring::hintView(QWidget* parent)
{
    return new QuickEntryHintRow(model_, parent);
}

void QuickEntryPanelWiring::focus()
{
    model_.requestFocus();
}

bool QuickEntryPanelWiring::hasText() const
{
    return !model_.text().empty();
}

void QuickEntryPanelWiring::clear()
{
    model_.escape();
}

void QuickEntryPanelWiring::undo()
{
    model_.undoLastChange();
}

} // namespace vantrel
