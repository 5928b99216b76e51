/*
 * Holds the agenda's content as a flat list model and turns each change into the narrowest notice
 * the views need: a reset when rows or metrics change, a repaint of all rows when shared drawing
 * values change, else a repaint of single rows. Hover, flash levels and the chevron's angle live
 * beside the content and are left alone by setContent(). Rows are addressed by id, and touch()
 * turns an id into a repaint if that row is present.
 */
#include "Vantrel/Panel/Views/AgendaListModel.h"

#include <QSize>

#include <cmath>

#include "CalendarCore/Planning/AgendaBuilder.h"
#include "Vantrel/Panel/Views/AgendaRowText.h"
#include "Vantrel/Panel/Views/PlainText.h"

namespace vantrel {

AgendaListModel::AgendaListModel(AgendaContent content, QObject* parent)
    : QAbstractListModel(parent), content_(std::move(content))
{}

void AgendaListModel::setContent(AgendaContent content)
{
    if (content == content_)
        return;
    // Metrics count as a row change because the size hints depend on them.
    const bool rowsChanged = content.rows != content_.rows || content.metrics != content_.metrics;
    const bool drawingChanged = content.formatting != content_.formatting || content.today != content_.today ||
                                content.now != content_.now || content.showsLocations != content_.showsLocations ||
                                content.palette != content_.palette || content.selectedDate != content_.selectedDate;
    if (rowsChanged) {
        beginResetModel();
        content_ = std::move(content);
        endResetModel();
        return;
    }
    // Copied before the content is replaced; otherwise the rows losing focus or flash would keep
    // their old drawing.
    const auto oldFocus = content_.focusedRowID;
    const auto oldFlash = content_.flashRowID;
    content_ = std::move(content);
    if (drawingChanged) {
        // An empty list has no last row to name in the signal.
        if (!content_.rows.empty())
            emit dataChanged(index(0), index(static_cast<int>(content_.rows.size()) - 1));
        return;
    }
    // When focus moves from one row to another, both are repainted; unset ids are skipped by
    // touch().
    for (const auto& id : {oldFocus, oldFlash, content_.focusedRowID, content_.flashRowID})
        touch(id);
}

void AgendaListModel::setHoveredRowID(std::optional<std::string> id)
{
    if (id == hoveredRowID_)
        return;
    const auto old = std::exchange(hoveredRowID_, std::move(id));
    touch(old);
    touch(hoveredRowID_);
}

// A level set for the row wins; without one, the content's flash row counts as fully lit.
double AgendaListModel::flashLevel(const std::string& id) const
{
    if (const auto found = flashLevels_.find(id); found != flashLevels_.end())
        return found->second;
    return content_.flashRowID == id ? 1.0 : 0.0;
}

void AgendaListModel::setFlashLevel(const std::string& id, std::optional<double> level)
{
    // Compares what is shown, not what is stored: removing a level of 1 from the content's flash
    // row changes nothing and sends no signal.
    const double before = flashLevel(id);
    if (level)
        flashLevels_[id] = *level;
    else
        flashLevels_.erase(id);
    if (flashLevel(id) != before)
        touch(id);
}

namespace {

const AgendaRow* overdueHeading(const std::vector<AgendaRow>& rows)
{
    for (const AgendaRow& row : rows)
        if (std::holds_alternative<AgendaRow::OverdueHeading>(row.kind()))
            return &row;
    return nullptr;
}

} // namespace

// An angle that was set overrides the resting one, which is 90 for an expanded heading and 0 for a
// folded or absent one.
double AgendaListModel::chevronAngle() const
{
    if (chevronAngle_)
        return *chevronAngle_;
    const AgendaRow* heading = overdueHeading(content_.rows);
    return heading && std::get<AgendaRow::OverdueHeading>(heading->kind()).isExpanded ? 90 : 0;
}

void AgendaListModel::setChevronAngle(std::optional<double> angle)
{
    const double before = chevronAngle();
    chevronAngle_ = angle;
    if (chevronAngle() != before)
        if (const AgendaRow* heading = overdueHeading(content_.rows))
            touch(heading->id());
}

// An id whose row has left the agenda is ignored, so callers may pass old ones.
void AgendaListModel::touch(const std::optional<std::string>& id)
{
    if (!id)
        return;
    if (const auto i = indexOfRow(*id))
        emit dataChanged(index(*i), index(*i));
}

// The pointer goes into the content's own rows and must not be kept across setContent().
const AgendaRow* AgendaListModel::row(int i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= content_.rows.size())
        return nullptr;
    return &content_.rows[static_cast<std::size_t>(i)];
}

std::optional<int> AgendaListModel::indexOfRow(const std::string& id) const
{
    for (std::size_t i = 0; i < content_.rows.size(); ++i)
        if (content_.rows[i].id() == id)
            return static_cast<int>(i);
    return std::nullopt;
}

int AgendaListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(content_.rows.size());
}

QVariant AgendaListModel::data(const QModelIndex& index, int role) const
{
    const AgendaRow* r = row(index.row());
    if (!r)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QString::fromStdString(AgendaRowText::rowAccessibilityLabel(*r, content_.selectedDate, content_.today,
                                                                           content_.now, content_.formatting));
    case Qt::ToolTipRole:
        if (const DayItem* item = r->item())
            return PlainText::toolTip(PlainText::untrusted(item->title));
        return {};
    case Qt::SizeHintRole:
        // Rows take the list's width (less a scroll bar when one shows).
        return QSize(0, static_cast<int>(std::lround(AgendaBuilder::rowHeight(*r, content_.metrics))));
    case RowIndexRole:
        return index.row();
    default:
        return {};
    }
}

Qt::ItemFlags AgendaListModel::flags(const QModelIndex& index) const
{
    const AgendaRow* r = row(index.row());
    if (!r)
        return Qt::NoItemFlags;
    // Rows that can't take focus stay enabled but can't be selected.
    return r->isFocusable() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

} // namespace vantrel
