#pragma once

// A one-line status message of the settings window (the outcome of an export
// or import), coloured by its tone: info in the secondary text colour,
// success green, error orange. Long messages wrap instead of being cut.

#include <QLabel>

namespace vantrel {

class SettingsMessage final : public QLabel {
    Q_OBJECT
public:
    enum class Tone { info, success, error };

    explicit SettingsMessage(QWidget* parent = nullptr);
    SettingsMessage(const QString& text, Tone tone, QWidget* parent = nullptr);

    void setMessage(const QString& text, Tone tone);
    Tone tone() const { return tone_; }

    // The colour of a tone on a palette.
    static QColor color(Tone tone, const QPalette& palette);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    Tone tone_ = Tone::info;
};

} // namespace vantrel
