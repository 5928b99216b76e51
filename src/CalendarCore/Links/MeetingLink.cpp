/*
 * Turns a MeetingLink into JSON and back, derives the host to display, and hashes it. Both
 * fromJson() overloads run through one decoder template, so plain and ordered JSON follow the same
 * rules. The names in sourceNames tie the coded form, the decoder and the hash together.
 */
#include "CalendarCore/Links/MeetingLink.h"

#include "CalendarCore/Links/URLParts.h"
#include "CalendarCore/Support/JsonSupport.h"
#include "CalendarCore/Support/ModelHash.h"

#include <array>
#include <functional>

#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

// Indexed by the numeric value of Source, in both directions; the order must stay that of the
// enumerators.
constexpr std::array<std::string_view, 3> sourceNames{"location", "url", "notes"};

template <typename Json>
std::optional<MeetingLink> decodeLink(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    auto url = json_support::findString(json, "url");
    auto providerID = json_support::findString(json, "providerID");
    auto providerName = json_support::findString(json, "providerName");
    auto sourceRaw = json_support::findString(json, "source");
    // Four of the fields are mandatory: if one lookup yields nothing, there is no link at all
    // rather than a partly filled one.
    if (!url || !providerID || !providerName || !sourceRaw)
        return std::nullopt;
    auto source = MeetingLink::sourceFromRawValue(*sourceRaw);
    if (!source)
        return std::nullopt;
    std::optional<std::string> appURL;
    // A missing "appURL" is accepted, but one that is present and not a string, null included,
    // rejects the whole link.
    if (const auto it = json.find("appURL"); it != json.end()) {
        if (!it->is_string())
            return std::nullopt;
        appURL = it->template get<std::string>();
    }
    return MeetingLink{std::move(*url), std::move(*providerID), std::move(*providerName), std::move(appURL), *source};
}

} // namespace

std::string_view MeetingLink::rawValue(Source source)
{
    return sourceNames[static_cast<std::size_t>(source)];
}

std::optional<MeetingLink::Source> MeetingLink::sourceFromRawValue(std::string_view raw)
{
    // Compares exactly, so "Notes" gives nothing; the index found is the enumerator's value.
    for (std::size_t i = 0; i < sourceNames.size(); ++i) {
        if (sourceNames[i] == raw)
            return static_cast<Source>(i);
    }
    return std::nullopt;
}

std::string MeetingLink::displayHost() const
{
    const auto parts = URLParts::parse(url);
    // The URL is parsed anew on each call; text that does not parse gives the same empty result as
    // a URL without a host.
    if (!parts || !parts->host)
        return {};
    return parts->lowerHostWithoutWWW();
}

nlohmann::ordered_json MeetingLink::toJson() const
{
    nlohmann::ordered_json json;
    json["url"] = url;
    json["providerID"] = providerID;
    json["providerName"] = providerName;
    if (appURL)
        json["appURL"] = *appURL;
    json["source"] = std::string(rawValue(source));
    return json;
}

std::optional<MeetingLink> MeetingLink::fromJson(const nlohmann::json& json)
{
    return decodeLink(json);
}

std::optional<MeetingLink> MeetingLink::fromJson(const nlohmann::ordered_json& json)
{
    return decodeLink(json);
}

// Mixes the same five fields that equality compares, so equal links hash alike; a field added to
// the struct should be added here.
std::size_t MeetingLink::hash() const
{
    std::hash<std::string> h;
    std::size_t seed = 0;
    modelhash::mix(seed, h(url));
    modelhash::mix(seed, h(providerID));
    modelhash::mix(seed, h(providerName));
    // The presence flag separates a missing appURL from an empty one.
    modelhash::mix(seed, appURL ? 1 : 0);
    if (appURL)
        modelhash::mix(seed, h(*appURL));
    modelhash::mix(seed, std::hash<std::string_view>()(rawValue(source)));
    return seed;
}

} // namespace vantrel
