#pragma once

// Our own small set of symbols, drawn with QPainter, for the names the
// application uses: "checkmark.circle.fill", "exclamationmark.circle.fill",
// "exclamationmark.triangle.fill", "arrow.down.circle.fill", "checklist", "calendar",
// "pencil.and.list.clipboard", "lock.shield", "mappin". Any other name draws a plain
// filled circle.

#include <QColor>
#include <QRectF>

#include <string_view>

class QPainter;

namespace vantrel {

class SymbolGlyph {
public:
    SymbolGlyph() = delete;

    // Draws the symbol fitted into the square centred in `box`, in `color`
    // (cut-outs of the filled symbols show what lies beneath).
    static void paint(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color);

    static bool isKnown(std::string_view name);
};

} // namespace vantrel
