/*
 * Pairs a shared, read-only ICU zone with the identifier it goes by, and answers questions about
 * offsets, transitions and display names. Named zones come from SystemZoneDatabase; the user's
 * zone comes from HostZone and is also installed as ICU's default. Offset and transition queries
 * read the ICU zone directly. Name queries go through a formatter cached per locale and hold its
 * lock while they use it.
 */
#include "CalendarCore/Time/PlatformTimeZone.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <unicode/basictz.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tzfmt.h>
#include <unicode/tznames.h>
#include <unicode/tztrans.h>

#include "CalendarCore/Time/HostZone.h"
#include "CalendarCore/Time/IcuText.h"
#include "CalendarCore/Time/SystemZoneDatabase.h"

namespace vantrel {
namespace {

// One TimeZoneFormat per locale, shared by every thread; formatting is done
// under the entry's own lock because ICU formatters are not re-entrant.
struct ZoneFormatEntry {
    std::mutex lock;
    // Null when ICU could not make a formatter for the locale. The entry is cached all the same,
    // so the failure is remembered and not tried again.
    std::unique_ptr<icu::TimeZoneFormat> format;
};

// The cache lock is held while a formatter is made, so two threads cannot make one for the same
// locale. It is released on return, before the caller takes the entry's own lock. Entries are not
// removed, so the map grows with the number of distinct locale ids.
std::shared_ptr<ZoneFormatEntry> zoneFormatFor(std::string_view localeId)
{
    static std::mutex cacheLock;
    static std::map<std::string, std::shared_ptr<ZoneFormatEntry>, std::less<>> cache;
    std::lock_guard guard(cacheLock);
    if (auto it = cache.find(localeId); it != cache.end())
        return it->second;
    auto entry = std::make_shared<ZoneFormatEntry>();
    UErrorCode status = U_ZERO_ERROR;
    entry->format.reset(icu::TimeZoneFormat::createInstance(icu::Locale(std::string(localeId).c_str()), status));
    if (U_FAILURE(status))
        entry->format.reset();
    cache.emplace(std::string(localeId), entry);
    return entry;
}

} // namespace

PlatformTimeZone::PlatformTimeZone(std::shared_ptr<const icu::TimeZone> zone, std::string id)
    : zone_(std::move(zone)), id_(std::move(id))
{}

std::optional<PlatformTimeZone> PlatformTimeZone::named(std::string_view identifier)
{
    // Every event read from the store names its zone, nearly always one of a
    // few: the database keeps the zones made, so thousands of events share
    // one ICU object.
    std::shared_ptr<const icu::TimeZone> zone = SystemZoneDatabase::named(identifier);
    if (!zone)
        return std::nullopt;
    // Keeps the identifier as the caller wrote it, whatever id the ICU object reports.
    return PlatformTimeZone(std::move(zone), std::string(identifier));
}

namespace {

// The zone resetCurrentToSystem() last put in ICU's default, kept so that
// current(), which every read of the store asks for, shares it instead of
// cloning ICU's default each time.
struct CurrentZoneState {
    std::mutex lock;
    // Empty until the first reset; after that it is replaced but never emptied.
    std::optional<PlatformTimeZone> zone;
};

CurrentZoneState& currentZoneState()
{
    static CurrentZoneState state;
    return state;
}

} // namespace

PlatformTimeZone PlatformTimeZone::current()
{
    // The first use puts the system's zone, built from its own rules, in
    // ICU's default (which ICU would otherwise fill from its own data).
    CurrentZoneState& state = currentZoneState();
    {
        std::lock_guard guard(state.lock);
        if (state.zone)
            return *state.zone;
    }
    // Called with the lock released, because resetCurrentToSystem() takes the same mutex, which is
    // not recursive. If two threads arrive together, both reset and the later result stands.
    resetCurrentToSystem();
    std::lock_guard guard(state.lock);
    return *state.zone;
}

// Reads the host's settings before taking the lock, so callers of current() do not wait for the
// files. Calling it again picks up a changed system zone.
void PlatformTimeZone::resetCurrentToSystem()
{
    HostZone host = HostZone::find(HostZone::Sources::fromEnvironment());
    std::optional<PlatformTimeZone> zone;
    // A zone known by name is taken from the database, which shares its objects; the rules
    // HostZone read itself serve when there is no name or the lookup fails.
    if (host.name)
        zone = named(*host.name);
    if (!zone)
        zone = PlatformTimeZone(std::move(host.zone), host.identifier);
    if (!host.problem.empty())
        SystemZoneDatabase::reportProblem(host.problem);
    CurrentZoneState& state = currentZoneState();
    std::lock_guard guard(state.lock);
    // ICU takes ownership of the zone it adopts, so it gets a clone and the shared object stays
    // ours. Doing this under the lock keeps ICU's default and the kept zone in step when two
    // resets overlap.
    icu::TimeZone::adoptDefault(zone->icuZone().clone());
    state.zone = std::move(zone);
}

PlatformTimeZone PlatformTimeZone::utc()
{
    // ICU owns the object getGMT() returns, so a clone is what the shared pointer may delete. The
    // identifier is "UTC", while the ICU object's own id is "GMT".
    static const PlatformTimeZone zone(std::shared_ptr<const icu::TimeZone>(icu::TimeZone::getGMT()->clone()), "UTC");
    return zone;
}

PlatformTimeZone PlatformTimeZone::fixedOffset(int seconds)
{
    // Offsets beyond 18 hours are pulled back to 18. Seconds short of a full minute are dropped
    // when the id is written: 20,730 gives 5 h 45 min and "GMT+05:45", and -12,600 gives
    // "GMT-03:30".
    const int s = std::clamp(seconds, -18 * 3600, 18 * 3600);
    const int a = s < 0 ? -s : s;
    std::string id = "GMT";
    if (s != 0) {
        id += s < 0 ? '-' : '+';
        const int h = a / 3600, m = (a % 3600) / 60;
        id += char('0' + h / 10);
        id += char('0' + h % 10);
        id += ':';
        id += char('0' + m / 10);
        id += char('0' + m % 10);
    }
    // UTC stands in when the database does not give a zone for the id.
    if (auto z = named(id))
        return *z;
    return utc();
}

int PlatformTimeZone::secondsFromGMT(Instant at) const
{
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false says the date is a UTC instant, not local wall time. ICU returns both parts in
    // milliseconds.
    zone_->getOffset(toUDate(at), false, raw, dst, status);
    // Falls back to the standard offset, without any daylight saving.
    if (U_FAILURE(status))
        return zone_->getRawOffset() / 1000;
    return (raw + dst) / 1000;
}

int PlatformTimeZone::daylightSavingSeconds(Instant at) const
{
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone_->getOffset(toUDate(at), false, raw, dst, status);
    if (U_FAILURE(status))
        return 0;
    return dst / 1000;
}

bool PlatformTimeZone::isDaylightSavingTime(Instant at) const
{
    // Any nonzero shift counts, a negative one included.
    return daylightSavingSeconds(at) != 0;
}

std::optional<Instant> PlatformTimeZone::nextTransition(Instant after) const
{
    // Only ICU's BasicTimeZone family can list transitions; another kind of zone gives none.
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(zone_.get());
    if (!basic)
        return std::nullopt;
    icu::TimeZoneTransition transition;
    // The false leaves out a transition exactly at the given instant, so feeding a result back in
    // moves on to the following one. No result also means that no later transition exists.
    if (!basic->getNextTransition(toUDate(after), false, transition))
        return std::nullopt;
    return instantFromUDate(transition.getTime());
}

std::optional<std::string> PlatformTimeZone::localizedName(NameStyle style, std::string_view localeId, Instant at) const
{
    auto entry = zoneFormatFor(localeId);
    if (!entry->format)
        return std::nullopt;
    const UDate date = toUDate(at);
    icu::UnicodeString out;
    // Held to the end of the function, since the names object and the offset formatting below
    // belong to the same shared formatter.
    std::lock_guard guard(entry->lock);
    if (style == NameStyle::generic || style == NameStyle::shortGeneric) {
        entry->format->format(style == NameStyle::generic ? UTZFMT_STYLE_GENERIC_LONG : UTZFMT_STYLE_GENERIC_SHORT,
                              *zone_, date, out);
    } else {
        // The name of the metazone in force at the instant ("Central European
        // Summer Time", "EST"); else the localized GMT form of that kind of offset.
        const bool daylight = style == NameStyle::daylightSaving || style == NameStyle::shortDaylightSaving;
        const bool isShort = style == NameStyle::shortStandard || style == NameStyle::shortDaylightSaving;
        const UTimeZoneNameType type = daylight ? (isShort ? UTZNM_SHORT_DAYLIGHT : UTZNM_LONG_DAYLIGHT)
                                                : (isShort ? UTZNM_SHORT_STANDARD : UTZNM_LONG_STANDARD);
        icu::UnicodeString canonical;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString id;
        zone_->getID(id);
        // Names are looked up by canonical id, so an alias finds those of its main zone. If this
        // fails, the lookup is skipped and the offset form is used.
        icu::TimeZone::getCanonicalID(id, canonical, status);
        if (const icu::TimeZoneNames* names = entry->format->getTimeZoneNames(); names && U_SUCCESS(status)) {
            names->getDisplayName(canonical, type, date, out);
        }
        if (out.isEmpty()) {
            int32_t raw = 0, dst = 0;
            // Cleared because the canonical id may have failed, and ICU would then refuse the
            // calls below.
            status = U_ZERO_ERROR;
            zone_->getOffset(date, false, raw, dst, status);
            if (U_FAILURE(status))
                return std::nullopt;
            // A daylight name asked for in winter still needs the summer offset: raw 3,600,000
            // with dst 0 and usual savings of 3,600,000 gives 7,200,000, two hours ahead. A
            // standard name uses the raw offset even in summer.
            const int32_t offset = daylight ? raw + (dst != 0 ? dst : zone_->getDSTSavings()) : raw;
            if (isShort) {
                entry->format->formatOffsetShortLocalizedGMT(offset, out, status);
            } else {
                entry->format->formatOffsetLocalizedGMT(offset, out, status);
            }
            if (U_FAILURE(status))
                return std::nullopt;
        }
    }
    if (out.isEmpty())
        return std::nullopt;
    return toUtf8(out);
}

std::optional<std::string> PlatformTimeZone::exemplarCity(std::string_view localeId) const
{
    auto entry = zoneFormatFor(localeId);
    if (!entry->format)
        return std::nullopt;
    icu::UnicodeString id;
    zone_->getID(id);
    icu::UnicodeString canonical;
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone::getCanonicalID(id, canonical, status);
    // Unlike localizedName(), there is no offset form to fall back on, so a failure ends here.
    if (U_FAILURE(status))
        return std::nullopt;
    icu::UnicodeString out;
    std::lock_guard guard(entry->lock);
    if (const icu::TimeZoneNames* names = entry->format->getTimeZoneNames())
        names->getExemplarLocationName(canonical, out);
    if (out.isEmpty())
        return std::nullopt;
    return toUtf8(out);
}

// The instant decides between the standard and the daylight form, and the text is English whatever
// the user's locale. Where ICU has no short name, localizedName() supplies the short GMT form.
std::optional<std::string> PlatformTimeZone::abbreviation(Instant at) const
{
    return localizedName(isDaylightSavingTime(at) ? NameStyle::shortDaylightSaving : NameStyle::shortStandard, "en_US",
                         at);
}

} // namespace vantrel
