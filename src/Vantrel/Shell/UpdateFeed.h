#pragma once

// The update feed: an RSS document whose items each name a version and a
// release-notes link. Parsing is pure; it refuses what it cannot trust.
//
//   <rss><channel>
//     <item>
//       <title>Vantrel 1.2</title>
//       <version>1.2.0</version>                      (any namespace prefix;
//       <releaseNotesLink>https://…</releaseNotesLink>  <link> also accepted)
//     </item>
//   </channel></rss>

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// A version of dotted decimal numbers: 1 to 4 parts of at most 9 digits.
struct AppVersion {
    std::vector<unsigned> parts;

    static std::optional<AppVersion> parse(std::string_view text);
    std::string text() const;
    // Missing trailing parts count as 0 (1.2 == 1.2.0).
    friend bool operator<(const AppVersion& a, const AppVersion& b);
    friend bool operator==(const AppVersion& a, const AppVersion& b) { return !(a < b) && !(b < a); }
};

struct UpdateFeedItem {
    AppVersion version;
    QString releaseNotes; // https only, else empty
};

struct UpdateFeedParse;

struct UpdateFeed {
    std::vector<UpdateFeedItem> items;
    // One line per item that was skipped (a bad or missing version).
    std::vector<std::string> skipped;

    static constexpr qsizetype maximumBytes = 1024 * 1024;

    // The items of the document, or the reason it was refused (not XML,
    // not RSS, a document type declaration, over the size limit).
    static UpdateFeedParse parse(const QByteArray& document);

    // The highest version newer than `current`, if any.
    std::optional<UpdateFeedItem> newest(const AppVersion& current) const;
};

struct UpdateFeedParse {
    std::optional<UpdateFeed> feed;
    std::string error;
};

} // namespace vantrel
