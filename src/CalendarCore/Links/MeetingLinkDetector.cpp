/*
 * Recognises online-meeting addresses in the fields of a calendar item and works out the matching
 * application link. detect() goes through location, url and notes; links() collects candidate
 * addresses from free text, and makeLink() takes each through unwrapping(), the provider table and
 * one of two rewrites. appLinkFromParts() derives an application link from a web address, while
 * rebuiltAppLink() reassembles an application address that the text already held. URLParts travels
 * along with the unwrapped text so that most steps need no second parse. The provider list is the
 * detector's only state, and its order decides which provider wins.
 */
#include "CalendarCore/Links/MeetingLinkDetector.h"

#include "CalendarCore/Links/LinkDetector.h"
#include "CalendarCore/Links/URLParts.h"
#include "CalendarCore/Support/AsciiCase.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <utility>

#include <unicode/regex.h>
#include <unicode/utext.h>

namespace vantrel {

namespace {

using Rewrite = MeetingProvider::AppLinkRewrite;

// Lookups stop at the first row that matches, so order matters when rows overlap. An id appears in
// two rows when its hosts need different path rules: "discord.gg" has no path prefix, while
// "discord.com" must be followed by "/channels/" or "/invite/".
std::vector<MeetingProvider> buildDefaultProviders()
{
    using L = std::vector<std::string>;
    auto row = [](const char* id, const char* name, L hosts, L hostPrefixes, L pathPrefixes, L schemes,
                  Rewrite rewrite) {
        return MeetingProvider::make(id, name, std::move(hosts), std::move(hostPrefixes), std::move(pathPrefixes),
                                     std::move(schemes), rewrite);
    };
    return {
        row("zoom", "Zoom", {"zoom.us", "zoomgov.com"}, {}, {"/j/", "/s/", "/w/", "/my/", "/wc/"}, {"zoommtg"},
            Rewrite::zoom),
        row("teams", "Microsoft Teams", {"teams.microsoft.com", "teams.live.com"}, {}, {"/l/meetup-join/", "/meet/"},
            {"msteams"}, Rewrite::teams),
        row("chime", "Amazon Chime", {"chime.aws"}, {}, {}, {"chime"}, Rewrite::chime),
        row("meet", "Google Meet", {"meet.google.com"}, {}, {}, {}, Rewrite::none),
        row("hangouts", "Google Hangouts", {"hangouts.google.com"}, {}, {}, {}, Rewrite::none),
        row("webex", "Webex", {"webex.com"}, {}, {}, {}, Rewrite::none),
        row("gotomeeting", "GoToMeeting", {"gotomeeting.com"}, {}, {"/join"}, {}, Rewrite::none),
        row("gotomeeting", "GoToMeeting", {"gotomeet.me"}, {}, {}, {}, Rewrite::none),
        row("ringcentral", "RingCentral", {"ringcentral.com"}, {}, {"/j", "/video/"}, {}, Rewrite::none),
        row("bigbluebutton", "BigBlueButton", {"bigbluebutton.org"}, {}, {"/gl"}, {}, Rewrite::none),
        row("bigbluebutton", "BigBlueButton", {}, {"bigbluebutton.", "bbb."}, {}, {}, Rewrite::none),
        row("jitsi", "Jitsi Meet", {"meet.jit.si", "meet.ffmuc.net", "framatalk.org"}, {"jitsi."}, {}, {},
            Rewrite::none),
        row("facetime", "FaceTime", {"facetime.apple.com"}, {}, {"/join"}, {}, Rewrite::none),
        row("workplace", "Workplace", {"workplace.com"}, {}, {"/meet"}, {}, Rewrite::none),
        row("youcanbookme", "YouCanBook.me", {"youcanbook.me"}, {}, {"/zoom/"}, {}, Rewrite::none),
        row("vk", "VK Calls", {"vk.com"}, {}, {"/call/"}, {}, Rewrite::none),
        row("slack", "Slack huddle", {"app.slack.com"}, {}, {"/huddle"}, {}, Rewrite::none),
        row("whereby", "Whereby", {"whereby.com"}, {}, {}, {}, Rewrite::none),
        row("around", "Around", {"around.co"}, {}, {}, {}, Rewrite::none),
        row("discord", "Discord", {"discord.gg"}, {}, {}, {}, Rewrite::none),
        row("discord", "Discord", {"discord.com"}, {}, {"/channels/", "/invite/"}, {}, Rewrite::none),
        row("skype", "Skype", {"join.skype.com"}, {}, {}, {}, Rewrite::none),
    };
}

// The compiled pattern is not freed and lives until the process ends, so call this once per
// pattern; both callers keep the result in a function-local static.
const icu::RegexPattern& compiled(const char* source)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    auto* pattern = icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), 0, parseError, status);
    if (U_FAILURE(status) || pattern == nullptr)
        std::abort(); // a fixed pattern that does not compile is a programming error
    return *pattern;
}

const icu::RegexPattern& angleBracketPattern()
{
    // Group 1 is the address without its brackets. Since the ">" marks the end, no trailing
    // punctuation is trimmed, unlike in the other two searches of links().
    static const icu::RegexPattern& pattern = compiled(R"re(<([a-zA-Z][a-zA-Z0-9+.-]*://[^\s<>]+)>)re");
    return pattern;
}

const icu::RegexPattern& appSchemePattern()
{
    // The word boundary also accepts a "." or "-" before the scheme, a place where LinkDetector
    // does not begin a scheme link.
    static const icu::RegexPattern& pattern = compiled(R"re((?i)\b(zoommtg|msteams|chime)://[^\s<>"')\]]+)re");
    return pattern;
}

// Runs a pattern over UTF-8 text; positions are byte offsets into it.
template <typename OnMatch>
void forEachMatch(const icu::RegexPattern& pattern, std::string_view text, int group, OnMatch onMatch)
{
    UErrorCode status = U_ZERO_ERROR;
    // Over a UTF-8 UText, ICU reports native indexes, which are byte offsets; that is why they can
    // go straight into substr() below.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status))
        return;
    // Declared before the matcher so that it is destroyed after it: the matcher reads from this
    // UText.
    std::unique_ptr<UText, decltype(&utext_close)> guard(utext, &utext_close);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
    if (U_FAILURE(status) || !matcher)
        return;
    matcher->reset(utext);
    // An ICU error ends the search quietly; matches already handed to onMatch stand.
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int64_t start = matcher->start64(status);
        const int64_t groupStart = matcher->start64(group, status);
        const int64_t groupEnd = matcher->end64(group, status);
        // A group that took no part in the match has start -1.
        if (U_FAILURE(status) || start < 0 || groupStart < 0 || groupEnd < groupStart)
            return;
        onMatch(static_cast<std::size_t>(start),
                text.substr(static_cast<std::size_t>(groupStart), static_cast<std::size_t>(groupEnd - groupStart)));
    }
}

// False only when the application-scheme pattern cannot match: no "://"
// follows the last two letters of zoommtg, msteams or chime in any case. A
// character outside ASCII before "://" always counts as a possible match,
// since case-insensitive matching also folds some of those onto ASCII letters.
bool mayHoldAppScheme(std::string_view text)
{
    for (std::size_t at = text.find("://"); at != std::string_view::npos; at = text.find("://", at + 1)) {
        // The shortest scheme has five letters, so nothing can match here, and the test keeps at -
        // 2 from wrapping below zero.
        if (at < 2)
            continue;
        const char before = text[at - 1];
        const char first = text[at - 2];
        if (static_cast<unsigned char>(before) >= 0x80 || static_cast<unsigned char>(first) >= 0x80)
            return true;
        const char a = asciiLower(first);
        const char b = asciiLower(before);
        if ((a == 't' && b == 'g') || (a == 'm' && (b == 's' || b == 'e')))
            return true;
    }
    return false;
}

std::string_view trimmingTrailingPunctuation(std::string_view text)
{
    while (!text.empty() && std::string_view(".,;:!?)").find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    return text;
}

// Empty text is refused, so a missing meeting number does not pass as digits.
bool isASCIIDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for a listed host or a subdomain of it: "us02web.zoom.us" matches "zoom.us", but
// "notzoom.us" does not, as a "t" stands where the dot should be. The comparison is exact, so pass
// the host in lower case.
bool hostInList(const std::string& host, const std::vector<std::string>& hosts)
{
    return std::any_of(hosts.begin(), hosts.end(), [&](const std::string& x) {
        return host == x || (host.size() > x.size() && host.compare(host.size() - x.size(), x.size(), x) == 0 &&
                             host[host.size() - x.size() - 1] == '.');
    });
}

bool isWebScheme(const std::string& scheme)
{
    return scheme == "https" || scheme == "http";
}

// The host as it goes back into a URL (IP literals need their brackets).
std::string authorityHost(const std::string& host)
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// The first item of that name decides, even if it has no value and a later one does. The pointer
// leads into items, so the caller must keep that vector alive while using it.
const std::string* firstValue(const std::vector<URLParts::QueryItem>& items, std::string_view name)
{
    for (const auto& item : items) {
        if (item.name == name)
            return item.value ? &*item.value : nullptr;
    }
    return nullptr;
}

// An application address that the text itself held (zoommtg:, msteams:,
// chime:) is rebuilt from its checked parts, so that what is handed to the
// application is always a link of the shape this detector makes.
std::optional<std::string> rebuiltAppLink(const URLParts& url, const MeetingProvider& provider)
{
    switch (provider.appLink()) {
    case Rewrite::none:
        return std::nullopt;
    case Rewrite::zoom: {
        // The host is copied into the result, so it must belong to the provider, and an address
        // with user info is refused.
        if (!url.host || url.userInfo || !hostInList(url.lowerHost(), provider.hosts()))
            return std::nullopt;
        const auto items = url.queryItems();
        const std::string* number = firstValue(items, "confno");
        if (!number || !isASCIIDigits(*number))
            return std::nullopt;
        // Only confno and pwd are carried over; other query items are dropped. An empty pwd is
        // left out.
        std::string out = "zoommtg://" + authorityHost(*url.host) + "/join?confno=" + *number;
        if (const std::string* pwd = firstValue(items, "pwd"); pwd && !pwd->empty())
            out += "&pwd=" + URLParts::percentEncodeComponent(*pwd);
        return out;
    }
    case Rewrite::teams: {
        // A host that still contains "%" is refused along with foreign hosts and user info.
        if (!url.host || url.userInfo || url.host->find('%') != std::string::npos ||
            !hostInList(url.lowerHost(), provider.hosts()))
            return std::nullopt;
        // Prefixes are compared with the decoded, lower-cased path, but the result below takes
        // path and query as they were written.
        const std::string path = URLParts::toLowerASCII(url.decodedPath());
        const auto& prefixes = provider.pathPrefixes();
        // A provider without path prefixes accepts any path.
        if (!prefixes.empty() &&
            std::none_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return path.rfind(p, 0) == 0; }))
            return std::nullopt;
        std::string out = "msteams://" + authorityHost(*url.host) + url.path;
        if (url.query)
            out += "?" + *url.query;
        return out;
    }
    // The host is not looked at because nothing of it is copied: the result is fixed text plus a
    // pin made of digits.
    case Rewrite::chime: {
        const auto items = url.queryItems();
        const std::string* pin = firstValue(items, "pin");
        if (!pin || !isASCIIDigits(*pin))
            return std::nullopt;
        return "chime://meeting?pin=" + *pin;
    }
    }
    return std::nullopt;
}

// The application address for a recognised web address, from its parts.
std::optional<std::string> appLinkFromParts(const URLParts& url, Rewrite rewrite);

// The address that a mail safe-link wraps (up to three levels), or the URL
// itself. `parts` receives the parsed result when the search already parsed
// it (empty otherwise), so callers need not parse it again.
std::string unwrapping(std::string_view url, std::optional<URLParts>& parts)
{
    // Emptied first, so that a value left from an earlier call cannot be taken for this result.
    parts.reset();
    std::string current(url);
    const std::string suffix = "." + std::string(MeetingLinkDetector::safeLinksHost);
    // After a third replacement the loop ends with parts still empty, and the caller has to parse
    // the returned text itself.
    for (int replacements = 0; replacements < 3; ++replacements) {
        auto parsed = URLParts::parse(current);
        if (!parsed || !parsed->host) {
            parts = std::move(parsed);
            break;
        }
        const std::string host = parsed->lowerHost();
        // Accepts the safe-link host itself or a subdomain; suffix starts with a dot, so a host
        // that merely ends in the same letters is not enough.
        const bool wrapped =
            host == MeetingLinkDetector::safeLinksHost ||
            (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0);
        if (!wrapped) {
            parts = std::move(parsed);
            break;
        }
        const auto items = parsed->queryItems();
        const auto it = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.name == "url"; });
        // If the wrapped address is missing or does not parse, the wrapper itself is the result,
        // together with its parts.
        if (it == items.end() || !it->value || !URLParts::parse(*it->value)) {
            parts = std::move(parsed);
            break;
        }
        current = *it->value;
    }
    return current;
}

} // namespace

// The order of providers is their priority, since the first match wins.
MeetingLinkDetector::MeetingLinkDetector(std::vector<MeetingProvider> providers) : providers_(std::move(providers)) {}

const std::vector<MeetingProvider>& MeetingLinkDetector::defaultProviders()
{
    // Built on first use and shared from then on; C++ makes this initialisation thread-safe.
    static const std::vector<MeetingProvider> table = buildDefaultProviders();
    return table;
}

// The order of the fields is their priority. A field without a recognised link falls through to
// the next one. Location and notes are searched as free text, while url is taken whole as a single
// address.
std::optional<MeetingLink> MeetingLinkDetector::detect(std::optional<std::string_view> location,
                                                       std::optional<std::string_view> url,
                                                       std::optional<std::string_view> notes) const
{
    if (location) {
        if (auto link = detectIn(*location, MeetingLink::Source::location))
            return link;
    }
    if (url) {
        if (auto link = match(*url, MeetingLink::Source::url))
            return link;
    }
    if (notes) {
        if (auto link = detectIn(*notes, MeetingLink::Source::notes))
            return link;
    }
    return std::nullopt;
}

std::optional<MeetingLink> MeetingLinkDetector::detectIn(std::string_view text, MeetingLink::Source source) const
{
    // Candidates come in text order, so the earliest one that yields a link wins, and an
    // unrecognised address before it does no harm.
    for (const auto& candidate : links(text)) {
        if (auto link = makeLink(candidate, source))
            return link;
    }
    return std::nullopt;
}

std::optional<MeetingLink> MeetingLinkDetector::match(std::string_view url, MeetingLink::Source source) const
{
    return makeLink(url, source);
}

std::optional<MeetingProvider> MeetingLinkDetector::providerFor(std::string_view url) const
{
    // The address is looked up as it stands, without unwrapping; the provider is returned as a
    // copy.
    if (const MeetingProvider* provider = findProvider(url))
        return *provider;
    return std::nullopt;
}

// The result points into providers_ and is valid only as long as that vector is unchanged. Wrapped
// addresses must be unwrapped by the caller first, as appLinkFor() does.
const MeetingProvider* MeetingLinkDetector::findProvider(std::string_view url) const
{
    const auto parts = URLParts::parse(url);
    if (!parts)
        return nullptr;
    for (const auto& provider : providers_) {
        if (provider.matches(*parts))
            return &provider;
    }
    return nullptr;
}

std::optional<MeetingLink> MeetingLinkDetector::makeLink(std::string_view url, MeetingLink::Source source) const
{
    std::optional<URLParts> parts;
    const std::string unwrapped = unwrapping(url, parts);
    // Needed when unwrapping() stopped at its limit, or when the text did not parse; in the latter
    // case this fails again and there is no link.
    if (!parts)
        parts = URLParts::parse(unwrapped);
    if (!parts)
        return std::nullopt;
    const MeetingProvider* provider = nullptr;
    // Repeats the loop of findProvider() because the parts are already at hand and need no new
    // parse.
    for (const auto& p : providers_) {
        if (p.matches(*parts)) {
            provider = &p;
            break;
        }
    }
    if (!provider)
        return std::nullopt;

    // A web address stays as it was after unwrapping. The application link is an extra: if none
    // can be derived, the link is still returned without it.
    if (isWebScheme(parts->lowerScheme())) {
        return MeetingLink{unwrapped, provider->id(), provider->name(), appLinkFromParts(*parts, provider->appLink()),
                           source};
    }
    // Recognised by one of the provider's own application schemes.
    auto rebuilt = rebuiltAppLink(*parts, *provider);
    // An application address that cannot be rebuilt gives no link, and detectIn() moves on to the
    // next candidate.
    if (!rebuilt)
        return std::nullopt;
    // Here the application address itself is the url, so appURL stays empty.
    return MeetingLink{std::move(*rebuilt), provider->id(), provider->name(), std::nullopt, source};
}

std::optional<std::string> MeetingLinkDetector::appLinkFor(std::string_view url) const
{
    const std::string unwrapped = unwrap(url);
    const MeetingProvider* provider = findProvider(unwrapped);
    if (!provider)
        return std::nullopt;
    return appLinkFor(unwrapped, provider->appLink());
}

// Runs up to three searches, then merges them by position and removes repeats. Each entry keeps
// its byte offset until the sort.
std::vector<std::string> MeetingLinkDetector::links(std::string_view text)
{
    std::vector<std::pair<std::size_t, std::string>> found;

    if (text.find('<') != std::string_view::npos) {
        forEachMatch(angleBracketPattern(), text, 1, [&](std::size_t start, std::string_view address) {
            if (URLParts::parse(address))
                found.emplace_back(start, std::string(address));
        });
    }

    for (auto& link : LinkDetector::find(text)) {
        const auto parts = URLParts::parse(link.url);
        // Mail addresses cannot be meetings and are left out.
        if (!parts || !parts->hasScheme() || parts->lowerScheme() == "mailto")
            continue;
        found.emplace_back(link.start, std::move(link.url));
    }

    if (mayHoldAppScheme(text)) {
        forEachMatch(appSchemePattern(), text, 0, [&](std::size_t start, std::string_view match) {
            const std::string_view trimmed = trimmingTrailingPunctuation(match);
            if (URLParts::parse(trimmed))
                found.emplace_back(start, std::string(trimmed));
        });
    }

    // Stability matters for equal offsets: the entry from the earlier search stays in front, so
    // LinkDetector's reading of an application address comes before the pattern's.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (auto& entry : found) {
        // The set receives a copy, which leaves the entry free to be moved into the result.
        // Repeats are judged by exact text.
        if (seen.insert(entry.second).second)
            result.push_back(std::move(entry.second));
    }
    return result;
}

std::string MeetingLinkDetector::unwrap(std::string_view url)
{
    std::optional<URLParts> parts;
    return unwrapping(url, parts);
}

// This overload neither unwraps nor checks the host against a provider; the caller chooses the
// rewrite and answers for the match.
std::optional<std::string> MeetingLinkDetector::appLinkFor(std::string_view url,
                                                           MeetingProvider::AppLinkRewrite rewrite)
{
    const auto parts = URLParts::parse(url);
    if (!parts)
        return std::nullopt;
    return appLinkFromParts(*parts, rewrite);
}

namespace {

std::optional<std::string> appLinkFromParts(const URLParts& url, Rewrite rewrite)
{
    const URLParts* parts = &url;
    // Only http and https addresses with a host are rewritten, so an application address passed in
    // gives nothing.
    if (!isWebScheme(parts->lowerScheme()) || !parts->host || parts->host->empty())
        return std::nullopt;

    switch (rewrite) {
    case Rewrite::none:
        return std::nullopt;
    case Rewrite::zoom: {
        auto components = parts->pathComponents();
        // pathComponents() may contain "/" entries; without them "/j/123" comes down to "j" and
        // "123".
        components.erase(std::remove(components.begin(), components.end(), "/"), components.end());
        if (components.size() < 2)
            return std::nullopt;
        const std::string kind = URLParts::toLowerASCII(components[0]);
        // Other recognised paths, such as "/my/" and "/wc/", have no application link.
        if (kind != "j" && kind != "s" && kind != "w")
            return std::nullopt;
        const std::string& number = components[1];
        if (!isASCIIDigits(number))
            return std::nullopt;
        std::string out = "zoommtg://" + authorityHost(*parts->host) + "/join?confno=" + number;
        const auto items = parts->queryItems();
        if (const std::string* pwd = firstValue(items, "pwd"); pwd && !pwd->empty())
            out += "&pwd=" + URLParts::percentEncodeComponent(*pwd);
        if (!URLParts::parse(out))
            return std::nullopt;
        return out;
    }
    case Rewrite::teams: {
        std::string out = "msteams" + parts->text.substr(parts->scheme.size());
        if (!URLParts::parse(out))
            return std::nullopt;
        return out;
    }
    case Rewrite::chime: {
        const auto components = parts->pathComponents();
        if (components.empty() || components.back() == "/" || !isASCIIDigits(components.back()))
            return std::nullopt;
        return "chime://meeting?pin=" + components.back();
    }
    }
    return std::nullopt;
}

} // namespace

} // namespace vantrel
