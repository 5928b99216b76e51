#pragma once

// A label of plain text wrapped onto at most a number of lines: a longer
// text shows its first lines and ends the last one with "…". Lines break
// between words, or inside a word too long for a line. The text sets its
// own direction: a right-to-left title reads from the right edge. The whole
// text stays its accessible name and tool tip.
//
// Main thread only.

#include <QLabel>
#include <QString>

class QFont;

namespace vantrel {

class LineLimitedLabel final : public QLabel {
public:
    LineLimitedLabel(QString text, int maxLines, QWidget* parent = nullptr);

    const QString& fullText() const { return full_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The text as shown `width` wide in the font: its lines apart by line
    // separators (U+2028), at most `maxLines` of them, the last ending in
    // "…" when the text needs more.
    static QString limited(const QString& text, const QFont& font, int width, int maxLines);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString shown(int width) const;
    void fit();

    QString full_;
    int maxLines_;
};

} // namespace vantrel
