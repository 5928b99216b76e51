#pragma once

// A one-line label of plain text that gives way to its neighbours: when it is
// given less width than its text needs, it shows the text cut after a whole
// word with "…" (or, when not even the first word fits, cut with "…" where
// the width ends). The whole text stays its tool tip and accessible name.
// It asks for the width of its whole text and takes less without complaint.
//
// Main thread only.

#include <QLabel>
#include <QString>

class QFontMetrics;

namespace vantrel {

class WordElidedLabel final : public QLabel {
public:
    explicit WordElidedLabel(QString text, QWidget* parent = nullptr);

    const QString& fullText() const { return full_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The text as it fits `width`: whole, or whole words followed by "…".
    static QString elide(const QString& text, const QFontMetrics& metrics, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    QString full_;
};

} // namespace vantrel
