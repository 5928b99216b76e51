#pragma once

// The benchmarks' QApplication: on the offscreen platform, so a benchmark of
// widgets runs the same with or without a display and never opens a window.

#include <QApplication>

namespace vantrel::bench {

// The process's QApplication on the offscreen platform, made on first use,
// before any widget.
inline QApplication& offscreenApplication()
{
    static int argc = 1;
    static char name[] = "vantrel-bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

} // namespace vantrel::bench
