#pragma once

// The live preview of the menu-bar item in the Menu bar tab: a 24-point
// rounded box with the badge and the label centred in it, drawn by the
// preview model's own IconBuilder and TitleComposer from the same plan the
// tray item would get, so the two cannot differ. The badge is drawn in the
// box's text colour, as the tray draws it in the ink of its panel.
//
// It re-plans when the settings or the preview's clock change and repaints
// only when the picture or the text differ.

#include "Platform/Signal.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace vantrel {

class MenuBarPreviewModel;

class MenuBarPreviewStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 24;

    // The model must outlive the strip.
    explicit MenuBarPreviewStrip(MenuBarPreviewModel& preview, QWidget* parent = nullptr);
    ~MenuBarPreviewStrip() override;

    // What is drawn now: the badge (null when hidden) and the label.
    const QImage& shownImage() const { return image_; }
    const QString& shownTitle() const { return title_; }
    int repaintRequests() const { return repaints_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    MenuBarPreviewModel& preview_;
    QImage image_;
    QString title_;
    int repaints_ = 0;
    Connection observer_;
};

} // namespace vantrel
