#pragma once

// An application the desktop knows, found and started through GIO's
// application registry. GIO follows the desktop's own rules: the user's and
// the system's mimeapps.list, the lists of the current desktop
// ($XDG_CURRENT_DESKTOP-mimeapps.list) and the types the installed
// applications register, in the desktop's order of precedence.
//
// Main thread only. Starting an application is asynchronous on the default
// GLib main context (which Qt's event loop runs); failures go to the debug
// log, and to the caller's failure handler when it gives one.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GAppInfo GAppInfo;

namespace vantrel {

class DesktopApp {
public:
    // Told on the main thread, after the call returned, that nothing could
    // open the URIs; the reason (GIO's message) is for the debug log.
    using Failure = std::function<void(const std::string& reason)>;

    // The default application for a content type ("text/calendar"); none
    // when the desktop has none.
    static std::optional<DesktopApp> defaultForType(const std::string& contentType);
    // The default application for a URI scheme ("zoommtg"); none when the
    // desktop has none.
    static std::optional<DesktopApp> defaultForScheme(const std::string& scheme);
    // Opens a URI with the desktop's default handler of its scheme.
    static void openUri(const std::string& uri, Failure failed = {});

    // The desktop file's identifier ("org.gnome.Calendar.desktop"); empty
    // for an application without one.
    std::string id() const;
    // The entry's Exec line as written.
    std::string commandLine() const;
    // Starts the application, handing it the URIs (none: just starts it).
    void launch(const std::vector<std::string>& uris = {}, Failure failed = {}) const;

private:
    struct Unref {
        void operator()(GAppInfo* info) const;
    };
    explicit DesktopApp(GAppInfo* info);
    std::unique_ptr<GAppInfo, Unref> info_;
};

} // namespace vantrel
