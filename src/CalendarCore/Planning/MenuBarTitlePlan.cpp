/*
 * Works out what the menu bar title shows at a given instant and when that has to be worked out
 * again. A `Context` builds its ICU formatters once, from the options, locale, calendar and time
 * zone; its const methods then only format with them. `plan` ties these together: it filters the
 * day's items, has `NextEventText` choose an event, adds the badge, the clocks and the video
 * glyph, and reports a refresh cadence and the earliest later change. A formatter that could not
 * be built stays empty, and its part is left out of the plan. The static helpers cover stored
 * option names, text tidying and sample dates.
 */
#include "CalendarCore/Planning/MenuBarTitlePlan.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/fieldpos.h>
#include <unicode/fpositer.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/udisplaycontext.h>

#include "CalendarCore/Planning/NextEventText.h"
#include "CalendarCore/Support/UnicodeSpaces.h"
#include "CalendarCore/Time/IcuText.h"
#include "CalendarCore/Time/TextTemplates.h"

namespace vantrel {

namespace {

// Each table is indexed by the enumerator's number, in both directions, so its order has to match
// the enum's. Reordering one without the other would silently change the meaning of raw values.
constexpr std::array<std::string_view, 3> kIconStyles{"filled", "outlined", "glyph"};
constexpr std::array<std::string_view, 6> kWindows{"1h", "2h", "3h", "6h", "12h", "today"};
constexpr std::array<std::string_view, 3> kWidths{"compact", "regular", "wide"};

template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<std::string_view, N>& table, std::string_view raw)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i] == raw)
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

// Splits at the characters for which `isSeparator` holds, drops empty pieces
// and joins with one U+0020.
template <typename IsSeparator>
icu::UnicodeString collapse(const icu::UnicodeString& text, IsSeparator isSeparator)
{
    icu::UnicodeString out;
    bool pendingSpace = false;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (isSeparator(c)) {
            // A space is only remembered here and written before the next kept character.
            // Separators at the start are dropped because `out` is still empty, and those at the
            // end because nothing follows: "  a   b " becomes "a b".
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out.append(static_cast<UChar>(u' '));
        pendingSpace = false;
        out.append(c);
    }
    return out;
}

std::string formatted(const icu::DateFormat& formatter, Instant at)
{
    icu::UnicodeString out;
    formatter.format(toUDate(at), out);
    return toUtf8(out);
}

std::optional<Instant> startOfNextDay(const PlatformCalendar& calendar, Instant now)
{
    const std::optional<Instant> start = calendar.startOfDay(now);
    if (!start)
        return std::nullopt;
    // Adds a calendar day, not 86,400 seconds, as a day on which the clocks change is shorter or
    // longer than that.
    return calendar.adding(CalendarUnit::day, 1, *start);
}

} // namespace

// Templates for `describe`: the countdown replaces its placeholder, and "{next}" marks where the
// title goes, splitting the text into a prefix and a suffix.
const MenuBarTitlePlan::Strings MenuBarTitlePlan::Strings::english{
    "{next} in {countdown}", "{next} now", "{next} \u00B7 {countdown} left", "{next} \u00B7 ending", "Untitled"};

// `plan` relies on this to bring back a hidden icon when nothing else would be visible, so a new
// visible part of the title has to be tested here too.
bool MenuBarTitlePlan::hasText() const
{
    if (clock)
        return true;
    if (nextEvent)
        return true;
    if (secondClock)
        return true;
    return showsVideoGlyph;
}

std::string_view MenuBarTitlePlan::rawValue(IconStyle style)
{
    return kIconStyles[static_cast<std::size_t>(style)];
}
std::string_view MenuBarTitlePlan::rawValue(NextEventWindow window)
{
    return kWindows[static_cast<std::size_t>(window)];
}
std::string_view MenuBarTitlePlan::rawValue(NextEventWidth width)
{
    return kWidths[static_cast<std::size_t>(width)];
}

std::optional<MenuBarTitlePlan::IconStyle> MenuBarTitlePlan::iconStyleFromRawValue(std::string_view raw)
{
    return fromRaw<IconStyle>(kIconStyles, raw);
}
std::optional<MenuBarTitlePlan::NextEventWindow> MenuBarTitlePlan::nextEventWindowFromRawValue(std::string_view raw)
{
    return fromRaw<NextEventWindow>(kWindows, raw);
}
std::optional<MenuBarTitlePlan::NextEventWidth> MenuBarTitlePlan::nextEventWidthFromRawValue(std::string_view raw)
{
    return fromRaw<NextEventWidth>(kWidths, raw);
}
std::optional<MenuBarTitlePlan::Cadence> MenuBarTitlePlan::cadenceFromRawValue(int raw)
{
    // The cast accepts any number, so the range is checked first.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<Cadence>(raw);
}

std::optional<int> MenuBarTitlePlan::hours(NextEventWindow window)
{
    switch (window) {
    case NextEventWindow::oneHour:
        return 1;
    case NextEventWindow::twoHours:
        return 2;
    case NextEventWindow::threeHours:
        return 3;
    case NextEventWindow::sixHours:
        return 6;
    case NextEventWindow::twelveHours:
        return 12;
    case NextEventWindow::today:
        // The rest of the day has no fixed length; `lookahead` measures it instead.
        return std::nullopt;
    }
    return std::nullopt;
}

double MenuBarTitlePlan::lookahead(NextEventWindow window, Instant now, const PlatformCalendar& calendar)
{
    // A fixed window is plain hours, so three hours give 10800 seconds. For today the result is
    // the time left until the next day starts: 9000 seconds at 21:30 on a day without a clock
    // change.
    if (const std::optional<int> h = hours(window))
        return *h * 3600.0;
    const std::optional<Instant> start = calendar.startOfDay(now);
    std::optional<Instant> next = start ? calendar.adding(CalendarUnit::day, 1, *start) : std::nullopt;
    // If the calendar cannot give the next day, 86,400 seconds from the day's start stand in, or
    // from `now` when the start is missing too.
    if (!next)
        next = addingSeconds(start.value_or(now), std::int64_t{86400});
    return std::max(0.0, secondsBetween(now, *next));
}

double MenuBarTitlePlan::points(NextEventWidth width)
{
    switch (width) {
    case NextEventWidth::compact:
        return 140;
    case NextEventWidth::regular:
        return 180;
    case NextEventWidth::wide:
        return 280;
    }
    return 180;
}

// The order of the letters carries no meaning to the pattern generator, which arranges the fields
// as the locale writes them. The day is always included.
std::string MenuBarTitlePlan::iconTemplate(bool showMonth, bool showWeekday)
{
    std::string out = "d";
    if (showMonth)
        out += "MMM";
    if (showWeekday)
        out += "EEE";
    return out;
}

std::string MenuBarTitlePlan::gregorianLocale(std::string_view localeId)
{
    return PlatformCalendar::gregorianLocale(localeId).getName();
}

std::string MenuBarTitlePlan::iconPattern(bool showMonth, bool showWeekday, std::string_view localeId)
{
    const std::string templ = iconTemplate(showMonth, showWeekday);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(PlatformCalendar::gregorianLocale(localeId), status));
    // The bare template is the fallback, so the badge still has a usable pattern when the
    // generator fails or finds nothing.
    std::string pattern = templ;
    if (U_SUCCESS(status) && generator) {
        const icu::UnicodeString best = generator->getBestPattern(toUnicode(templ), status);
        if (U_SUCCESS(status) && !best.isEmpty())
            pattern = toUtf8(best);
    }
    return tidy(pattern);
}

// Takes out the comma and the Arabic comma before collapsing spaces, so that spaces on both sides
// of a comma also shrink to one. "Mon, 3 Mar" becomes "Mon 3 Mar".
std::string MenuBarTitlePlan::tidy(std::string_view text)
{
    icu::UnicodeString withoutCommas;
    const icu::UnicodeString source = toUnicode(text);
    for (int32_t i = 0; i < source.length();) {
        const UChar32 c = source.char32At(i);
        i += U16_LENGTH(c);
        if (c != 0x002C && c != 0x060C)
            withoutCommas.append(c);
    }
    return toUtf8(unicode_spaces::trimmed(collapse(withoutCommas, [](UChar32 c) { return c == 0x20; }),
                                          unicode_spaces::isSpaceOrTab));
}

std::string MenuBarTitlePlan::cleanTitle(std::string_view title, std::string_view untitled)
{
    const icu::UnicodeString cleaned = collapse(toUnicode(title), unicode_spaces::isWhiteSpaceOrLineBreak);
    // A title made up only of whitespace or line breaks collapses to nothing and gets the
    // substitute as well.
    return cleaned.isEmpty() ? std::string(untitled) : toUtf8(cleaned);
}

// Sample instants for a whole year: seven consecutive days in each month reach every weekday, and
// 23 and 10 give a two-digit hour on either side of noon. 2028 is a leap year, so 29 February
// exists. That makes 12 * 7 * 2 = 168 instants, less any the calendar cannot produce.
std::vector<Instant> MenuBarTitlePlan::referenceDates(const PlatformTimeZone& timeZone)
{
    const PlatformCalendar calendar = PlatformCalendar::gregorian(timeZone);
    std::vector<Instant> dates;
    dates.reserve(168);
    for (int month = 1; month <= 12; ++month) {
        for (int day = 23; day <= 29; ++day) {
            for (int hour : {23, 10}) {
                if (const std::optional<Instant> at = calendar.instant(2028, month, day, hour, 59, 59))
                    dates.push_back(*at);
            }
        }
    }
    return dates;
}

// The same sampling in the calendar's own months. Era and year are read from a fixed instant in
// January 2028, because a year number alone can be ambiguous: the Japanese calendar counts years
// within an era, and 2028 is year 10 of Reiwa.
std::vector<Instant> MenuBarTitlePlan::referenceDates(const icu::Calendar& calendar)
{
    // A clone is worked on, as setting fields would alter the caller's calendar.
    std::unique_ptr<icu::Calendar> c(calendar.clone());
    std::vector<Instant> dates;
    const std::optional<Instant> anchor = PlatformCalendar::gregorian(PlatformTimeZone::utc()).instant(2028, 1, 23, 12);
    if (!c || !anchor)
        return dates;
    UErrorCode status = U_ZERO_ERROR;
    c->setTime(toUDate(*anchor), status);
    const int32_t era = c->get(UCAL_ERA, status);
    const int32_t year = c->get(UCAL_YEAR, status);
    // ICU months count from 0, so the last month is 11 in the Gregorian calendar and 12 in one
    // with thirteen months; hence the `<=` in the loop and the `+ 1` in the reservation.
    const int32_t lastMonth = c->getMaximum(UCAL_MONTH);
    if (U_FAILURE(status))
        return dates;
    dates.reserve(static_cast<std::size_t>(lastMonth + 1) * 14);
    for (int32_t month = 0; month <= lastMonth; ++month) {
        for (int32_t day = 23; day <= 29; ++day) {
            for (const int32_t hour : {23, 10}) {
                // Fields left from the previous round, or derived by `getTime`, could conflict
                // with the new ones, so all are cleared first.
                c->clear();
                c->set(UCAL_ERA, era);
                c->set(UCAL_YEAR, year);
                c->set(UCAL_MONTH, month);
                c->set(UCAL_DATE, day);
                c->set(UCAL_HOUR_OF_DAY, hour);
                c->set(UCAL_MINUTE, 59);
                c->set(UCAL_SECOND, 59);
                // A fresh status for each date lets one failure skip that date alone; ICU calls do
                // nothing once handed a failed status.
                UErrorCode fieldStatus = U_ZERO_ERROR;
                const UDate at = c->getTime(fieldStatus);
                if (U_SUCCESS(fieldStatus))
                    dates.push_back(instantFromUDate(at));
            }
        }
    }
    return dates;
}

// Gives an empty string when the constructor could not build the formatter.
std::string MenuBarTitlePlan::DateTexts::spoken(Instant at) const
{
    return spoken_ ? formatted(*spoken_, at) : std::string();
}

std::string MenuBarTitlePlan::DateTexts::full(Instant at) const
{
    return full_ ? formatted(*full_, at) : std::string();
}

// --- Context ---------------------------------------------------------------

MenuBarTitlePlan::Context::Context(Options options, Strings strings, std::string_view localeId,
                                   const PlatformCalendar& calendar, const PlatformTimeZone& timeZone)
    : options_(std::move(options)), strings_(std::move(strings)), locale_(localeId),
      calendar_(calendar.withTimeZone(timeZone).withLocale(localeId)), timeZone_(timeZone),
      formatting_(localeId, timeZone, PlatformCalendar(localeId, timeZone, "gregorian"))
{
    // The badge shows the Gregorian day, as every date does; the clock, in
    // the user's own pattern, reads in the region's own calendar (a Thai
    // clock's year is the Buddhist one). The second clock shows a time only.
    const icu::Locale locale = calendar_.icuLocale();

    // The glyph style shows no date, so no formatter is made; `iconText` then gives none and
    // `iconWords` an empty list.
    if (options_.iconStyle != IconStyle::glyph) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(
            toUnicode(iconPattern(options_.showMonth, options_.showWeekday, locale_)),
            PlatformCalendar::gregorianLocale(locale_), status);
        if (U_SUCCESS(status)) {
            std::unique_ptr<icu::Calendar> gregorianCalendar =
                PlatformCalendar(locale_, timeZone_, "gregorian").makeIcuCalendar();
            if (gregorianCalendar)
                formatter->setCalendar(*gregorianCalendar);
            // Comes after `setCalendar`, which would otherwise replace the zone along with the
            // calendar. The other formatters below keep the same order.
            formatter->setTimeZone(timeZone_.icuZone());
            formatter->setContext(UDISPCTX_CAPITALIZATION_FOR_STANDALONE, status);
            iconFormatter_ = std::move(formatter);
        }
    }

    ClockPatternAnalyzer::Analysis analysis = ClockPatternAnalyzer::analyze(options_.clockPattern);
    // Formatter, analysis and calendar of the clock are set together or not at all. With an
    // invalid pattern all three stay empty: no clock text, no ticks from the pattern, and
    // Gregorian dates in the spoken and tooltip texts.
    if (analysis.isValid()) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale regional(locale_.c_str());
        auto formatter = std::make_unique<icu::SimpleDateFormat>(
            toUnicode(ClockPatternAnalyzer::expandHourSkeletonLetters(options_.clockPattern, locale_)), regional,
            status);
        std::unique_ptr<icu::Calendar> regionalCalendar(
            icu::Calendar::createInstance(timeZone_.icuZone(), regional, status));
        // One status runs through the formatter and the calendar, so this test covers a failure of
        // either.
        if (U_SUCCESS(status) && regionalCalendar) {
            // The week settings are carried over because week-number and local weekday fields in
            // the user's pattern depend on them.
            regionalCalendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(calendar_.firstWeekday()));
            regionalCalendar->setMinimalDaysInFirstWeek(static_cast<uint8_t>(calendar_.minimumDaysInFirstWeek()));
            formatter->setCalendar(*regionalCalendar);
            formatter->setTimeZone(timeZone_.icuZone());
            clockFormatter_ = std::move(formatter);
            clockAnalysis_ = std::move(analysis);
            // The formatter copied the calendar in `setCalendar`, so this one can be handed over
            // for the date texts below and for `clockReferenceDates`.
            clockCalendar_ = std::move(regionalCalendar);
        }
    }

    // The spoken and the tooltip's date: in the clock's calendar while there
    // is a clock, else in the Gregorian one.
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> dateCalendar =
            clockCalendar_ ? std::unique_ptr<icu::Calendar>(clockCalendar_->clone())
                           : PlatformCalendar(locale_, timeZone_, "gregorian").makeIcuCalendar();
        if (dateCalendar) {
            icu::Locale dateLocale(locale_.c_str());
            // Naming the calendar in the locale makes ICU choose patterns and names made for it,
            // for example those of the Buddhist calendar, to match the calendar set on the
            // formatters.
            dateLocale.setKeywordValue("calendar", dateCalendar->getType(), status);
            std::unique_ptr<icu::DateTimePatternGenerator> generator(
                icu::DateTimePatternGenerator::createInstance(dateLocale, status));
            if (U_SUCCESS(status) && generator) {
                const icu::UnicodeString pattern = generator->getBestPattern(u"EEEEdMMMMy", status);
                auto spoken = std::make_shared<icu::SimpleDateFormat>(pattern, dateLocale, status);
                if (U_SUCCESS(status)) {
                    spoken->setCalendar(*dateCalendar);
                    spoken->setTimeZone(timeZone_.icuZone());
                    dateTexts_.spoken_ = std::move(spoken);
                }
            }
            // Built apart from the spoken text, so a generator failure costs only that one and the
            // tooltip keeps its date.
            std::shared_ptr<icu::DateFormat> full(
                icu::DateFormat::createDateInstance(icu::DateFormat::kFull, dateLocale));
            if (full) {
                full->setCalendar(*dateCalendar);
                full->setTimeZone(timeZone_.icuZone());
                dateTexts_.full_ = std::move(full);
            }
        }
    }

    if (options_.secondClock) {
        // A zone identifier that is not recognized leaves the formatter empty, and no second clock
        // is shown.
        if (const std::optional<PlatformTimeZone> zone =
                PlatformTimeZone::named(options_.secondClock->zoneIdentifier)) {
            std::unique_ptr<icu::DateFormat> formatter(
                icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
            if (formatter) {
                std::unique_ptr<icu::Calendar> icuCalendar = calendar_.withTimeZone(*zone).makeIcuCalendar();
                if (icuCalendar)
                    formatter->setCalendar(*icuCalendar);
                formatter->setTimeZone(zone->icuZone());
                secondClockFormatter_ = std::move(formatter);
            }
        }
    }
}

MenuBarTitlePlan::Context::~Context() = default;

std::optional<std::string> MenuBarTitlePlan::Context::iconText(Instant at) const
{
    if (!iconFormatter_)
        return std::nullopt;
    return tidy(formatted(*iconFormatter_, at));
}

// Splits the badge text into words and tags each with the field it came from. The first loop notes
// where fields begin; the second cuts at those places and at whitespace. "3日(木)" gives "3日" as the
// day with value "3", and "(木)" as the weekday with value "木".
std::vector<MenuBarTitlePlan::IconWord> MenuBarTitlePlan::Context::iconWords(Instant at) const
{
    using Field = IconWord::Field;
    if (!iconFormatter_)
        return {};
    icu::UnicodeString text;
    icu::FieldPositionIterator positions;
    UErrorCode status = U_ZERO_ERROR;
    iconFormatter_->format(toUDate(at), text, &positions, status);
    if (U_FAILURE(status))
        return {};
    // Where each field of the day, the month and the weekday begins, moved
    // back over the opening signs written before it ("(" of "(木)").
    struct Start {
        int32_t at;
        Field field;
        std::string value;
    };
    std::vector<Start> starts;
    icu::FieldPosition position;
    while (positions.next(position)) {
        Field field = Field::none;
        switch (position.getField()) {
        case UDAT_DATE_FIELD:
            field = Field::day;
            break;
        case UDAT_MONTH_FIELD:
        case UDAT_STANDALONE_MONTH_FIELD:
            field = Field::month;
            break;
        case UDAT_DAY_OF_WEEK_FIELD:
        case UDAT_STANDALONE_DAY_FIELD:
        case UDAT_DOW_LOCAL_FIELD:
            field = Field::weekday;
            break;
        default:
            // Goes straight on to the next position, so fields other than the three never start a
            // word of their own.
            continue;
        }
        int32_t start = position.getBeginIndex();
        // In "3日(木)" the weekday field begins at index 3; stepping back over the bracket moves its
        // start to 2. Otherwise the "(" would end up attached to the day.
        while (start > 0) {
            const UChar32 before = text.char32At(start - 1);
            const auto type = static_cast<UCharCategory>(u_charType(before));
            if (type != U_START_PUNCTUATION && type != U_INITIAL_PUNCTUATION)
                break;
            start -= U16_LENGTH(before);
        }
        // Taken from the field's own bounds, not the moved start, so the value holds no brackets.
        const icu::UnicodeString value(text, position.getBeginIndex(),
                                       position.getEndIndex() - position.getBeginIndex());
        starts.push_back({start, field, tidy(toUtf8(value))});
    }
    std::vector<IconWord> words;
    icu::UnicodeString word;
    Field field = Field::none;
    std::string value;
    // Ends the current word and clears its tag, even if the word is empty. Text after a space that
    // no field starts therefore has the field `none`, and a field value containing a space tags
    // only its first word.
    const auto finish = [&] {
        const std::string tidied = tidy(toUtf8(word));
        if (!tidied.empty())
            words.push_back({tidied, field, value});
        word.remove();
        field = Field::none;
        value.clear();
    };
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        const auto start = std::find_if(starts.begin(), starts.end(), [&](const Start& s) { return s.at == i; });
        if (start != starts.end()) {
            // The word before has to be closed with its own tag before the new field's tag is set.
            finish();
            field = start->field;
            value = start->value;
        }
        i += U16_LENGTH(c);
        if (u_isUWhiteSpace(c) || unicode_spaces::isSpaceOrTab(c))
            finish();
        else
            word.append(c);
    }
    // The last word has no separator after it to close it.
    finish();
    return words;
}

std::optional<std::string> MenuBarTitlePlan::Context::clockText(Instant at) const
{
    if (!clockFormatter_)
        return std::nullopt;
    return formatted(*clockFormatter_, at);
}

std::vector<Instant> MenuBarTitlePlan::Context::clockReferenceDates() const
{
    // Samples follow the calendar the clock is written in; without a clock the Gregorian calendar
    // in the same zone serves.
    return clockCalendar_ ? referenceDates(*clockCalendar_) : referenceDates(timeZone_);
}

std::optional<std::string> MenuBarTitlePlan::Context::secondClockText(Instant at) const
{
    if (!secondClockFormatter_ || !options_.secondClock)
        return std::nullopt;
    const std::string time = formatted(*secondClockFormatter_, at);
    const icu::UnicodeString label =
        unicode_spaces::trimmed(toUnicode(options_.secondClock->label), unicode_spaces::isWhiteSpaceOrLineBreak);
    // A label that is blank after trimming leaves the time alone, without a trailing space.
    return label.isEmpty() ? time : time + " " + toUtf8(label);
}

bool MenuBarTitlePlan::Context::isJoinable(const DayItem& item, Instant now) const
{
    if (!item.meetingLink)
        return false;
    // Open from the lead time before the start, that moment included, until the end, which is
    // excluded. With a lead of 300 seconds, a meeting from 10:00 to 10:30 can be joined from
    // 9:55:00 and no longer at 10:30:00.
    return addingSeconds(item.start, -options_.joinLead) <= now && now < item.end;
}

// Turns the composer's phase into the plan's phase and fills the matching template. The title is
// returned beside the prefix and suffix, not inserted, so placeholder-like text in a title is left
// untouched.
MenuBarTitlePlan::NextEvent MenuBarTitlePlan::Context::describe(const DayItem& item, int phase, Instant now) const
{
    const auto composerPhase = static_cast<NextEventText::Phase>(phase);
    NextEventPhase planPhase = NextEventPhase::upcoming;
    std::string templ;
    std::optional<std::string> countdown;
    switch (composerPhase) {
    case NextEventText::Phase::upcoming: {
        const double s = secondsBetween(now, item.start);
        // Under a minute, or once the start has passed, an upcoming event counts as starting now
        // and carries no countdown; at exactly 60 seconds it still has one.
        if (s < 60) {
            planPhase = NextEventPhase::startingNow;
            templ = strings_.startingNow;
        } else {
            planPhase = NextEventPhase::upcoming;
            templ = strings_.upcoming;
            countdown = NextEventText::countdown(s);
        }
        break;
    }
    case NextEventText::Phase::inProgress:
        planPhase = NextEventPhase::inProgress;
        templ = strings_.inProgress;
        countdown = NextEventText::countdown(secondsBetween(now, item.end));
        break;
    case NextEventText::Phase::endingSoon:
        planPhase = NextEventPhase::ending;
        templ = strings_.ending;
        break;
    }

    // Phases without a countdown replace the placeholder with nothing.
    const std::string filled = replacingAll(templ, "{countdown}", countdown.value_or(""));

    NextEvent next{.item = item,
                   .phase = planPhase,
                   .title = cleanTitle(item.title, strings_.untitled),
                   .countdown = countdown,
                   .isJoinable = isJoinable(item, now)};
    const std::size_t marker = filled.find("{next}");
    if (marker == std::string::npos) {
        // A template without "{next}" goes whole into the prefix and leaves the suffix empty.
        next.prefix = filled;
    } else {
        next.prefix = filled.substr(0, marker);
        // 6 is the length of "{next}". In "{next} now" the marker is at 0, so the prefix is empty
        // and the suffix is " now".
        next.suffix = filled.substr(marker + 6);
    }
    return next;
}

MenuBarTitlePlan MenuBarTitlePlan::Context::plan(Instant now, const std::vector<DayItem>& items) const
{
    MenuBarTitlePlan plan;
    plan.iconText = iconText(now);
    plan.iconWords = iconWords(now);

    // The date turns over at the start of the next day, so that is the first candidate for the
    // next change, provided it lies ahead.
    std::optional<Instant> nextChange = startOfNextDay(calendar_, now);
    if (nextChange && *nextChange <= now)
        nextChange.reset();
    // Keeps the earliest candidate strictly after `now`. A moment already reached is ignored, so
    // `nextChange`, when set, is always in the future.
    auto noteChange = [&](std::optional<Instant> candidate) {
        if (!candidate || *candidate <= now)
            return;
        if (!nextChange || *candidate < *nextChange)
            nextChange = candidate;
    };

    // Holds pointers into `items`, so the list must not outlive this call.
    std::vector<const DayItem*> eligible;
    for (const DayItem& item : items) {
        if (item.isAllDay || item.spansDay || item.isReminder || item.isCompleted)
            continue;
        if (item.participationStatus == DayItem::ParticipationStatus::declined)
            continue;
        // An event that began on an earlier day is left out as well, even if it is still running.
        if (item.isFutureOccurrence || !item.startsToday)
            continue;
        if (options_.meetingsOnly && !item.meetingLink)
            continue;
        eligible.push_back(&item);
    }

    if (options_.nextEventEnabled) {
        const NextEventText::Configuration configuration{
            .lookahead = lookahead(options_.nextEventWindow, now, calendar_), .endingSoonThreshold = 60.0};
        const NextEventText::Output output = NextEventText::compose(now, eligible, configuration, formatting_);
        // Counts even when no event was chosen, so a change the composer reports is not lost while
        // the title shows none.
        noteChange(output.nextChange);
        if (output.item && output.phase) {
            const DayItem& item = *output.item;
            plan.nextEvent = describe(item, static_cast<int>(*output.phase), now);
            switch (plan.nextEvent->phase) {
            case NextEventPhase::upcoming:
                break;
            case NextEventPhase::startingNow:
                noteChange(item.start);
                break;
            case NextEventPhase::inProgress: {
                const Instant step = NextEventText::countdownStep(now, item.end);
                // If the countdown's next step does not lie ahead, the end of the event takes its
                // place.
                noteChange(step > now ? step : item.end);
                break;
            }
            case NextEventPhase::ending:
                noteChange(item.end);
                break;
            }
        }
    }

    if (options_.videoGlyph) {
        // While an event is shown the glyph speaks for that event alone; a different joinable
        // meeting does not switch it on. Without one, any eligible meeting that can be joined
        // does.
        if (plan.nextEvent) {
            plan.showsVideoGlyph = plan.nextEvent->isJoinable;
        } else {
            plan.showsVideoGlyph = std::any_of(eligible.begin(), eligible.end(),
                                               [&](const DayItem* item) { return isJoinable(*item, now); });
        }
        // Notes the bounds tested by `isJoinable` for every eligible meeting, since the glyph can
        // change at each of them. With a start of 10:00 and a lead of 300 seconds, the candidates
        // are 9:55 and the end.
        for (const DayItem* item : eligible) {
            if (!item->meetingLink)
                continue;
            noteChange(addingSeconds(item->start, -options_.joinLead));
            noteChange(item->end);
        }
    }

    plan.clock = clockText(now);
    plan.secondClock = secondClockText(now);

    // A clock with only date fields needs no ticking and stays at `none`, as `nextChange` already
    // covers the turn of the day.
    Cadence cadence = Cadence::none;
    if (clockAnalysis_) {
        if (clockAnalysis_->needsSecondTicks)
            cadence = Cadence::second;
        else if (clockAnalysis_->needsMinuteTicks)
            cadence = Cadence::minute;
    }
    // Only raises the cadence: a clock showing seconds keeps its faster one. The comparison
    // depends on `none` coming before `minute` in the enum.
    if ((plan.secondClock || plan.nextEvent || plan.showsVideoGlyph) && cadence < Cadence::minute) {
        cadence = Cadence::minute;
    }
    plan.cadence = cadence;
    // Has to follow the clocks, the event and the glyph, because `hasText` looks at them. A hidden
    // icon returns when all of them are missing, so the menu bar item never ends up empty.
    plan.showsIcon = !options_.iconHidden || !plan.hasText();
    plan.nextChange = nextChange;
    return plan;
}

} // namespace vantrel
