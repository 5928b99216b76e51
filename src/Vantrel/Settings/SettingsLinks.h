#pragma once

// Fixed help addresses that settings labels link to.

#include <QUrl>

namespace vantrel {

class SettingsLinks {
public:
    SettingsLinks() = delete;

    // The date field symbol table of Unicode Technical Standard #35: the
    // letters of clock patterns.
    static const QUrl& datePatternReference();
};

} // namespace vantrel
