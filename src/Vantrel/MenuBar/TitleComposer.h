#pragma once

// Turns a title plan into what the tray shows beside its badge: one line of
// text with the clock, the video glyph of a joinable meeting, the next event
// shortened to a width budget, and the second clock (always in that order,
// parts apart by two spaces). Tray hosts show labels as plain text, so the
// video glyph is a character of the label. Also builds the spoken form of the
// same information and the widest text the clock can take, which keeps the
// label's width steady.
//
// Widths are measured in the title font with every digit as wide as the
// widest digit (Qt 6.4 has no tabular-figures switch), as the host's font is
// not known. Main thread only.

#include "CalendarCore/Planning/MenuBarTitlePlan.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "Vantrel/MenuBar/TabularWidth.h"

#include <QFont>
#include <QString>

#include <optional>
#include <string>

namespace vantrel {

class TitleComposer {
public:
    // The video glyph in labels: U+25B6 BLACK RIGHT-POINTING TRIANGLE, which
    // nearly every desktop font carries.
    static const QString videoGlyph;
    // The separator between parts of the title.
    static const QString separator;

    TitleComposer(const QFont& baseFont, double baselineOffset);

    const QFont& font() const { return font_; }
    // Kept equal to the settings' offset. Text-only tray labels cannot move
    // their baseline; the offset takes part in the widest-title memo only.
    double baselineOffset = 0;

    // Takes the context's locale, calendar and time zone for the spoken texts,
    // and its date texts (in the clock's calendar) for the spoken date.
    void prepare(const MenuBarTitlePlan::Context& context);

    // The label; none when the plan has no text. `glyph` is the character for
    // the video glyph (none leaves the glyph out).
    std::optional<QString> title(const MenuBarTitlePlan& plan, const std::optional<QString>& glyph,
                                 double maxNextEventWidth) const;
    // The words that lead the label of a host that draws labels: those of
    // `leftOut` (the date words the badge leaves out) that the plan's clock
    // does not show already, in their order.
    static QString lead(const QString& leftOut, const MenuBarTitlePlan& plan);
    // The lead before the title, apart by the separator; none when both are
    // empty.
    static std::optional<QString> led(const QString& lead, const std::optional<QString>& title);
    // The title in full, for the tooltip and the menu's first entry: the
    // next event not shortened. None when the plan has no words to show
    // (nothing, or the video glyph alone: the tooltip shows the camera as a
    // picture, and "▶" alone tells nothing).
    std::optional<QString> wholeTitle(const MenuBarTitlePlan& plan, const std::optional<QString>& glyph) const;
    // The next-event text, its title shortened with "…" until it fits.
    QString fitted(const MenuBarTitlePlan::NextEvent& next, double maxWidth) const;
    // The widest clock title over the reference dates of the clock's own
    // calendar, memoised.
    std::optional<QString> widestClockTitle(const MenuBarTitlePlan::Context& context);
    // The spoken title: app name, full date, time, next event, second clock.
    std::string accessibilityTitle(const MenuBarTitlePlan& plan, Instant now, const std::string& appName) const;
    // A whole number of minutes (at least one, rounded up) as words.
    std::string spoken(double seconds) const;

    // Width of a text in the title font, digits as the widest digit.
    double width(const QString& text) const;
    // How many texts were measured so far (the memo's tests count them).
    int measurements() const { return measurements_; }

private:
    struct WidestKey {
        std::string pattern;
        std::optional<MenuBarTitlePlan::SecondClock> secondClock;
        std::string locale;
        std::string calendar;
        std::string timeZone;
        QString fontKey;
        double baselineOffset;
        friend bool operator==(const WidestKey&, const WidestKey&) = default;
    };

    QFont font_;
    TabularWidth tabularWidth_;
    std::optional<DateRangeFormatting> formatting_;
    MenuBarTitlePlan::DateTexts dates_;
    std::string locale_ = "en_US";
    std::optional<std::pair<WidestKey, std::optional<QString>>> widestMemo_;
    mutable int measurements_ = 0;
};

} // namespace vantrel
