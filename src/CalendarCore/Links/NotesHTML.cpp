#include "CalendarCore/Links/NotesHTML.h"

#include "CalendarCore/Links/URLParts.h"
#include "CalendarCore/Support/UnicodeSpaces.h"
#include "CalendarCore/Time/IcuText.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace vantrel {

namespace {

using TagSet = std::set<std::string, std::less<>>;

const icu::RegexPattern& compiled(const char* source, uint32_t flags)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    auto* pattern = icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), flags, parseError, status);
    if (U_FAILURE(status) || pattern == nullptr)
        std::abort(); // a fixed pattern that does not compile is a programming error
    return *pattern;
}

const icu::RegexPattern& tagPattern()
{
    static const icu::RegexPattern& pattern = compiled(
        R"re(</?(a|b|i|u|s|em|strong|br|p|div|span|ul|ol|li|font|h[1-6]|table|tr|td|th|tbody|thead|blockquote|pre|code|img|body|html)(\s[^<>]*)?/?>)re",
        UREGEX_CASE_INSENSITIVE);
    return pattern;
}

const icu::RegexPattern& angleLinkPattern()
{
    static const icu::RegexPattern& pattern = compiled(R"re(<((https?|mailto):[^\s<>]+)>)re", UREGEX_CASE_INSENSITIVE);
    return pattern;
}

// Any start or end tag. The name may carry one namespace prefix, as the
// elements Word writes into HTML do (o:p, v:shape, st1:place): a prefix and
// a local name, each a letter and then letters and digits. Such a name is
// kept whole, so it never equals an allowed name.
const icu::RegexPattern& anyTagPattern()
{
    static const icu::RegexPattern& pattern =
        compiled(R"re(<(/?)((?:[a-zA-Z][a-zA-Z0-9]*:)?[a-zA-Z][a-zA-Z0-9]*)((?:\s[^<>]*)?)/?>)re", 0);
    return pattern;
}

// The name without its namespace prefix.
std::string_view localName(std::string_view name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

const icu::RegexPattern& hrefPattern()
{
    static const icu::RegexPattern& pattern =
        compiled(R"re(\bhref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'<>]+)))re", UREGEX_CASE_INSENSITIVE);
    return pattern;
}

// A matcher over UTF-8 text whose positions are byte offsets into it.
class Utf8Matcher {
public:
    Utf8Matcher(const icu::RegexPattern& pattern, std::string_view text) : text_(text)
    {
        UErrorCode status = U_ZERO_ERROR;
        utext_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        if (U_FAILURE(status))
            std::abort();
        matcher_.reset(pattern.matcher(status));
        if (U_FAILURE(status) || !matcher_)
            std::abort();
        matcher_->reset(utext_);
    }
    ~Utf8Matcher() { utext_close(utext_); }
    Utf8Matcher(const Utf8Matcher&) = delete;
    Utf8Matcher& operator=(const Utf8Matcher&) = delete;

    bool find()
    {
        UErrorCode status = U_ZERO_ERROR;
        return matcher_->find(status) && U_SUCCESS(status);
    }

    // A match that begins exactly at `at` (anchored there, so the cost is
    // bounded by the match attempt, not by the rest of the text).
    bool lookingAt(std::size_t at)
    {
        UErrorCode status = U_ZERO_ERROR;
        return matcher_->lookingAt(static_cast<int64_t>(at), status) && U_SUCCESS(status);
    }

    std::size_t start(int group = 0) const { return position(group, true); }
    std::size_t end(int group = 0) const { return position(group, false); }
    bool participated(int group) const
    {
        UErrorCode status = U_ZERO_ERROR;
        return matcher_->start64(group, status) >= 0 && U_SUCCESS(status);
    }
    std::string_view group(int group) const
    {
        if (!participated(group))
            return {};
        return text_.substr(start(group), end(group) - start(group));
    }

private:
    std::size_t position(int group, bool atStart) const
    {
        UErrorCode status = U_ZERO_ERROR;
        const int64_t value = atStart ? matcher_->start64(group, status) : matcher_->end64(group, status);
        if (U_FAILURE(status) || value < 0)
            return 0;
        return static_cast<std::size_t>(value);
    }

    std::string_view text_;
    UText* utext_ = nullptr;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

std::string validUTF8(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    std::size_t offset = 0;
    // Convert in pieces so lengths stay within ICU's 32-bit range.
    constexpr std::size_t chunk = 1u << 24;
    while (offset < text.size()) {
        std::size_t n = std::min(chunk, text.size() - offset);
        // Do not split a sequence: back up to a lead byte when cutting.
        while (offset + n < text.size() && n > 0 && (static_cast<uint8_t>(text[offset + n]) & 0xC0) == 0x80)
            --n;
        if (n == 0)
            n = std::min(chunk, text.size() - offset);
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data() + offset, static_cast<int32_t>(n))).toUTF8String(out);
        offset += n;
    }
    return out;
}

bool isSpaceScalar(UChar32 c)
{
    return u_isUWhiteSpace(c) || u_iscntrl(c);
}

// Removes every control character and white space scalar, wherever it stands.
std::string withoutSpaceAndControls(std::string_view text)
{
    std::string out;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && isSpaceScalar(c))
            continue;
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

// What a heading (h1 to h6) stands as among the open elements: the output
// keeps no heading tags, so its text is written as a bold paragraph. The
// name is no tag name, so no tag of the input can close it but a heading's.
constexpr std::string_view headingMark = "h1-h6";

bool isHeading(std::string_view name)
{
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

// The elements the sanitiser has opened in its output, innermost last.
struct OpenElement {
    std::string name;
    std::string href;          // anchors only
    std::size_t textStart = 0; // anchors and headings: where the text begins in the output
    // Headings only: the output and the separator still to write before the
    // heading opened, for a heading that stays empty and leaves only a break.
    std::size_t outputBefore = 0;
    std::string separatorBefore;
};

class Sanitizer {
public:
    explicit Sanitizer(std::string_view html) : html_(html) {}

    std::string run()
    {
        Utf8Matcher tags(anyTagPattern(), html_);
        std::size_t pos = 0;
        while (pos < html_.size()) {
            const std::size_t lt = html_.find('<', pos);
            if (lt == std::string_view::npos) {
                appendText(html_.substr(pos));
                break;
            }
            appendText(html_.substr(pos, lt - pos));
            const std::string_view rest = html_.substr(lt);
            if (rest.starts_with("<!--")) {
                const std::size_t close = html_.find("-->", lt);
                if (close == std::string_view::npos)
                    break;
                pos = close + 3;
                continue;
            }
            if (rest.starts_with("<!")) {
                const std::size_t close = html_.find('>', lt);
                if (close == std::string_view::npos)
                    break;
                pos = close + 1;
                continue;
            }
            if (!tags.lookingAt(lt)) {
                appendText("&lt;");
                pos = lt + 1;
                continue;
            }
            pos = tags.end();
            handleTag(!tags.group(1).empty(), URLParts::toLowerASCII(tags.group(2)), tags.group(3));
        }
        closeUpTo(0);
        return std::move(out_);
    }

private:
    void appendText(std::string_view text)
    {
        if (skipping_ || text.empty())
            return;
        if (preDepth_ == 0) {
            const bool spaceFirst = text.find_first_of(" \t\r\n\f") == 0;
            if (separator_ == " " && spaceFirst)
                separator_.clear();
            if (text.find_first_not_of(" \t\r\n\f") != std::string_view::npos)
                writeSeparator();
            out_.append(text);
            return;
        }
        // A pre element's line breaks (CR LF, CR or LF) stay breaks.
        writeSeparator();
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                out_ += "<br>";
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
            } else {
                out_.push_back(text[i]);
            }
        }
    }

    // Whether the output is empty or ends (white space and the start tags of
    // inline elements aside) at a break of its own.
    bool atBreak() const
    {
        std::string_view out(out_);
        for (bool trimmed = true; trimmed;) {
            trimmed = false;
            while (!out.empty() &&
                   (out.back() == ' ' || out.back() == '\t' || out.back() == '\r' || out.back() == '\n'))
                out.remove_suffix(1);
            for (std::string_view tag : {"<b>", "<i>", "<u>", "<em>", "<strong>"}) {
                if (out.ends_with(tag)) {
                    out.remove_suffix(tag.size());
                    trimmed = true;
                }
            }
        }
        if (out.empty())
            return true;
        for (std::string_view tag : {"<br>", "<p>", "</p>", "<ul>", "</ul>", "<ol>", "</ol>", "<li>", "</li>"})
            if (out.ends_with(tag))
                return true;
        return false;
    }

    // What a dropped block (a break) or table cell (a space) leaves: written
    // before the next text or inline tag, so that nothing trails at the end,
    // and dropped where a break of the output's own comes first.
    void separate(bool block)
    {
        if (atBreak())
            return;
        if (block)
            separator_ = "<br>";
        else if (separator_.empty() && out_.back() != ' ' && out_.back() != '\t' && out_.back() != '\n' &&
                 out_.back() != '\r')
            separator_ = " ";
    }

    void writeSeparator()
    {
        out_ += separator_;
        separator_.clear();
    }

    // What the tag of an element outside the allow-list leaves in its place.
    void dropTag(bool isEnd, const std::string& name)
    {
        if (name == "td" || name == "th") {
            if (!isEnd)
                separate(false);
            return;
        }
        if (NotesHTML::breakingTags().count(name) == 0)
            return;
        if (name == "pre")
            preDepth_ = isEnd ? std::max(preDepth_, 1) - 1 : preDepth_ + 1;
        separate(true);
    }

    // Before an allowed tag: the tags that break lines themselves take the
    // place of a pending separator; any other start tag comes after it.
    void beforeAllowedTag(bool isEnd, const std::string& name)
    {
        if (name == "br" || name == "p" || name == "ul" || name == "ol" || name == "li")
            separator_.clear();
        else if (!isEnd)
            writeSeparator();
    }

    void handleTag(bool isEnd, const std::string& name, std::string_view attributes)
    {
        if (skipping_) {
            if (isEnd && name == *skipping_)
                skipping_.reset();
            return;
        }
        // A prefixed element named like one whose content is dropped (o:script,
        // x:style) drops its content too, up to its own end tag: its whole name.
        if (NotesHTML::droppedContentTags().count(localName(name)) != 0) {
            if (!isEnd)
                skipping_ = name;
            return;
        }
        if (isHeading(name)) {
            handleHeading(isEnd);
            return;
        }
        if (NotesHTML::allowedTags().count(name) == 0) {
            dropTag(isEnd, name);
            return;
        }
        beforeAllowedTag(isEnd, name);

        if (name == "a") {
            if (isEnd) {
                if (const auto anchor = openIndex("a"))
                    closeUpTo(*anchor);
                return;
            }
            auto href = NotesHTML::allowedHref(attributes);
            if (!href)
                return;
            // Anchors do not nest: a new one closes the one still open.
            if (const auto anchor = openIndex("a"))
                closeUpTo(*anchor);
            out_ += "<a href=\"";
            out_ += NotesHTML::escape(*href);
            out_ += "\">";
            push({"a", std::move(*href), out_.size()});
            return;
        }
        if (name == "br") {
            if (!isEnd)
                out_ += "<br>";
            return;
        }
        if (isEnd) {
            if (const auto index = openIndex(name))
                closeUpTo(*index);
            return;
        }
        out_ += "<" + name + ">";
        push({name, {}, 0});
    }

    // A heading is a paragraph of its own whose text is bold: a p element
    // holding a b element. As in HTML, a heading closes the paragraph still
    // open, and headings do not nest: a new one closes the one still open,
    // and the end tag of any level closes the open one. The end tag of none
    // leaves a break, as other blocks do.
    void handleHeading(bool isEnd)
    {
        if (const auto open = openIndex(std::string(headingMark))) {
            closeUpTo(*open);
        } else if (isEnd) {
            separate(true);
            return;
        }
        if (isEnd)
            return;
        if (const auto paragraph = openIndex("p"))
            closeUpTo(*paragraph);
        const std::size_t before = out_.size();
        std::string separator = std::move(separator_);
        separator_.clear();
        out_ += "<p><b>";
        push({std::string(headingMark), {}, out_.size(), before, std::move(separator)});
    }

    // The innermost open element of that name. Only names that are open are
    // searched for, and everything passed over is closed right after, so the
    // search costs no more than the closing it leads to.
    std::optional<std::size_t> openIndex(const std::string& name) const
    {
        const auto count = openCounts_.find(name);
        if (count == openCounts_.end() || count->second == 0)
            return std::nullopt;
        for (std::size_t i = open_.size(); i > 0; --i) {
            if (open_[i - 1].name == name)
                return i - 1;
        }
        return std::nullopt;
    }

    void push(OpenElement element)
    {
        ++openCounts_[element.name];
        open_.push_back(std::move(element));
    }

    // Closes the open elements from the innermost down to (and including) index.
    void closeUpTo(std::size_t index)
    {
        while (open_.size() > index) {
            OpenElement element = std::move(open_.back());
            open_.pop_back();
            --openCounts_[element.name];
            if (element.name == headingMark) {
                // An empty heading leaves nothing, not even its break.
                if (out_.size() == element.textStart) {
                    out_.resize(element.outputBefore);
                    separator_ = std::move(element.separatorBefore);
                    separate(true);
                } else {
                    // The paragraph's end breaks the line itself.
                    out_ += "</b></p>";
                    separator_.clear();
                }
                continue;
            }
            if (element.name == "a") {
                const std::string_view visible = std::string_view(out_).substr(element.textStart);
                if (NotesHTML::looksLikeDifferentURL(visible, element.href)) {
                    out_.resize(element.textStart);
                    out_ += NotesHTML::escape(element.href);
                }
            }
            out_ += "</" + element.name + ">";
        }
    }

    std::string_view html_;
    std::string out_;
    std::optional<std::string> skipping_;
    int preDepth_ = 0;      // pre elements open (their tags are dropped)
    std::string separator_; // what a dropped block or cell left, not written yet
    std::vector<OpenElement> open_;
    std::map<std::string, std::size_t, std::less<>> openCounts_;
};

} // namespace

const std::set<std::string, std::less<>>& NotesHTML::allowedTags()
{
    static const TagSet tags{"a", "b", "i", "u", "em", "strong", "br", "p", "ul", "ol", "li"};
    return tags;
}

const std::set<std::string, std::less<>>& NotesHTML::droppedContentTags()
{
    static const TagSet tags{"script",   "style", "iframe", "object",   "embed",    "head",  "title",
                             "noscript", "svg",   "math",   "template", "textarea", "select"};
    return tags;
}

const std::set<std::string, std::less<>>& NotesHTML::breakingTags()
{
    static const TagSet tags{"address", "article", "aside", "blockquote", "body",   "caption",  "center",     "dd",
                             "details", "dialog",  "div",   "dl",         "dt",     "fieldset", "figcaption", "figure",
                             "footer",  "form",    "h1",    "h2",         "h3",     "h4",       "h5",         "h6",
                             "header",  "hgroup",  "hr",    "html",       "legend", "main",     "nav",        "pre",
                             "section", "summary", "table", "tbody",      "tfoot",  "thead",    "tr"};
    return tags;
}

const std::set<std::string, std::less<>>& NotesHTML::allowedSchemes()
{
    static const TagSet schemes{"http", "https", "mailto"};
    return schemes;
}

bool NotesHTML::isHTML(std::string_view text)
{
    Utf8Matcher matcher(tagPattern(), text);
    return matcher.find();
}

std::string NotesHTML::anchorsFromAngleBracketLinks(std::string_view text)
{
    Utf8Matcher matcher(angleLinkPattern(), text);
    std::string out;
    std::size_t copied = 0;
    while (matcher.find()) {
        out.append(text.substr(copied, matcher.start() - copied));
        const std::string address = escape(matcher.group(1));
        out += "<a href=\"" + address + "\">" + address + "</a>";
        copied = matcher.end();
    }
    out.append(text.substr(copied));
    return out;
}

std::string NotesHTML::sanitize(std::string_view html)
{
    if (html.empty())
        return {};
    const std::string valid = validUTF8(html);
    return Sanitizer(valid).run();
}

std::string NotesHTML::escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out.push_back(c);
            break;
        }
    }
    return out;
}

std::string NotesHTML::decodeEntities(std::string_view text)
{
    std::string out(text);
    replaceAll(out, "&quot;", "\"");
    replaceAll(out, "&#34;", "\"");
    replaceAll(out, "&#39;", "'");
    replaceAll(out, "&lt;", "<");
    replaceAll(out, "&gt;", ">");
    replaceAll(out, "&amp;", "&");
    return out;
}

bool NotesHTML::isAllowedLink(std::string_view url)
{
    const auto parts = URLParts::parse(url);
    return parts && parts->hasScheme() && allowedSchemes().count(parts->lowerScheme()) != 0;
}

std::optional<std::string> NotesHTML::allowedHref(std::string_view attributes)
{
    Utf8Matcher matcher(hrefPattern(), attributes);
    if (!matcher.find())
        return std::nullopt;
    std::string_view raw;
    for (int group = 1; group <= 3; ++group) {
        if (matcher.participated(group)) {
            raw = matcher.group(group);
            break;
        }
    }
    const std::string decoded = decodeEntities(raw);
    const std::string cleaned = withoutSpaceAndControls(unicode_spaces::trimmedText(decoded));
    if (cleaned.find_first_of("\"'<>") != std::string::npos)
        return std::nullopt;
    const auto parts = URLParts::parse(cleaned);
    if (!parts || !parts->hasScheme() || allowedSchemes().count(parts->lowerScheme()) == 0)
        return std::nullopt;
    if (parts->host && !parts->host->empty())
        return cleaned;
    if (parts->scheme == "mailto")
        return cleaned;
    return std::nullopt;
}

bool NotesHTML::looksLikeDifferentURL(std::string_view visibleText, std::string_view href)
{
    std::string t = URLParts::toLowerASCII(unicode_spaces::trimmedText(decodeEntities(visibleText)));
    if (t.empty())
        return false;
    const bool hasSchemeSeparator = t.find("://") != std::string::npos;
    if (!hasSchemeSeparator && !t.starts_with("www.") && !t.starts_with("mailto:"))
        return false;
    if (!hasSchemeSeparator)
        t = "https://" + t;
    const auto shown = URLParts::parse(t);
    const auto target = URLParts::parse(href);
    if (!shown || !target || !shown->host || !target->host)
        return true;
    // Text such as "https://bank.example@elsewhere.example" names one host and
    // goes to another: never let it stand for the link.
    if (shown->userInfo || target->userInfo)
        return true;
    return shown->lowerHostWithoutWWW() != target->lowerHostWithoutWWW();
}

} // namespace vantrel
