/*
 * Checks a recurrence rule as a plain value: its defaults, which field combinations count as
 * valid, equality and hashing, and its JSON form. Most tests take a small valid rule or coded
 * object, change one thing and look at the outcome, so a failure points at that change. Validity
 * and coding are kept apart: a rule with interval 0 is refused by isValid() and still has to
 * survive the trip through JSON unchanged. The tests share no mutable state and may run in any
 * order.
 */
#include "CalendarCore/Recurrence/RecurrenceRule.h"
#include "support/TestDates.h"

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Rule = RecurrenceRule;
using Freq = RecurrenceRule::Frequency;
using End = RecurrenceRule::End;
using Occ = RecurrenceRule::WeekdayOccurrence;
using List = std::vector<std::int64_t>;

// The extremes of the 64-bit fields. kMin has no positive counterpart, so a range check that
// negated a value or took its absolute value would overflow on it; the cases using kMin guard
// against that.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

using testsupport::day;

// Gives a rule with just its frequency chosen. The remaining fields keep their defaults, so the
// interval is 1, the lists are empty and the end is never.
Rule simple(Freq f)
{
    return Rule{.frequency = f};
}

TEST(RecurrenceRuleTest, NamedConstructionDefaultsToEveryDayForEver)
{
    const Rule plain{};
    EXPECT_EQ(plain.frequency, Freq::daily);
    EXPECT_EQ(plain.interval, 1);
    EXPECT_EQ(plain.firstWeekday, Weekday::monday);
    EXPECT_TRUE(plain.daysOfTheWeek.empty() && plain.daysOfTheMonth.empty() && plain.monthsOfTheYear.empty() &&
                plain.weeksOfTheYear.empty() && plain.daysOfTheYear.empty() && plain.setPositions.empty());
    EXPECT_EQ(plain.end, End::never());
    EXPECT_TRUE(plain.isValid());

    // Naming fields equals giving every field in order.
    const Rule named{.frequency = Freq::monthly,
                     .interval = 2,
                     .daysOfTheWeek = {{Weekday::friday, -1}},
                     .setPositions = {1},
                     .end = End::count(4)};
    // The four empty lists stand for month days, months, weeks and year days, in that order, so
    // {1} lands in setPositions. A value one place off would fall silently into a neighbouring
    // list, which the comparison below would show.
    const Rule positional(Freq::monthly, 2, Weekday::monday, {{Weekday::friday, -1}}, {}, {}, {}, {}, {1},
                          End::count(4));
    EXPECT_EQ(named, positional);
}

TEST(RecurrenceRuleTest, FrequencyRawValues)
{
    for (auto f : {Freq::daily, Freq::weekly, Freq::monthly, Freq::yearly}) {
        EXPECT_EQ(Rule::frequencyFromRaw(rawValue(f)), f);
    }
    EXPECT_EQ(rawValue(Freq::monthly), "monthly");
    // An unknown name gives an empty result instead of a fallback frequency, and the match is
    // exact: "Daily" fails on its capital letter alone.
    EXPECT_FALSE(Rule::frequencyFromRaw("Daily"));
    EXPECT_FALSE(Rule::frequencyFromRaw(""));
    EXPECT_FALSE(Rule::frequencyFromRaw("hourly"));
}

TEST(RecurrenceRuleTest, IntervalAndFiniteness)
{
    Rule r = simple(Freq::daily);
    r.interval = 0;
    EXPECT_FALSE(r.isValid());
    // Both 0 and kMin come out as 1, so code that steps by effectiveInterval() moves forward even
    // for an invalid rule. The stored interval stays as it was, which is why isValid() still
    // refuses it.
    EXPECT_EQ(r.effectiveInterval(), 1);
    r.interval = kMin;
    EXPECT_EQ(r.effectiveInterval(), 1);
    EXPECT_FALSE(r.isValid());
    r.interval = kMax;
    EXPECT_EQ(r.effectiveInterval(), kMax);
    EXPECT_TRUE(r.isValid());

    // The end is still never at this point. isFinite() asks whether there is an end, not whether
    // that end is usable: count(0) is finite and invalid at once.
    EXPECT_FALSE(r.isFinite());
    r.end = End::count(0);
    EXPECT_FALSE(r.isValid());
    EXPECT_TRUE(r.isFinite());
    r.end = End::count(1);
    EXPECT_TRUE(r.isValid());
    r.end = End::count(kMin);
    EXPECT_FALSE(r.isValid());
    // An until day is never checked, not even against anything.
    r.end = End::until(DayDate::minimum);
    EXPECT_TRUE(r.isValid());
    EXPECT_TRUE(r.isFinite());
}

// One row of the table below. The name goes into the failure text, because the loop would
// otherwise not tell which rule broke.
struct ValidityCase {
    const char* name;
    Rule rule;
    bool valid;
};

TEST(RecurrenceRuleTest, Validity)
{
    // Applies one edit to a rule that has nothing but a frequency, so the verdict depends on that
    // frequency and the fields the edit sets. The parameter is auto because each lambda has its
    // own type.
    const auto with = [](Freq f, auto edit) {
        Rule r = simple(f);
        edit(r);
        return r;
    };
    // Rows sit on both sides of a limit: month day 31 passes and 32 fails, month 12 passes and 13
    // fails. Others tie a field to the frequency: month days pass for daily and fail for weekly,
    // and a weekday ordinal such as the last Friday passes for monthly but fails for weekly and
    // daily.
    const ValidityCase cases[] = {
        {"monthday -31", with(Freq::monthly, [](Rule& r) { r.daysOfTheMonth = {-31}; }), true},
        {"monthday 31", with(Freq::monthly, [](Rule& r) { r.daysOfTheMonth = {31}; }), true},
        {"monthday 0", with(Freq::monthly, [](Rule& r) { r.daysOfTheMonth = {0}; }), false},
        {"monthday 32", with(Freq::monthly, [](Rule& r) { r.daysOfTheMonth = {32}; }), false},
        {"monthday min",
         with(Freq::monthly,
              [](Rule& r) {
                  // The leading 1 is valid by itself, so the check has to look beyond the first
                  // element to refuse this list.
                  r.daysOfTheMonth = {1, kMin};
              }),
         false},
        {"month 0", with(Freq::yearly, [](Rule& r) { r.monthsOfTheYear = {0}; }), false},
        {"month 13", with(Freq::yearly, [](Rule& r) { r.monthsOfTheYear = {13}; }), false},
        {"month 12",
         with(Freq::yearly,
              [](Rule& r) {
                  r.monthsOfTheYear = {1, 12};
              }),
         true},
        {"weekly monthday", with(Freq::weekly, [](Rule& r) { r.daysOfTheMonth = {1}; }), false},
        {"daily monthday", with(Freq::daily, [](Rule& r) { r.daysOfTheMonth = {1}; }), true},
        {"monthly last friday", with(Freq::monthly, [](Rule& r) { r.daysOfTheWeek = {Occ(Weekday::friday, -1)}; }),
         true},
        {"weekly last friday", with(Freq::weekly, [](Rule& r) { r.daysOfTheWeek = {Occ(Weekday::friday, -1)}; }),
         false},
        {"daily last friday", with(Freq::daily, [](Rule& r) { r.daysOfTheWeek = {Occ(Weekday::friday, -1)}; }), false},
        {"ordinal 54", with(Freq::yearly, [](Rule& r) { r.daysOfTheWeek = {Occ(Weekday::friday, 54)}; }), false},
        {"ordinal -53", with(Freq::yearly, [](Rule& r) { r.daysOfTheWeek = {Occ(Weekday::friday, -53)}; }), true},
        {"ordinal min", with(Freq::yearly, [](Rule& r) { r.daysOfTheWeek = {Occ(Weekday::friday, kMin)}; }), false},
        {"weekno with ordinal",
         with(Freq::yearly,
              [](Rule& r) {
                  // A week number already picks one week, so "the first Monday" on top of it is
                  // refused. The next row repeats the pair with ordinal 0, which counts as having
                  // no ordinal and is accepted.
                  r.weeksOfTheYear = {20};
                  r.daysOfTheWeek = {Occ(Weekday::monday, 1)};
              }),
         false},
        {"weekno with ordinal 0",
         with(Freq::yearly,
              [](Rule& r) {
                  r.weeksOfTheYear = {20};
                  r.daysOfTheWeek = {Occ(Weekday::monday, 0)};
              }),
         true},
        {"weekno 53 / -53",
         with(Freq::yearly,
              [](Rule& r) {
                  r.weeksOfTheYear = {53, -53};
              }),
         true},
        {"weekno 54", with(Freq::yearly, [](Rule& r) { r.weeksOfTheYear = {54}; }), false},
        {"weekno monthly", with(Freq::monthly, [](Rule& r) { r.weeksOfTheYear = {1}; }), false},
        {"yearday 366 / -366",
         with(Freq::yearly,
              [](Rule& r) {
                  // Day 366 exists in leap years alone, yet it is valid here: the check looks at
                  // the number and not at a particular year.
                  r.daysOfTheYear = {366, -366};
              }),
         true},
        {"yearday 367", with(Freq::yearly, [](Rule& r) { r.daysOfTheYear = {367}; }), false},
        {"yearday 0", with(Freq::yearly, [](Rule& r) { r.daysOfTheYear = {0}; }), false},
        {"yearday daily", with(Freq::daily, [](Rule& r) { r.daysOfTheYear = {1}; }), false},
        {"yearday monthly", with(Freq::monthly, [](Rule& r) { r.daysOfTheYear = {1}; }), false},
        {"setpos alone", with(Freq::weekly, [](Rule& r) { r.setPositions = {-1}; }), true},
        {"setpos 0", with(Freq::monthly, [](Rule& r) { r.setPositions = {0}; }), false},
        {"setpos 367", with(Freq::monthly, [](Rule& r) { r.setPositions = {367}; }), false},
        {"setpos min", with(Freq::monthly, [](Rule& r) { r.setPositions = {kMin}; }), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule.isValid(), c.valid) << c.name;
}

TEST(RecurrenceRuleTest, EqualityAndHashCoverEveryField)
{
    // Nearly every list and scalar differs from its default, so that going back to a default, as
    // the variants for firstWeekday, monthsOfTheYear and end do, is a change as well.
    Rule a{.frequency = Freq::monthly,
           .interval = 2,
           .firstWeekday = Weekday::sunday,
           .daysOfTheWeek = {Occ(Weekday::friday, -1)},
           .daysOfTheMonth = {1, 15},
           .monthsOfTheYear = {3},
           .setPositions = {-1},
           .end = End::count(4)};
    Rule b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Rule>{}(a), std::hash<Rule>{}(b));
    // Lists compare element by element in order, so the same two days written the other way round
    // make a different rule.
    b.daysOfTheMonth = {15, 1};
    EXPECT_NE(a, b);

    std::vector<Rule> variants;
    // Copies the untouched base, edits the copy and stores it, so a variant differs from the base
    // in one field. A new field of the rule needs a variant here, or leaving it out of equality or
    // the hash would go unnoticed.
    const auto vary = [&](auto edit) {
        Rule r = a;
        edit(r);
        variants.push_back(r);
    };
    vary([](Rule& r) { r.frequency = Freq::yearly; });
    vary([](Rule& r) { r.interval = 3; });
    vary([](Rule& r) { r.firstWeekday = Weekday::monday; });
    vary([](Rule& r) { r.daysOfTheWeek = {Occ(Weekday::friday, 1)}; });
    vary([](Rule& r) { r.daysOfTheMonth = {1}; });
    vary([](Rule& r) { r.monthsOfTheYear = {}; });
    vary([](Rule& r) { r.weeksOfTheYear = {1}; });
    vary([](Rule& r) { r.daysOfTheYear = {1}; });
    vary([](Rule& r) { r.setPositions = {1}; });
    vary([](Rule& r) { r.end = End::count(5); });
    vary([](Rule& r) { r.end = End::never(); });
    vary([](Rule& r) { r.end = End::until(day(2025, 1, 1)); });
    vary([](Rule& r) { r.unread = Rule::Unread{.storedTexts = {"FREQ=MINUTELY"}}; });
    vary(
        [](Rule& r) { r.unread = Rule::Unread{.storedTexts = {"FREQ=HOURLY"}, .period = Rule::Unread::Period::hour}; });
    // The base's own hash goes in first. A field left out of the hash would make its variant
    // repeat that value, and the set would end up one short: 14 variants must give 15 hashes.
    std::unordered_set<std::size_t> hashes{std::hash<Rule>{}(a)};
    for (const auto& v : variants) {
        EXPECT_NE(v, a);
        hashes.insert(std::hash<Rule>{}(v));
    }
    EXPECT_EQ(hashes.size(), variants.size() + 1);

    EXPECT_EQ(End::until(day(2025, 1, 1)), End::until(day(2025, 1, 1)));
    EXPECT_NE(End::until(day(2025, 1, 1)), End::until(day(2025, 1, 2)));
    EXPECT_NE(End::count(1), End::never());
    EXPECT_EQ(End::count(3).countValue(), 3);
    EXPECT_FALSE(End::count(3).untilDay());
    EXPECT_EQ(End::until(day(2025, 1, 1)).untilDay(), day(2025, 1, 1));
}

TEST(RecurrenceRuleTest, CodedFormRoundTrips)
{
    // The second rule holds week kMin and the third interval 0, both invalid. Coding has to carry
    // such values through as they are instead of repairing or refusing them.
    const Rule rules[] = {
        Rule{.frequency = Freq::monthly,
             .interval = 2,
             .firstWeekday = Weekday::sunday,
             .daysOfTheWeek = {Occ(Weekday::friday, -1), Occ(Weekday::monday, 0)},
             .daysOfTheMonth = {1, -1},
             .monthsOfTheYear = {3, 12},
             .setPositions = {-1},
             .end = End::count(4)},
        Rule{.frequency = Freq::yearly,
             .interval = kMax,
             .firstWeekday = Weekday::saturday,
             .weeksOfTheYear = {kMin, 53},
             .daysOfTheYear = {-366},
             .end = End::until(day(3333, 12, 31))},
        Rule{.frequency = Freq::daily, .interval = 0},
    };
    for (const auto& r : rules) {
        // Three routes are compared: the value in memory, its text, and the text with ordered
        // keys. The text routes matter because the parser holds non-negative numbers as unsigned,
        // so the decoder meets kMax in that form too.
        const nlohmann::json j = r;
        EXPECT_EQ(j.get<Rule>(), r);
        EXPECT_EQ(nlohmann::json::parse(j.dump()).get<Rule>(), r);
        EXPECT_EQ(nlohmann::json::parse(r.toOrderedJson().dump()).get<Rule>(), r);
    }
    const auto j = nlohmann::json(rules[0]);
    EXPECT_EQ(j["frequency"], "monthly");
    // Weekdays are numbered from Sunday as 1, so Friday is 6 in the next check.
    EXPECT_EQ(j["firstWeekday"], 1);
    EXPECT_EQ(j["daysOfTheWeek"][0], (nlohmann::json{{"weekday", 6}, {"ordinal", -1}}));
    // The one key names the kind of end and its value sits beneath under "_0". An end without a
    // value, never, is written with an empty object.
    EXPECT_EQ(j["end"], (nlohmann::json{{"count", {{"_0", 4}}}}));
    EXPECT_EQ(nlohmann::json(rules[1])["end"],
              (nlohmann::json::parse(R"({"until": {"_0": {"year": 3333, "month": 12, "day": 31}}})")));
    EXPECT_EQ(nlohmann::json(rules[2])["end"], (nlohmann::json::parse(R"({"never": {}})")));

    std::string keys;
    // nlohmann::json sorts its keys and would start with daysOfTheMonth, while this form keeps the
    // declared order and writes empty lists too. It is held in a variable because items() refers
    // to the object it was called on, which must outlive the loop.
    const auto ordered = rules[0].toOrderedJson();
    for (const auto& item : ordered.items())
        keys += item.key() + ",";
    EXPECT_EQ(keys, "frequency,interval,firstWeekday,daysOfTheWeek,daysOfTheMonth,monthsOfTheYear,weeksOfTheYear,"
                    "daysOfTheYear,setPositions,end,");
}

// A complete coded rule for the tests to damage one key at a time. Empty lists are spelled out
// because decoding fills in no defaults.
nlohmann::json validCoded()
{
    return nlohmann::json::parse(R"({"frequency": "weekly", "interval": 1, "firstWeekday": 2,
    "daysOfTheWeek": [{"weekday": 3, "ordinal": 0}], "daysOfTheMonth": [], "monthsOfTheYear": [],
    "weeksOfTheYear": [], "daysOfTheYear": [], "setPositions": [], "end": {"never": {}}})");
}

TEST(RecurrenceRuleTest, EndObjectNeedsExactlyOneKnownKey)
{
    auto j = validCoded();
    j["end"] = nlohmann::json::parse(R"({"never": {}, "count": {"_0": 3}})");
    // Caught by hand because the message is checked as well as the type. The library puts its own
    // prefix before the text, hence the search for a part of it.
    try {
        (void)j.get<Rule>();
        FAIL() << "decoded an end with two keys";
    } catch (const nlohmann::json::type_error& e) {
        EXPECT_NE(std::string(e.what()).find("Invalid number of keys found, expected one."), std::string::npos)
            << e.what();
    }
    j["end"] = nlohmann::json::parse(R"({"forever": {}})");
    EXPECT_THROW((void)j.get<Rule>(), nlohmann::json::type_error);
    j["end"] = nlohmann::json::object();
    EXPECT_THROW((void)j.get<Rule>(), nlohmann::json::type_error);
    // Unknown keys beside one known key are ignored.
    j["end"] = nlohmann::json::parse(R"({"count": {"_0": 3}, "note": 1})");
    EXPECT_EQ(j.get<Rule>().end, End::count(3));
}

TEST(RecurrenceRuleTest, DecodingRejectsMissingAndMistypedValues)
{
    const auto base = validCoded();
    EXPECT_EQ(base.get<Rule>().daysOfTheWeek, std::vector<Occ>{Occ(Weekday::tuesday, 0)});
    // Removes one key per pass from a fresh copy, so a pass fails because of that key and not an
    // earlier removal.
    for (const auto& item : base.items()) {
        auto j = base;
        j.erase(item.key());
        EXPECT_THROW((void)j.get<Rule>(), nlohmann::json::exception) << "without " << item.key();
    }
    // Values are JSON text so that the parser picks the number type, as it would for a file.
    // 18446744073709551615 is the largest unsigned 64-bit number; a plain conversion would turn it
    // into -1, so the decoder has to check the range first.
    const std::pair<const char*, const char*> broken[] = {
        {"frequency", R"("Weekly")"},
        {"frequency", "1"},
        {"interval", "1.5"},
        {"interval", "\"1\""},
        {"interval", "1e30"},
        {"interval", "18446744073709551615"},
        {"firstWeekday", "0"},
        {"firstWeekday", "8"},
        {"daysOfTheWeek", R"([{"weekday": 9, "ordinal": 0}])"},
        {"daysOfTheWeek", R"([{"weekday": 1}])"},
        {"daysOfTheMonth", "[1, null]"},
        {"setPositions", "{}"},
        {"end", R"({"count": {}})"},
        {"end", R"({"count": 2})"},
        {"end", R"({"until": {"_0": {"year": 2025}}})"},
        {"end", "[]"},
    };
    for (const auto& [key, value] : broken) {
        auto j = base;
        j[key] = nlohmann::json::parse(value);
        EXPECT_THROW((void)j.get<Rule>(), nlohmann::json::exception) << key << " = " << value;
    }
    EXPECT_THROW((void)nlohmann::json::array().get<Rule>(), nlohmann::json::exception);
    // Whole floating-point numbers count as integers.
    auto j = base;
    j["interval"] = 2.0;
    EXPECT_EQ(j.get<Rule>().interval, 2);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
