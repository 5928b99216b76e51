/*
 * Reads free text from left to right and tries up to three readings at a position where a word may
 * start: a scheme or "mailto:" link, then a mail address, then a host. A reading returns nothing
 * when it does not apply, a Candidate with an empty url when it looked and failed, or a Candidate
 * holding a finished URL. find() takes the first one that also passes acceptable(); failed ones
 * only tell it how far to skip. scanHost() settles where a host ends, bodyEnd() where the rest of
 * an address ends.
 */
#include "CalendarCore/Links/LinkDetector.h"

#include "CalendarCore/Links/URLParts.h"
#include "CalendarCore/Support/AsciiCase.h"

#include <algorithm>
#include <optional>

namespace vantrel {

namespace {

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isAlnum(char c)
{
    return isAlpha(c) || isDecimalDigit(c);
}
bool isSchemeChar(char c)
{
    return isAlnum(c) || c == '+' || c == '-' || c == '.';
}
bool isLocalChar(char c)
{
    return isAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool isIn(char c, std::string_view set)
{
    return set.find(c) != std::string_view::npos;
}

bool isURLChar(char ch)
{
    // The cast makes the range test independent of whether char is signed; bytes of UTF-8
    // sequences land above 0x7f and end the address.
    const auto c = static_cast<unsigned char>(ch);
    return c > 0x20 && c < 0x7f && !isIn(ch, "<>\"`\\{}|^");
}

// The end of an address body starting at `from`: the run of URL characters,
// less trailing punctuation and unbalanced closing brackets.
std::size_t bodyEnd(std::string_view text, std::size_t begin, std::size_t from)
{
    std::size_t end = from;
    while (end < text.size() && isURLChar(text[end]))
        ++end;
    int balance[3] = {0, 0, 0}; // (), [], {}: opens minus closes
    for (std::size_t i = begin; i < end; ++i) {
        switch (text[i]) {
        case '(':
            ++balance[0];
            break;
        case ')':
            --balance[0];
            break;
        case '[':
            ++balance[1];
            break;
        case ']':
            --balance[1];
            break;
        default:
            break;
        }
    }
    // Punctuation and brackets may alternate: "a)." loses the "." first, then a surplus ")".
    // Stopping at from lets callers recognise an empty body by end == from.
    while (end > from) {
        const char c = text[end - 1];
        if (isIn(c, ".,;:!?'*")) {
            --end;
        } else if (c == ')' && balance[0] < 0) {
            ++balance[0];
            --end;
        } else if (c == ']' && balance[1] < 0) {
            ++balance[1];
            --end;
        } else {
            break;
        }
    }
    return end;
}

// Result of scanHost(); labels is 0 and end equals the start when no host character stands there.
struct HostRun {
    std::size_t end = 0;
    int labels = 0;
    bool tldLooksReal = false;
};

// A run of host labels separated by single dots, starting at `from`.
HostRun scanHost(std::string_view text, std::size_t from)
{
    HostRun run;
    std::size_t i = from;
    std::size_t lastLabelStart = from;
    while (i < text.size() && (isAlnum(text[i]) || text[i] == '-')) {
        lastLabelStart = i;
        while (i < text.size() && (isAlnum(text[i]) || text[i] == '-'))
            ++i;
        ++run.labels;
        if (i + 1 < text.size() && text[i] == '.' && isAlnum(text[i + 1]))
            ++i;
        else
            break;
    }
    run.end = i;
    const std::string_view tld = text.substr(lastLabelStart, i - lastLabelStart);
    run.tldLooksReal = tld.size() >= 2;
    for (char c : tld)
        run.tldLooksReal = run.tldLooksReal && isAlpha(c);
    return run;
}

// An empty url marks a failed attempt; scanned is then the part find() makes use of.
struct Candidate {
    std::size_t end = 0;     // end of the link text
    std::size_t scanned = 0; // how far the attempt looked
    std::string url;
};

std::optional<Candidate> schemeLink(std::string_view text, std::size_t i)
{
    if (!isAlpha(text[i]))
        return std::nullopt;
    // More than seven characters must remain, so at least one follows "mailto:".
    if (text.size() - i > 7 && equalsIgnoringAsciiCase(text.substr(i, 7), "mailto:")) {
        const std::size_t end = bodyEnd(text, i, i + 7);
        const std::string_view body = text.substr(i + 7, end - (i + 7));
        // The "@" test comes first and also catches an empty body, so front() is reached only when
        // there is a character to read.
        if (body.find('@') == std::string_view::npos || body.front() == '@')
            return Candidate{i, end, {}};
        return Candidate{end, end, std::string(text.substr(i, end - i))};
    }
    std::size_t j = i;
    while (j < text.size() && isSchemeChar(text[j]))
        ++j;
    // Nothing is reported as scanned here, because the same word may still be a mail address or a
    // host.
    if (text.substr(j, 3) != "://")
        return std::nullopt;
    const std::size_t end = bodyEnd(text, i, j + 3);
    if (end == j + 3)
        return Candidate{i, end, {}};
    return Candidate{end, end, std::string(text.substr(i, end - i))};
}

std::optional<Candidate> mailAddress(std::string_view text, std::size_t i)
{
    std::size_t k = i;
    while (k < text.size() && isLocalChar(text[k]))
        ++k;
    if (k == i || k >= text.size() || text[k] != '@')
        return std::nullopt;
    const HostRun host = scanHost(text, k + 1);
    // For "a@localhost" there is one label, so the attempt fails and find() resumes at the "@".
    if (host.labels < 2 || !host.tldLooksReal)
        return Candidate{i, k, {}}; // what follows the "@" may still start a link
    return Candidate{host.end, host.end, "mailto:" + std::string(text.substr(i, host.end - i))};
}

std::optional<Candidate> hostLink(std::string_view text, std::size_t i)
{
    if (!isAlnum(text[i]))
        return std::nullopt;
    const HostRun host = scanHost(text, i);
    if (host.labels < 2 || !host.tldLooksReal)
        return Candidate{i, host.end, {}};
    const bool www = host.labels >= 3 && equalsIgnoringAsciiCase(text.substr(i, 4), "www.");
    const char next = host.end < text.size() ? text[host.end] : '\0';
    std::size_t end = host.end;
    if (next == '/' || (www && (next == ':' || next == '?' || next == '#')))
        end = bodyEnd(text, i, host.end);
    else if (!www)
        return Candidate{i, host.end, {}};
    return Candidate{end, end, "http://" + std::string(text.substr(i, end - i))};
}

// Last check before a link is reported: the text must parse with a scheme, and a non-empty host is
// demanded of everything but "mailto".
bool acceptable(const std::string& url)
{
    const auto parts = URLParts::parse(url);
    if (!parts || !parts->hasScheme())
        return false;
    return parts->lowerScheme() == "mailto" || (parts->host && !parts->host->empty());
}

} // namespace

std::vector<DetectedLink> LinkDetector::find(std::string_view text)
{
    std::vector<DetectedLink> links;
    std::size_t i = 0;
    while (i < text.size()) {
        // The start of the text counts as a word boundary.
        const char prev = i > 0 ? text[i - 1] : ' ';
        std::size_t next = i + 1;
        bool found = false;

        // A failed attempt is not read again from inside: the next look
        // starts after what it scanned, which keeps the pass linear.
        auto attempt = [&](std::optional<Candidate> candidate) {
            if (found || !candidate)
                return;
            if (!candidate->url.empty() && acceptable(candidate->url)) {
                links.push_back({i, candidate->end - i, std::move(candidate->url)});
                next = candidate->end;
                found = true;
            } else {
                next = std::max(next, candidate->scanned);
            }
        };

        // The three boundary tests differ because each reading must not begin in the middle of its
        // own kind of run; this also keeps one long run from being scanned again at each of its
        // characters.
        if (!isSchemeChar(prev))
            attempt(schemeLink(text, i));
        if (!found && !isLocalChar(prev))
            attempt(mailAddress(text, i));
        // The extra characters keep a host from being picked out of the tail of a mail address,
        // path or query.
        if (!found && !isAlnum(prev) && !isIn(prev, "-._@/:%~+=&?#"))
            attempt(hostLink(text, i));
        i = std::max(next, i + 1);
    }
    return links;
}

} // namespace vantrel
