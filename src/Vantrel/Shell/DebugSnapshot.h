#pragma once

// Pictures and accessibility text of the application's windows, left on
// disk in a debug run so that a script driving the application can check
// what it shows.
//
// Files go to one directory: VANTREL_SNAPSHOT_DIR in a debug run
// (VANTREL_DEBUG=1), nothing otherwise. Each snapshot has a numbered name,
// the base name, "-" and a count kept per base name from 1 (panel-1,
// panel-2, composer-1). A window snapshot writes <name>.png,
// <name>-ax.txt and <name>-frames.txt (the same elements with their places
// on the screen, so that a script can point at them); writeText writes
// <name>.txt.
//
// Files are private: the directory (and each parent made for it) is created
// with mode 0700, files with 0600, and a file is written beside its target
// and renamed over it, so a symbolic link planted at the target is replaced,
// never followed. Failures write "snapshot failed: " and the reason to the
// debug log; the other file of the same snapshot is still tried.
//
// Main thread only.
//
// For pictures outside a debug run (tests, renders under Xvfb), the static
// savePicture/saveText take an explicit file path and follow the same rules.

#include "Platform/Executor.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QImage;
class QObject;
class QWidget;

namespace vantrel {

class DebugSnapshot {
public:
    // `directory`: where files go; none turns every member into a no-op.
    // `main` runs the delayed captures and must outlive this object.
    DebugSnapshot(std::optional<std::filesystem::path> directory, Executor& main);
    ~DebugSnapshot();
    DebugSnapshot(const DebugSnapshot&) = delete;
    DebugSnapshot& operator=(const DebugSnapshot&) = delete;

    // VANTREL_SNAPSHOT_DIR when VANTREL_DEBUG is exactly "1" and the
    // directory variable is not empty; none otherwise. Read afresh.
    static std::optional<std::filesystem::path> directoryFromEnvironment();

    const std::optional<std::filesystem::path>& directory() const { return directory_; }

    // After `delaySeconds`, when the window still exists and is visible,
    // writes its picture and accessibility text under nextName(name). Does
    // nothing (no scheduling) without a directory. The window is held weakly.
    void capture(QWidget& window, std::string_view name, double delaySeconds);

    // From now on, captures every popup and tooltip window of the
    // application `delaySeconds` after it is shown, named after its class
    // (EventDetailPopover, QMenu; "Popup" or "ToolTip" for a plain widget).
    // Does nothing without a directory.
    void captureShownPopups(double delaySeconds);

    // The base name, "-" and the next count of that base name.
    std::string nextName(std::string_view name);

    // <name>.png with the widget's picture; logs
    // "snapshot: <name>.png <width>x<height>" (logical pixels) on success.
    void writeImage(QWidget& widget, std::string_view name);
    // <name>.png with a picture drawn elsewhere (the tray item has no
    // window); the size logged is the picture's in logical pixels.
    void writeImage(const QImage& image, std::string_view name);
    // <name>.txt with the text (UTF-8).
    void writeText(std::string_view text, std::string_view name);

    // The accessibility tree of the widget and its descendants: one line
    // per element that shows something, two blanks per depth, Qt's role
    // name (PushButton, StaticText, ...) and the attributes that are not
    // empty: label (the accessible name), value, help (the description,
    // else the help text), each as word "text" with the text unchanged.
    // Hidden elements are left out with their children; depth at most 47;
    // an element reachable twice is listed once. Lines end with a line feed.
    static std::string accessibilityTree(QWidget& widget);
    // The same lines, each followed by " at X,Y WxH": the element's
    // rectangle in screen coordinates.
    static std::string accessibilityFrames(QWidget& widget);

    // Writes the widget's picture as a PNG / the text to the path with the
    // file rules above (the parent directory is created 0700). Return the
    // reason on failure, none on success.
    static std::optional<std::string> savePicture(QWidget& widget, const std::filesystem::path& file);
    static std::optional<std::string> saveText(std::string_view text, const std::filesystem::path& file);

private:
    std::optional<std::filesystem::path> directory_;
    Executor& main_;
    std::map<std::string, int, std::less<>> counters_;
    std::unique_ptr<QObject> popupWatcher_;
};

} // namespace vantrel
