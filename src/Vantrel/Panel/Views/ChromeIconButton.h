#pragma once
// The panel's small symbol button: a 24 x 24 square with one symbol, a
// rounded hover (8 %) and pressed (14 %) background, a tool tip and an
// accessible name. Disabled without a tint it draws its symbol dimmed.

#include <QAbstractButton>
#include <QColor>

#include <optional>

#include "Vantrel/Panel/Views/PanelPalette.h"

namespace vantrel {

class ChromeIconButton : public QAbstractButton {
    Q_OBJECT
public:
    ChromeIconButton(QString symbol, double pointSize, double lineWidth, QString help, QString accessibleName,
                     QWidget* parent = nullptr);

    void setSymbol(QString symbol);
    // The symbol's size in points (the button stays 24 x 24).
    void setPointSize(double pointSize);
    double pointSize() const { return pointSize_; }
    void setTint(std::optional<QColor> tint);
    void setPanelPalette(const PanelPalette& palette);
    const QString& symbol() const { return symbol_; }
    bool isHovered() const { return hovered_; }
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    double pointSize_;
    double lineWidth_;
    std::optional<QColor> tint_;
    PanelPalette palette_ = PanelPalette::light();
    bool hovered_ = false;
};

} // namespace vantrel
