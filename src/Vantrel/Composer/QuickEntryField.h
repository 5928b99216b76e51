#pragma once

// The panel's quick-entry field and the row under it, over one
// QuickEntryModel. The field is a self-contained widget for the panel's top
// bar: a capsule with a plus glyph and a one-line editor that reports every
// edit and focus change to the model and hands Return (Shift: the full form),
// Escape and the arrow keys to it. The hint row shows the typing tip, the
// recognised chips, an error, or the confirmation with its Undo link; it is
// empty (and hidden) while the hint is hidden, and never asks for width. For
// assistive technology the row is a notification named by what it shows, so
// a screen reader reads out each new hint (the recognised sentence, "Added
// ..." after Return) while the caret stays in the field.
//
// Main thread only. Both widgets observe the model for as long as they live;
// the model must outlive them.

#include "Platform/Signal.h"
#include "Vantrel/Composer/QuickEntryModel.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vantrel {

// The one-line editor inside the capsule.
class QuickEntryLineEdit final : public QLineEdit {
    Q_OBJECT
public:
    explicit QuickEntryLineEdit(QuickEntryModel& model, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QuickEntryModel& model_;
};

class QuickEntryField final : public QWidget {
    Q_OBJECT
public:
    explicit QuickEntryField(QuickEntryModel& model, QWidget* parent = nullptr);
    ~QuickEntryField() override;

    QuickEntryLineEdit* lineEdit() const { return edit_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Field and hint-row height by scale: 26, 28, 30.
    static int heightFor(QuickEntryScale scale);
    static int fontPixelsFor(QuickEntryScale scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QuickEntryModel& model_;
    QuickEntryLineEdit* edit_;
    std::int64_t handledFocusRequest_ = 0;
    double drawnShake_ = 0;
    Connection observer_;
};

class QuickEntryHintRow final : public QWidget {
    Q_OBJECT
public:
    explicit QuickEntryHintRow(QuickEntryModel& model, QWidget* parent = nullptr);
    ~QuickEntryHintRow() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QPushButton* undoButton() const { return undo_; }
    static constexpr const char* tipText = "Try: Lunch with Vod tomorrow 1pm 45m /Work";
    static constexpr const char* chipsHelpText = "Return to add, Shift+Return for the full form";

    // Where the chips and the help text after them go in a row `width`
    // wide. The row never grows: what does not fit is left out whole from
    // the trailing end, so no chip or text is drawn cut through.
    struct ChipPlacement {
        QString text; // elided to the chip's widest text
        QRect capsule;
        bool isDefault = false;
    };
    struct ChipLayout {
        std::vector<ChipPlacement> chips; // those shown, in order
        std::optional<QRect> help;        // the help text, when it fits
    };
    static ChipLayout chipLayout(const std::vector<QuickEntryChip>& chips, int width, int height);
    // The line a failure shows in a row `width` wide: the whole message
    // when it fits; else its leading whole sentences that fit, when its
    // first one does; else the message cut at the end with "…". The row's
    // tooltip always has the whole message.
    static QString errorLine(const QString& message, const QFontMetrics& metrics, int width);
    const QuickEntryHint& shownHint() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    QuickEntryModel& model_;
    QPushButton* undo_;
    QuickEntryHint shown_;
    Connection observer_;
};

} // namespace vantrel
