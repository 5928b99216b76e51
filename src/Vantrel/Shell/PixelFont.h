#pragma once

// The application's font at a size in pixels (device-independent: the
// windows' measures are given in pixels, not points) and a weight.

#include <QFont>

namespace vantrel {

QFont pixelFont(double pixels, QFont::Weight weight = QFont::Normal);

} // namespace vantrel
