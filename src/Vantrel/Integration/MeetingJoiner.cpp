/*
 * Chooses one address from a meeting link and hands it to the desktop. The choice depends on a
 * scheme test from the caller; join() passes one that also keeps the application it finds, so a
 * single lookup serves both the choice and the launch.
 */
#include "Vantrel/Integration/MeetingJoiner.h"

#include "Vantrel/Integration/DesktopApp.h"

#include <QString>
#include <QUrl>

namespace vantrel {

namespace {

QUrl strictUrl(const std::string& text)
{
    return QUrl(QString::fromStdString(text), QUrl::StrictMode);
}

} // namespace

std::optional<std::string> MeetingJoiner::target(const MeetingLink& link, const SchemeHandled& handled)
{
    if (link.appURL) {
        const QUrl app = strictUrl(*link.appURL);
        // An empty `handled` counts as no handler, and the choice falls through to the web link.
        if (app.isValid() && !app.scheme().isEmpty() && handled && handled(app.scheme().toLower().toStdString()))
            return link.appURL;
    }
    const QUrl web = strictUrl(link.url);
    const QString scheme = web.scheme().toLower();
    if (web.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto"))
        return link.url;
    return std::nullopt;
}

std::optional<std::string> MeetingJoiner::target(const MeetingLink& link)
{
    return target(link, [](const std::string& scheme) { return DesktopApp::defaultForScheme(scheme).has_value(); });
}

bool MeetingJoiner::join(const MeetingLink& link, const DesktopApp::Failure& failed)
{
    std::optional<DesktopApp> app;
    const auto address = target(link, [&app](const std::string& scheme) {
        app = DesktopApp::defaultForScheme(scheme);
        return app.has_value();
    });
    if (!address) {
        if (failed)
            failed("no link that may be opened");
        return false;
    }
    // `app` is set only when the scheme test passed, so a web link goes to openUri().
    if (app && address == link.appURL)
        app->launch({*address}, failed);
    else
        DesktopApp::openUri(*address, failed);
    // A launch may still fail after this; only `failed` tells of that.
    return true;
}

} // namespace vantrel
