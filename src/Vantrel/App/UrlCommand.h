#pragma once

// URL commands of the scheme `vantrel`: what one URL asks for, and the
// carrying out of a list of them against the panel and the settings window.
//
//   vantrel://show                show the panel at the menu-bar item
//   vantrel://hide                hide the panel
//   vantrel://settings[/<tab>]    open the settings window (on that tab)
//   vantrel://date/YYYY-MM-DD     select the day and show the panel
//
// Scheme and host are compared without regard to case; the argument is the
// first path segment, lower-cased. Rejected URLs write one debug line and
// change nothing; URLs of another scheme are skipped without a trace.

#include "CalendarCore/Time/DayDate.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// What URL commands act on (the application delegate, or a test double).
class UrlCommandTarget {
public:
    virtual ~UrlCommandTarget() = default;
    virtual void showPanel() = 0;
    virtual void hidePanel() = 0;
    virtual bool isPanelShown() const = 0;
    // Whether the settings window has a tab of that URL name.
    virtual bool hasSettingsTab(std::string_view urlName) const = 0;
    // Opens the settings window on the tab (none: the tab it showed last).
    virtual void showSettings(std::optional<std::string> urlName) = 0;
    // Selects the day in the panel (which shows its month).
    virtual void selectDay(DayDate day) = 0;
};

struct UrlCommand {
    enum class Kind {
        skip,     // no scheme, or not vantrel: nothing, no log line
        show,     //
        hide,     //
        settings, // argument: the tab's URL name, may be empty
        date,     // day set
        unknown,  // "url <text>: unknown command"
        badDate,  // "url <text>: date must be YYYY-MM-DD"
    };
    Kind kind = Kind::skip;
    std::string text;     // the URL as rendered in log lines
    std::string argument; // first path segment, lower-cased
    std::optional<DayDate> day;

    // Longest URL accepted, in bytes; longer ones are unknown commands.
    static constexpr std::size_t maximumLength = 4096;

    static UrlCommand parse(std::string_view url);

    // The arguments that start with a URL scheme ("letters:"), in order:
    // what a launcher passes for a URL the desktop opened with us.
    // (Defined with schemeOf() in UrlCommandArguments.cpp, without Qt: the
    // command-line program hands them over before any library of the
    // interface is loaded.)
    static std::vector<std::string> urlArguments(const std::vector<std::string>& arguments);

    // The URL's scheme by RFC 3986 (letter, then letters, digits, "+", "-",
    // "."), lower-cased; none without one.
    static std::optional<std::string> schemeOf(std::string_view url);

    // Carries out one list in order; one URL's failure never stops the next.
    static void run(const std::vector<std::string>& urls, UrlCommandTarget& target);
};

} // namespace vantrel
