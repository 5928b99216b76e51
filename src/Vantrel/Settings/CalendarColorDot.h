#pragma once

// The 8 x 8 point dot that shows a calendar's colour beside its title.

#include "CalendarCore/Items/RGBAColor.h"

#include <QColor>
#include <QWidget>

namespace vantrel {

class CalendarColorDot final : public QWidget {
    Q_OBJECT
public:
    static constexpr int diameter = 8;

    explicit CalendarColorDot(const QColor& color, QWidget* parent = nullptr);
    explicit CalendarColorDot(const RGBAColor& color, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);

    static QColor toQColor(const RGBAColor& color);

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

} // namespace vantrel
