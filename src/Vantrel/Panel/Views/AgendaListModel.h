#pragma once
// The agenda's rows as a Qt list model: one entry per AgendaRow, its height
// from AgendaBuilder::rowHeight and its spoken text as the accessible text.
// Holds the whole AgendaContent so that the delegate draws from one place.
// Focus and flash changes repaint only the rows they touch.

#include <QAbstractListModel>

#include <map>
#include <optional>
#include <string>

#include "Vantrel/Panel/Views/AgendaContent.h"

namespace vantrel {

class AgendaListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowIndexRole = Qt::UserRole + 1 };

    explicit AgendaListModel(AgendaContent content, QObject* parent = nullptr);

    const AgendaContent& content() const { return content_; }
    // Resets the list when the rows change; otherwise repaints the rows whose
    // focus, flash or drawing inputs changed.
    void setContent(AgendaContent content);

    const AgendaRow* row(int index) const;
    std::optional<int> indexOfRow(const std::string& id) const;

    // The row under the pointer, drawn with the hover fill.
    const std::optional<std::string>& hoveredRowID() const { return hoveredRowID_; }
    void setHoveredRowID(std::optional<std::string> id);

    // How far a row shows its flash fill, from 0 (not at all) to 1: the
    // level a fade has reached, else 1 for the flashed row and 0 for others.
    double flashLevel(const std::string& id) const;
    // Sets the level of a fade under way; none: the content's again.
    void setFlashLevel(const std::string& id, std::optional<double> level);

    // How far the overdue heading's chevron is turned, in degrees: the angle
    // a turn has reached, else 90 when the block is expanded and 0 when not.
    double chevronAngle() const;
    // Sets the angle of a turn under way; none: the content's again.
    void setChevronAngle(std::optional<double> angle);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void touch(const std::optional<std::string>& id);

    AgendaContent content_;
    std::optional<std::string> hoveredRowID_;
    std::map<std::string, double> flashLevels_;
    std::optional<double> chevronAngle_;
};

} // namespace vantrel
