/*
 * Turns launch arguments into options or a list of one-shot actions, and carries those actions out
 * against a settings store. parse() walks the arguments once and ends in one of three outcomes;
 * run() takes the collected actions, and its result is an exit status. Number values pass a strict
 * text check before conversion, so partly numeric text is refused. Output goes through the
 * callbacks of CommandLineContext, and message lines are first reduced to one line.
 * missingGraphicalSession() stands apart and judges only the three values it is given.
 */
#include "Vantrel/App/CommandLine.h"

#include "CalendarCore/Support/AsciiCase.h"
#include "CalendarCore/Support/OneLineText.h"
#include "Platform/Log.h"
#include "Vantrel/Shell/AppSettings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace vantrel {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Matches [+-]?(digits(.digits*)?|.digits)([eE][+-]?digits)? over the whole text.
bool isDecimalFloatingPoint(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // The count covers both sides of the point, so "5." and ".5" pass, while "", "+" and "." stop
    // here.
    if (digits == 0) {
        return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        // An exponent mark must be followed by digits: "1e3" passes, "1e" and "1e+" do not.
        if (exponentDigits == 0) {
            return false;
        }
    }
    // Left-over characters fail the match: for "1.5s" the scan stops at 3 of 4.
    return i == n;
}

// Gives strtod_l a locale whose decimal point is '.', whatever locale the process runs in. It is
// made on the first call and kept for the life of the process.
locale_t cLocale()
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// An empty callback drops the text without an error.
void writeAll(CommandLineContext& context, std::string_view text, bool error)
{
    auto& sink = error ? context.writeErr : context.writeOut;
    if (sink) {
        sink(text);
    }
}

// One message line on standard error, whatever outside text it holds.
void writeErrorLine(CommandLineContext& context, std::string_view line)
{
    writeAll(context, oneLineText(line) + "\n", true);
}

// Taking is meant to empty the source: lines returned here will not come again, so the caller has
// to print them or drop them on purpose.
std::vector<std::string> takeProblems(CommandLineContext& context)
{
    return context.takeSettingsProblems ? context.takeSettingsProblems() : std::vector<std::string>{};
}

void writeProblems(CommandLineContext& context)
{
    for (const auto& line : takeProblems(context)) {
        writeErrorLine(context, line);
    }
}

} // namespace

LaunchOptions LaunchOptions::fromEnvironment()
{
    LaunchOptions options;
    options.debugLogging = Log::enabledByEnvironmentValue(std::getenv("VANTREL_LOG"));
    return options;
}

const std::string& LaunchOptions::usage()
{
    static const std::string text =
        "Vantrel\n"
        "  --settings-dump        print settings as JSON and exit\n"
        "  --set key=value        change one setting and exit (allowURLCommands,\n"
        "                         appearanceTheme=system|light|dark, accentTheme=system|blue|\u2026,\n"
        "                         hasSeenWelcome=false to see the welcome again)\n"
        "  --dump-events <days>   print the calendar grants and, with access, the next\n"
        "                         n days of events and reminders, then exit (never prompts)\n"
        "  --show                 open the panel right after launch\n"
        "  --hide-after <sec>     close the panel that many seconds after it opened\n"
        "  --log-level debug      log debug messages to stderr";
    return text;
}

std::optional<double> CommandLine::parseSeconds(std::string_view text)
{
    // The grammar check comes first because strtod_l by itself also accepts leading spaces,
    // hexadecimal, "inf" and "nan".
    if (!isDecimalFloatingPoint(text)) {
        return std::nullopt;
    }
    // strtod_l needs a terminating null, which a string_view does not promise.
    std::string copy(text);
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, cLocale());
    // The grammar does not limit size or sign: "1e999" overflows to infinity and "-1" is below
    // zero, and both are refused here.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value) || value < 0.0) {
        return std::nullopt;
    }
    return value == 0.0 ? 0.0 : value; // -0 reads as 0
}

std::optional<std::int64_t> CommandLine::parseDays(std::string_view text)
{
    // The sign is taken off by hand because std::from_chars does not accept a leading '+'. "+7"
    // therefore reads as 7.
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    for (char c : text) {
        if (!isDigit(c)) {
            return std::nullopt;
        }
    }
    if (negative) {
        return std::nullopt; // a whole number, but below 1
    }
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "0" fails the lower bound, and 9223372036854775808, one above the largest int64, fails with
    // an out-of-range error.
    if (ec != std::errc() || ptr != text.data() + text.size() || value < 1) {
        return std::nullopt;
    }
    return value;
}

CommandLineParse CommandLine::parse(const std::vector<std::string>& arguments, LaunchOptions start)
{
    CommandLineParse result;
    result.options = start;
    // Actions collected so far are discarded, so an argument error means nothing runs:
    // "--settings-dump --set x" prints only the error.
    auto fail = [&](std::string line) {
        result.outcome = CommandLineParse::Outcome::exit;
        result.exitStatus = usageErrorStatus;
        result.standardError = oneLineText(line) + "\n";
        result.actions.clear();
        return result;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto needsValue = argument == "--hide-after" || argument == "--log-level" || argument == "--set" ||
                          argument == "--dump-events";
        // Checked once for the four switches that take a value, which keeps each arguments[++i]
        // below in range. The next argument is the value even when it looks like a switch:
        // "--hide-after --show" fails because "--show" is not a number.
        if (needsValue && i + 1 >= arguments.size()) {
            return fail(argument + " needs a value");
        }

        if (argument == "--show") {
            result.options.showPanelOnLaunch = true;
        } else if (argument == "--hide-after") {
            const std::string& value = arguments[++i];
            auto seconds = parseSeconds(value);
            if (!seconds) {
                return fail("--hide-after needs a number of seconds, not \"" + value + "\"");
            }
            result.options.hideAfterSeconds = seconds;
        } else if (argument == "--log-level") {
            const std::string& value = arguments[++i];
            // Values other than "debug" turn debug logging off, even if the starting options had
            // it on.
            result.options.debugLogging = equalsIgnoringAsciiCase(value, "debug");
        } else if (argument == "--settings-dump") {
            result.actions.push_back(CommandLineAction::settingsDump());
        } else if (argument == "--set") {
            const std::string& value = arguments[++i];
            // Only the first '=' separates, so "a=b=c" gives key "a" and value "b=c". Whether the
            // key exists is left to AppSettings::apply() in run().
            auto equals = value.find('=');
            if (equals == std::string::npos) {
                return fail("--set needs key=value");
            }
            result.actions.push_back(CommandLineAction::set(value.substr(0, equals), value.substr(equals + 1)));
        } else if (argument == "--dump-events") {
            const std::string& value = arguments[++i];
            auto days = parseDays(value);
            if (!days) {
                return fail("--dump-events needs a number of days, not \"" + value + "\"");
            }
            result.actions.push_back(CommandLineAction::dumpEvents(*days));
        } else if (argument == "--help" || argument == "-h") {
            // Help cancels the actions before it and ends the parse, so later arguments are not
            // checked. An error earlier in the list has already returned.
            result.outcome = CommandLineParse::Outcome::exit;
            result.exitStatus = 0;
            result.standardOutput = LaunchOptions::usage() + "\n";
            result.actions.clear();
            return result;
        }
        // Anything else (including what a launcher adds) is ignored.
    }
    result.outcome = result.actions.empty() ? CommandLineParse::Outcome::launch : CommandLineParse::Outcome::runActions;
    return result;
}

int CommandLine::printJSON(const nlohmann::json& value, CommandLineContext& context)
{
    std::string text;
    bool encoded = value.is_object();
    // The whole text is built before anything is written, so a failure leaves standard output
    // empty. dump() throws, for example, on a string that is not valid UTF-8.
    if (encoded) {
        try {
            text = value.dump(2);
        } catch (const nlohmann::json::exception&) {
            encoded = false;
        }
    }
    if (!encoded) {
        writeAll(context, "cannot encode JSON\n", true);
        return 1;
    }
    text += '\n';
    writeAll(context, text, false);
    return 0;
}

int CommandLine::run(const std::vector<CommandLineAction>& actions, CommandLineContext& context)
{
    int status = 0;
    for (const auto& action : actions) {
        // The break statements inside the switch leave only the switch; this test is what stops
        // the remaining actions after a failure.
        if (status != 0) {
            break;
        }
        switch (action.kind) {
        case CommandLineAction::Kind::settingsDump:
            writeProblems(context);
            status = printJSON(AppSettings::snapshot(context.settings), context);
            break;
        case CommandLineAction::Kind::set: {
            // Taken before the change but held back, because the result decides their fate: a
            // refused or saved setting prints them, a failed save drops them.
            auto problems = takeProblems(context);
            if (auto message = AppSettings::apply(context.settings, action.key, action.value)) {
                for (const auto& line : problems) {
                    writeErrorLine(context, line);
                }
                writeErrorLine(context, *message);
                status = rejectedSettingStatus;
                break;
            }
            auto saved = context.settings.synchronize();
            if (!saved) {
                // The error says why (a file that cannot be read, a folder
                // that cannot be written): one line, not a warning and then it.
                takeProblems(context);
                writeErrorLine(context, "--set could not save " + action.key + ": " + saved.error);
                status = 1;
                break;
            }
            for (const auto& line : problems) {
                writeErrorLine(context, line);
            }
            status = 0;
            break;
        }
        case CommandLineAction::Kind::dumpEvents:
            writeProblems(context);
            // Without a dumpEvents callback the action counts as failed.
            status = context.dumpEvents ? context.dumpEvents(action.days) : 1;
            break;
        }
    }
    // Prints problem lines that arose during the last action, which no later action would pick up.
    // This also happens after a failure.
    writeProblems(context);
    return status;
}

std::optional<std::string> CommandLine::missingGraphicalSession(const char* platform, const char* display,
                                                                const char* waylandDisplay)
{
    auto isSet = [](const char* value) { return value != nullptr && value[0] != '\0'; };
    // The platform name is what comes before the first ':' (its options follow).
    std::string name = isSet(platform) ? std::string(platform) : std::string("xcb");
    // Without a ':' find() returns npos and the whole name stays; "xcb:option" becomes "xcb". An
    // unset or empty platform has already been replaced by "xcb", so it needs DISPLAY.
    name = name.substr(0, name.find(':'));
    if (name == "xcb" && !isSet(display)) {
        return std::string("vantrel: no graphical session found (DISPLAY is not set)");
    }
    // A prefix test, so names such as "wayland-egl" need WAYLAND_DISPLAY too. Other platforms,
    // such as "offscreen", pass both tests and give no message.
    if (name.rfind("wayland", 0) == 0 && !isSet(waylandDisplay)) {
        return std::string("vantrel: no graphical session found (WAYLAND_DISPLAY is not set)");
    }
    return std::nullopt;
}

} // namespace vantrel
