/*
 * Decodes the bytes of a compiled zone file into local time types, transitions and an optional
 * POSIX rule, reporting malformed input as an error text. ZoneInfoFile::parse reads a header,
 * checks the size it implies, then reads the block, in that order, because the block reader does
 * not test the block's length itself. When the version is not zero, a second header and block with
 * 64-bit times follow, then a text footer. PosixZoneRule::parse reads that footer through a
 * forward-only cursor, so the parts of a rule must be asked for in the order they are written.
 */
#include "CalendarCore/Time/ZoneInfoFile.h"

#include <cstring>

namespace vantrel {
namespace {

// RFC 8536 section 3.2: UT offsets are within (-25 h, +26 h), and the
// POSIX rule's hours of a change within -167..167 (section 3.3.1).
constexpr int lowestZoneOffset = -89999;
// Both bounds are inclusive: 26 h is 93600 s and -25 h is -90000 s, and each constant lies one
// second inside.
constexpr int highestZoneOffset = 93599;
constexpr int ruleTimeHourLimit = 167;
// Caps the hours field only, so 24:59:59 passes as 89999 s. Negated it equals lowestZoneOffset,
// and with the default extra hour of daylight saving it reaches 93599, highestZoneOffset.
constexpr int offsetHourLimit = 24;

struct ZoneInfoHeader {
    char version = 0;
    std::uint32_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;
};

// The caller must guarantee four readable bytes. Each byte is widened to unsigned 32 bits before
// shifting, so a top byte of 0x80 or more does not shift into the sign bit of an int.
std::uint32_t zoneInfoBigEndian32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

std::int64_t zoneInfoBigEndian64(const unsigned char* p)
{
    // The halves are held in 64 bits because shifting a 32-bit value by 32 is undefined. Eight
    // bytes of 0xFF come out as -1.
    const std::uint64_t high = zoneInfoBigEndian32(p), low = zoneInfoBigEndian32(p + 4);
    return static_cast<std::int64_t>((high << 32) | low);
}

// The header at the front of the bytes, or why there is none.
std::optional<ZoneInfoHeader> readZoneInfoHeader(std::string_view bytes, std::string& error)
{
    // 44 bytes are the 20 before the counts plus six counts of four bytes each. Callers rely on
    // this test when they subtract 44 from the size.
    if (bytes.size() < 44) {
        error = "the file is too short for a zone file header";
        return std::nullopt;
    }
    if (bytes.substr(0, 4) != "TZif") {
        error = "the file is not a zone file (no TZif magic)";
        return std::nullopt;
    }
    ZoneInfoHeader h;
    h.version = bytes[4];
    // The version is a character, not a number: a zero byte means a single 32-bit block, and '2'
    // to '9' mean that a 64-bit part follows.
    if (h.version != 0 && (h.version < '2' || h.version > '9')) {
        error = "the zone file has an unknown version";
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 20;
    h.isutcnt = zoneInfoBigEndian32(p);
    h.isstdcnt = zoneInfoBigEndian32(p + 4);
    h.leapcnt = zoneInfoBigEndian32(p + 8);
    h.timecnt = zoneInfoBigEndian32(p + 12);
    h.typecnt = zoneInfoBigEndian32(p + 16);
    h.charcnt = zoneInfoBigEndian32(p + 20);
    // A transition names its type in one byte, so more than 256 types could not be addressed. At
    // least one type is needed for the time before the first transition. The two indicator counts
    // are either absent or one per type.
    if (h.typecnt == 0 || h.typecnt > 256 || h.charcnt == 0 || (h.isutcnt != 0 && h.isutcnt != h.typecnt) ||
        (h.isstdcnt != 0 && h.isstdcnt != h.typecnt)) {
        error = "the zone file's header has impossible counts";
        return std::nullopt;
    }
    return h;
}

// Bytes of the data block after a header, with times of the given size;
// 64-bit arithmetic, so no count can wrap it.
std::uint64_t zoneInfoBlockSize(const ZoneInfoHeader& h, std::uint64_t timeSize)
{
    // Each transition takes a time and a one-byte index, each type six bytes, and each leap record
    // a time plus four bytes. Two transitions, two types and 8 characters with 8-byte times make
    // 16 + 2 + 12 + 8 = 38 bytes.
    return std::uint64_t(h.timecnt) * timeSize + h.timecnt + std::uint64_t(h.typecnt) * 6 + h.charcnt +
           std::uint64_t(h.leapcnt) * (timeSize + 4) + h.isstdcnt + h.isutcnt;
}

ZoneInfoFile::Parsed zoneInfoFailure(std::string error)
{
    return ZoneInfoFile::Parsed{std::nullopt, std::move(error)};
}

// Reads the data block that follows a header (times of timeSize bytes).
ZoneInfoFile::Parsed readZoneInfoBlock(const ZoneInfoHeader& h, std::string_view block, std::uint64_t timeSize)
{
    // With leap records refused, nothing after the abbreviation text has to be located. For a file
    // with a 64-bit part only that part's count is tested here, since the 32-bit block is skipped.
    if (h.leapcnt != 0)
        return zoneInfoFailure("the zone file counts leap seconds");
    ZoneInfoFile file;
    const auto* p = reinterpret_cast<const unsigned char*>(block.data());
    // The arrays lie back to back without padding, so each pointer starts where the previous array
    // ends. The caller has already checked that the block holds them all, which also keeps the
    // reservations below in proportion to the input.
    const unsigned char* times = p;
    const unsigned char* indices = times + h.timecnt * timeSize;
    const unsigned char* types = indices + h.timecnt;
    const auto* chars = reinterpret_cast<const char*>(types + std::size_t(h.typecnt) * 6);

    file.types.reserve(h.typecnt);
    for (std::uint32_t i = 0; i < h.typecnt; ++i) {
        const unsigned char* t = types + std::size_t(i) * 6;
        // The cast restores the sign: 0xFFFFB9B0 becomes -18000, five hours west of UTC.
        const auto offset = static_cast<std::int32_t>(zoneInfoBigEndian32(t));
        const unsigned isDaylight = t[4];
        const unsigned index = t[5];
        if (offset < lowestZoneOffset || offset > highestZoneOffset)
            return zoneInfoFailure("the zone file has an offset from UTC beyond 25 hours");
        if (isDaylight > 1)
            return zoneInfoFailure("the zone file has a bad daylight-saving flag");
        if (index >= h.charcnt)
            return zoneInfoFailure("the zone file has an abbreviation outside its text");
        const char* begin = chars + index;
        // The search stops at the end of the text, and the index test above leaves at least one
        // byte to search. Types may share text, as an index can point into the middle of a longer
        // abbreviation.
        const void* nul = std::memchr(begin, '\0', h.charcnt - index);
        if (!nul)
            return zoneInfoFailure("the zone file has an unterminated abbreviation");
        file.types.push_back({offset, isDaylight == 1, std::string(begin, static_cast<const char*>(nul))});
    }

    file.transitions.reserve(h.timecnt);
    for (std::uint32_t i = 0; i < h.timecnt; ++i) {
        // The 32-bit form goes through int32_t so that times before 1970 stay negative when
        // widened.
        const std::int64_t at = timeSize == 8
                                    ? zoneInfoBigEndian64(times + std::size_t(i) * 8)
                                    : static_cast<std::int32_t>(zoneInfoBigEndian32(times + std::size_t(i) * 4));
        const std::size_t type = indices[i];
        if (type >= h.typecnt)
            return zoneInfoFailure("the zone file has a transition to a type it does not have");
        // Equal times are refused too, which keeps the list strictly increasing. The first
        // transition has no predecessor to compare with.
        if (!file.transitions.empty() && at <= file.transitions.back().at)
            return zoneInfoFailure("the zone file's transitions are out of order");
        file.transitions.push_back({at, type});
    }
    return ZoneInfoFile::Parsed{std::move(file), {}};
}

// A small cursor over a POSIX TZ string.
class PosixRuleReader {
public:
    // Keeps a view, not a copy, so the text must outlive the reader.
    explicit PosixRuleReader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    bool take(char c)
    {
        // The position moves only on a match, so callers can try one alternative after another.
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    // "EST" or "<-03>": three or more letters, or in angle brackets three or
    // more letters, digits, '+' and '-'.
    std::optional<std::string> name()
    {
        const std::size_t start = pos_;
        if (take('<')) {
            while (pos_ < text_.size() && (isAsciiAlnum(text_[pos_]) || text_[pos_] == '+' || text_[pos_] == '-'))
                ++pos_;
            const std::size_t end = pos_;
            // The start is the position of '<', so it is left out of the length: "<-03>" has end 4
            // and start 0, giving 4 - 0 - 1 = 3 characters, the shortest accepted.
            if (!take('>') || end - start - 1 < 3)
                return std::nullopt;
            return std::string(text_.substr(start + 1, end - start - 1));
        }
        while (pos_ < text_.size() && isAsciiAlpha(text_[pos_]))
            ++pos_;
        if (pos_ - start < 3)
            return std::nullopt;
        return std::string(text_.substr(start, pos_ - start));
    }

    // [+-]hh[:mm[:ss]] in seconds, hours up to the limit.
    std::optional<int> time(int hourLimit)
    {
        // The sign is kept apart and applied to the whole sum, so "-1:30" gives -5400 and "-0:30"
        // still gives -1800.
        int sign = 1;
        if (take('-'))
            sign = -1;
        else
            (void)take('+');
        // Three digits are needed for change times such as 167; the limit then decides which hours
        // are allowed.
        const auto hours = number(3);
        if (!hours || *hours > hourLimit)
            return std::nullopt;
        int seconds = *hours * 3600;
        if (take(':')) {
            const auto minutes = number(2);
            if (!minutes || *minutes > 59)
                return std::nullopt;
            seconds += *minutes * 60;
            if (take(':')) {
                const auto secs = number(2);
                if (!secs || *secs > 59)
                    return std::nullopt;
                seconds += *secs;
            }
        }
        return sign * seconds;
    }

    // Up to maxDigits decimal digits, at least one.
    std::optional<int> number(int maxDigits)
    {
        int value = 0, digits = 0;
        // The digit cap keeps the value small enough never to overflow. A further digit stays
        // unread and makes the caller's next expected character fail.
        while (digits < maxDigits && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        return value;
    }

    // Chooses the form by its first character, with a bare number as the fallback. "M3.2.0/-1"
    // gives month 3, week 2, day 0 and -3600 seconds.
    std::optional<PosixZoneRule::Date> date()
    {
        PosixZoneRule::Date date;
        if (take('M')) {
            date.kind = PosixZoneRule::Date::Kind::monthWeekDay;
            const auto month = number(2);
            if (!month || *month < 1 || *month > 12 || !take('.'))
                return std::nullopt;
            const auto week = number(1);
            if (!week || *week < 1 || *week > 5 || !take('.'))
                return std::nullopt;
            const auto day = number(1);
            if (!day || *day > 6)
                return std::nullopt;
            date.month = *month;
            date.week = *week;
            date.day = *day;
        } else if (take('J')) {
            date.kind = PosixZoneRule::Date::Kind::julianNoLeap;
            const auto day = number(3);
            if (!day || *day < 1 || *day > 365)
                return std::nullopt;
            // Stored from 1 as written, unlike the zero-based form below, so the kind is needed to
            // interpret the day.
            date.day = *day;
        } else {
            date.kind = PosixZoneRule::Date::Kind::zeroBasedDay;
            const auto day = number(3);
            if (!day || *day > 365)
                return std::nullopt;
            date.day = *day;
        }
        // A change without an explicit time happens at 02:00 local time.
        date.seconds = 2 * 3600;
        if (take('/')) {
            const auto at = time(ruleTimeHourLimit);
            if (!at)
                return std::nullopt;
            date.seconds = *at;
        }
        return date;
    }

private:
    static bool isAsciiAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
    static bool isAsciiAlnum(char c) { return isAsciiAlpha(c) || (c >= '0' && c <= '9'); }

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

// Reads standard name and offset, then optionally daylight name, offset and two dates.
// "EST5EDT,M3.2.0,M11.1.0" gives a standard offset of -18000 and a daylight offset of -14400.
PosixZoneRule::Parsed PosixZoneRule::parse(std::string_view text)
{
    auto failure = [&](const char* why) { return Parsed{std::nullopt, std::string(why)}; };
    PosixRuleReader reader(text);
    PosixZoneRule rule;
    auto standardName = reader.name();
    if (!standardName)
        return failure("the zone rule has no standard-time name");
    rule.standardName = std::move(*standardName);
    const auto standardOffset = reader.time(offsetHourLimit);
    if (!standardOffset)
        return failure("the zone rule has no standard offset");
    // POSIX counts hours west of UTC as positive, so the sign is turned round here and again for
    // an explicit daylight offset.
    rule.standardOffset = -*standardOffset;
    if (reader.atEnd())
        return Parsed{std::move(rule), {}};

    Daylight daylight;
    auto daylightName = reader.name();
    if (!daylightName)
        return failure("the zone rule has a bad daylight-saving name");
    daylight.name = std::move(*daylightName);
    // One hour ahead of standard time is the default when a comma follows the daylight name
    // directly.
    daylight.offset = rule.standardOffset + 3600;
    if (reader.peek() != ',') {
        const auto offset = reader.time(offsetHourLimit);
        if (!offset)
            return failure("the zone rule has a bad daylight-saving offset");
        daylight.offset = -*offset;
    }
    // Without dates a POSIX rule leaves the days of change to the system;
    // a zone file always gives them.
    if (!reader.take(','))
        return failure("the zone rule does not say when daylight-saving time begins");
    auto start = reader.date();
    if (!start || !reader.take(','))
        return failure("the zone rule has a bad start of daylight-saving time");
    // The second date must use up the text, so trailing characters make the whole rule fail.
    auto end = reader.date();
    if (!end || !reader.atEnd())
        return failure("the zone rule has a bad end of daylight-saving time");
    daylight.start = *start;
    daylight.end = *end;
    rule.daylight = std::move(daylight);
    return Parsed{std::move(rule), {}};
}

ZoneInfoFile::Parsed ZoneInfoFile::parse(std::string_view bytes)
{
    std::string error;
    const auto first = readZoneInfoHeader(bytes, error);
    if (!first)
        return zoneInfoFailure(std::move(error));
    const std::uint64_t firstSize = zoneInfoBlockSize(*first, 4);
    // The subtraction cannot wrap because a header was read, and the limit makes the substr calls
    // below stay in range.
    if (firstSize > bytes.size() - 44)
        return zoneInfoFailure("the zone file is shorter than its header says");
    if (first->version == 0)
        return readZoneInfoBlock(*first, bytes.substr(44, firstSize), 4);

    // The 32-bit block is stepped over unread; its counts serve only to find the second header.
    const std::string_view rest = bytes.substr(44 + firstSize);
    const auto second = readZoneInfoHeader(rest, error);
    if (!second)
        return zoneInfoFailure("the zone file's 64-bit part: " + error);
    const std::uint64_t secondSize = zoneInfoBlockSize(*second, 8);
    if (secondSize > rest.size() - 44)
        return zoneInfoFailure("the zone file is shorter than its 64-bit header says");
    auto parsed = readZoneInfoBlock(*second, rest.substr(44, secondSize), 8);
    if (!parsed.file)
        return parsed;

    // The footer: a newline, the POSIX rule (possibly empty), a newline.
    const std::string_view footer = rest.substr(44 + secondSize);
    // Moves the decoded file into withoutFooter, so parsed.file must not be used after this is
    // called.
    auto footerFailure = [&](std::string why) {
        return ZoneInfoFile::Parsed{std::nullopt, std::move(why), std::move(parsed.file)};
    };
    if (footer.size() < 2 || footer.front() != '\n')
        return footerFailure("the zone file has no footer");
    // The search starts at 1 to pass the opening newline. Two newlines in a row give an empty
    // rule, which is valid and leaves the footer unset.
    const std::size_t close = footer.find('\n', 1);
    if (close == std::string_view::npos)
        return footerFailure("the zone file's footer is not terminated");
    const std::string_view ruleText = footer.substr(1, close - 1);
    if (!ruleText.empty()) {
        auto rule = PosixZoneRule::parse(ruleText);
        if (!rule.rule) {
            auto failure = footerFailure("the zone file's footer: " + rule.error);
            // withoutFooter is engaged here, because a block that failed to decode has already
            // returned above.
            failure.withoutFooter->footer = PosixZoneRule{"UTC", 0, std::nullopt};
            return failure;
        }
        parsed.file->footer = std::move(rule.rule);
    }
    return parsed;
}

} // namespace vantrel
