/*
 * Opens a day in the default calendar application. open() asks the desktop for the application and
 * dayCommand() for an argument list built from its Exec line. A list means the program is started
 * directly with the day; an empty list means the application is launched the ordinary way, without
 * it.
 */
#include "Vantrel/Integration/CalendarAppOpener.h"

#include "Platform/Log.h"
#include "Vantrel/Integration/DesktopApp.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vantrel {

namespace {

// Exec split by the Desktop Entry rules: blanks separate arguments, double
// quotes group, a backslash inside quotes escapes the next character, and
// field codes (%u, %F, ...) are dropped ("%%" is a percent sign). Empty when
// a quote is left open.
std::vector<std::string> splitExec(const std::string& exec)
{
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false;
    // Tells an empty quoted argument, which is kept, from a run of blanks, which adds none.
    bool hasToken = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < exec.size())
                current += exec[++i];
            else if (c == '"')
                inQuotes = false;
            else
                current += c;
        } else if (c == '"') {
            inQuotes = true;
            hasToken = true;
        } else if (c == ' ' || c == '\t') {
            if (hasToken)
                args.push_back(current);
            current.clear();
            hasToken = false;
        } else if (c == '%' && i + 1 < exec.size()) {
            // Skips the code's letter as well. A lone %U sets no token and so leaves no empty
            // argument behind.
            if (exec[++i] == '%') {
                current += '%';
                hasToken = true;
            }
        } else {
            current += c;
            hasToken = true;
        }
    }
    if (inQuotes)
        return {};
    if (hasToken)
        args.push_back(current);
    return args;
}

} // namespace

std::vector<std::string> CalendarAppOpener::dayCommand(const std::string& desktopID, const std::string& exec,
                                                       DayDate day)
{
    auto args = splitExec(exec);
    if (args.empty())
        return {};
    // Either the identifier or the program's name is enough, so a full path such as
    // /usr/bin/gnome-calendar under another identifier matches too. "gnome-calendar %U" becomes
    // gnome-calendar, --date and the day.
    if (desktopID != "org.gnome.Calendar.desktop" && !args.front().ends_with("gnome-calendar"))
        return {};
    args.emplace_back("--date");
    args.push_back(day.description());
    return args;
}

bool CalendarAppOpener::open(DayDate day)
{
    const auto app = DesktopApp::defaultForType("text/calendar");
    if (!app) {
        Log::debug([] { return std::string("open in Calendar: no application for text/calendar"); });
        return false;
    }
    const auto args = dayCommand(app->id(), app->commandLine(), day);
    if (args.empty()) {
        app->launch();
        return true;
    }
    QStringList rest;
    // Starts at 1 because the first argument is the program itself.
    for (std::size_t i = 1; i < args.size(); ++i)
        rest << QString::fromStdString(args[i]);
    const bool started = QProcess::startDetached(QString::fromStdString(args.front()), rest);
    if (!started)
        Log::debug([&] { return "open in Calendar: could not start " + args.front(); });
    return started;
}

} // namespace vantrel
