#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vantrel {

// HTML notes from invitations: deciding whether notes are HTML, turning
// written-out links into anchors, and rewriting the HTML so that only a few
// harmless formatting elements and safe links survive.
//
// The output of sanitize() holds only the tags a, b, i, u, em, strong, br,
// p, ul, ol, li, without attributes except one escaped http/https/mailto
// href on an anchor, every element closed and properly nested, and no "<"
// that does not start one of those tags. It runs in time linear in the input.
// The tags of other block elements (div, headings, table rows, ...) go, but
// each keeps a break in the text (a br where none stands yet), a table cell
// keeps a space from the one before it, and the line breaks inside a pre
// element stay breaks: text of separate blocks never runs together. A
// heading becomes a paragraph of bold text (p and b), so it reads as a bold
// line at the size of the text around it. A tag name may carry a namespace
// prefix, as Word's o:p does: such an element is never an allowed one; its
// tags go and its text stays, unless its local name is one whose content is
// dropped (o:script).
//
// All functions are pure and safe to call from any thread.
class NotesHTML {
public:
    NotesHTML() = delete;

    static const std::set<std::string, std::less<>>& allowedTags();
    static const std::set<std::string, std::less<>>& droppedContentTags();
    // Elements outside allowedTags() whose start and end leave a break.
    static const std::set<std::string, std::less<>>& breakingTags();
    static const std::set<std::string, std::less<>>& allowedSchemes();

    // Whether the text holds a tag of a common HTML element.
    static bool isHTML(std::string_view text);
    // Every http/https/mailto address written in angle brackets becomes an anchor.
    static std::string anchorsFromAngleBracketLinks(std::string_view text);
    // The allow-list rewrite of an HTML text (invalid UTF-8 becomes U+FFFD).
    static std::string sanitize(std::string_view html);
    // Replaces & < > and the double quote by their entities.
    static std::string escape(std::string_view text);
    // Decodes &quot; &#34; &#39; &lt; &gt; and &amp; (in that order, one level).
    static std::string decodeEntities(std::string_view text);
    // Whether the URL's scheme is http, https or mailto (any case).
    static bool isAllowedLink(std::string_view url);
    // The usable link of a tag's attribute text, or nothing.
    static std::optional<std::string> allowedHref(std::string_view attributes);
    // Whether an anchor's visible text is an address on another host than its link.
    static bool looksLikeDifferentURL(std::string_view visibleText, std::string_view href);
};

} // namespace vantrel
