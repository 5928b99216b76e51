#pragma once

// The frames of a window's motion side by side on one sheet, as a person
// would see them on the screen one after the other: each frame stands in a
// column of its own on a backdrop of the desktop's colour, where the window
// stood on the screen at that moment (its edges against the same piece of
// the screen in every column), with a line across the sheet at the edge that
// is meant to stay still. Nothing of it is measured; the tests measure the
// windows themselves and write the sheet for a person to look at.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <vector>

namespace vantrel::test {

class FrameSheet {
public:
    // `area` is the piece of the screen each column shows, in screen
    // coordinates; `fixedEdge` the screen row just outside the edge meant to
    // stay (above a top edge, below a bottom edge).
    FrameSheet(QRect area, int fixedEdge, QColor backdrop)
        : area_(area), fixedEdge_(fixedEdge), backdrop_(std::move(backdrop))
    {}

    // The window's picture at its place on the screen.
    void add(const QImage& window, QPoint topLeft) { frames_.push_back({window, topLeft}); }

    QImage sheet() const
    {
        constexpr int gap = 12;
        const int count = static_cast<int>(frames_.size());
        QImage out(std::max(1, count * (area_.width() + gap) - gap), area_.height(), QImage::Format_ARGB32);
        out.fill(QColor(128, 128, 128));
        QPainter p(&out);
        for (int i = 0; i < count; ++i) {
            const QRect column(i * (area_.width() + gap), 0, area_.width(), area_.height());
            p.fillRect(column, backdrop_);
            p.save();
            p.setClipRect(column);
            const Frame& frame = frames_[static_cast<std::size_t>(i)];
            p.drawImage(column.topLeft() + frame.topLeft - area_.topLeft(), frame.window);
            p.restore();
        }
        // The edge that stays, across every column.
        p.setPen(QPen(QColor(230, 40, 40), 1, Qt::DashLine));
        p.drawLine(0, fixedEdge_ - area_.top(), out.width(), fixedEdge_ - area_.top());
        p.end();
        return out;
    }

private:
    struct Frame {
        QImage window;
        QPoint topLeft;
    };
    QRect area_;
    int fixedEdge_;
    QColor backdrop_;
    std::vector<Frame> frames_;
};

} // namespace vantrel::test
