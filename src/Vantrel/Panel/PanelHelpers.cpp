#include "Vantrel/Panel/PanelHelpers.h"

#include "Platform/Log.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantrel {

namespace {

std::vector<std::filesystem::path> configDirs()
{
    std::vector<std::filesystem::path> dirs;
    const char* home = std::getenv("HOME");
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
        dirs.emplace_back(configHome);
    else if (home)
        dirs.emplace_back(std::filesystem::path(home) / ".config");
    const char* configDirsEnv = std::getenv("XDG_CONFIG_DIRS");
    std::stringstream list(configDirsEnv && *configDirsEnv ? configDirsEnv : "/etc/xdg");
    for (std::string dir; std::getline(list, dir, ':');) {
        if (!dir.empty() && dir[0] == '/')
            dirs.emplace_back(dir);
    }
    return dirs;
}

std::vector<std::filesystem::path> dataDirs()
{
    std::vector<std::filesystem::path> dirs;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/')
        dirs.emplace_back(dataHome);
    else if (home)
        dirs.emplace_back(std::filesystem::path(home) / ".local/share");
    const char* dataDirsEnv = std::getenv("XDG_DATA_DIRS");
    std::stringstream list(dataDirsEnv && *dataDirsEnv ? dataDirsEnv : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');) {
        if (!dir.empty() && dir[0] == '/')
            dirs.emplace_back(dir);
    }
    return dirs;
}

// The value of `key` in `group` of an ini-style file.
std::optional<std::string> iniValue(const std::filesystem::path& file, const std::string& group, const std::string& key)
{
    std::ifstream in(file);
    if (!in)
        return std::nullopt;
    bool inGroup = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inGroup = line == "[" + group + "]";
            continue;
        }
        if (!inGroup)
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = line.substr(0, eq);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name != key)
            continue;
        std::string value = line.substr(eq + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(value.begin());
        return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<CalendarAppOpener::Handler> CalendarAppOpener::defaultHandler()
{
    std::vector<std::filesystem::path> lists;
    for (const auto& dir : configDirs())
        lists.push_back(dir / "mimeapps.list");
    for (const auto& dir : dataDirs()) {
        lists.push_back(dir / "applications/mimeapps.list");
        lists.push_back(dir / "applications/defaults.list");
    }
    for (const auto& list : lists) {
        for (const char* group : {"Default Applications", "Added Associations"}) {
            const auto value = iniValue(list, group, "text/calendar");
            if (!value || value->empty())
                continue;
            std::stringstream ids(*value);
            for (std::string id; std::getline(ids, id, ';');) {
                if (id.empty())
                    continue;
                for (const auto& dir : dataDirs()) {
                    const auto exec = iniValue(dir / "applications" / id, "Desktop Entry", "Exec");
                    if (exec && !exec->empty())
                        return Handler{id, *exec};
                }
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> CalendarAppOpener::command(const Handler& handler, DayDate day)
{
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false;
    bool hasToken = false;
    const std::string& exec = handler.exec;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == '"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == '"') {
            inQuotes = true;
            hasToken = true;
        } else if (c == ' ' || c == '\t') {
            if (hasToken)
                args.push_back(current);
            current.clear();
            hasToken = false;
        } else if (c == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            if (code == '%') {
                current += '%';
                hasToken = true;
            }
            // Field codes (%u, %f, %U, %F, %i, %c, %k ...) are dropped.
        } else {
            current += c;
            hasToken = true;
        }
    }
    if (inQuotes)
        return {};
    if (hasToken)
        args.push_back(current);
    if (args.empty())
        return {};
    if (handler.desktopID == "org.gnome.Calendar.desktop" || args.front().ends_with("gnome-calendar")) {
        args.emplace_back("--date");
        args.push_back(day.description());
    }
    return args;
}

std::string CalendarAppOpener::title()
{
    return "Open in Calendar";
}

bool CalendarAppOpener::open(DayDate day)
{
    const auto handler = defaultHandler();
    if (!handler) {
        Log::debug([] { return std::string("open in Calendar: no application for text/calendar"); });
        return false;
    }
    const auto args = command(*handler, day);
    if (args.empty())
        return false;
    QStringList rest;
    for (std::size_t i = 1; i < args.size(); ++i)
        rest << QString::fromStdString(args[i]);
    const bool started = QProcess::startDetached(QString::fromStdString(args.front()), rest);
    if (!started)
        Log::debug([&] { return "open in Calendar: could not start " + args.front(); });
    return started;
}

std::optional<std::string> MeetingJoiner::target(const MeetingLink& link)
{
    const auto allowed = [](const std::string& text) {
        const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        return url.isValid() && (scheme == "http" || scheme == "https" || scheme == "mailto");
    };
    // The application link is one the detector built itself from a web link.
    if (link.appURL && QUrl(QString::fromStdString(*link.appURL), QUrl::StrictMode).isValid())
        return link.appURL;
    if (allowed(link.url))
        return link.url;
    return std::nullopt;
}

bool MeetingJoiner::join(const MeetingLink& link)
{
    if (link.appURL) {
        const QUrl app(QString::fromStdString(*link.appURL), QUrl::StrictMode);
        if (app.isValid() && QDesktopServices::openUrl(app))
            return true;
    }
    MeetingLink web = link;
    web.appURL.reset();
    const auto address = target(web);
    return address && QDesktopServices::openUrl(QUrl(QString::fromStdString(*address), QUrl::StrictMode));
}

void copyToClipboard(const std::string& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(QString::fromStdString(text));
    }
}

QAction* addClosureItem(QMenu& menu, const QString& title, bool enabled, std::function<void()> handler)
{
    QAction* action = menu.addAction(title);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, &menu, [handler = std::move(handler)] {
        if (handler)
            handler();
    });
    return action;
}

} // namespace vantrel
