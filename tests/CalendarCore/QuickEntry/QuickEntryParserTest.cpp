// The quick-entry language end to end: words and claims, resolution into
// instants, and the traps users fall into. Unless a row says otherwise the
// calendar is English (day-first numeric dates) in London and `now` is
// Wednesday 20 March 2024, 10:20.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/QuickEntry/QuickEntryParser.h"
#include "support/QuickEntryTestSupport.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using quickentrytest::at;
using quickentrytest::londonCalendar;
using quickentrytest::Row;
using quickentrytest::rowName;
using quickentrytest::summary;
using quickentrytest::wednesday;

// Runs whole lines through the parser and compares a text summary of the result, or single fields,
// with what is expected. Three tables share the helper below and these options: an hour as default
// length, rounding to 300 seconds, and the order of numeric dates left to the locale. The single
// tests after them cover what a table row cannot show: blank and very long lines, byte ranges,
// days on which the clocks change, zone rules, other options, equality and use from several
// threads.
QuickEntryParser::Options standardOptions()
{
    return {3600, 300, std::nullopt};
}

// Uses the same calendar to read the row's `now`, to parse and to print the result, so the times
// in a row are all local times of that calendar.
std::string run(const Row& row, const PlatformCalendar& calendar, QuickEntryParser::Options options)
{
    const QuickEntryParser parser(calendar, options);
    return summary(calendar, parser.parse(row.line, at(calendar, row.now)));
}

class WordsAndClaims : public testing::TestWithParam<Row> {};

TEST_P(WordsAndClaims, Parse)
{
    const PlatformCalendar calendar = londonCalendar();
    EXPECT_EQ(run(GetParam(), calendar, standardOptions()), GetParam().expected);
}

// Which words are claimed depends on their neighbours. "7 pm" in two words needs "at" or a range
// around it, while "7pm" stands alone. "12-14" is a time range until a month follows. "2d" means
// something only after an alert word, where it is 2 * 86400 = 172800 seconds. After the first
// calendar is taken, "/Work" stays in the title. "3.14" reads as 15:14, but "14.3" is no time. A
// comma next to a claimed phrase goes; one between plain words stays.
INSTANTIATE_TEST_SUITE_P(
    Table, WordsAndClaims,
    testing::Values(
        Row{"Lunch with Vod tomorrow 1pm 45m /Work", wednesday,
            "'Lunch with Vod' 2024-03-21 13:00 -> 2024-03-21 13:45 {date,time,end} dur=2700 hint=Work | "
            "date'tomorrow' time'1pm' duration'45m' calendar'/Work'"},
        Row{"Standup 9:30 for 15 min", wednesday,
            "'Standup' 2024-03-20 21:30 -> 2024-03-20 21:45 {time,end} dur=900 | time'9:30' duration'for 15 min'"},
        Row{"Call in 20 min", wednesday, "'Call' 2024-03-20 10:40 -> 2024-03-20 11:40 {time} | time'in 20 min'"},
        Row{"Gym in 2 hours for 1h", wednesday,
            "'Gym' 2024-03-20 12:20 -> 2024-03-20 13:20 {time,end} dur=3600 | time'in 2 hours' duration'for 1h'"},
        Row{"Dinner 7 pm", wednesday, "'Dinner 7 pm' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Dinner at 7 pm", wednesday, "'Dinner' 2024-03-20 19:00 -> 2024-03-20 20:00 {time} | time'at 7 pm'"},
        Row{"Dinner 7pm", wednesday, "'Dinner' 2024-03-20 19:00 -> 2024-03-20 20:00 {time} | time'7pm'"},
        Row{"Call @9", wednesday, "'Call' 2024-03-20 21:00 -> 2024-03-20 22:00 {time} | time'@9'"},
        Row{"Coffee @home", wednesday, "'Coffee' 2024-03-20 11:00 -> 2024-03-20 12:00 {} loc=home | location'@home'"},
        Row{"Meet @ 9", wednesday, "'Meet' 2024-03-20 21:00 -> 2024-03-20 22:00 {time} | time'@ 9'"},
        Row{"Meet 3 /Home /Work", wednesday,
            "'Meet 3 /Work' 2024-03-20 11:00 -> 2024-03-20 12:00 {} hint=Home | calendar'/Home'"},
        Row{"Meet /", wednesday, "'Meet /' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Ship /,Work;", wednesday, "'Ship' 2024-03-20 11:00 -> 2024-03-20 12:00 {} hint=Work | calendar'/,Work;'"},
        Row{"Trip 12-14 march", wednesday, "'Trip' all-day 2025-03-12..2025-03-14 {date,end} | date'12-14 march'"},
        Row{"Review 12-14", wednesday,
            "'Review' 2024-03-20 12:00 -> 2024-03-20 14:00 {time,end} dur=7200 | time'12-14'"},
        Row{"Meeting next fri 10am", wednesday,
            "'Meeting' 2024-03-22 10:00 -> 2024-03-22 11:00 {date,time} | date'next fri' time'10am'"},
        Row{"Meeting next fri 10am", "2024-03-21 10:20",
            "'Meeting' 2024-03-22 10:00 -> 2024-03-22 11:00 {date,time} | date'next fri' time'10am'"},
        Row{"Review in 2 weeks", wednesday, "'Review' all-day 2024-04-03..2024-04-03 {date} | date'in 2 weeks'"},
        Row{"Review in 0 days", wednesday, "'Review in 0 days' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Holiday all day tomorrow", wednesday,
            "'Holiday' all-day 2024-03-21..2024-03-21 {date} | allDay'all day' date'tomorrow'"},
        Row{"Holiday All-Day tomorrow", wednesday,
            "'Holiday' all-day 2024-03-21..2024-03-21 {date} | allDay'All-Day' date'tomorrow'"},
        Row{"Holiday ALLDAY tomorrow", wednesday,
            "'Holiday' all-day 2024-03-21..2024-03-21 {date} | allDay'ALLDAY' date'tomorrow'"},
        Row{"Pi 3.14", wednesday, "'Pi' 2024-03-20 15:14 -> 2024-03-20 16:14 {time} | time'3.14'"},
        Row{"Party 14/3", wednesday, "'Party' all-day 2025-03-14..2025-03-14 {date} | date'14/3'"},
        Row{"Party 14.3", wednesday, "'Party 14.3' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Trip 2d", wednesday, "'Trip 2d' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Standup alert 2d", wednesday,
            "'Standup' 2024-03-20 11:00 -> 2024-03-20 12:00 {} alert=172800 | alert'alert 2d'"},
        Row{"Lunch at Cafe Rouge, tomorrow", wednesday,
            "'Lunch' all-day 2024-03-21..2024-03-21 {date} loc=Cafe Rouge | location'at Cafe Rouge,' date'tomorrow'"},
        Row{"Lunch at Cafe Rouge tomorrow 1pm", wednesday,
            "'Lunch' 2024-03-21 13:00 -> 2024-03-21 14:00 {date,time} loc=Cafe Rouge | location'at Cafe Rouge' "
            "date'tomorrow' time'1pm'"},
        Row{"Dinner at Joe's with Ann", wednesday,
            "'Dinner' 2024-03-20 11:00 -> 2024-03-20 12:00 {} loc=Joe's with Ann | location'at Joe's with Ann'"},
        Row{"Dentist 3pm alert 1h before", wednesday,
            "'Dentist' 2024-03-20 15:00 -> 2024-03-20 16:00 {time} alert=3600 | time'3pm' alert'alert 1h before'"},
        Row{"Dentist alert", wednesday, "'Dentist alert' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Dentist alarm 1h before", wednesday,
            "'Dentist' 2024-03-20 11:00 -> 2024-03-20 12:00 {} alert=3600 | alert'alarm 1h before'"},
        Row{"Flight notify 2 days before", wednesday,
            "'Flight' 2024-03-20 11:00 -> 2024-03-20 12:00 {} alert=172800 | alert'notify 2 days before'"},
        Row{"Call remind 30 min", wednesday,
            "'Call' 2024-03-20 11:00 -> 2024-03-20 12:00 {} alert=1800 | alert'remind 30 min'"},
        Row{"Call alert -5 min", wednesday,
            "'Call' 2024-03-20 11:00 -> 2024-03-20 12:00 {} alert=-300 | alert'alert -5 min'"},
        Row{"Class 1h 30m", wednesday,
            "'Class' 2024-03-20 11:00 -> 2024-03-20 12:30 {end} dur=5400 | duration'1h 30m'"},
        Row{"Class for 90 minutes", wednesday,
            "'Class' 2024-03-20 11:00 -> 2024-03-20 12:30 {end} dur=5400 | duration'for 90 minutes'"},
        Row{"Trip 3 days", wednesday, "'Trip 3 days' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Lunch with Vod, tomorrow 1pm", wednesday,
            "'Lunch with Vod' 2024-03-21 13:00 -> 2024-03-21 14:00 {date,time} | date'tomorrow' time'1pm'"},
        Row{"Vod, Ann and Bo", wednesday, "'Vod, Ann and Bo' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{",", wednesday, "'' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        // A lone comma leaves no double blank.
        Row{"Lunch , tomorrow", wednesday, "'Lunch' all-day 2024-03-21..2024-03-21 {date} | date'tomorrow'"},
        Row{"Lunch , with Vod", wednesday, "'Lunch , with Vod' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Sprint 9 - 11", wednesday,
            "'Sprint' 2024-03-20 21:00 -> 2024-03-20 23:00 {time,end} dur=7200 | time'9 - 11'"},
        Row{"Work 9 am to 5 pm", wednesday,
            "'Work' 2024-03-21 09:00 -> 2024-03-21 17:00 {time,end} dur=28800 | time'9 am to 5 pm'"},
        Row{"Talk from 10:30 until 12", "2024-03-20 08:00",
            "'Talk' 2024-03-20 10:30 -> 2024-03-20 12:00 {time,end} dur=5400 | time'from 10:30 until 12'"},
        Row{"Talk 9-11 am", "2024-03-20 08:00",
            "'Talk' 2024-03-20 09:00 -> 2024-03-20 11:00 {time,end} dur=7200 | time'9-11 am'"}),
    rowName);

// These rows are about instants: how a claimed time, date or length is placed relative to `now`.
class Resolution : public testing::TestWithParam<Row> {};

TEST_P(Resolution, Parse)
{
    const PlatformCalendar calendar = londonCalendar();
    EXPECT_EQ(run(GetParam(), calendar, standardOptions()), GetParam().expected);
}

// An hour without am or pm takes its next occurrence: "at 9" is 21:00 at 10:20, but 09:00 tomorrow
// at 22:00. With "today" it stays at 09:00, even if past. A weekday that is today moves on a week
// once its time has gone by. "in 20 min" at 10:21:10 gives 10:41:10, rounded up to 10:45. An
// explicit range outweighs a duration, a clock time drops the end day of a date range, and "all
// day" outweighs a clock time but not "in 2 hours".
INSTANTIATE_TEST_SUITE_P(
    Table, Resolution,
    testing::Values(
        Row{"Lunch", wednesday, "'Lunch' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Lunch", "2024-03-20 23:30", "'Lunch' 2024-03-21 00:00 -> 2024-03-21 01:00 {}"},
        Row{"Lunch 1pm", wednesday, "'Lunch' 2024-03-20 13:00 -> 2024-03-20 14:00 {time} | time'1pm'"},
        Row{"Breakfast 9am", wednesday, "'Breakfast' 2024-03-21 09:00 -> 2024-03-21 10:00 {time} | time'9am'"},
        Row{"Call at 9", wednesday, "'Call' 2024-03-20 21:00 -> 2024-03-20 22:00 {time} | time'at 9'"},
        Row{"Call at 9", "2024-03-20 22:00", "'Call' 2024-03-21 09:00 -> 2024-03-21 10:00 {time} | time'at 9'"},
        Row{"Call at 3", wednesday, "'Call' 2024-03-20 15:00 -> 2024-03-20 16:00 {time} | time'at 3'"},
        Row{"Call at 12", wednesday, "'Call' 2024-03-20 12:00 -> 2024-03-20 13:00 {time} | time'at 12'"},
        Row{"Call at 12", "2024-03-20 13:00", "'Call' 2024-03-21 12:00 -> 2024-03-21 13:00 {time} | time'at 12'"},
        Row{"Call today at 9", "2024-03-20 22:00",
            "'Call' 2024-03-20 09:00 -> 2024-03-20 10:00 {date,time} | date'today' time'at 9'"},
        Row{"Gym wed 7am", wednesday, "'Gym' 2024-03-27 07:00 -> 2024-03-27 08:00 {date,time} | date'wed' time'7am'"},
        Row{"Gym next wed 7am", wednesday,
            "'Gym' 2024-03-27 07:00 -> 2024-03-27 08:00 {date,time} | date'next wed' time'7am'"},
        Row{"Gym wed 6pm", wednesday, "'Gym' 2024-03-20 18:00 -> 2024-03-20 19:00 {date,time} | date'wed' time'6pm'"},
        Row{"Call in 20 min", "2024-03-20 10:21:10",
            "'Call' 2024-03-20 10:45 -> 2024-03-20 11:45 {time} | time'in 20 min'"},
        Row{"Call in 5 min", "2024-03-20 10:20:00",
            "'Call' 2024-03-20 10:25 -> 2024-03-20 11:25 {time} | time'in 5 min'"},
        Row{"Sprint 9-11", wednesday, "'Sprint' 2024-03-20 21:00 -> 2024-03-20 23:00 {time,end} dur=7200 | time'9-11'"},
        Row{"Shift 10pm-2am", wednesday,
            "'Shift' 2024-03-20 22:00 -> 2024-03-21 02:00 {time,end} dur=14400 | time'10pm-2am'"},
        // Meridiem hours compare on the 12-hour dial: "10-12pm" ends at noon.
        Row{"Review 10-12pm", "2024-03-20 08:00",
            "'Review' 2024-03-20 10:00 -> 2024-03-20 12:00 {time,end} dur=7200 | time'10-12pm'"},
        Row{"Lunch 12-2pm", "2024-03-20 08:00",
            "'Lunch' 2024-03-20 12:00 -> 2024-03-20 14:00 {time,end} dur=7200 | time'12-2pm'"},
        Row{"Shift from 9 to 5", "2024-03-20 08:00",
            "'Shift' 2024-03-20 09:00 -> 2024-03-20 17:00 {time,end} dur=28800 | time'from 9 to 5'"},
        Row{"Shift from 9 to 5", wednesday,
            "'Shift' 2024-03-20 21:00 -> 2024-03-21 17:00 {time,end} dur=72000 | time'from 9 to 5'"},
        Row{"Standup 9:30 for 15 min", wednesday,
            "'Standup' 2024-03-20 21:30 -> 2024-03-20 21:45 {time,end} dur=900 | time'9:30' duration'for 15 min'"},
        Row{"Trip 12-14 march", wednesday, "'Trip' all-day 2025-03-12..2025-03-14 {date,end} | date'12-14 march'"},
        Row{"Holiday tomorrow", wednesday, "'Holiday' all-day 2024-03-21..2024-03-21 {date} | date'tomorrow'"},
        Row{"Trip 12-14 march 3pm", wednesday,
            "'Trip' 2025-03-12 15:00 -> 2025-03-12 16:00 {date,time} | date'12-14 march' time'3pm'"},
        Row{"Sprint 9-11 for 30m", wednesday,
            "'Sprint' 2024-03-20 21:00 -> 2024-03-20 23:00 {time,end} dur=7200 | time'9-11' duration'for 30m'"},
        Row{"Sleep 11pm for 0h", wednesday,
            "'Sleep' 2024-03-20 23:00 -> 2024-03-20 23:00 {time,end} dur=0 | time'11pm' duration'for 0h'"},
        Row{"Party all day", "2024-03-20 23:30", "'Party' all-day 2024-03-21..2024-03-21 {} | allDay'all day'"},
        Row{"Offsite all day in 2 hours", wednesday,
            "'Offsite' 2024-03-20 12:20 -> 2024-03-20 13:20 {time} | allDay'all day' time'in 2 hours'"},
        Row{"1pm tomorrow lunch /Work", wednesday,
            "'lunch' 2024-03-21 13:00 -> 2024-03-21 14:00 {date,time} hint=Work | time'1pm' date'tomorrow' "
            "calendar'/Work'"},
        Row{"Holiday tomorrow 3pm all day", wednesday,
            "'Holiday' all-day 2024-03-21..2024-03-21 {date} | date'tomorrow' time'3pm' allDay'all day'"},
        Row{"Late shift 11pm-1am tomorrow", wednesday,
            "'Late shift' 2024-03-21 23:00 -> 2024-03-22 01:00 {date,time,end} dur=7200 | time'11pm-1am' "
            "date'tomorrow'"}),
    rowName);

// Traps: sentences that read differently from what a user may expect, and
// input that is not what a keyboard usually produces.
class Traps : public testing::TestWithParam<Row> {};

TEST_P(Traps, Parse)
{
    const PlatformCalendar calendar = londonCalendar();
    EXPECT_EQ(run(GetParam(), calendar, standardOptions()), GetParam().expected);
}

// A number that cannot be read leaves its phrase in the title, whereas one that is merely huge is
// cut off. 1e400 does not fit a double and is refused; 1e300 does fit, and the entry ends where
// the supported days end. Its length is then the real distance from 11:00: 13 hours to midnight
// plus 478,388 days, or 46,800 + 41,332,723,200 = 41,332,770,000 seconds. Going back, the limit is
// the start of 1583.
INSTANTIATE_TEST_SUITE_P(
    Table, Traps,
    testing::Values(
        // "at" always starts a place when nothing else takes what follows it.
        Row{"Look at the report", wednesday,
            "'Look' 2024-03-20 11:00 -> 2024-03-20 12:00 {} loc=the report | location'at the report'"},
        // Two bare numbers joined by "to" are a time range.
        Row{"Read chapters 3 to 5", wednesday,
            "'Read chapters' 2024-03-20 15:00 -> 2024-03-20 17:00 {time,end} dur=7200 | time'3 to 5'"},
        // "sat" is Saturday.
        Row{"sat exam", wednesday, "'exam' all-day 2024-03-23..2024-03-23 {date} | date'sat'"},
        // Decomposed accents stay as typed in the title and the token ranges are byte ranges.
        Row{"Re\xCC\x81sume\xCC\x81 review tomorrow 9am", wednesday,
            "'Re\xCC\x81sume\xCC\x81 review' 2024-03-21 09:00 -> 2024-03-21 10:00 {date,time} | date'tomorrow' "
            "time'9am'"},
        // A combining mark on the lead character makes it another character.
        Row{"Coffee @\xCC\x81home", wednesday, "'Coffee @\xCC\x81home' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Ship /\xCC\x81", wednesday, "'Ship /\xCC\x81' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        // Other white space separates words too (no-break space, ideographic space, tab, line break).
        Row{"Lunch\xC2\xA0tomorrow\xE3\x80\x80"
            "1pm\t45m\n/Work",
            wednesday,
            "'Lunch' 2024-03-21 13:00 -> 2024-03-21 13:45 {date,time,end} dur=2700 hint=Work | date'tomorrow' "
            "time'1pm' duration'45m' calendar'/Work'"},
        // Ill-formed UTF-8 is kept as typed.
        Row{"Lunch \xFF\xFE tomorrow", wednesday,
            "'Lunch \xFF\xFE' all-day 2024-03-21..2024-03-21 {date} | date'tomorrow'"},
        // Numbers do not read hex, infinity or not-a-number.
        Row{"Nap for 0x10 min", wednesday, "'Nap for 0x10 min' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Nap for inf min", wednesday, "'Nap for inf min' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Nap in nan min", wednesday, "'Nap in nan min' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Nap for 1e400 min", wednesday, "'Nap for 1e400 min' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        // Huge lengths and counts stop at the supported days instead of overflowing.
        Row{"Nap for 1e300 hours", wednesday,
            "'Nap' 2024-03-20 11:00 -> 3334-01-01 00:00 {end} dur=41332770000 | duration'for 1e300 hours'"},
        Row{"Nap in 1e300 hours", wednesday,
            "'Nap' 3333-12-31 23:59:59.000 -> 3334-01-01 00:00 {time} | time'in 1e300 hours'"},
        Row{"Nap in -1e300 hours", wednesday,
            "'Nap' 1583-01-01 00:00 -> 1583-01-01 01:00 {time} | time'in -1e300 hours'"},
        Row{"Trip in 99999999999999999999999 days", wednesday,
            "'Trip' all-day 3333-12-31..3333-12-31 {date} | date'in 99999999999999999999999 days'"},
        Row{"Trip in 99999999999999999999999 months", wednesday,
            "'Trip' all-day 3333-12-31..3333-12-31 {date} | date'in 99999999999999999999999 months'"}),
    rowName);

TEST(QuickEntryParser, BlankLinesGiveNothing)
{
    const QuickEntryParser parser(londonCalendar(), standardOptions());
    // The calendar was passed in as a temporary, so the instant is made from the parser's own
    // member.
    const Instant now = at(parser.calendar, wednesday);
    // The last line is made of multi-byte white space, so a test for ASCII blanks alone would take
    // it for a title.
    for (const char* line : {"", " ", "   \t\n", "\xC2\xA0\xE2\x80\xA8\xE3\x80\x80"})
        EXPECT_FALSE(parser.parse(line, now).has_value()) << line;
}

TEST(QuickEntryParser, RootLowerCasingIgnoresTheTurkishLocale)
{
    const PlatformCalendar calendar = londonCalendar("tr_TR");
    const QuickEntryParser parser(calendar, standardOptions());
    EXPECT_EQ(summary(calendar, parser.parse("MEETING IN 20 MIN /WORK", at(calendar, wednesday))),
              "'MEETING' 2024-03-20 10:40 -> 2024-03-20 11:40 {time} hint=WORK | time'IN 20 MIN' calendar'/WORK'");
    EXPECT_EQ(summary(calendar, parser.parse("DINNER FRIDAY", at(calendar, wednesday))),
              "'DINNER' all-day 2024-03-22..2024-03-22 {date} | date'FRIDAY'");
}

TEST(QuickEntryParser, LongPasteParsesTheFirstPhraseOfEachKind)
{
    std::string line;
    // The sentence is 67 bytes long, so the loop stops after 30 copies at 2010 bytes.
    while (line.size() < 2000)
        line += "Notes from the meeting tomorrow 3pm with Ann, 45m /Work alert 10m; ";
    // Takes off the last ten bytes, so the paste ends in the middle of a phrase, at "/Work a".
    line.resize(2000);
    const PlatformCalendar calendar = londonCalendar();
    const QuickEntryParser parser(calendar, standardOptions());
    const auto parsed = parser.parse(line, at(calendar, wednesday));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->calendarHint, "Work");
    EXPECT_EQ(parsed->alertOffset, 600);
    EXPECT_EQ(parsed->duration, 2700);
    // "tomorrow 3pm" counts from Wednesday 20 March; the 29 repeats after it have no influence on
    // the start.
    EXPECT_EQ(quickentrytest::local(calendar, parsed->start), "2024-03-21 15:00");
    // One token each for date, time, duration, calendar and alert.
    ASSERT_EQ(parsed->tokens.size(), 5u);
    for (std::size_t i = 0; i < parsed->tokens.size(); ++i) {
        const auto& token = parsed->tokens[i];
        EXPECT_EQ(line.substr(token.range.lowerBound, token.range.upperBound - token.range.lowerBound), token.text);
        if (i > 0) {
            EXPECT_LE(parsed->tokens[i - 1].range.upperBound, token.range.lowerBound);
        }
    }
    // Later phrases of the same kinds stay in the title.
    EXPECT_GT(parsed->title.size(), 1800u);
    EXPECT_EQ(parsed->title.find("  "), std::string::npos);
}

// The line holds "at" three times. The first belongs to the time, the second opens the place, and
// the third stays in the title because a place has already been found.
TEST(QuickEntryParser, PlaceRunsToTheNextClaimedWordOrTheEnd)
{
    const PlatformCalendar calendar = londonCalendar();
    const QuickEntryParser parser(calendar, standardOptions());
    const auto parsed =
        parser.parse("Notes tomorrow at 3pm with Ann at the office, 45m and more at home", at(calendar, wednesday));
    ASSERT_TRUE(parsed);
    // The place ends before "45m", which the duration has claimed, and loses its trailing comma.
    EXPECT_EQ(parsed->location, "the office");
    EXPECT_EQ(parsed->title, "Notes with Ann and more at home");
}

// Ranges refer to the line as passed in, with its leading blanks, and count bytes. "tomorrow"
// starts at byte 17, though only 15 characters come before it, because each accented letter takes
// two bytes.
TEST(QuickEntryParser, TokenRangesCutTheLineAsTyped)
{
    const std::string line = "  Lunch \xC3\xA0 Caf\xC3\xA9 tomorrow, 1pm  ";
    const PlatformCalendar calendar = londonCalendar();
    const QuickEntryParser parser(calendar, standardOptions());
    const auto parsed = parser.parse(line, at(calendar, wednesday));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->tokens.size(), 2u);
    EXPECT_EQ(parsed->tokens[0].text, "tomorrow,");
    EXPECT_EQ(parsed->tokens[0].range.lowerBound, line.find("tomorrow"));
    EXPECT_EQ(parsed->tokens[1].text, "1pm");
    // The token ends right after the three bytes of "1pm", so the blanks at the end of the line
    // belong to no token.
    EXPECT_EQ(parsed->tokens[1].range.upperBound, line.find("1pm") + 3);
    // The accented words are copied unchanged, while the blanks around the title are gone.
    EXPECT_EQ(parsed->title, "Lunch \xC3\xA0 Caf\xC3\xA9");
}

TEST(QuickEntryParser, DaylightSavingDaysKeepWallClockTimes)
{
    // 31 March 2024: clocks in London go from 01:00 to 02:00.
    const PlatformCalendar calendar = londonCalendar();
    const QuickEntryParser parser(calendar, standardOptions());
    const Instant now = at(calendar, "2024-03-30 10:20");
    EXPECT_EQ(summary(calendar, parser.parse("Run tomorrow 9am", now)),
              "'Run' 2024-03-31 09:00 -> 2024-03-31 10:00 {date,time} | date'tomorrow' time'9am'");
    const auto allDay = parser.parse("Clocks change tomorrow", now);
    ASSERT_TRUE(allDay);
    // The event runs from midnight to midnight, and this day is an hour short: 23 * 3600 = 82800
    // seconds. Adding a fixed 86400 would end it at 01:00 on 1 April.
    EXPECT_EQ(secondsBetween(allDay->start, allDay->end), 23 * 3600);
}

// Typed without a time, an entry starts at the next whole hour the clock
// shows, on the days the clocks change too; a new draft starts at the same
// instant. Instants are in UTC, since the repeated hour's readings are ambiguous.
TEST(QuickEntryParser, NextWholeHourOnTheDaysTheClocksChange)
{
    // Both instants are given in UTC; `why` tells the local reading and is printed when a case
    // fails.
    struct Case {
        const char* zone;
        const char* nowUTC;
        const char* startUTC;
        const char* why;
    };
    // Adding an hour to the local reading and converting back would fail here: at 01:30 BST on 27
    // October the next whole hour is the second 01:00, 30 minutes on, and not 02:00, which is 90
    // minutes away.
    const Case cases[] = {
        {"Europe/London", "2024-03-31 00:30", "2024-03-31 01:00", "00:30 GMT: next is 02:00 BST, the clocks' jump"},
        {"Europe/London", "2024-03-31 02:30", "2024-03-31 03:00", "03:30 BST: next is 04:00 BST"},
        {"Europe/London", "2024-10-27 00:30", "2024-10-27 01:00", "01:30 BST: next is 01:00 GMT, 30 min on"},
        {"Europe/London", "2024-10-27 01:30", "2024-10-27 02:00", "01:30 GMT in the repeated hour: 02:00 GMT"},
        {"Europe/London", "2024-10-27 02:00", "2024-10-27 03:00", "02:00 GMT on the hour: 03:00 GMT"},
        {"America/New_York", "2024-03-10 06:30", "2024-03-10 07:00", "01:30 EST: next is 03:00 EDT"},
        {"America/New_York", "2024-03-10 07:30", "2024-03-10 08:00", "03:30 EDT: next is 04:00 EDT"},
        {"America/New_York", "2024-11-03 05:30", "2024-11-03 06:00", "01:30 EDT: next is 01:00 EST"},
        {"America/New_York", "2024-11-03 06:30", "2024-11-03 07:00", "01:30 EST in the repeated hour: 02:00 EST"},
        {"America/New_York", "2024-11-03 06:59:59", "2024-11-03 07:00", "a second before the hour"},
    };
    const PlatformCalendar utc("en_GB", *PlatformTimeZone::named("UTC"), "gregorian");
    for (const auto& c : cases) {
        const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named(c.zone), "gregorian");
        const QuickEntryParser parser(calendar, standardOptions());
        // `now` is read with the UTC calendar, while the parser below works in the zone of the
        // case.
        const Instant now = at(utc, c.nowUTC);
        const auto parsed = parser.parse("Lunch", now);
        ASSERT_TRUE(parsed) << c.why;
        EXPECT_EQ(quickentrytest::local(utc, parsed->start), c.startUTC) << c.zone << ": " << c.why;
        // Called directly as well, so that a failure shows whether the hour itself or the parser's
        // use of it is wrong.
        EXPECT_EQ(QuickEntryParser::nextWholeHour(now, calendar), parsed->start) << c.why;
        // The draft is made for the day that holds `now` in the zone of the case, which need not
        // be the UTC day.
        const auto draft = EventDraft::newDraft(DayDate::containing(now, calendar), now, calendar,
                                                {60, -600.0, 32400.0, std::nullopt, std::nullopt});
        EXPECT_EQ(draft.start, parsed->start) << c.zone << ": " << c.why;
    }
}

// Zones whose rules changed after ICU's own copy of the database was made:
// a time typed there is stored at the instant the system's rules give.
TEST(QuickEntryParser, TimesFollowTheSystemsZoneRules)
{
    // In all three zones the local date at `nowUTC` equals the UTC date, so "tomorrow" is the
    // following day in both and a mismatch can only come from the offset.
    const struct {
        const char* zone;
        const char* nowUTC;
        const char* startUTC;
    } cases[] = {
        {"America/Nuuk", "2025-07-01 12:00", "2025-07-02 14:00"},        // 13:00 at -01 (daylight saving)
        {"Asia/Almaty", "2025-06-01 06:00", "2025-06-02 08:00"},         // 13:00 at +05
        {"America/Mexico_City", "2025-07-01 12:00", "2025-07-02 19:00"}, // 13:00 at -06, no daylight saving
    };
    const PlatformCalendar utc("en_GB", *PlatformTimeZone::named("UTC"), "gregorian");
    for (const auto& c : cases) {
        const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named(c.zone), "gregorian");
        const QuickEntryParser parser(calendar, standardOptions());
        const auto parsed = parser.parse("Lunch tomorrow 1pm", at(utc, c.nowUTC));
        ASSERT_TRUE(parsed) << c.zone;
        // Outdated rules show up as a shift of whole hours: at +06 instead of +05 the Almaty case
        // would give 07:00 rather than 08:00.
        EXPECT_EQ(quickentrytest::local(utc, parsed->start), c.startUTC) << c.zone;
    }
}

TEST(QuickEntryParser, OptionsSteerLengthsAndRounding)
{
    const PlatformCalendar calendar = londonCalendar();
    // Twenty minutes later it is 10:41:10, which lies on neither a whole minute nor a quarter, so
    // both roundings below have an effect.
    const Instant now = at(calendar, "2024-03-20 10:21:10");
    // 1800 is the default length, which makes the entry end at 11:12, and 0 is the rounding, so
    // 10:41:10 goes up to 10:42.
    const QuickEntryParser halfHour(calendar, {1800, 0, std::nullopt});
    // A rounding of 60 or less rounds to whole minutes.
    EXPECT_EQ(summary(calendar, halfHour.parse("Call in 20 min", now)),
              "'Call' 2024-03-20 10:42 -> 2024-03-20 11:12 {time} | time'in 20 min'");
    // Rounding to 900 seconds takes 10:41:10 up to 10:45, and the default length of 900 ends the
    // entry at 11:00.
    const QuickEntryParser quarter(calendar, {900, 900, std::nullopt});
    EXPECT_EQ(summary(calendar, quarter.parse("Call in 20 min", now)),
              "'Call' 2024-03-20 10:45 -> 2024-03-20 11:00 {time} | time'in 20 min'");
}

TEST(QuickEntryParser, ResultsCompareByValue)
{
    const PlatformCalendar calendar = londonCalendar();
    const QuickEntryParser parser(calendar, standardOptions());
    const Instant now = at(calendar, wednesday);
    const auto a = parser.parse("Lunch tomorrow 1pm", now);
    const auto b = parser.parse("Lunch tomorrow 1pm", now);
    // Both optionals must hold a value before they are dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // Equal results from separate parses must hash alike, or a hashed container would keep both.
    EXPECT_EQ(std::hash<ParsedEvent>{}(*a), std::hash<ParsedEvent>{}(*b));
    EXPECT_NE(*a, *parser.parse("Lunch  tomorrow 1pm", now)); // ranges moved by one
}

// Results computed on one thread serve as the reference, and four threads then parse the same
// lines at the same time. State shared between threads, or left over from the other calendar,
// would show as a different summary.
TEST(QuickEntryParser, ParsesFromSeveralThreadsAtOnce)
{
    const PlatformCalendar london = londonCalendar();
    // Differs from the London calendar in both zone and locale, so the two do not read every line
    // alike.
    const PlatformCalendar newYork("en_US", *PlatformTimeZone::named("America/New_York"), "gregorian");
    // "Party 3/14" is a date in the en_US calendar and plain title text in the en_GB one, so a
    // mix-up of the two cannot go unnoticed.
    const std::vector<std::string> lines{"Lunch with Vod tomorrow 1pm 45m /Work", "Party 3/14", "Shift from 9 to 5",
                                         "Caf\xC3\xA9 @ 9", "Trip dec 28 - jan 3"};
    // Parses the lines in order with a fresh parser, so an index into the result is also an index
    // into `lines`.
    auto expected = [&](const PlatformCalendar& calendar) {
        std::vector<std::string> out;
        const QuickEntryParser parser(calendar, standardOptions());
        for (const auto& line : lines)
            out.push_back(summary(calendar, parser.parse(line, at(calendar, wednesday))));
        return out;
    };
    // Both references are finished before the first thread starts, and the threads only read them.
    const std::vector<std::string> londonResults = expected(london);
    const std::vector<std::string> newYorkResults = expected(newYork);
    std::vector<std::thread> threads;
    // Each thread adds to its own element, so no lock is needed; the vector has its full size from
    // the start and never reallocates.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds only because the threads are joined before these locals go out of
        // scope.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Alternate calendars so each thread rebuilds its cached ICU calendar.
                const bool useLondon = (i + t) % 2 == 0;
                const PlatformCalendar& calendar = useLondon ? london : newYork;
                const QuickEntryParser parser(calendar, standardOptions());
                // The calendar alternates in steps of two and the line in steps of five, so ten
                // rounds cover each pairing and 200 rounds cover it 20 times.
                const std::size_t k = static_cast<std::size_t>(i) % lines.size();
                const std::string got = summary(calendar, parser.parse(lines[k], at(calendar, wednesday)));
                // Counts instead of asserting, which leaves the verdict to the main thread.
                if (got != (useLondon ? londonResults : newYorkResults)[k])
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    // Joining comes before the counters are read; without it the comparison below would race with
    // the threads still writing.
    for (auto& thread : threads)
        thread.join();
    // Compares the whole vector, so a failure also shows which threads went wrong and how often.
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
