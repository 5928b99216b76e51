#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// An RFC 3986 URI reference split into its parts (parsed with uriparser).
//
// parse() is strict on purpose: it refuses any text holding white space,
// control characters, backslashes or bytes outside ASCII, so the parts it
// reports are the parts a browser would see. Every part is kept exactly as
// written (percent-encoded, original case).
struct URLParts {
    struct QueryItem {
        std::string name;                 // percent-decoded
        std::optional<std::string> value; // percent-decoded; absent for an item without "="
        friend bool operator==(const QueryItem&, const QueryItem&) = default;
    };

    std::string text;   // the whole reference as parsed
    std::string scheme; // empty for a relative reference
    std::optional<std::string> userInfo;
    std::optional<std::string> host; // without the brackets of an IP literal
    std::optional<std::string> port;
    std::string path;                    // raw, with its leading "/" where there is one
    std::optional<std::string> query;    // without "?"
    std::optional<std::string> fragment; // without "#"

    static std::optional<URLParts> parse(std::string_view text);

    bool hasScheme() const { return !scheme.empty(); }
    std::string lowerScheme() const;
    // The host in lower case; empty when there is none.
    std::string lowerHost() const;
    // The same without a leading "www.": the site a person reads in it.
    std::string lowerHostWithoutWWW() const;
    std::string decodedPath() const;
    // "/" for an absolute path, then each non-empty segment, percent-decoded.
    std::vector<std::string> pathComponents() const;
    std::vector<QueryItem> queryItems() const;

    static std::string percentDecode(std::string_view text);
    // Encodes everything but RFC 3986 unreserved characters, so a value can
    // never end or extend the query item it is put in.
    static std::string percentEncodeComponent(std::string_view text);
    static std::string toLowerASCII(std::string_view text);
};

} // namespace vantrel
