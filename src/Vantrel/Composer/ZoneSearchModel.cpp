/*
 * Finds time zones for a typed query and stores the chosen one in the host's draft. entries()
 * builds a list of zones with labels and folded search text and keeps it until the draft's start
 * or the default locale changes. results() folds the query in the same way and looks it up in that
 * text, so typing costs only a text search. A change to the query or the open state is reported to
 * the host through stateChanged.
 */
#include "Vantrel/Composer/ZoneSearchModel.h"

#include "CalendarCore/Support/UnicodeSpaces.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "CalendarCore/Time/TimeZoneSearch.h"
#include "CalendarCore/Time/TimeZoneSet.h"

#include <unicode/locid.h>

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

std::string replacingUnderscores(std::string text)
{
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

// Splits at each slash: "America/Argentina/Buenos_Aires" gives three parts. There is always at
// least one part, even for an empty identifier, so callers may use front() and back() unchecked.
std::vector<std::string> pieces(const std::string& identifier)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        auto slash = identifier.find('/', start);
        // Without a further slash the length is larger than what remains, and substr stops at the
        // end of the text.
        parts.push_back(identifier.substr(start, slash - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

// The query without the spaces and tabs around it, folded.
std::string foldedQuery(std::string_view query)
{
    return TimeZoneSearch::folded(unicode_spaces::trimmedBlanks(query));
}

} // namespace

ZoneSearchModel::ZoneSearchModel(EventDraftHost& host) : host_(host) {}

void ZoneSearchModel::setShowing(bool on)
{
    // Closing the search this way keeps the query; only choose() clears it.
    if (on == showing_)
        return;
    showing_ = on;
    host_.stateChanged();
}

void ZoneSearchModel::setQuery(std::string query)
{
    if (query == query_)
        return;
    query_ = std::move(query);
    host_.stateChanged();
}

std::optional<ZoneSearchModel::Option> ZoneSearchModel::option(const std::string& identifier, Instant at)
{
    auto zone = PlatformTimeZone::named(identifier);
    if (!zone)
        return std::nullopt;
    const auto parts = pieces(identifier);
    return Option{identifier, replacingUnderscores(parts.back()) + " (" +
                                  TimeZoneSet::offsetString(zone->secondsFromGMT(at), "UTC") + ")"};
}

std::string ZoneSearchModel::longLabel(const std::string& identifier, Instant at)
{
    auto zone = PlatformTimeZone::named(identifier);
    const auto parts = pieces(identifier);
    std::string label = replacingUnderscores(parts.back());
    // Parts between the first and the last are left out: "America/Argentina/Buenos_Aires" reads
    // "Buenos Aires, America".
    if (parts.size() >= 2)
        label += ", " + replacingUnderscores(parts.front());
    // An identifier that names no zone still gets a label, with offset 0, where option() returns
    // none.
    const int offset = zone ? zone->secondsFromGMT(at) : 0;
    return label + " (" + TimeZoneSet::offsetString(offset, "UTC") + ")";
}

const std::vector<ZoneSearchModel::Entry>& ZoneSearchModel::entries() const
{
    const Instant start = host_.draft().start;
    const std::string localeId = icu::Locale::getDefault().getName();
    // Labels hold the offset at the start, and generic names depend on the start and locale, so a
    // change in either makes the whole index stale.
    if (index_ && index_->at == start && index_->localeId == localeId)
        return index_->entries;
    Index index{start, localeId, {}};
    for (const auto& id : TimeZoneSearch::knownIdentifiers()) {
        if (!PlatformTimeZone::named(id))
            continue;
        Option o{id, longLabel(id, start)};
        // Must come before the move of the option below, as it reads the label. Older and generic
        // names are included so that a zone is also found by them.
        std::string searched = TimeZoneSearch::folded(o.label + " " + id + " " + TimeZoneSearch::olderName(id) + " " +
                                                      TimeZoneSearch::genericName(id, start, localeId));
        index.entries.push_back(Entry{std::move(o), std::move(searched)});
    }
    index_ = std::move(index);
    // The reference holds until a later call rebuilds the index, so results() copies the options
    // out.
    return index_->entries;
}

std::vector<ZoneSearchModel::Option> ZoneSearchModel::results() const
{
    const std::string query = foldedQuery(query_);
    std::vector<Option> prefix;
    std::vector<Option> other;
    for (const auto& entry : entries()) {
        // With no query every zone goes into the first list, in index order.
        if (query.empty()) {
            prefix.push_back(entry.option);
            continue;
        }
        if (entry.searched.find(query) == std::string::npos)
            continue;
        // For "New York", the query "yor" starts a word and goes first, while "ork" only occurs
        // inside one and goes after. Both groups keep the index order.
        if (TimeZoneSearch::hasWordStartingWith(entry.searched, query))
            prefix.push_back(entry.option);
        else
            other.push_back(entry.option);
    }
    prefix.insert(prefix.end(), other.begin(), other.end());
    return prefix;
}

void ZoneSearchModel::choose(std::string identifier)
{
    EventDraft d = host_.draft();
    d.timeZoneIdentifier = std::move(identifier);
    host_.setDraft(std::move(d));
    showing_ = false;
    query_.clear();
    // Reported last, so a host that reads the model now finds the search closed and the query
    // empty.
    host_.stateChanged();
}

} // namespace vantrel
