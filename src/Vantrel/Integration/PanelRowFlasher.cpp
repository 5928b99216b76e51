/*
 * Keeps one wanted row ID with a deadline, and looks for it at once and again at each change of
 * the agenda rows.
 */
#include "Vantrel/Integration/PanelRowFlasher.h"

#include <algorithm>

namespace vantrel {

PanelRowFlasher::PanelRowFlasher(PanelModel& model, Executor& main, std::function<Instant()> clock)
    : model_(model), main_(main), clock_(std::move(clock))
{
    observerID_ = model_.observe([this](PanelModel::Changes changes) {
        if (changes & PanelModel::agendaRowsChanged)
            flashIfPresent();
    });
}

PanelRowFlasher::~PanelRowFlasher() = default;

void PanelRowFlasher::flash(const std::string& rowID)
{
    pendingID_ = rowID;
    until_ = clock_() + waitLimit;
    flashIfPresent();
}

void PanelRowFlasher::flashIfPresent()
{
    if (!pendingID_)
        return;
    // No timer ends the wait: an expired ID stays pending until the next look drops it here.
    if (clock_() > until_) {
        pendingID_.reset();
        return;
    }
    const auto& rows = model_.agendaRows();
    const std::string id = *pendingID_;
    if (std::none_of(rows.begin(), rows.end(), [&](const AgendaRow& row) { return row.id() == id; }))
        return;
    // Cleared before the post, so another row change in between cannot post a second flash.
    pendingID_.reset();
    // After the model has finished the update that announced the rows.
    main_.post(guard_.wrap([this, id] { model_.flash(id); }));
}

} // namespace vantrel
