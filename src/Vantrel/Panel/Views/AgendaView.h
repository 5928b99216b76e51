#pragma once
// The lower half of the panel: a list view over the agenda rows with one
// delegate drawing them. It routes presses to the row callbacks (checkbox,
// Join, overdue toggle, detail on one click, editor on two, menu on a right
// click), reports hover to the panel model, and scrolls by the rules of the
// agenda: to the top when the selected day changes or the panel is shown,
// just far enough to show a focused or flashed row. A row's flash fill rises
// and falls over 0.3 s, easing out, and the overdue heading's chevron turns
// over 0.15 s, easing in and out (both at once with reduced motion); hover
// and focus show at once. Resting on a Join button shows its own tip.

#include <QListView>
#include <QPointer>
#include <QVariantAnimation>

#include <cstdint>
#include <map>
#include <optional>

#include "Vantrel/Panel/Views/AgendaContent.h"
#include "Vantrel/Panel/Views/AgendaItemDelegate.h"
#include "Vantrel/Panel/Views/AgendaListModel.h"

namespace vantrel {

class AgendaView : public QListView {
    Q_OBJECT
public:
    explicit AgendaView(AgendaContent content, QWidget* parent = nullptr);

    static constexpr int flashFadeMilliseconds = 300;
    static constexpr int chevronTurnMilliseconds = 150;

    const AgendaContent& content() const { return model_->content(); }
    void setContent(AgendaContent content);
    // Who answers presses on rows; null: they do nothing. It outlives the view.
    void setInteraction(AgendaInteraction* interaction) { interaction_ = interaction; }

    // Scrolls to the first row (the panel was shown).
    void scrollToTop();
    // The row's rectangle in global coordinates while it is laid out; the
    // detail popover opens beside it.
    std::optional<QRect> anchor(const std::string& rowID) const;
    std::optional<int> rowAt(QPoint viewportPoint) const;

    // For assistive technology: a row and its controls, their rectangles in
    // viewport coordinates (none when not laid out or not there), and
    // pressing them as a click would.
    enum class AccessiblePart { row, checkbox, join };
    std::optional<QRect> accessibleRect(const std::string& rowID, AccessiblePart part) const;
    void pressAccessible(const std::string& rowID, AccessiblePart part);

    AgendaListModel* listModel() const { return model_; }
    AgendaItemDelegate* delegate() const { return delegate_; }

Q_SIGNALS:
    // The rows or their state changed (setContent).
    void contentChanged();
    // What the rows change in the panel model (the panel view connects them).
    // Each argument is a copy: the change rebuilds the rows it came from.
    void overdueToggleRequested();
    void completionRequested(DayItem item, bool completed);
    void hoveredSpanChanged(std::optional<DayRange> span);
    void hoveredRowChanged(std::optional<std::string> rowID);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void styleScrollBar();
    void setHoveredRow(std::optional<int> index);
    // Moves the row's flash fill from `from` to `to` (0 none, 1 whole).
    void fadeFlash(const std::string& id, double from, double to);
    // Turns the overdue chevron from one angle to another (degrees).
    void turnChevron(double from, double to);
    int clickCount(const QMouseEvent* event);

    AgendaListModel* model_;
    AgendaItemDelegate* delegate_;
    AgendaInteraction* interaction_ = nullptr;
    std::optional<std::string> hoveredID_;
    std::optional<DayRange> hoveredSpan_;
    std::map<std::string, QPointer<QVariantAnimation>> flashFades_;
    QPointer<QVariantAnimation> chevronTurn_;
    struct LastPress {
        std::uint64_t timestamp = 0;
        QPointF position;
        int count = 0;
    };
    std::optional<LastPress> lastPress_;
};

} // namespace vantrel
