#pragma once
// Untrusted text (titles, notes, locations, names) shown by Qt: labels and
// tool tips would guess rich text from a "<", so every such text goes
// through here, and its directional controls are made harmless by
// isolatedText() (CalendarCore/Support/UntrustedText.h) so they cannot
// reorder or disguise the text around it.

#include <QString>

#include <string>

class QLabel;
class QWidget;

namespace vantrel {

struct PlainText {
    static QString from(const std::string& text) { return QString::fromStdString(text); }
    // Text from outside (an event's title, location, a person's name), its
    // directional controls made harmless.
    static QString untrusted(const std::string& text);
    // A tool tip that shows the text literally (tool tips have no plain-text switch).
    static QString toolTip(const QString& text);
    static QString toolTip(const std::string& text) { return toolTip(from(text)); }
    // Gives the widget that tool tip, and the text itself as its description
    // for assistive technology (which would otherwise read the tool tip's
    // markup).
    static void setToolTip(QWidget& widget, const QString& text);
    // Sets the label's format to plain text, then the text.
    static void set(QLabel* label, const QString& text);
    // A new label (no parent yet) showing the text literally.
    static QLabel* label(const QString& text);
};

} // namespace vantrel
