/*
 * Finds applications through GIO and starts them, turning GIO's C callbacks into one optional C++
 * failure handler. Both ways of launching put that handler on the heap as GIO's user data, and
 * both callbacks end in one shared function that takes it back. A launch that succeeds is silent:
 * nothing is logged and no handler runs.
 */
#include "Vantrel/Integration/DesktopApp.h"

#include "Platform/Log.h"

#include <gio/gio.h>

namespace vantrel {

namespace {

// The failure handler of one launch, carried through GIO's callback.
struct Pending {
    // Kept as a bare pointer, so it must outlive the launch; the callers pass string literals.
    const char* what;
    DesktopApp::Failure failed;
};

// Gives up ownership to a raw pointer, which finishLaunch must take back exactly once.
gpointer pending(const char* what, DesktopApp::Failure failed)
{
    return std::make_unique<Pending>(Pending{what, std::move(failed)}).release();
}

// Takes back the launch's handler, logs a failure and tells the handler.
void finishLaunch(gpointer data, gboolean ok, GError* error)
{
    // Owning the handler again from the first line frees it on success as well as on failure.
    const std::unique_ptr<Pending> launch(static_cast<Pending*>(data));
    if (!ok) {
        const std::string message = error ? error->message : "unknown error";
        Log::debug([&] { return std::string(launch->what) + ": " + message; });
        if (launch->failed)
            launch->failed(message);
    }
    if (error)
        g_error_free(error);
}

} // namespace

void DesktopApp::Unref::operator()(GAppInfo* info) const
{
    if (info)
        g_object_unref(info);
}

DesktopApp::DesktopApp(GAppInfo* info) : info_(info) {}

std::optional<DesktopApp> DesktopApp::defaultForType(const std::string& contentType)
{
    // FALSE accepts an application that takes only local files and no URIs.
    GAppInfo* info = g_app_info_get_default_for_type(contentType.c_str(), FALSE);
    if (!info)
        return std::nullopt;
    return DesktopApp(info);
}

std::optional<DesktopApp> DesktopApp::defaultForScheme(const std::string& scheme)
{
    if (scheme.empty())
        return std::nullopt;
    GAppInfo* info = g_app_info_get_default_for_uri_scheme(scheme.c_str());
    if (!info)
        return std::nullopt;
    return DesktopApp(info);
}

void DesktopApp::openUri(const std::string& uri, Failure failed)
{
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            const gboolean ok = g_app_info_launch_default_for_uri_finish(result, &error);
            finishLaunch(data, ok, error);
        },
        pending("open link", std::move(failed)));
}

std::string DesktopApp::id() const
{
    // GIO may return null here, from which a std::string must not be built.
    const char* id = g_app_info_get_id(info_.get());
    return id ? id : "";
}

std::string DesktopApp::commandLine() const
{
    const char* line = g_app_info_get_commandline(info_.get());
    return line ? line : "";
}

void DesktopApp::launch(const std::vector<std::string>& uris, Failure failed) const
{
    // Prepending in reverse keeps the caller's order without walking the list: for {a, b}, b goes
    // in first, then a before it.
    GList* list = nullptr;
    for (auto it = uris.rbegin(); it != uris.rend(); ++it)
        list = g_list_prepend(list, g_strdup(it->c_str()));
    // The task GIO starts holds its own reference to the application.
    g_app_info_launch_uris_async(
        info_.get(), list, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            const gboolean ok = g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error);
            finishLaunch(data, ok, error);
        },
        pending("launch application", std::move(failed)));
    g_list_free_full(list, g_free);
}

} // namespace vantrel
