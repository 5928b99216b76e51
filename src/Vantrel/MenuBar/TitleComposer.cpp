/*
 * Joins the parts of a title plan into label text, shortens the next event by measuring
 * candidates, and words the same plan for speech. prepare() stores the locale, formatter and date
 * texts that accessibilityTitle() and spoken() read; the label methods work from their arguments
 * and the font. title() hands the next event to fitted(), and wholeTitle() calls title() with an
 * infinite width, which makes fitted() return the full text unmeasured. fitted() and
 * widestClockTitle() both measure through width(), so shortening and the widest clock follow the
 * same digit rule.
 */
#include "Vantrel/MenuBar/TitleComposer.h"

#include "CalendarCore/Support/UnicodeSpaces.h"
#include "CalendarCore/Support/UntrustedText.h"

#include "CalendarCore/Time/IcuText.h"

#include <QList>
#include <QRegularExpression>

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace vantrel {

const QString TitleComposer::videoGlyph = QStringLiteral("\u25B6");
const QString TitleComposer::separator = QStringLiteral("  ");

namespace {

// The gap between the glyph and the event text.
const QString glyphGap = QStringLiteral("\u2009");
const QString titleEllipsis = QStringLiteral("\u2026");

} // namespace

// tabularWidth_ is built from font_, so font_ has to stay declared before it in the class.
TitleComposer::TitleComposer(const QFont& baseFont, double offset)
    : baselineOffset(offset), font_(baseFont), tabularWidth_(font_)
{}

// Until this has run, accessibilityTitle() leaves out the date and time, and spoken() words its
// minutes in the default locale. Call it again when the locale, calendar or zone changes.
void TitleComposer::prepare(const MenuBarTitlePlan::Context& context)
{
    locale_ = context.locale();
    formatting_.emplace(context.locale(), context.timeZone(), context.calendar());
    dates_ = context.dateTexts();
}

double TitleComposer::width(const QString& text) const
{
    ++measurements_;
    return tabularWidth_(text);
}

std::optional<QString> TitleComposer::title(const MenuBarTitlePlan& plan, const std::optional<QString>& glyph,
                                            double maxNextEventWidth) const
{
    if (!plan.hasText())
        return std::nullopt;
    QString text;
    const auto separate = [&] {
        if (!text.isEmpty())
            text += separator;
    };
    if (plan.clock)
        text += QString::fromStdString(*plan.clock);
    // The glyph belongs to the event: the separator goes before the pair and only the thin gap
    // between them. Without a glyph the event needs the separator itself. A clock "9:41", the
    // glyph and an event give "9:41", two spaces, the glyph, the thin gap, then the event.
    if (plan.showsVideoGlyph && glyph) {
        separate();
        text += *glyph;
        if (plan.nextEvent)
            text += glyphGap;
    } else if (plan.nextEvent) {
        separate();
    }
    if (plan.nextEvent)
        text += fitted(*plan.nextEvent, maxNextEventWidth);
    if (plan.secondClock) {
        separate();
        text += QString::fromStdString(*plan.secondClock);
    }
    return text;
}

// Splits the clock into runs of letters and digits and drops each word of leftOut whose runs all
// occur there, matching case. With the clock "3. Dez 9:41" the runs are "3", "Dez", "9" and "41",
// so "Di. 3. Dez." leaves "Di.".
QString TitleComposer::lead(const QString& leftOut, const MenuBarTitlePlan& plan)
{
    if (leftOut.isEmpty() || !plan.clock)
        return leftOut;
    static const QRegularExpression apart(QStringLiteral("[^\\p{L}\\p{N}]+"));
    const QStringList shown = QString::fromStdString(*plan.clock).split(apart, Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& word : leftOut.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Compared by its letters and digits: "Dez." is the clock's "Dez".
        const QStringList core = word.split(apart, Qt::SkipEmptyParts);
        // A word of punctuation alone has no runs, and all_of would be true for it, so it is kept
        // explicitly.
        if (core.isEmpty() ||
            !std::all_of(core.begin(), core.end(), [&](const QString& part) { return shown.contains(part); }))
            kept.append(word);
    }
    return kept.join(QLatin1Char(' '));
}

std::optional<QString> TitleComposer::led(const QString& lead, const std::optional<QString>& title)
{
    // Without a lead the title comes back unchanged, so none stays none.
    if (lead.isEmpty())
        return title;
    if (!title || title->isEmpty())
        return lead;
    return lead + separator + *title;
}

std::optional<QString> TitleComposer::wholeTitle(const MenuBarTitlePlan& plan,
                                                 const std::optional<QString>& glyph) const
{
    if (!plan.clock && !plan.nextEvent && !plan.secondClock)
        return std::nullopt;
    return title(plan, glyph, std::numeric_limits<double>::infinity());
}

QString TitleComposer::fitted(const MenuBarTitlePlan::NextEvent& next, double maxWidth) const
{
    const QString prefix = QString::fromStdString(next.prefix);
    const QString suffix = QString::fromStdString(next.suffix);
    // The event's title is the only text from outside: isolated (whole, or
    // what is kept of it) so it cannot reorder or disguise the rest.
    const auto isolated = [](const QString& text) { return QString::fromStdString(isolatedText(text.toStdString())); };
    const auto trimmedSpacesAndTabs = [](const QString& text) {
        return QString::fromStdString(std::string(unicode_spaces::trimmedBlanks(text.toStdString())));
    };
    const QString title = QString::fromStdString(next.title);
    const QString full = prefix + isolated(title) + suffix;
    // The infinite case is tested first, so that a whole title costs no measuring.
    if (std::isinf(maxWidth) || width(full) <= maxWidth)
        return full;
    // Characters as user-perceived units would be nicer; code points keep
    // surrogate pairs whole, which is what matters for a valid label.
    const QList<uint> points = title.toUcs4();
    const auto candidate = [&](qsizetype k) {
        const QString kept = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), k);
        return prefix + isolated(trimmedSpacesAndTabs(kept)) + titleEllipsis + suffix;
    };
    // Binary search for the largest number of code points that fits, taking the width to grow with
    // the text. Everything up to low is known to fit, except the initial 0, which is never
    // measured; everything above high is too wide.
    qsizetype low = 0;
    qsizetype high = points.size();
    while (low < high) {
        // Rounds up so that the range always shrinks: with low 3 and high 4, mid is 4, while
        // rounding down would give 3 and loop forever.
        const qsizetype mid = (low + high + 1) / 2;
        if (width(candidate(mid)) <= maxWidth)
            low = mid;
        else
            high = mid - 1;
    }
    // When not even one character fits, low is 0 and the result is prefix, ellipsis and suffix,
    // which may still exceed maxWidth.
    return candidate(low);
}

std::optional<QString> TitleComposer::widestClockTitle(const MenuBarTitlePlan::Context& context)
{
    // Whatever can change the measured texts or their widths has to be part of this key, or a
    // stale title would be returned. One entry is kept, so a different key replaces it.
    WidestKey key{context.options().clockPattern,
                  context.options().secondClock,
                  context.locale(),
                  context.calendar().calendarSystem(),
                  context.timeZone().identifier(),
                  font_.key(),
                  baselineOffset};
    if (widestMemo_ && widestMemo_->first == key)
        return widestMemo_->second;
    // Stays none when the context has no clock analysis; that answer is memoised too.
    std::optional<QString> result;
    if (context.clockAnalysis()) {
        QString widest;
        double widestWidth = -1;
        for (const Instant date : context.clockReferenceDates()) {
            QString text;
            if (auto clock = context.clockText(date))
                text += QString::fromStdString(*clock);
            if (auto second = context.secondClockText(date)) {
                // Joined as in title(), so the measured text has the shape of a label without a
                // next event.
                if (!text.isEmpty())
                    text += separator;
                text += QString::fromStdString(*second);
            }
            const double w = width(text);
            // Strictly wider, so the first of equally wide texts wins.
            if (w > widestWidth) {
                widestWidth = w;
                widest = text;
            }
        }
        result = widest;
    }
    widestMemo_ = std::make_pair(std::move(key), result);
    return result;
}

std::string TitleComposer::spoken(double seconds) const
{
    const double minutesUp = std::ceil(seconds / 60.0);
    // Rounds up and keeps at least one: 61 seconds give 2 minutes, and 0 or a negative time gives
    // 1. The cap at 1e12 keeps the cast within range, and a value that is not finite counts as 1.
    const std::int64_t minutes =
        std::isfinite(minutesUp) ? std::max<std::int64_t>(1, static_cast<std::int64_t>(std::min(minutesUp, 1e12))) : 1;
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat format(icu::Locale(locale_.c_str()), UMEASFMT_WIDTH_WIDE, status);
    if (U_SUCCESS(status)) {
        std::vector<icu::Measure> measures;
        // 5400 seconds are 90 minutes, so 1 hour and 30 minutes; 3600 seconds give the hour alone,
        // without a zero for the minutes.
        const std::int64_t hours = minutes / 60;
        const std::int64_t rest = minutes % 60;
        if (hours > 0)
            measures.emplace_back(icu::Formattable(static_cast<int64_t>(hours)), icu::MeasureUnit::createHour(status),
                                  status);
        if (rest > 0 || hours == 0)
            measures.emplace_back(icu::Formattable(static_cast<int64_t>(rest)), icu::MeasureUnit::createMinute(status),
                                  status);
        icu::UnicodeString out;
        icu::FieldPosition position;
        format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), out, position, status);
        // One status runs through all the ICU calls, so a failure in any of them ends here and the
        // plain English text below is used.
        if (U_SUCCESS(status) && !out.isEmpty())
            return toUtf8(out);
    }
    return std::to_string(minutes) + " minutes";
}

std::string TitleComposer::accessibilityTitle(const MenuBarTitlePlan& plan, Instant now,
                                              const std::string& appName) const
{
    std::vector<std::string> phrases{appName};
    if (formatting_) {
        std::string date = dates_.spoken(now);
        // The phrases are joined by commas, so those inside the date are removed to keep it one
        // phrase.
        std::erase(date, ',');
        phrases.push_back(std::move(date));
        // The clock only decides whether the time is spoken; its own pattern is not used, but the
        // locale's short time.
        if (plan.clock)
            phrases.push_back(formatting_->styledString(now, DateRangeFormatting::Style::none,
                                                        DateRangeFormatting::Style::shortStyle));
    }
    if (plan.nextEvent) {
        const auto& next = *plan.nextEvent;
        const auto secondsTo = [&](Instant at) {
            return static_cast<double>(millisecondsSince1970(at) - millisecondsSince1970(now)) / 1000.0;
        };
        switch (next.phase) {
        case MenuBarTitlePlan::NextEventPhase::upcoming:
            phrases.push_back("next " + isolatedText(next.title) + " in " + spoken(secondsTo(next.item.start)));
            break;
        case MenuBarTitlePlan::NextEventPhase::startingNow:
            phrases.push_back("next " + isolatedText(next.title) + " now");
            break;
        case MenuBarTitlePlan::NextEventPhase::inProgress:
            phrases.push_back(isolatedText(next.title) + " in progress, " + spoken(secondsTo(next.item.end)) + " left");
            break;
        case MenuBarTitlePlan::NextEventPhase::ending:
            phrases.push_back(isolatedText(next.title) + " ending");
            break;
        }
    } else if (plan.showsVideoGlyph) {
        // Said only without a next event, as the event's phrase otherwise stands for the meeting.
        phrases.push_back("a meeting can be joined");
    }
    if (plan.secondClock)
        phrases.push_back(*plan.secondClock);
    std::string out;
    for (const auto& phrase : phrases) {
        if (!out.empty())
            out += ", ";
        out += phrase;
    }
    return out;
}

} // namespace vantrel
