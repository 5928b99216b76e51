/*
 * Turns the bytes of a feed into a list of versions with links and picks the one to announce.
 * UpdateFeed::parse() walks the XML once, collecting the fields of the current item and judging
 * them at its end tag through AppVersion::parse(). A bad version costs only its item, while a
 * fault in the document refuses the whole feed. newest() then relies on the ordering of AppVersion
 * to choose among the items kept.
 */
#include "Vantrel/Shell/UpdateFeed.h"

#include <QUrl>
#include <QXmlStreamReader>

namespace vantrel {

std::optional<AppVersion> AppVersion::parse(std::string_view text)
{
    AppVersion version;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Nine digits give at most 999999999, which fits a 32-bit unsigned, so the sum below
        // cannot overflow. The empty test rejects "", "1..2" and "1.2.", and a fifth part is
        // refused before it is added.
        if (part.empty() || part.size() > 9 || version.parts.size() == 4)
            return std::nullopt;
        unsigned value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        version.parts.push_back(value);
        if (dot == std::string_view::npos)
            return version;
        start = dot + 1;
    }
}

std::string AppVersion::text() const
{
    std::string result;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0)
            result += '.';
        result += std::to_string(parts[index]);
    }
    return result;
}

bool operator<(const AppVersion& a, const AppVersion& b)
{
    const std::size_t count = std::max(a.parts.size(), b.parts.size());
    for (std::size_t index = 0; index < count; ++index) {
        const unsigned left = index < a.parts.size() ? a.parts[index] : 0;
        const unsigned right = index < b.parts.size() ? b.parts[index] : 0;
        if (left != right)
            return left < right;
    }
    return false;
}

namespace {
std::string shown(const QString& text)
{
    std::string result = text.left(40).toStdString();
    for (char& c : result) {
        // Keeps a quoted version on one log line. The cast matters where char is signed: bytes of
        // non-ASCII UTF-8 would be negative and be replaced as well.
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    }
    return result;
}
} // namespace

UpdateFeedParse UpdateFeed::parse(const QByteArray& document)
{
    if (document.size() > maximumBytes)
        return {std::nullopt, "feed over " + std::to_string(maximumBytes) + " bytes"};
    QXmlStreamReader reader(document);
    UpdateFeed feed;
    bool sawRss = false;
    bool inItem = false;
    QString version;
    QString notes;
    QString link;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        // Refused at the declaration, which precedes the root element, so no entity it defines is
        // ever used.
        if (token == QXmlStreamReader::DTD)
            return {std::nullopt, "feed has a document type declaration"};
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = reader.name();
            if (!sawRss) {
                if (name != QLatin1String("rss"))
                    return {std::nullopt, "feed is not RSS"};
                sawRss = true;
            } else if (name == QLatin1String("item")) {
                inItem = true;
                version.clear();
                notes.clear();
                link.clear();
            } else if (inItem && (name == QLatin1String("version") || name == QLatin1String("shortVersionString"))) {
                // "version" wins over "shortVersionString" in either order; the latter only fills
                // an empty value.
                if (version.isEmpty() || name == QLatin1String("version"))
                    version = reader.readElementText().trimmed();
            } else if (inItem && name == QLatin1String("releaseNotesLink")) {
                notes = reader.readElementText().trimmed();
            } else if (inItem && name == QLatin1String("link")) {
                link = reader.readElementText().trimmed();
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("item") && inItem) {
            inItem = false;
            const auto parsed = AppVersion::parse(version.toStdString());
            if (!parsed) {
                feed.skipped.push_back("bad version \"" + shown(version) + "\"");
                continue;
            }
            // The release-notes link takes precedence over the plain link. An item whose address
            // fails the test below is kept, but with an empty link.
            const QUrl url(notes.isEmpty() ? link : notes, QUrl::StrictMode);
            const bool safe = url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
            feed.items.push_back({*parsed, safe ? url.toString() : QString()});
        }
    }
    // The loop also ends on an error, so a truncated document arrives here and the items read so
    // far are dropped.
    if (reader.hasError())
        return {std::nullopt, "feed is not well-formed XML: " + reader.errorString().toStdString()};
    if (!sawRss)
        return {std::nullopt, "feed is not RSS"};
    return {std::move(feed), {}};
}

std::optional<UpdateFeedItem> UpdateFeed::newest(const AppVersion& current) const
{
    std::optional<UpdateFeedItem> best;
    for (const UpdateFeedItem& item : items) {
        // Strict comparison keeps the first of equal versions. With 1.2 running, items 1.2.0, 1.3
        // and 1.10 yield 1.10.
        if (current < item.version && (!best || best->version < item.version))
            best = item;
    }
    return best;
}

} // namespace vantrel
