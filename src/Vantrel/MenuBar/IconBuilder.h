#pragma once

// Draws the pictures of the menu-bar item in the ink chosen for the tray it
// sits on (BadgeInk: one colour, or dark ink on its own white ground): the date badge (a small rounded rectangle with the day
// text, filled with the letters cut out, or outlined with solid letters), the
// calendar symbol used instead of a badge in the glyph style, and the video
// camera shown beside a joinable meeting. All are our own QPainter drawings.
//
// The wide badge (the settings' preview) is in points of a 22-point bar: 16
// points high and max(text width + 8, 20) points wide. The tray gets square
// pictures instead: trays draw an item in a square of the panel's height,
// and most draw no label beside it, so a wider picture would be shrunk to
// fit that square. The day alone fills the square; with the weekday or the
// month the badge becomes a tear-off calendar page (see trayLayout). The
// tray's pictures of every size show only the words the smallest tray can
// show (see shownInTray), since a host may shrink any of them to its size.
// Text widths are measured with every digit as wide as the widest digit
// (TabularWidth), so a badge keeps its size from day to day.
//
// Main thread only (fonts and painting). Tray badges are drawn on a thread
// of their own, which the caller waits for, so that the fonts fitting their
// text needs do not stay in the main thread's font cache (see
// IconBuilder.cpp); prepareTrayImages() draws a whole set of sizes on one.

#include "CalendarCore/Planning/MenuBarTitlePlan.h"
#include "Vantrel/MenuBar/BadgeInk.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vantrel {

class IconBuilder {
public:
    using Style = MenuBarTitlePlan::IconStyle;

    static constexpr qreal badgeHeight = 16;
    static constexpr qreal trayHeight = 22;

    // A badge text as its words, each with the field of the date it
    // carries and that field's own text (see MenuBarTitlePlan::IconWord);
    // the tray's square badge is laid out by them, and shows the day by its
    // value alone (17 of 17日). Words hold no spaces.
    struct Words {
        using Field = MenuBarTitlePlan::IconWord::Field;
        QStringList words;
        QList<Field> fields;
        QStringList values;

        Words() = default;
        // The plan's words.
        Words(const std::vector<MenuBarTitlePlan::IconWord>& planned);
        // A text whose words are separated by spaces: its first word with
        // a figure is the day ("Tue 15 Dec"), its own value.
        Words(const QString& spaced);
        Words(const char* spaced) : Words(QString::fromUtf8(spaced)) {}

        bool isEmpty() const { return words.isEmpty(); }
        // The index of the day's word; -1 when there is none.
        qsizetype day() const { return fields.indexOf(Field::day); }
        bool has(Field field) const { return fields.contains(field); }
        // The words joined by spaces.
        QString text() const { return words.join(QLatin1Char(' ')); }
        friend bool operator==(const Words&, const Words&) = default;
    };

    explicit IconBuilder(BadgeInk ink = {});

    const BadgeInk& ink() const { return ink_; }
    // A new ink empties the cache.
    void setInk(const BadgeInk& ink);

    // The tray picture for the plan's badge text and style: a square of the
    // host's size in pixels showing the words shownInTray keeps (the glyph
    // style ignores the text), from the cache when present.
    const QImage& trayImage(const Words& text, Style style, int pixelHeight);
    // Draws into the cache, in one go, the pictures of these sizes that it
    // does not hold yet.
    void prepareTrayImages(const Words& text, Style style, const std::vector<int>& pixelHeights);
    void clearCache() { cache_.clear(); }
    std::size_t cacheSize() const { return cache_.size(); }

    // The bold 11-point badge font.
    static QFont font();
    // Width of the text for the badge: digits count as the widest digit.
    static qreal textWidth(const QString& text);
    static qreal textWidth(const QString& text, const QFont& font);
    // The badge's size in points.
    static QSizeF badgeSize(const QString& text);
    // A badge drawn at the scale (device pixels per point); transparent around.
    static QImage makeImage(const QString& text, Style style, const BadgeInk& ink, qreal scale);
    // The calendar symbol, 16 × 16 points.
    static QImage calendarGlyph(const BadgeInk& ink, qreal scale);
    // The video camera, 12 points high.
    static QImage videoGlyph(const QColor& ink, qreal scale);
    // A tray picture of a badge or glyph image: `pixelHeight` high, at least
    // as wide, the image centred (the samples of the wide badge).
    static QImage trayCanvas(const QImage& image, int pixelHeight);

    // One line of text on the square badge, centred in its box.
    struct TrayLine {
        QString text;
        QRectF box;
        int pixelSize = 0; // of the bold badge font
        qreal capHeight = 0;
        bool onBand = false; // on the band across the top of the page
        QPointF origin;      // where the text is drawn: its baseline's start
        friend bool operator==(const TrayLine&, const TrayLine&) = default;
    };
    // Where everything of a square badge goes, in pixels of the square.
    struct TrayLayout {
        QRectF page;
        qreal radius = 0;
        int frame = 1;      // the outlined page's ring, in whole pixels
        int bandHeight = 0; // 0: a plain badge, no band; else its last row is its edge
        std::vector<TrayLine> lines;
    };
    // Smallest height of capitals (and figures) drawn on a square badge.
    static constexpr qreal smallestWordCap = 4;
    static constexpr qreal smallestDayCap = 6;
    // The square badge of `side` pixels for the text. The day alone (or a
    // text without words beside the number) is one line as large as the
    // square allows. Otherwise it is a tear-off page: the first word in
    // capitals on a band across the top, the day number under it, and the
    // other words at the foot when the square leaves every line readable
    // (at least smallestWordCap and smallestDayCap); else the foot is left
    // out (the tooltip gives the whole date). Lines are placed by the pixels
    // they cover: each keeps a pixel of its ground clear all round, from the
    // page's edge, the band's edge and the other lines.
    static TrayLayout trayLayout(const Words& text, int side);
    // The smallest square a tray shows an item in (a 16-pixel panel).
    static constexpr int smallestTraySide = 16;
    // The words of the badge text that the square badge of `side` pixels
    // keeps (all of them, the day with the first word, or the day alone),
    // in their order in the text.
    static Words trayText(const Words& text, int side);
    // The words every tray picture shows: those the smallest square keeps.
    // Hosts pick one of the pictures by rules of their own and scale it to
    // their size (Xfce's tray takes the largest and shrinks it, Qt's tray
    // icon the nearest larger one), so each picture, of whatever size,
    // shows only what stays readable at the smallest. Measured on a thread
    // of its own (see trayImage).
    static Words shownInTray(const Words& text);
    // The words of the text that `shown` (a choice of its words in their
    // order, as trayText makes) leaves out, in their order.
    static Words leftOutWords(const Words& text, const Words& shown);
    // The same joined by spaces.
    static QString leftOut(const Words& text, const Words& shown) { return leftOutWords(text, shown).text(); }
    // The words of the plan's badge text that the tray's pictures leave out
    // (see shownInTray): what a host that draws labels shows before the
    // label. Empty for the glyph style, no text, or a text shown whole.
    // Remembered for the last text asked.
    const QString& leftOutOfTray(const Words& text, Style style) const;
    // The same as words, with their fields.
    const Words& leftOutWordsOfTray(const Words& text, Style style) const;
    // Draws one line of a square badge where its layout puts it, in the pen's colour.
    static void drawTrayLine(QPainter& painter, const TrayLine& line, const QColor& colour);
    // The square badge drawn from its layout; transparent around.
    static QImage trayBadge(const Words& text, Style style, const BadgeInk& ink, int side);

    // A rectangle whose corners ease into a circular arc.
    static QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius, qreal smoothing);

    // Writes the sample PNGs into the directory (made when missing): for each
    // text "filled-<text>" and "outlined-<text>", then "glyph" and "video";
    // each as <name>@1x.png (22 px high) and @2x (44 px), black ink on white,
    // and an 8-fold enlargement "-8x.png" of each. Spaces in names become "_".
    // Returns the error text of the first failure; empty on success.
    static std::string exportSamples(const std::filesystem::path& directory, const std::vector<std::string>& texts);

private:
    BadgeInk ink_;
    std::map<std::tuple<QStringList, QList<Words::Field>, QStringList, Style, int>, QImage> cache_;
    struct LeftOut {
        Words text;
        Words words;
        QString joined;
    };
    mutable std::optional<LeftOut> leftOutMemo_;
};

} // namespace vantrel
