#include "Vantrel/MenuBar/IconBuilder.h"

#include "Vantrel/MenuBar/TabularWidth.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <system_error>

namespace vantrel {

namespace {

constexpr qreal degrees = std::numbers::pi / 180.0;

QImage blank(QSizeF points, qreal scale)
{
    QImage image(std::max(1, static_cast<int>(std::ceil(points.width() * scale))),
                 std::max(1, static_cast<int>(std::ceil(points.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// Runs `draw` on a thread of its own and waits for it. A badge's text is
// fitted by measuring it in fonts of several pixel sizes, each a font Qt
// loads and keeps in the cache of the thread that asked for it. In the main
// thread's cache they would stay until Qt trims it, on a timer that wakes
// the application every 10 s for a minute after the tray's pictures were
// drawn (Qt trims other threads' caches only when the thread ends). Here
// they go when the thread ends, with the pictures done.
void drawOnAThreadOfItsOwn(const std::function<void()>& draw)
{
    const std::unique_ptr<QThread> thread(QThread::create(draw));
    thread->start();
    thread->wait();
}

void prepare(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}

QFont fontOfPixels(int pixels)
{
    QFont f = IconBuilder::font();
    f.setPixelSize(std::max(pixels, 1));
    return f;
}

// The rows and columns a text covers, drawn at a whole-pixel baseline in
// the font, relative to that baseline's start; digits as wide as the widest.
QRect inkOf(const QString& text, const QFont& font)
{
    // A lone digit is measured as two, so the day keeps its size all month.
    const QString measured = text.size() == 1 && text.at(0).isDigit() ? text + text : text;
    const QRectF tight = QFontMetricsF(font).tightBoundingRect(measured);
    const qreal width = std::max(tight.width(), IconBuilder::textWidth(measured, font));
    const int top = static_cast<int>(std::floor(tight.top()));
    const int bottom = static_cast<int>(std::ceil(tight.bottom()));
    return QRect(0, top, static_cast<int>(std::ceil(width)), std::max(bottom - top, 1));
}

// The size the search below scales its first guess from.
constexpr int referencePixels = 64;

// The largest font (in whole pixels) whose text covers at most `rows` rows
// and `width` columns, with capitals no taller than `cap`; 0 when not even
// one with capitals of `smallestCap` does.
//
// Every size measured is a font Qt loads and caches (some 200 KB each), so
// the search measures as few as it can: each measure grows with the size, so
// it starts at the size that one reference measurement scales to and steps a
// size at a time from there to the largest that fits (two sizes in most
// cases, where walking down from the largest took a dozen or more).
int fittingPixelSize(const QString& text, int width, int rows, qreal cap, qreal smallestCap)
{
    const int largest = static_cast<int>(std::ceil(cap * 2));
    if (largest < 4)
        return 0;
    const auto fits = [&](int pixels) {
        const QFont f = fontOfPixels(pixels);
        const QRect ink = inkOf(text, f);
        return QFontMetricsF(f).capHeight() <= cap && ink.height() <= rows && ink.width() <= width;
    };
    const QFont reference = fontOfPixels(referencePixels);
    const qreal referenceCap = QFontMetricsF(reference).capHeight();
    const QRect referenceInk = inkOf(text, reference);
    qreal scale = referenceCap > 0 ? cap / referenceCap : 1;
    if (referenceInk.width() > 0)
        scale = std::min(scale, width / qreal(referenceInk.width()));
    if (referenceInk.height() > 0)
        scale = std::min(scale, rows / qreal(referenceInk.height()));
    int pixels = std::clamp(static_cast<int>(std::floor(referencePixels * scale)), 4, largest);
    if (fits(pixels)) {
        while (pixels < largest && fits(pixels + 1))
            ++pixels;
    } else {
        do
            --pixels;
        while (pixels >= 4 && !fits(pixels));
        if (pixels < 4)
            return 0;
    }
    return QFontMetricsF(fontOfPixels(pixels)).capHeight() < smallestCap ? 0 : pixels;
}

// The day and the other words of a badge text.
struct BadgeWords {
    QString day;
    QStringList others;
};

BadgeWords badgeWords(const IconBuilder::Words& text)
{
    BadgeWords words;
    const qsizetype day = text.day();
    for (qsizetype i = 0; i < text.words.size(); ++i) {
        if (i == day)
            words.day = text.values.value(i).isEmpty() ? text.words[i] : text.values[i];
        else
            words.others.append(text.words[i]);
    }
    return words;
}

// A line of text centred on the badge across, and in rows `first` to `last`
// (whole pixels) down.
IconBuilder::TrayLine line(const QString& text, int side, int first, int last, int pixels, bool onBand)
{
    const QFont f = fontOfPixels(pixels);
    const QRectF drawn = QFontMetricsF(f).tightBoundingRect(text);
    const QRect ink = inkOf(text, f);
    const int baseline = first + (last - first + 1 - ink.height()) / 2 - ink.top();
    const qreal x = std::round((side - drawn.width()) / 2 - drawn.left());
    return {text,   QRectF(0, first, side, last - first + 1),
            pixels, QFontMetricsF(f).capHeight(),
            onBand, QPointF(x, baseline)};
}

} // namespace

IconBuilder::Words::Words(const std::vector<MenuBarTitlePlan::IconWord>& planned)
{
    for (const auto& word : planned) {
        // Words hold no spaces; a field written with one gives two words.
        const QStringList parts = QString::fromStdString(word.text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            words.append(parts[i]);
            fields.append(i == 0 ? word.field : Field::none);
            values.append(i == 0 ? QString::fromStdString(word.value) : QString());
        }
    }
}

IconBuilder::Words::Words(const QString& spaced)
{
    for (const QString& word : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool hasFigure = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
        const bool isDay = hasFigure && !has(Field::day);
        words.append(word);
        fields.append(isDay ? Field::day : Field::none);
        values.append(isDay ? word : QString());
    }
}

IconBuilder::IconBuilder(BadgeInk ink) : ink_(std::move(ink)) {}

void IconBuilder::setInk(const BadgeInk& ink)
{
    if (ink == ink_)
        return;
    ink_ = ink;
    cache_.clear();
}

QFont IconBuilder::font()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(11);
    f.setBold(true);
    f.setStyleStrategy(QFont::NoSubpixelAntialias);
    return f;
}

qreal IconBuilder::textWidth(const QString& text)
{
    return textWidth(text, font());
}

qreal IconBuilder::textWidth(const QString& text, const QFont& font)
{
    return TabularWidth(font)(text);
}

QSizeF IconBuilder::badgeSize(const QString& text)
{
    return {std::max(std::ceil(textWidth(text)) + 8, 20.0), badgeHeight};
}

QImage IconBuilder::makeImage(const QString& text, Style style, const BadgeInk& ink, qreal scale)
{
    if (style == Style::glyph)
        return calendarGlyph(ink, scale);
    const QSizeF size = badgeSize(text);
    QImage image = blank(size, scale);
    QPainter painter(&image);
    prepare(painter);
    const QRectF bounds(QPointF(0, 0), size);
    const QFont f = font();
    const QFontMetricsF metrics(f);
    const qreal realWidth = metrics.horizontalAdvance(text);
    // Capital letters centred; the origin snapped to device pixels.
    const qreal x = std::round((bounds.width() - realWidth) * 0.5 * scale) / scale;
    const qreal baseline = std::round((bounds.height() + metrics.capHeight()) * 0.5 * scale) / scale;
    const auto inset = [&](qreal by) {
        return continuousRoundedRect(bounds.adjusted(by, by, -by, -by), std::max(4 - by, 0.5), 0.6);
    };
    // The outline's ring: 1 point at 1x, 1.5 points (3 pixels) at 2x.
    const qreal border = std::max(std::floor(1.5 * scale), 1.0) / scale;

    painter.setPen(Qt::NoPen);
    painter.setFont(f);
    if (ink.hasGround()) {
        // Everything the tray would show through is painted in the ground.
        if (style == Style::filled) {
            // A rim of ground round the badge keeps its shape on a dark tray.
            const qreal rim = std::max(std::floor(scale), 1.0) / scale;
            painter.setBrush(ink.ground);
            painter.drawPath(continuousRoundedRect(bounds, 4, 0.6));
            painter.setBrush(ink.ink);
            painter.drawPath(inset(rim));
            painter.setPen(ink.ground);
        } else {
            painter.setBrush(ink.ink);
            painter.drawPath(continuousRoundedRect(bounds, 4, 0.6));
            painter.setBrush(ink.ground);
            painter.drawPath(inset(border));
            painter.setPen(ink.ink);
        }
        painter.drawText(QPointF(x, baseline), text);
        return image;
    }
    painter.setBrush(ink.ink);
    painter.drawPath(continuousRoundedRect(bounds, 4, 0.6));
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    if (style == Style::filled) {
        painter.setPen(QColor(0, 0, 0));
        painter.drawText(QPointF(x, baseline), text);
    } else {
        painter.setBrush(QColor(0, 0, 0));
        painter.drawPath(inset(border));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(ink.ink);
        painter.drawText(QPointF(x, baseline), text);
    }
    return image;
}

QImage IconBuilder::calendarGlyph(const BadgeInk& ink, qreal scale)
{
    QImage image = blank({16, 16}, scale);
    QPainter painter(&image);
    prepare(painter);
    // A page with a solid header band, two binding tabs and a grid of days,
    // on whole points so that the small sizes stay crisp.
    painter.setPen(Qt::NoPen);
    if (ink.hasGround()) {
        // A rim of ground round the page and its tabs keeps the shape on a dark tray.
        painter.setBrush(ink.ground);
        painter.drawRoundedRect(QRectF(0, 1, 16, 15), 3.5, 3.5);
        painter.drawRoundedRect(QRectF(3, 0, 4, 5), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(9, 0, 4, 5), 1.5, 1.5);
    }
    painter.setBrush(ink.ink);
    painter.drawRoundedRect(QRectF(1, 2, 14, 13), 2.5, 2.5);
    if (ink.hasGround()) {
        painter.setBrush(ink.ground);
    } else {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.setBrush(QColor(0, 0, 0));
    }
    painter.drawRoundedRect(QRectF(2.5, 6, 11, 7.5), 1, 1);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(ink.ink);
    painter.drawRoundedRect(QRectF(4, 0, 2, 4), 1, 1);
    painter.drawRoundedRect(QRectF(10, 0, 2, 4), 1, 1);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            painter.drawRect(QRectF(4 + column * 3, 7 + row * 3, 2, 2));
    return image;
}

QImage IconBuilder::videoGlyph(const QColor& ink, qreal scale)
{
    QImage image = blank({17, 12}, scale);
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // The body and the lens cone of a film camera, filled.
    painter.drawRoundedRect(QRectF(0.5, 2, 11, 8), 2, 2);
    QPainterPath cone;
    cone.moveTo(12, 4.5);
    cone.lineTo(17, 2);
    cone.lineTo(17, 10);
    cone.lineTo(12, 7.5);
    cone.closeSubpath();
    painter.drawPath(cone);
    return image;
}

QImage IconBuilder::trayCanvas(const QImage& image, int pixelHeight)
{
    const qreal scale = pixelHeight / trayHeight;
    const QSizeF points = image.deviceIndependentSize();
    const int width = std::max(pixelHeight, static_cast<int>(std::ceil(points.width() * scale)));
    QImage canvas(width, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QSizeF drawn = points * scale;
    const QRectF target((width - drawn.width()) / 2, std::round((pixelHeight - drawn.height()) / 2), drawn.width(),
                        drawn.height());
    painter.drawImage(target, image);
    return canvas;
}

void IconBuilder::prepareTrayImages(const Words& text, Style style, const std::vector<int>& pixelHeights)
{
    const auto keyOf = [&](int pixelHeight) {
        // All glyph pictures share one entry whatever the text.
        return style == Style::glyph
                   ? std::make_tuple(QStringList(), QList<Words::Field>(), QStringList(), style, pixelHeight)
                   : std::make_tuple(text.words, text.fields, text.values, style, pixelHeight);
    };
    std::vector<int> missing;
    for (const int pixelHeight : pixelHeights)
        if (!cache_.contains(keyOf(pixelHeight)))
            missing.push_back(pixelHeight);
    if (missing.empty())
        return;
    std::vector<QImage> pictures(missing.size());
    if (style == Style::glyph) {
        for (std::size_t i = 0; i < missing.size(); ++i)
            pictures[i] = calendarGlyph(ink_, missing[i] / 16.0);
    } else {
        // One thread for the whole set: the sizes share the fonts it loads.
        // Every size shows the words the smallest tray square can show: a
        // host may scale any one of the pictures to any size (Xfce's tray
        // shows the largest, scaled down to its icon size).
        drawOnAThreadOfItsOwn([&] {
            const Words shown = trayText(text, smallestTraySide);
            for (std::size_t i = 0; i < missing.size(); ++i)
                pictures[i] = trayBadge(shown, style, ink_, missing[i]);
        });
    }
    for (std::size_t i = 0; i < missing.size(); ++i) {
        pictures[i].setDevicePixelRatio(1.0);
        cache_.emplace(keyOf(missing[i]), std::move(pictures[i]));
    }
}

const QImage& IconBuilder::trayImage(const Words& text, Style style, int pixelHeight)
{
    prepareTrayImages(text, style, {pixelHeight});
    return cache_.at(style == Style::glyph
                         ? std::make_tuple(QStringList(), QList<Words::Field>(), QStringList(), style, pixelHeight)
                         : std::make_tuple(text.words, text.fields, text.values, style, pixelHeight));
}

IconBuilder::TrayLayout IconBuilder::trayLayout(const Words& text, int side)
{
    const int n = std::max(side, 8);
    TrayLayout layout;
    layout.page = QRectF(0, 0, n, n);
    layout.radius = std::max(2.0, n * 4 / trayHeight);
    layout.frame = std::max(static_cast<int>(std::floor(1.5 * n / trayHeight)), 1);
    // Text keeps one pixel of the page between it and the frame.
    const int top = layout.frame + 1;
    const int bottom = n - layout.frame - 2;
    const int rows = bottom - top + 1;
    const int width = n - 2 * top;
    const BadgeWords words = badgeWords(text);

    const auto single = [&](const QString& shown) {
        const int pixels = fittingPixelSize(shown, width, rows, std::round(n * 0.55), 1);
        layout.lines.push_back(line(shown, n, top, bottom, std::max(pixels, 4), false));
        return layout;
    };
    if (words.day.isEmpty())
        return single(text.text());
    if (words.others.isEmpty())
        return single(words.day);

    // A tear-off page: the first word on a band across the top, the day under
    // it, the other words at the foot. Between the band's word and the day:
    // a pixel of the band, the band's edge (a hairline cut across a filled
    // page), a pixel of the page.
    const QLocale locale;
    const QString word = locale.toUpper(words.others.front());
    const QString foot = locale.toUpper(words.others.mid(1).join(QLatin1Char(' ')));
    const auto wordPixels = [&](const QString& w, qreal share, qreal smallest) {
        return fittingPixelSize(w, width, rows, std::max(smallest, std::round(rows * share)), smallest);
    };
    const auto inkRows = [&](const QString& w, int pixels) { return inkOf(w, fontOfPixels(pixels)).height(); };
    if (!foot.isEmpty()) {
        const int wordSize = wordPixels(word, 0.22, smallestWordCap);
        const int footSize = wordPixels(foot, 0.22, smallestWordCap);
        if (wordSize > 0 && footSize > 0) {
            const int edge = top + inkRows(word, wordSize) + 1;
            const int footTop = bottom - inkRows(foot, footSize) + 1;
            // The day between the band and the foot, a pixel clear of each.
            const int dayFirst = edge + 2;
            const int dayLast = footTop - 2;
            const int daySize = fittingPixelSize(words.day, width, dayLast - dayFirst + 1, rows, smallestDayCap);
            if (daySize > 0) {
                layout.bandHeight = edge + 1;
                layout.lines = {line(word, n, top, edge - 2, wordSize, true),
                                line(words.day, n, dayFirst, dayLast, daySize, false),
                                line(foot, n, footTop, bottom, footSize, false)};
                return layout;
            }
        }
    }
    // The band's word and the day; the foot is left out (the tooltip gives
    // the whole date). Where not even that leaves both readable, the day alone.
    const int wordSize = wordPixels(word, 0.28, smallestWordCap);
    const int edge = top + (wordSize > 0 ? inkRows(word, wordSize) : rows) + 1;
    const int daySize = fittingPixelSize(words.day, width, bottom - edge - 1, rows, smallestDayCap);
    if (wordSize == 0 || daySize == 0)
        return single(words.day);
    layout.bandHeight = edge + 1;
    layout.lines = {line(word, n, top, edge - 2, wordSize, true), line(words.day, n, edge + 2, bottom, daySize, false)};
    return layout;
}

IconBuilder::Words IconBuilder::shownInTray(const Words& text)
{
    Words shown;
    drawOnAThreadOfItsOwn([&] { shown = trayText(text, smallestTraySide); });
    return shown;
}

IconBuilder::Words IconBuilder::leftOutWords(const Words& text, const Words& shown)
{
    qsizetype next = 0;
    Words left;
    for (qsizetype i = 0; i < text.words.size(); ++i) {
        if (next < shown.words.size() && shown.words[next] == text.words[i]) {
            ++next;
        } else {
            left.words.append(text.words[i]);
            left.fields.append(text.fields.value(i, Words::Field::none));
            left.values.append(text.values.value(i));
        }
    }
    return left;
}

const IconBuilder::Words& IconBuilder::leftOutWordsOfTray(const Words& text, Style style) const
{
    static const Words none;
    if (style == Style::glyph || text.isEmpty())
        return none;
    if (!leftOutMemo_ || leftOutMemo_->text != text) {
        Words words = leftOutWords(text, shownInTray(text));
        QString joined = words.text();
        leftOutMemo_ = LeftOut{text, std::move(words), std::move(joined)};
    }
    return leftOutMemo_->words;
}

const QString& IconBuilder::leftOutOfTray(const Words& text, Style style) const
{
    static const QString none;
    if (style == Style::glyph || text.isEmpty())
        return none;
    leftOutWordsOfTray(text, style);
    return leftOutMemo_->joined;
}

IconBuilder::Words IconBuilder::trayText(const Words& text, int side)
{
    const qsizetype day = text.day();
    const std::size_t lines = trayLayout(text, side).lines.size();
    if (day < 0 || text.words.size() < 2 || lines >= 3)
        return text;
    // The page's band carries the first word that is not the day.
    const qsizetype band = lines < 2 ? -1 : (day == 0 ? 1 : 0);
    Words kept;
    for (qsizetype i = 0; i < text.words.size(); ++i) {
        if (i == day || i == band) {
            kept.words.append(text.words[i]);
            kept.fields.append(text.fields[i]);
            kept.values.append(text.values.value(i));
        }
    }
    return kept;
}

void IconBuilder::drawTrayLine(QPainter& painter, const TrayLine& l, const QColor& colour)
{
    painter.setFont(fontOfPixels(l.pixelSize));
    painter.setPen(colour);
    painter.drawText(l.origin, l.text);
}

QImage IconBuilder::trayBadge(const Words& text, Style style, const BadgeInk& ink, int side)
{
    const TrayLayout layout = trayLayout(text, side);
    QImage image(std::max(side, 1), std::max(side, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    prepare(painter);
    painter.setPen(Qt::NoPen);
    const QPainterPath page = continuousRoundedRect(layout.page, layout.radius, 0.6);
    // A rim of ground round a filled page keeps its shape on a dark tray.
    const qreal rim = style == Style::filled && ink.hasGround() ? 1 : 0;
    const qreal border = layout.frame;
    const QColor cut(0, 0, 0);
    const auto cutOut = [&](auto draw) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        draw();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    const auto drawLine = [&](const TrayLine& l) { drawTrayLine(painter, l, painter.pen().color()); };

    painter.setBrush(ink.ink);
    if (style == Style::filled) {
        // The whole page in ink, the words and a hairline under the band cut out.
        painter.drawPath(rim > 0 ? continuousRoundedRect(layout.page.adjusted(rim, rim, -rim, -rim),
                                                         std::max(layout.radius - rim, 0.5), 0.6)
                                 : page);
        cutOut([&] {
            painter.setPen(cut);
            for (const TrayLine& l : layout.lines)
                drawLine(l);
            painter.setPen(Qt::NoPen);
            painter.setBrush(cut);
            if (layout.bandHeight > 0)
                painter.drawRect(QRectF(0, layout.bandHeight - 1, side, 1)
                                     .intersected(QRectF(border + rim, 0, side - 2 * (border + rim), side)));
        });
    } else {
        // A ring, the band in ink with its words cut out, the rest in solid ink.
        painter.drawPath(page);
        cutOut([&] {
            painter.setBrush(cut);
            painter.drawPath(continuousRoundedRect(layout.page.adjusted(border, border, -border, -border),
                                                   std::max(layout.radius - border, 0.5), 0.6));
        });
        painter.setBrush(ink.ink);
        if (layout.bandHeight > 0)
            painter.drawPath(page.intersected([&] {
                QPainterPath band;
                band.addRect(QRectF(0, 0, side, layout.bandHeight));
                return band;
            }()));
        for (const TrayLine& l : layout.lines) {
            if (l.onBand) {
                cutOut([&] {
                    painter.setPen(cut);
                    drawLine(l);
                });
            } else {
                painter.setPen(ink.ink);
                drawLine(l);
            }
        }
    }
    if (ink.hasGround()) {
        // What the tray would show through is the ground.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink.ground);
        painter.drawPath(page);
    }
    return image;
}

QPainterPath IconBuilder::continuousRoundedRect(const QRectF& rect, qreal radius, qreal smoothing)
{
    QPainterPath path;
    const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
    if (!(r > 0)) {
        path.addRect(rect);
        return path;
    }
    const qreal budget = std::min(rect.width(), rect.height()) / 2;
    const qreal p = std::min(budget, (1 + smoothing) * r);
    const qreal theta = 90 * (1 - smoothing);
    const qreal arc = std::sin(theta / 2 * degrees) * r * std::numbers::sqrt2;
    const qreal alpha = (90 - theta) / 2;
    const qreal q = r * std::tan(alpha / 2 * degrees);
    const qreal beta = 45 * smoothing;
    const qreal c = q * std::cos(beta * degrees);
    const qreal d = c * std::tan(beta * degrees);
    const qreal b = std::max((p - arc - c - d) / 3, 0.0);
    const qreal a = 2 * b;
    const qreal k = r * (4.0 / 3.0) * std::tan(theta / 4 * degrees);

    struct Corner {
        QPointF c, u, v;
    };
    // Clockwise on screen (y grows downwards here, the mirror of the y-up
    // order); the shape is symmetric, so the outline is the same.
    const Corner corners[] = {
        {{rect.right(), rect.top()}, {1, 0}, {0, 1}},
        {{rect.right(), rect.bottom()}, {0, 1}, {-1, 0}},
        {{rect.left(), rect.bottom()}, {-1, 0}, {0, -1}},
        {{rect.left(), rect.top()}, {0, -1}, {1, 0}},
    };
    bool first = true;
    for (const auto& [C, u, v] : corners) {
        const QPointF S = C - p * u;
        if (first)
            path.moveTo(S);
        else
            path.lineTo(S);
        first = false;
        const QPointF A1 = C - (arc + d) * u + d * v;
        path.cubicTo(C - (p - a) * u, C - (p - a - b) * u, A1);
        const QPointF O = C - r * u + r * v;
        const QPointF A2 = C - d * u + (arc + d) * v;
        // The tangent along the direction of travel around O.
        const auto tangent = [&](QPointF P) {
            const QPointF radial = (P - O) / r;
            // Perpendicular to the radius, pointing the way the path goes.
            QPointF t(-radial.y(), radial.x());
            const QPointF towards = A2 - A1;
            if (QPointF::dotProduct(t, towards) < 0)
                t = -t;
            return t;
        };
        path.cubicTo(A1 + k * tangent(A1), A2 - k * tangent(A2), A2);
        path.cubicTo(C + (p - a - b) * v, C + (p - a) * v, C + p * v);
    }
    path.closeSubpath();
    return path;
}

std::string IconBuilder::exportSamples(const std::filesystem::path& directory, const std::vector<std::string>& texts)
{
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        return "cannot create " + directory.string() + ": " + error.message();
    struct Sample {
        std::string name;
        std::function<QImage(qreal)> draw;
    };
    std::vector<Sample> samples;
    const QColor black(0, 0, 0);
    for (const auto& text : texts) {
        const QString t = QString::fromStdString(text);
        samples.push_back({"filled-" + text, [=](qreal s) { return makeImage(t, Style::filled, black, s); }});
        samples.push_back({"outlined-" + text, [=](qreal s) { return makeImage(t, Style::outlined, black, s); }});
    }
    samples.push_back({"glyph", [=](qreal s) { return calendarGlyph(black, s); }});
    samples.push_back({"video", [=](qreal s) { return videoGlyph(black, s); }});

    for (const auto& sample : samples) {
        std::string base = sample.name;
        std::replace(base.begin(), base.end(), ' ', '_');
        for (const int scale : {1, 2}) {
            const int height = static_cast<int>(trayHeight) * scale;
            QImage picture = trayCanvas(sample.draw(scale), height);
            QImage onWhite(picture.size(), QImage::Format_ARGB32);
            onWhite.fill(Qt::white);
            {
                QPainter painter(&onWhite);
                painter.drawImage(0, 0, picture);
            }
            const auto name = base + "@" + std::to_string(scale) + "x";
            const auto file = directory / (name + ".png");
            if (!onWhite.save(QString::fromStdString(file.string()), "PNG"))
                return "cannot write " + file.string();
            const QImage large = onWhite.scaled(onWhite.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            const auto largeFile = directory / (name + "-8x.png");
            if (!large.save(QString::fromStdString(largeFile.string()), "PNG"))
                return "cannot write " + largeFile.string();
        }
    }
    return {};
}

} // namespace vantrel
