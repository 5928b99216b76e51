/*
 * Decides whether a web or application address belongs to a meeting service, and converts the
 * service's description to and from JSON. Matching puts the address through URLParts, then tests
 * the scheme, the host and the path in that order, each against lists held in the provider. Those
 * tests compare with lower-case text, which is why make() lower-cases its lists. A provider is
 * filled once, by make() or by decoding, and the other methods only read it.
 */
#include "CalendarCore/Links/MeetingProvider.h"

#include "CalendarCore/Links/URLParts.h"
#include "CalendarCore/Support/JsonSupport.h"
#include "CalendarCore/Support/ModelHash.h"

#include <algorithm>
#include <array>
#include <functional>

#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

// Indexed by the enumerator's value, so the names must stay in the order of AppLinkRewrite, and a
// new enumerator needs its name at the same position.
constexpr std::array<std::string_view, 4> rewriteNames{"none", "zoom", "teams", "chime"};

std::vector<std::string> lowered(std::vector<std::string> list)
{
    for (auto& s : list)
        s = URLParts::toLowerASCII(s);
    return list;
}

// An empty array gives an empty list, while a missing key, a value that is not an array or a
// single element that is not a string gives nothing, so a caller can tell "no entries" from
// "malformed".
template <typename Json>
std::optional<std::vector<std::string>> stringList(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_array())
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : *it) {
        if (!element.is_string())
            return std::nullopt;
        out.push_back(element.template get<std::string>());
    }
    return out;
}

} // namespace

std::string_view MeetingProvider::rawValue(AppLinkRewrite rewrite)
{
    return rewriteNames[static_cast<std::size_t>(rewrite)];
}

std::optional<MeetingProvider::AppLinkRewrite> MeetingProvider::appLinkRewriteFromRawValue(std::string_view raw)
{
    for (std::size_t i = 0; i < rewriteNames.size(); ++i) {
        if (rewriteNames[i] == raw)
            return static_cast<AppLinkRewrite>(i);
    }
    return std::nullopt;
}

MeetingProvider MeetingProvider::make(std::string id, std::string name, std::vector<std::string> hosts,
                                      std::vector<std::string> hostPrefixes, std::vector<std::string> pathPrefixes,
                                      std::vector<std::string> schemes, AppLinkRewrite appLink)
{
    MeetingProvider p;
    p.id_ = std::move(id);
    p.name_ = std::move(name);
    p.hosts_ = lowered(std::move(hosts));
    p.hostPrefixes_ = lowered(std::move(hostPrefixes));
    p.pathPrefixes_ = lowered(std::move(pathPrefixes));
    p.schemes_ = lowered(std::move(schemes));
    p.appLink_ = appLink;
    return p;
}

bool MeetingProvider::matches(std::string_view url) const
{
    const auto parts = URLParts::parse(url);
    return parts && matches(*parts);
}

bool MeetingProvider::matches(const URLParts& url) const
{
    if (!url.hasScheme())
        return false;
    const std::string s = url.lowerScheme();
    // One of the provider's own schemes is enough: the address is accepted here without any look
    // at host or path.
    if (std::find(schemes_.begin(), schemes_.end(), s) != schemes_.end())
        return true;
    if (s != "https" && s != "http")
        return false;

    // A web address with user info or an encoded host may be read differently
    // by a browser than by us; such an address is never a meeting.
    if (url.userInfo || !url.host || url.host->empty() || url.host->find('%') != std::string::npos)
        return false;
    const std::string h = url.lowerHost();

    // A host fits when it equals an entry or is a subdomain of it. The dot check keeps to label
    // boundaries: for the entry "example.com", "eu.example.com" has '.' at index 14 - 11 - 1 = 2
    // and fits, while "notexample.com" has 't' there and does not.
    bool hostMatches = std::any_of(hosts_.begin(), hosts_.end(), [&](const std::string& x) {
        return h == x || (h.ends_with(x) && h.size() > x.size() && h[h.size() - x.size() - 1] == '.');
    });
    if (!hostMatches) {
        hostMatches = std::any_of(hostPrefixes_.begin(), hostPrefixes_.end(),
                                  [&](const std::string& x) { return h.starts_with(x); });
    }
    if (!hostMatches)
        return false;

    const std::string p = URLParts::toLowerASCII(url.decodedPath());
    if (!pathPrefixes_.empty()) {
        return std::any_of(pathPrefixes_.begin(), pathPrefixes_.end(),
                           [&](const std::string& x) { return p.starts_with(x); });
    }
    return p.size() >= 2 && !h.starts_with("www.");
}

nlohmann::ordered_json MeetingProvider::toJson() const
{
    // ordered_json keeps insertion order, so the order of these assignments is the key order of
    // the result.
    nlohmann::ordered_json ordered;
    ordered["id"] = id_;
    ordered["name"] = name_;
    ordered["hosts"] = hosts_;
    ordered["hostPrefixes"] = hostPrefixes_;
    ordered["pathPrefixes"] = pathPrefixes_;
    ordered["schemes"] = schemes_;
    ordered["appLink"] = std::string(rawValue(appLink_));
    return ordered;
}

std::optional<MeetingProvider> MeetingProvider::fromJson(const nlohmann::json& json)
{
    return decode(json);
}

std::optional<MeetingProvider> MeetingProvider::fromJson(const nlohmann::ordered_json& json)
{
    return decode(json);
}

// Shared by both fromJson overloads, since the two JSON types differ only in how they store
// objects. Any missing or malformed key rejects the whole provider; nothing is filled in by
// default.
template <typename Json>
std::optional<MeetingProvider> MeetingProvider::decode(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    auto id = json_support::findString(json, "id");
    auto name = json_support::findString(json, "name");
    auto hosts = stringList(json, "hosts");
    auto hostPrefixes = stringList(json, "hostPrefixes");
    auto pathPrefixes = stringList(json, "pathPrefixes");
    auto schemes = stringList(json, "schemes");
    auto appLinkRaw = json_support::findString(json, "appLink");
    if (!id || !name || !hosts || !hostPrefixes || !pathPrefixes || !schemes || !appLinkRaw)
        return std::nullopt;
    auto appLink = appLinkRewriteFromRawValue(*appLinkRaw);
    if (!appLink)
        return std::nullopt;
    // Filled without make(), so entries are not lower-cased here; one with capital letters is kept
    // but cannot match.
    MeetingProvider p;
    p.id_ = std::move(*id);
    p.name_ = std::move(*name);
    p.hosts_ = std::move(*hosts);
    p.hostPrefixes_ = std::move(*hostPrefixes);
    p.pathPrefixes_ = std::move(*pathPrefixes);
    p.schemes_ = std::move(*schemes);
    p.appLink_ = *appLink;
    return p;
}

std::size_t MeetingProvider::hash() const
{
    std::hash<std::string> h;
    std::size_t seed = 0;
    modelhash::mix(seed, h(id_));
    modelhash::mix(seed, h(name_));
    for (const auto* list : {&hosts_, &hostPrefixes_, &pathPrefixes_, &schemes_}) {
        // Mixing in each length marks where a list ends: "a" in hosts alone feeds 1, h("a"), 0,
        // but in hostPrefixes alone 0, 1, h("a").
        modelhash::mix(seed, list->size());
        for (const auto& s : *list)
            modelhash::mix(seed, h(s));
    }
    modelhash::mix(seed, static_cast<std::size_t>(appLink_));
    return seed;
}

} // namespace vantrel
