#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vantrel {

struct URLParts;

// One online-meeting service: the web addresses that belong to it, the URL
// schemes of its own application, and how a web address of it becomes an
// address that opens that application.
//
// Every element of hosts, hostPrefixes, pathPrefixes and schemes is lower
// case when built through make(); id and name keep their case.
class MeetingProvider {
public:
    enum class AppLinkRewrite { none, zoom, teams, chime };

    static std::string_view rawValue(AppLinkRewrite rewrite);
    // Exactly "none", "zoom", "teams" or "chime" (case-sensitive); nothing otherwise.
    static std::optional<AppLinkRewrite> appLinkRewriteFromRawValue(std::string_view raw);

    // Stores id and name unchanged and every list element in lower case, in order.
    static MeetingProvider make(std::string id, std::string name, std::vector<std::string> hosts,
                                std::vector<std::string> hostPrefixes, std::vector<std::string> pathPrefixes,
                                std::vector<std::string> schemes, AppLinkRewrite appLink);

    const std::string& id() const { return id_; }
    const std::string& name() const { return name_; }
    const std::vector<std::string>& hosts() const { return hosts_; }
    const std::vector<std::string>& hostPrefixes() const { return hostPrefixes_; }
    const std::vector<std::string>& pathPrefixes() const { return pathPrefixes_; }
    const std::vector<std::string>& schemes() const { return schemes_; }
    AppLinkRewrite appLink() const { return appLink_; }

    // Whether this provider recognises the address. The text is parsed as an
    // RFC 3986 URI; text that a browser could read differently (white space,
    // control characters, backslashes, user info, percent-encoded hosts) is
    // never recognised.
    bool matches(std::string_view url) const;
    bool matches(const URLParts& url) const;

    // Coded form: {"id","name","hosts","hostPrefixes","pathPrefixes","schemes","appLink"},
    // in that order. Decoding requires every key and keeps the lists as coded.
    nlohmann::ordered_json toJson() const;
    static std::optional<MeetingProvider> fromJson(const nlohmann::json& json);
    static std::optional<MeetingProvider> fromJson(const nlohmann::ordered_json& json);

    friend bool operator==(const MeetingProvider&, const MeetingProvider&) = default;

    std::size_t hash() const;

private:
    MeetingProvider() = default;
    template <typename Json>
    static std::optional<MeetingProvider> decode(const Json& json);

    std::string id_;
    std::string name_;
    std::vector<std::string> hosts_;
    std::vector<std::string> hostPrefixes_;
    std::vector<std::string> pathPrefixes_;
    std::vector<std::string> schemes_;
    AppLinkRewrite appLink_ = AppLinkRewrite::none;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::MeetingProvider> {
    std::size_t operator()(const vantrel::MeetingProvider& p) const noexcept { return p.hash(); }
};
