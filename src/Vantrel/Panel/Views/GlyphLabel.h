#pragma once
// A small widget that shows one of the panel's symbols (PanelGlyphs) in a colour.

#include <QWidget>

namespace vantrel {

class GlyphLabel : public QWidget {
    Q_OBJECT
public:
    GlyphLabel(QString symbol, double side, QColor colour, QWidget* parent = nullptr);
    void setSymbol(QString symbol);
    void setColour(QColor colour);
    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double side_;
    QColor colour_;
};

} // namespace vantrel
