#pragma once
// Draws every kind of agenda row (overdue heading, day heading, item, now
// line, empty day, nothing in range) and finds what a point of a row hits:
// the checkbox of a reminder, the Join button of a meeting, the overdue
// heading's toggle, or the row itself. No widget per row.

#include <QStyledItemDelegate>

#include <map>
#include <string>

#include "Vantrel/Panel/Views/AgendaListModel.h"
#include "Vantrel/Panel/Views/AgendaRowText.h"

namespace vantrel {

class AgendaItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Hit { none, row, checkbox, join, overdueToggle };

    // The parts of an item row inside its rectangle.
    struct ItemLayout {
        QRectF leading;     // the 14-wide column of the colour bar or checkbox
        QRectF checkboxHit; // 24 x 24 around the checkbox
        QRectF time;
        QRectF text;
        QRectF join; // the Join capsule or the video symbol; empty without a meeting link
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    ItemLayout itemLayout(const AgendaContent& content, const DayItem& item, const QRectF& rect) const;
    // Resting on a Join button shows the button's tip, elsewhere the row's.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // "Join <provider> meeting (Ctrl+J)", with the key that joins the next meeting.
    static QString joinToolTip(const DayItem& item);
    Hit hitTest(const AgendaContent& content, const AgendaRow& row, const QRectF& rect, QPointF point) const;

    // The width of the time column for a size class and locale: the widest of
    // three sample times, "until" and "all-day", rounded up to a multiple of
    // 4 and at least 44. Measured once per size class and locale.
    double timeColumnWidth(const PanelMetrics& metrics, const DateRangeFormatting& formatting) const;

    // A line of the time column as it is drawn `width` wide: its text in the
    // font, else set up to a fifth smaller, else its shorter form likewise;
    // cut with "…" only when none of them fits.
    struct FittedLine {
        QString text;
        QFont font;
    };
    static FittedLine fittedTimeLine(const AgendaRowText::TimeLine& line, const QFont& font, double width);

private:
    void paintItem(QPainter& p, const AgendaContent& content, const AgendaRow& row, const AgendaRow::Item& item,
                   const QRectF& rect, bool hovered, double flash) const;
    // Paints the row's highlight; returns its fill (transparent for none).
    // `flash`: how far the flash fill shows, 0 not at all, 1 wholly.
    QColor paintRowFill(QPainter& p, const AgendaContent& content, const QRectF& rect, bool hovered, bool focused,
                        double flash) const;

    mutable std::map<std::string, double> timeColumnWidths_;
};

} // namespace vantrel
