/*
 * Checks a repeat rule against the limits of its frequency, hashes it, and converts it to and from
 * JSON. One template writes the whole rule for both the plain and the ordered JSON type, while
 * reading goes piece by piece through the serializers for the frequency, the weekday entries and
 * the end. Reading tests shape and type only, so a decoded rule can still fail the validity check,
 * which is a separate call. The hash follows the rule's equality, including the part kept from the
 * calendar store, whereas the JSON leaves that part out.
 */
#include "CalendarCore/Recurrence/RecurrenceRule.h"

#include <nlohmann/json.hpp>

#include "CalendarCore/Support/JsonSupport.h"
#include "CalendarCore/Support/ModelHash.h"

namespace vantrel {

namespace {

// |value| <= bound and value != 0, without forming |value| (the most negative
// integer simply fails).
constexpr bool isNonZeroWithin(std::int64_t value, std::int64_t bound) noexcept
{
    return value != 0 && value >= -bound && value <= bound;
}

// An empty list passes, so a rule part that is not used never makes a rule invalid. With bound 31,
// {1, -31} passes, while {0} and {32} fail.
bool allNonZeroWithin(const std::vector<std::int64_t>& values, std::int64_t bound) noexcept
{
    for (const auto v : values) {
        if (!isNonZeroWithin(v, bound))
            return false;
    }
    return true;
}

// True when no entry asks for an n-th weekday; an empty list counts as such. isValid uses it for
// the periods in which an ordinal is not allowed.
bool allOrdinalsZero(const std::vector<RecurrenceRule::WeekdayOccurrence>& days) noexcept
{
    for (const auto& d : days) {
        if (d.ordinal != 0)
            return false;
    }
    return true;
}

// Written by hand so that an ordered_json keeps the declaration order.
template <typename J>
J encodeRule(const RecurrenceRule& rule)
{
    // Starting from an explicit array makes an empty list come out as [] rather than null, which
    // decodeIntegers would reject.
    const auto integers = [](const std::vector<std::int64_t>& values) {
        J list = J::array();
        for (const auto v : values)
            list.push_back(v);
        return list;
    };
    J days = J::array();
    for (const auto& d : rule.daysOfTheWeek) {
        J entry = J::object();
        entry["weekday"] = rawValue(d.weekday);
        entry["ordinal"] = d.ordinal;
        days.push_back(std::move(entry));
    }
    J end = J::object();
    switch (rule.end.kind()) {
    case RecurrenceRule::End::Kind::never:
        end["never"] = J::object();
        break;
    case RecurrenceRule::End::Kind::count: {
        J payload = J::object();
        // countValue() holds a value exactly when the kind is count, so the dereference relies on
        // this case label; the until case below works the same way.
        payload["_0"] = *rule.end.countValue();
        end["count"] = std::move(payload);
        break;
    }
    case RecurrenceRule::End::Kind::until: {
        const auto day = *rule.end.untilDay();
        // The day's keys are written out here, while the End serializer and the decoder go through
        // DayDate's own conversion. A change to the coded form of a day has to be made in both
        // places.
        J coded = J::object();
        coded["year"] = day.year();
        coded["month"] = day.month();
        coded["day"] = day.day();
        J payload = J::object();
        payload["_0"] = std::move(coded);
        end["until"] = std::move(payload);
        break;
    }
    }
    J j = J::object();
    j["frequency"] = std::string(rawValue(rule.frequency));
    j["interval"] = rule.interval;
    j["firstWeekday"] = rawValue(rule.firstWeekday);
    j["daysOfTheWeek"] = std::move(days);
    j["daysOfTheMonth"] = integers(rule.daysOfTheMonth);
    j["monthsOfTheYear"] = integers(rule.monthsOfTheYear);
    j["weeksOfTheYear"] = integers(rule.weeksOfTheYear);
    j["daysOfTheYear"] = integers(rule.daysOfTheYear);
    j["setPositions"] = integers(rule.setPositions);
    j["end"] = std::move(end);
    return j;
}

} // namespace

std::optional<RecurrenceRule::Frequency> RecurrenceRule::frequencyFromRaw(std::string_view raw) noexcept
{
    if (raw == "daily")
        return Frequency::daily;
    if (raw == "weekly")
        return Frequency::weekly;
    if (raw == "monthly")
        return Frequency::monthly;
    if (raw == "yearly")
        return Frequency::yearly;
    return std::nullopt;
}

// The counterpart of frequencyFromRaw: both must use the same spellings, or a written rule could
// not be read back. The return after the switch is reached only by a value outside the
// enumeration.
std::string_view rawValue(RecurrenceRule::Frequency frequency) noexcept
{
    switch (frequency) {
    case RecurrenceRule::Frequency::daily:
        return "daily";
    case RecurrenceRule::Frequency::weekly:
        return "weekly";
    case RecurrenceRule::Frequency::monthly:
        return "monthly";
    case RecurrenceRule::Frequency::yearly:
        return "yearly";
    }
    return "daily";
}

// Checks the ranges that hold for every frequency first, then the combinations the frequency
// allows. Repeated list entries are accepted, and neither firstWeekday nor unread is looked at.
bool RecurrenceRule::isValid() const noexcept
{
    if (interval < 1)
        return false;
    if (!allNonZeroWithin(daysOfTheMonth, 31))
        return false;
    // Months have no form counted from the end, so -1 fails here although it is valid in the other
    // integer lists.
    for (const auto m : monthsOfTheYear) {
        if (m < 1 || m > 12)
            return false;
    }
    if (!allNonZeroWithin(weeksOfTheYear, 53))
        return false;
    if (!allNonZeroWithin(daysOfTheYear, 366))
        return false;
    if (!allNonZeroWithin(setPositions, 366))
        return false;
    // Zero is allowed here, unlike in the integer lists, because it stands for every such weekday.
    // The bound of 53 fits a whole year and is applied unchanged to monthly rules.
    for (const auto& d : daysOfTheWeek) {
        if (d.ordinal < -53 || d.ordinal > 53)
            return false;
    }
    // The start counts as an occurrence, so count(1) is the smallest valid end and count(0) fails.
    // An until day is not checked, since the rule does not know its start.
    if (const auto n = end.countValue(); n && *n < 1)
        return false;

    // Daily rules may list days of the month but weekly ones may not. Ordinals need a month or
    // year to count in, so only monthly and yearly rules take them, and a yearly rule gives them
    // up once it lists weeks: every Monday of week 20 is valid, the second Monday combined with
    // week 20 is not.
    switch (frequency) {
    case Frequency::daily:
        return weeksOfTheYear.empty() && daysOfTheYear.empty() && allOrdinalsZero(daysOfTheWeek);
    case Frequency::weekly:
        return daysOfTheMonth.empty() && weeksOfTheYear.empty() && daysOfTheYear.empty() &&
               allOrdinalsZero(daysOfTheWeek);
    case Frequency::monthly:
        return weeksOfTheYear.empty() && daysOfTheYear.empty();
    case Frequency::yearly:
        return weeksOfTheYear.empty() || allOrdinalsZero(daysOfTheWeek);
    }
    return false;
}

} // namespace vantrel

std::size_t std::hash<vantrel::RecurrenceRule::WeekdayOccurrence>::operator()(
    const vantrel::RecurrenceRule::WeekdayOccurrence& o) const noexcept
{
    std::size_t h = 0;
    vantrel::modelhash::add(h, o.weekday);
    vantrel::modelhash::add(h, o.ordinal);
    return h;
}

// Only the payload belonging to the kind is added, just as operator== compares only that one, so
// equal ends get equal hashes.
std::size_t std::hash<vantrel::RecurrenceRule::End>::operator()(const vantrel::RecurrenceRule::End& e) const noexcept
{
    std::size_t h = 0;
    vantrel::modelhash::mix(h, static_cast<std::size_t>(e.kind()));
    if (const auto n = e.countValue())
        vantrel::modelhash::add(h, *n);
    if (const auto d = e.untilDay())
        vantrel::modelhash::add(h, *d);
    return h;
}

// Covers the fields that the defaulted operator== compares. A field added here but left out of
// equality would give equal rules different hashes and break unordered containers.
std::size_t std::hash<vantrel::RecurrenceRule>::operator()(const vantrel::RecurrenceRule& r) const noexcept
{
    using vantrel::modelhash::add;
    using vantrel::modelhash::mix;
    // The size goes in before the elements to mark where each list stops. Days {1} with months {}
    // feeds 1, 1, 0 and days {} with months {1} feeds 0, 1, 1; without sizes both would feed just
    // 1.
    const auto addList = [](std::size_t& h, const auto& list) {
        mix(h, list.size());
        for (const auto& v : list)
            add(h, v);
    };
    std::size_t h = 0;
    mix(h, static_cast<std::size_t>(r.frequency));
    add(h, r.interval);
    add(h, r.firstWeekday);
    addList(h, r.daysOfTheWeek);
    addList(h, r.daysOfTheMonth);
    addList(h, r.monthsOfTheYear);
    addList(h, r.weeksOfTheYear);
    addList(h, r.daysOfTheYear);
    addList(h, r.setPositions);
    add(h, r.end);
    add(h, r.unread.has_value());
    if (r.unread) {
        addList(h, r.unread->storedTexts);
        add(h, r.unread->period.has_value());
        if (r.unread->period)
            mix(h, static_cast<std::size_t>(*r.unread->period));
        add(h, r.unread->periodInterval);
        add(h, r.unread->hasOtherParts);
    }
    return h;
}

namespace nlohmann {

namespace {

// A missing key throws from at(), and an element that asInt64 refuses ends the whole decoding. The
// array check matters because nlohmann also iterates over other values: a bare 5 would be read as
// [5], and null as an empty list.
std::vector<std::int64_t> decodeIntegers(const json& object, const char* key)
{
    const json& list = object.at(key);
    if (!list.is_array()) {
        throw json::type_error::create(302, std::string("type must be array, but is ") + list.type_name(), &list);
    }
    std::vector<std::int64_t> out;
    out.reserve(list.size());
    for (const auto& v : list)
        out.push_back(vantrel::json_support::asInt64(v));
    return out;
}

// Returns its argument so that a check can be chained with a lookup; the reference lives only as
// long as the value passed in.
const json& requireObject(const json& j)
{
    if (!j.is_object()) {
        throw json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(), &j);
    }
    return j;
}

} // namespace

// Tells two failures apart: a value that is not a string gives type_error, an unknown text such as
// "Daily" gives out_of_range.
vantrel::RecurrenceRule::Frequency adl_serializer<vantrel::RecurrenceRule::Frequency>::from_json(const json& j)
{
    if (!j.is_string()) {
        throw json::type_error::create(302, std::string("type must be string, but is ") + j.type_name(), &j);
    }
    const auto& text = j.get_ref<const std::string&>();
    if (const auto f = vantrel::RecurrenceRule::frequencyFromRaw(text))
        return *f;
    throw json::out_of_range::create(401, "cannot initialize Frequency from invalid value \"" + text + "\"", &j);
}

void adl_serializer<vantrel::RecurrenceRule::Frequency>::to_json(json& j, vantrel::RecurrenceRule::Frequency frequency)
{
    j = std::string(vantrel::rawValue(frequency));
}

// Returns by value because the type has no default constructor for nlohmann to fill in. The
// ordinal's range is left to isValid, so 99 decodes.
vantrel::RecurrenceRule::WeekdayOccurrence
adl_serializer<vantrel::RecurrenceRule::WeekdayOccurrence>::from_json(const json& j)
{
    requireObject(j);
    const auto weekday = j.at("weekday").get<vantrel::Weekday>();
    const auto ordinal = vantrel::json_support::requireInt64(j, "ordinal");
    return vantrel::RecurrenceRule::WeekdayOccurrence(weekday, ordinal);
}

void adl_serializer<vantrel::RecurrenceRule::WeekdayOccurrence>::to_json(
    json& j, const vantrel::RecurrenceRule::WeekdayOccurrence& occurrence)
{
    j = json::object();
    j["weekday"] = occurrence.weekday;
    j["ordinal"] = occurrence.ordinal;
}

vantrel::RecurrenceRule::End adl_serializer<vantrel::RecurrenceRule::End>::from_json(const json& j)
{
    using End = vantrel::RecurrenceRule::End;
    requireObject(j);
    const auto never = j.find("never");
    const auto count = j.find("count");
    const auto until = j.find("until");
    // Each comparison adds 0 or 1. {} gives 0 and an object with both "never" and "count" gives 2;
    // both are rejected.
    const int present = (never != j.end()) + (count != j.end()) + (until != j.end());
    if (present != 1) {
        throw json::type_error::create(302, "Invalid number of keys found, expected one.", &j);
    }
    if (never != j.end()) {
        requireObject(*never);
        return End::never();
    }
    if (count != j.end()) {
        return End::count(vantrel::json_support::requireInt64(requireObject(*count), "_0"));
    }
    // Exactly one key is present and the other two have been ruled out, so `until` is known to
    // point at an element here.
    return End::until(requireObject(*until).at("_0").get<vantrel::DayDate>());
}

// Serves an End converted on its own; encodeRule builds the end of a whole rule itself. Both must
// keep the same shape, because one from_json reads either.
void adl_serializer<vantrel::RecurrenceRule::End>::to_json(json& j, const vantrel::RecurrenceRule::End& end)
{
    j = json::object();
    switch (end.kind()) {
    case vantrel::RecurrenceRule::End::Kind::never:
        j["never"] = json::object();
        break;
    case vantrel::RecurrenceRule::End::Kind::count:
        // nlohmann turns a braced list of pairs that start with a string into an object, so
        // count(5) becomes {"count": {"_0": 5}}.
        j["count"] = json{{"_0", *end.countValue()}};
        break;
    case vantrel::RecurrenceRule::End::Kind::until:
        j["until"] = json{{"_0", *end.untilDay()}};
        break;
    }
}

// The first missing or mistyped key throws, so no half-filled rule is returned. Ranges are not
// tested: an interval of 0 decodes, isValid then returns false, and effectiveInterval treats it as
// 1. `unread` stays empty, so a rule that had one does not compare equal after a round trip.
vantrel::RecurrenceRule adl_serializer<vantrel::RecurrenceRule>::from_json(const json& j)
{
    requireObject(j);
    const auto frequency = j.at("frequency").get<vantrel::RecurrenceRule::Frequency>();
    const auto interval = vantrel::json_support::requireInt64(j, "interval");
    const auto firstWeekday = j.at("firstWeekday").get<vantrel::Weekday>();
    const json& days = j.at("daysOfTheWeek");
    if (!days.is_array()) {
        throw json::type_error::create(302, std::string("type must be array, but is ") + days.type_name(), &days);
    }
    std::vector<vantrel::RecurrenceRule::WeekdayOccurrence> daysOfTheWeek;
    daysOfTheWeek.reserve(days.size());
    for (const auto& d : days)
        daysOfTheWeek.push_back(d.get<vantrel::RecurrenceRule::WeekdayOccurrence>());
    auto daysOfTheMonth = decodeIntegers(j, "daysOfTheMonth");
    auto monthsOfTheYear = decodeIntegers(j, "monthsOfTheYear");
    auto weeksOfTheYear = decodeIntegers(j, "weeksOfTheYear");
    auto daysOfTheYear = decodeIntegers(j, "daysOfTheYear");
    auto setPositions = decodeIntegers(j, "setPositions");
    const auto end = j.at("end").get<vantrel::RecurrenceRule::End>();
    return vantrel::RecurrenceRule{.frequency = frequency,
                                   .interval = interval,
                                   .firstWeekday = firstWeekday,
                                   .daysOfTheWeek = std::move(daysOfTheWeek),
                                   .daysOfTheMonth = std::move(daysOfTheMonth),
                                   .monthsOfTheYear = std::move(monthsOfTheYear),
                                   .weeksOfTheYear = std::move(weeksOfTheYear),
                                   .daysOfTheYear = std::move(daysOfTheYear),
                                   .setPositions = std::move(setPositions),
                                   .end = end};
}

void adl_serializer<vantrel::RecurrenceRule>::to_json(json& j, const vantrel::RecurrenceRule& rule)
{
    j = vantrel::encodeRule<json>(rule);
}

} // namespace nlohmann

nlohmann::ordered_json vantrel::RecurrenceRule::toOrderedJson() const
{
    return encodeRule<nlohmann::ordered_json>(*this);
}
