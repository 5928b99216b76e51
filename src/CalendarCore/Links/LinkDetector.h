#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// A small linkifier for free text: finds written-out addresses and reports
// each with its position and an absolute URL.
//
// It recognises
//   - scheme links: a scheme at a word start followed by "://" ("https://…",
//     "zoommtg://…") and "mailto:" links;
//   - "www." hosts ("www.example.org/x" -> "http://www.example.org/x");
//   - bare host.tld followed by a path ("example.org/x" -> "http://example.org/x");
//   - mail addresses ("a@example.org" -> "mailto:a@example.org").
// A link ends at white space, a control character, a character outside ASCII,
// or one of < > " ` \ { } | ^; trailing . , ; : ! ? ' * and unbalanced closing
// brackets are not part of it. Every reported URL parses as an RFC 3986 URI.
// One left-to-right pass: time is linear in the length of the text.
struct DetectedLink {
    std::size_t start = 0;  // byte offset in the UTF-8 text
    std::size_t length = 0; // bytes of the text that form the link
    std::string url;        // absolute URL (a scheme added where the text had none)
    friend bool operator==(const DetectedLink&, const DetectedLink&) = default;
};

class LinkDetector {
public:
    static std::vector<DetectedLink> find(std::string_view text);
};

} // namespace vantrel
