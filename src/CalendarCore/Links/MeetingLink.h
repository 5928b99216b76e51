#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vantrel {

// The online-meeting address found in an event or reminder.
//
// url is the recognised address (after unwrapping mail safe-link redirects):
// a web address, or an application address when the text held one. appURL,
// when present, opens the service's own application. Both are absolute URL
// texts that the meeting-link detector has parsed and checked.
struct MeetingLink {
    enum class Source { location, url, notes };

    static std::string_view rawValue(Source source);
    // Exactly "location", "url" or "notes"; nothing otherwise.
    static std::optional<Source> sourceFromRawValue(std::string_view raw);

    std::string url;
    std::string providerID;
    std::string providerName;
    std::optional<std::string> appURL;
    Source source = Source::notes;

    // The host of url in lower case without a leading "www."; empty when url has no host.
    std::string displayHost() const;

    // Coded form: {"url","providerID","providerName","appURL"?,"source"}, in that
    // order; "appURL" is written only when present and may be missing when decoding.
    nlohmann::ordered_json toJson() const;
    static std::optional<MeetingLink> fromJson(const nlohmann::json& json);
    static std::optional<MeetingLink> fromJson(const nlohmann::ordered_json& json);

    friend bool operator==(const MeetingLink&, const MeetingLink&) = default;

    std::size_t hash() const;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::MeetingLink> {
    std::size_t operator()(const vantrel::MeetingLink& l) const noexcept { return l.hash(); }
};
