/*
 * Splits a URI reference into owned strings and derives lower-case, decoded and itemised forms
 * from them on request. parse() screens the bytes first, lets uriparser locate the parts inside
 * its own copy of the text, and copies each part out before the parser's memory is released. The
 * path is cut from the text by position instead. Since the stored parts stay raw, pathComponents()
 * and queryItems() can split first and decode afterwards, so an encoded "/" or "&" never makes an
 * extra piece.
 */
#include "CalendarCore/Links/URLParts.h"

#include "CalendarCore/Support/AsciiCase.h"

#include <uriparser/Uri.h>

namespace vantrel {

namespace {

// uriparser points empty parts at a shared empty string outside the text;
// such a part is present but empty.
std::optional<std::string> rangeText(const UriTextRangeA& range, const char* first, const char* afterLast)
{
    // A null range means the part is absent, which callers can tell from a part that is present
    // but empty.
    if (range.first == nullptr || range.afterLast == nullptr)
        return std::nullopt;
    if (range.first < first || range.afterLast > afterLast || range.first > range.afterLast)
        return std::string();
    return std::string(range.first, range.afterLast);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that isHexDigit() accepted; anything else would fall through to the last
// line and give a meaningless number.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Releases uriparser's allocations on every way out of parse(), also when copying a part throws.
// The flag stays false until parsing succeeds, so a failed parse is not freed here.
struct UriHolder {
    UriUriA uri{};
    bool parsed = false;
    ~UriHolder()
    {
        if (parsed)
            uriFreeUriMembersA(&uri);
    }
};

} // namespace

std::optional<URLParts> URLParts::parse(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7f || c == '\\')
            return std::nullopt;
    }

    // The ranges that uriparser fills in point into this copy, so it must not change until every
    // part has been copied out.
    URLParts parts;
    parts.text = std::string(text);
    const char* first = parts.text.data();
    const char* afterLast = first + parts.text.size();

    UriHolder holder;
    const char* errorPos = nullptr;
    if (uriParseSingleUriExA(&holder.uri, first, afterLast, &errorPos) != URI_SUCCESS)
        return std::nullopt;
    holder.parsed = true;
    const UriUriA& uri = holder.uri;

    parts.scheme = rangeText(uri.scheme, first, afterLast).value_or(std::string());
    parts.userInfo = rangeText(uri.userInfo, first, afterLast);
    parts.host = rangeText(uri.hostText, first, afterLast);
    parts.port = rangeText(uri.portText, first, afterLast);
    parts.query = rangeText(uri.query, first, afterLast);
    parts.fragment = rangeText(uri.fragment, first, afterLast);

    // The path is what lies between the authority (or the scheme) and the
    // query or fragment; an authority holds no "/", "?" or "#".
    std::size_t pathStart = parts.scheme.empty() ? 0 : parts.scheme.size() + 1;
    if (parts.text.compare(pathStart, 2, "//") == 0) {
        pathStart = parts.text.find_first_of("/?#", pathStart + 2);
        if (pathStart == std::string::npos)
            pathStart = parts.text.size();
    }
    std::size_t pathEnd = parts.text.find_first_of("?#", pathStart);
    if (pathEnd == std::string::npos)
        pathEnd = parts.text.size();
    const char* pathFirst = first + pathStart;
    const char* pathLast = first + pathEnd;
    if (pathFirst < pathLast)
        parts.path.assign(pathFirst, pathLast);
    return parts;
}

std::string URLParts::lowerScheme() const
{
    return toLowerASCII(scheme);
}

std::string URLParts::lowerHost() const
{
    return host ? toLowerASCII(*host) : std::string();
}

std::string URLParts::lowerHostWithoutWWW() const
{
    std::string lower = lowerHost();
    if (lower.starts_with("www."))
        lower.erase(0, 4);
    return lower;
}

std::string URLParts::decodedPath() const
{
    // A decoded "%2F" can no longer be told from a separator here; pathComponents() keeps them
    // apart.
    return percentDecode(path);
}

std::vector<std::string> URLParts::pathComponents() const
{
    std::vector<std::string> components;
    if (path.empty())
        return components;
    if (path.front() == '/')
        components.emplace_back("/");
    // "/a%2Fb//c/" gives "/", "a/b" and "c": the empty pieces between and after slashes are
    // skipped.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            components.push_back(percentDecode(std::string_view(path).substr(start, end - start)));
        start = end + 1;
    }
    return components;
}

std::vector<URLParts::QueryItem> URLParts::queryItems() const
{
    std::vector<QueryItem> items;
    // Without this check an empty query would yield one item with an empty name.
    if (!query || query->empty())
        return items;
    const std::string_view q = *query;
    std::size_t start = 0;
    while (start <= q.size()) {
        std::size_t end = q.find('&', start);
        if (end == std::string_view::npos)
            end = q.size();
        const std::string_view item = q.substr(start, end - start);
        // The first "=" splits, before decoding: "a=b=c" has the value "b=c", "a=" an empty value,
        // and "a%3Db" is the name "a=b" without a value.
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos)
            items.push_back({percentDecode(item), std::nullopt});
        else
            items.push_back({percentDecode(item.substr(0, eq)), percentDecode(item.substr(eq + 1))});
        start = end + 1;
    }
    return items;
}

std::string URLParts::percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An incomplete or invalid escape such as "%4" or "%zz" is copied as written. The text is
        // decoded once, so "%2541" becomes "%41", and a "+" stays a plus.
        if (text[i] == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string URLParts::percentEncodeComponent(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // The unsigned value keeps the table index below within 0 to 15. Bytes are encoded one by
        // one: C3 A9 becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::string URLParts::toLowerASCII(std::string_view text)
{
    return asciiLowered(text);
}

} // namespace vantrel
