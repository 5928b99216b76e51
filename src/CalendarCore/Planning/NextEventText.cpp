/*
 * Turns a set of day items into one line of text about a running or coming event, plus the instant
 * at which the caller should ask again. Both compose overloads meet in the pointer one: it filters
 * the items, sorts them by start, picks a running and a coming candidate, then fills the template
 * of the chosen phase. The countdown text and the instant of its next step share one rounding
 * rule, so they agree on when a minute drops. Nothing is kept between calls.
 */
#include "CalendarCore/Planning/NextEventText.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include "CalendarCore/Support/Saturating.h"
#include "CalendarCore/Support/UnicodeSpaces.h"
#include "CalendarCore/Time/IcuText.h"
#include "CalendarCore/Time/TextTemplates.h"

namespace vantrel {

namespace {

// The title cut to at most `limit` grapheme clusters with an ellipsis.
icu::UnicodeString truncatedTitle(const icu::UnicodeString& title, int limit)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a working cluster iterator the title goes out uncut rather than being split at a
    // wrong place.
    if (U_FAILURE(status) || !clusters)
        return title;
    clusters->setText(title);
    int count = 0;
    for (int32_t b = clusters->next(); b != icu::BreakIterator::DONE; b = clusters->next())
        ++count;
    if (count <= limit)
        return title;
    // One cluster is left for the ellipsis: a limit of 10 keeps 9. The floor of 2 keeps at least
    // one cluster of the title when the limit is 1.
    const int keep = std::max(limit, 2) - 1;
    int32_t cut = clusters->first();
    for (int i = 0; i < keep; ++i)
        cut = clusters->next();
    // The boundary is a UTF-16 offset between clusters, so neither a surrogate pair nor a combined
    // character is split.
    icu::UnicodeString prefix(title, 0, cut);
    // The title was trimmed already: only the cut end changes.
    prefix = unicode_spaces::trimmed(prefix, unicode_spaces::isWhiteSpaceNotLineBreak);
    prefix.append(static_cast<UChar32>(0x2026));
    return prefix;
}

std::string fill(const std::string& templ, const DayItem& item, double countdownSeconds,
                 const NextEventText::Configuration& configuration, const DateRangeFormatting& formatting)
{
    // Trimmed before it is measured, so outer spaces and line breaks don't count towards the
    // limit.
    icu::UnicodeString title = unicode_spaces::trimmed(toUnicode(item.title), unicode_spaces::isWhiteSpaceOrLineBreak);
    if (configuration.maximumTitleLength && *configuration.maximumTitleLength >= 1) {
        title = truncatedTitle(title, *configuration.maximumTitleLength);
    }
    std::string text = replacingAll(templ, "{next}", toUtf8(title));
    text = replacingAll(text, "{countdown}", NextEventText::countdown(countdownSeconds));
    if (text.find("{time}") != std::string::npos) {
        text = replacingAll(text, "{time}", formatting.timeString(item.start, true));
    }
    text = replacingAll(text, "{calendar}", item.calendarTitle);
    // Removes the space left at an end by an empty value, as with "{next} {calendar}" and no
    // calendar title.
    return toUtf8(unicode_spaces::trimmed(toUnicode(text), unicode_spaces::isWhiteSpaceNotLineBreak));
}

bool qualifies(const DayItem& item, bool includesReminders)
{
    if (item.isAllDay || item.spansDay || item.isCompleted)
        return false;
    if (item.participationStatus == DayItem::ParticipationStatus::declined)
        return false;
    if (item.isFutureOccurrence)
        return false;
    if (item.isReminder && !includesReminders)
        return false;
    // An item without this flag is dropped even if it is running now.
    return item.startsToday;
}

// Whole minutes of a span, rounded up, saturating.
std::int64_t minutesRoundedUp(double seconds)
{
    if (std::isnan(seconds))
        return 1;
    // 60 s give 1 and 61 s give 2; zero or negative spans give 0 or less, which countdown() lifts
    // to 1.
    return saturatingInt64(std::ceil(seconds / 60.0));
}

} // namespace

Instant NextEventText::countdownStep(Instant now, Instant target)
{
    const double s = secondsBetween(now, target);
    if (s <= 60.0)
        return target;
    const std::int64_t minutes = minutesRoundedUp(s);
    // With 150 s left, "3m" is shown and the result is target - 120 s, the moment "2m" becomes
    // right.
    return addingSeconds(target, -saturatingMul(minutes - 1, 60));
}

std::string NextEventText::countdown(double seconds)
{
    std::int64_t m = minutesRoundedUp(seconds);
    if (m < 1)
        m = 1;
    if (m <= 59)
        return std::to_string(m) + "m";
    if (m <= 1439) {
        const std::int64_t h = m / 60;
        const std::int64_t rest = m % 60;
        return rest == 0 ? std::to_string(h) + "h" : std::to_string(h) + "h " + std::to_string(rest) + "m";
    }
    // From 1440 minutes on, leftover minutes are dropped: 1500 and 1559 both read "1d 1h".
    const std::int64_t d = m / 1440;
    const std::int64_t h = (m / 60) % 24;
    return h == 0 ? std::to_string(d) + "d" : std::to_string(d) + "d " + std::to_string(h) + "h";
}

NextEventText::Output NextEventText::compose(Instant now, const std::vector<DayItem>& items,
                                             const Configuration& configuration, const DateRangeFormatting& formatting)
{
    std::vector<const DayItem*> pointers;
    pointers.reserve(items.size());
    for (const DayItem& item : items)
        pointers.push_back(&item);
    // The pointers refer to the caller's items and are used only during this call; the output
    // holds its own copy of the chosen item.
    return compose(now, std::move(pointers), configuration, formatting);
}

NextEventText::Output NextEventText::compose(Instant now, std::vector<const DayItem*> items,
                                             const Configuration& configuration, const DateRangeFormatting& formatting)
{
    std::vector<const DayItem*> sorted = std::move(items);
    // Each pointer is dereferenced here, so none may be null.
    std::erase_if(sorted, [&](const DayItem* item) { return !qualifies(*item, configuration.includesReminders); });
    std::stable_sort(sorted.begin(), sorted.end(), [](const DayItem* a, const DayItem* b) {
        if (a->start != b->start)
            return a->start < b->start;
        return DayItem::precedesInDay(*a, *b);
    });

    const DayItem* current = nullptr;
    const DayItem* upcoming = nullptr;
    // The latest started of the running items wins, and the first later start is the nearest
    // because of the sort. An item ending exactly now is neither.
    for (const DayItem* item : sorted) {
        if (item->start <= now && now < item->end) {
            if (!current || item->start > current->start)
                current = item;
        } else if (!upcoming && item->start > now) {
            upcoming = item;
        }
    }

    auto describeCurrent = [&](const DayItem& item) {
        const double left = secondsBetween(now, item.end);
        Output out;
        out.item = item;
        if (configuration.endingSoonThreshold && left <= *configuration.endingSoonThreshold) {
            out.phase = Phase::endingSoon;
            out.text = fill(configuration.endingSoonTemplate, item, left, configuration, formatting);
            out.nextChange = countdownStep(now, item.end);
        } else {
            out.phase = Phase::inProgress;
            out.text = fill(configuration.inProgressTemplate, item, left, configuration, formatting);
            // With an end at 10:00 and a threshold of 300 s, this is 9:55, when the ending-soon
            // phase begins.
            out.nextChange = configuration.endingSoonThreshold
                                 ? addingSeconds(item.end, -*configuration.endingSoonThreshold)
                                 : item.end;
        }
        return out;
    };

    if (configuration.prefersCurrent && current)
        return describeCurrent(*current);
    if (upcoming) {
        const double s = secondsBetween(now, upcoming->start);
        if (!configuration.lookahead || s <= *configuration.lookahead) {
            Output out;
            out.item = *upcoming;
            out.phase = Phase::upcoming;
            out.text = fill(configuration.upcomingTemplate, *upcoming, s, configuration, formatting);
            out.nextChange = countdownStep(now, upcoming->start);
            return out;
        }
    }
    // Reached when nothing is coming or the next item is beyond the lookahead; otherwise the
    // coming item goes before the running one unless prefersCurrent is set.
    if (current)
        return describeCurrent(*current);
    if (!upcoming || !configuration.lookahead)
        return Output::empty();
    Output out;
    // No text yet, only the moment the item comes within reach: a 15:00 start with a lookahead of
    // 3600 s gives 14:00.
    out.nextChange = addingSeconds(upcoming->start, -*configuration.lookahead);
    return out;
}

} // namespace vantrel
