// The go-to-date field's parser: a table of typed dates, the initial text
// and a date typed in the locale's own digits read back in every locale ICU
// has, and seeded random input.

#include "CalendarCore/Planning/GoToDateParser.h"

#include <gtest/gtest.h>

#include "support/CLibraryLocale.h"
#include "support/TestCaseName.h"
#include "support/TestDates.h"

#include <unicode/locid.h>

#include <random>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::testsupport;

namespace {
namespace VANTREL_TEST_FILE {

DateRangeFormatting formattingFor(std::string_view locale)
{
    return DateRangeFormatting(locale, PlatformTimeZone::utc(),
                               PlatformCalendar(locale, PlatformTimeZone::utc(), "gregorian"));
}

struct ParseCase {
    const char* locale;
    const char* text;
    std::optional<DayDate> expected;
};

class GoToDateParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(GoToDateParsing, ReadsTypedDates)
{
    const ParseCase& c = GetParam();
    const auto parsed = GoToDateParser::parse(c.text, day(2025, 3, 14), formattingFor(c.locale));
    EXPECT_EQ(parsed, c.expected) << c.locale << " \"" << c.text << "\" gave "
                                  << (parsed ? parsed->description() : std::string("nothing"));
}

const std::optional<DayDate> none;

INSTANTIATE_TEST_SUITE_P(
    Table, GoToDateParsing,
    ::testing::Values(
        ParseCase{"en_US", "03/14/2025", day(2025, 3, 14)}, ParseCase{"en_US", "3/14/2025", day(2025, 3, 14)},
        ParseCase{"en_US", "12/1/2026", day(2026, 12, 1)}, ParseCase{"en_US", "7/4", day(2025, 7, 4)},
        ParseCase{"en_US", "7/4/75", day(2075, 7, 4)}, ParseCase{"en_US", "7/4/80", day(1980, 7, 4)},
        ParseCase{"en_US", "2025-03-14", day(2025, 3, 14)}, ParseCase{"en_US", "20250314", day(2025, 3, 14)},
        ParseCase{"en_US", "March 14, 2025", day(2025, 3, 14)}, ParseCase{"en_US", "14 March 2025", day(2025, 3, 14)},
        ParseCase{"en_US", "mar 14", day(2025, 3, 14)}, ParseCase{"en_US", "Dec 25th", day(2025, 12, 25)},
        ParseCase{"en_US", "2026 feb 3", day(2026, 2, 3)}, ParseCase{"en_US", "  1/2/2027  ", day(2027, 1, 2)},
        // Outside the supported years: the first or last supported day.
        ParseCase{"en_US", "1/1/9999", DayDate::maximum}, ParseCase{"en_US", "99999-01-01", DayDate::maximum},
        ParseCase{"en_US", "1200-05-05", DayDate::minimum}, ParseCase{"en_US", "Jan 1 1000", DayDate::minimum},
        // Not dates.
        ParseCase{"en_US", "", none}, ParseCase{"en_US", "tomorrow", none}, ParseCase{"en_US", "2/30/2025", none},
        ParseCase{"en_US", "13/1/2025", none}, ParseCase{"en_US", "1/2/3/4", none}, ParseCase{"en_US", "March", none},
        ParseCase{"en_US", "ma 4", none}, ParseCase{"en_US", "<script>", none}, ParseCase{"en_US", "1/2 г.", none},
        // Day first in German, with German month names in any case.
        ParseCase{"de_DE", "14.03.2025", day(2025, 3, 14)}, ParseCase{"de_DE", "1.2.", day(2025, 2, 1)},
        ParseCase{"de_DE", "14. März 2025", day(2025, 3, 14)}, ParseCase{"de_DE", "14. MÄRZ 2025", day(2025, 3, 14)},
        ParseCase{"de_DE", "2025-03-14", day(2025, 3, 14)}, ParseCase{"en_GB", "14/03/2025", day(2025, 3, 14)},
        // The locale's own digits, direction marks and date words.
        ParseCase{"fa_IR", "۲۰۲۶/۱۲/۱۸", day(2026, 12, 18)}, ParseCase{"fa_IR", "۱۲/۱۸", day(2025, 12, 18)},
        ParseCase{"fa_IR", "2026/12/18", day(2026, 12, 18)}, ParseCase{"ps_AF", "۲۰۲۶-۱۲-۱۸", day(2026, 12, 18)},
        ParseCase{"ar_EG", "١٨\u200F/١٢\u200F/٢٠٢٦", day(2026, 12, 18)},
        ParseCase{"ar_SA", "١٨/١٢/٢٠٢٦", day(2026, 12, 18)}, ParseCase{"bn_BD", "১৮/১২/২০২৬", day(2026, 12, 18)},
        ParseCase{"mr_IN", "१८/१२/२०२६", day(2026, 12, 18)}, ParseCase{"ne_NP", "२०२६/१२/१८", day(2026, 12, 18)},
        ParseCase{"my_MM", "၁၈/၁၂/၂၀၂၆", day(2026, 12, 18)}, ParseCase{"bg_BG", "18.12.2026 г.", day(2026, 12, 18)},
        ParseCase{"bg_BG", "18.12.2026 Г.", day(2026, 12, 18)},
        ParseCase{"zh_Hans_SG", "2026年12月18日", day(2026, 12, 18)},
        ParseCase{"ja_JP", "2026年12月18日", day(2026, 12, 18)},
        // Kyrgyz writes day before month, after a four-digit year as well.
        ParseCase{"ky_KG", "18/12/2026", day(2026, 12, 18)}, ParseCase{"ky_KG", "2026-12-18", day(2026, 12, 18)}),
    [](const auto& test) {
        return test::indexedCaseName(test.index, std::string(test.param.locale) + " " + test.param.text);
    });

// The order of year, month and day in the field's initial text, from the
// locale's pattern, outside its quoted words.
std::string writtenOrder(const DateRangeFormatting& f)
{
    std::string order;
    bool quoted = false;
    for (const char c : f.patternForSkeleton("yyyyMMdd")) {
        if (c == '\'')
            quoted = !quoted;
        else if (!quoted && (c == 'y' || c == 'M' || c == 'd') && order.find(c) == std::string::npos)
            order += c;
    }
    return order;
}

// A day as a user types it in the locale's digits: the field's order,
// numbers without leading zeros, slashes between them; with or without the year.
std::string typedInLocaleDigits(DayDate d, const DateRangeFormatting& f, bool withYear)
{
    std::string text;
    for (const char field : writtenOrder(f)) {
        if (field == 'y' && !withYear)
            continue;
        if (!text.empty())
            text += '/';
        text += f.numberString(field == 'y' ? d.year() : field == 'M' ? d.month() : d.day());
    }
    return text;
}

// Every locale ICU has: Go with the field as it opened returns the initial
// day, and a day typed in the locale's own digits is read, with and without
// its year.
TEST(GoToDateParser, InitialTextAndLocaleDigitsReadBackInEveryLocale)
{
    int32_t count = 0;
    const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
    ASSERT_GT(count, 500);
    std::vector<std::string> failures;
    int passing = 0;
    for (int32_t i = 0; i < count; ++i) {
        const std::string locale = locales[i].getName();
        const auto f = formattingFor(locale);
        std::vector<std::string> wrong;
        const auto check = [&](const std::string& text, DayDate expected) {
            const auto parsed = GoToDateParser::parse(text, day(2026, 12, 1), f);
            if (parsed != expected)
                wrong.push_back("\"" + text + "\" gave " + (parsed ? parsed->description() : std::string("nothing")));
        };
        for (const DayDate d : {day(2026, 12, 18), day(1999, 1, 2)})
            check(GoToDateParser::format(d, f), d);
        check(typedInLocaleDigits(day(2027, 3, 9), f, true), day(2027, 3, 9));
        check(typedInLocaleDigits(day(2026, 11, 23), f, false), day(2026, 11, 23));
        if (wrong.empty()) {
            ++passing;
        } else {
            std::string line = locale + ":";
            for (const auto& w : wrong)
                line += " " + w;
            failures.push_back(line);
        }
    }
    std::string listed;
    for (std::size_t k = 0; k < failures.size() && k < 40; ++k)
        listed += "\n  " + failures[k];
    EXPECT_TRUE(failures.empty()) << passing << " of " << count << " locales read back; failing:" << listed;
}

TEST(GoToDateParser, InitialTextIsTheLocalesNumericDate)
{
    EXPECT_EQ(GoToDateParser::format(day(2026, 12, 18), formattingFor("en_US")), "12/18/2026");
    EXPECT_EQ(GoToDateParser::format(day(2026, 12, 18), formattingFor("fa_IR")), "۲۰۲۶/۱۲/۱۸");
    EXPECT_EQ(GoToDateParser::format(day(2026, 12, 18), formattingFor("bg_BG")), "18.12.2026\u202Fг.");
}

// Month names match in any case by ASCII's rules, also where the C library
// lowers "I" to itself, as it does in Turkish.
TEST(GoToDateParser, MonthNamesMatchInAnyCaseInTurkish)
{
    ScopedCLibraryLocale turkish("tr_TR.UTF-8");
    if (!turkish.installed())
        GTEST_SKIP() << "tr_TR.UTF-8 is not installed";
    const ParseCase cases[] = {
        {"en_US", "APRIL 1", day(2025, 4, 1)},
        {"en_US", "1 Apr 2026", day(2026, 4, 1)},
        {"en_US", "JUNE 9 2025", day(2025, 6, 9)},
        {"de_DE", "1. MAI 2025", day(2025, 5, 1)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GoToDateParser::parse(c.text, day(2025, 3, 14), formattingFor(c.locale)), c.expected)
            << c.locale << " " << c.text;
}

// Random text of digits of several scripts, separators, letters, direction
// marks and broken UTF-8 never crashes and gives only supported days.
TEST(GoToDateParser, RandomInputNeverCrashesAndGivesDaysInRange)
{
    std::mt19937 random(20250314);
    // The pieces, apart by "|": among them a broken sequence and the
    // mathematical bold digit zero.
    const std::string joined =
        "0|1|2|3|9|/|-|.| |,|m|a|r|c|h|M|A|R|j|n|d|e|s|t|\xC3\xA4|\xFF|<|>|۱|۲|۰|١|٢|১|२|၁|г|年|月|"
        "\u200F|\u061C|\xE2\x80|\xF0\x9D\x9F\x8E|sept|März";
    std::vector<std::string> pieces;
    for (std::size_t from = 0;;) {
        const std::size_t bar = joined.find('|', from);
        pieces.push_back(joined.substr(from, bar - from));
        if (bar == std::string::npos)
            break;
        from = bar + 1;
    }
    std::vector<DateRangeFormatting> formattings;
    for (const char* locale : {"en_US", "fa_IR", "bg_BG", "ky_KG", "ar_EG", "zh_Hans_SG"})
        formattings.push_back(formattingFor(locale));
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 16);
        for (int k = 0; k < length; ++k)
            text += pieces[random() % pieces.size()];
        const auto& f = formattings[static_cast<std::size_t>(i) % formattings.size()];
        const auto parsed = GoToDateParser::parse(text, day(2025, 3, 14), f);
        if (parsed) {
            EXPECT_GE(*parsed, DayDate::minimum) << text;
            EXPECT_LE(*parsed, DayDate::maximum) << text;
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
