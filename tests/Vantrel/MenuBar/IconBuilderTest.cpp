#include "Vantrel/MenuBar/IconBuilder.h"
#include "Vantrel/MenuBar/StatusItemController.h"
#include "support/ProcessOfItsOwn.h"
#include "support/QtTestApplication.h"

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using Style = MenuBarTitlePlan::IconStyle;

class IconBuilderTest : public ::testing::Test {};

int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

TEST_F(IconBuilderTest, BadgeWidthsFollowTheText)
{
    EXPECT_EQ(IconBuilder::badgeSize("7"), QSizeF(20, 16));
    const QString long_ = QStringLiteral("14 Dec Mon");
    EXPECT_EQ(IconBuilder::badgeSize(long_).width(), std::ceil(IconBuilder::textWidth(long_)) + 8);
    // Digits count as the widest digit: every day of a month has one width.
    EXPECT_EQ(IconBuilder::textWidth("11"), IconBuilder::textWidth("28"));
}

TEST_F(IconBuilderTest, FilledCutsLettersOutAndOutlinedKeepsThemSolid)
{
    const QColor white(255, 255, 255);
    const QImage filled = IconBuilder::makeImage("8", Style::filled, white, 2);
    const QImage outlined = IconBuilder::makeImage("8", Style::outlined, white, 2);
    ASSERT_EQ(filled.size(), QSize(40, 32));
    // The centre of an 8 is ink in the outlined badge and cut out of the filled one
    // somewhere along its middle column.
    int filledClear = 0;
    int outlinedInk = 0;
    for (int y = 8; y < 24; ++y) {
        filledClear += alphaAt(filled, 20, y) < 64;
        outlinedInk += alphaAt(outlined, 20, y) > 192;
    }
    EXPECT_GT(filledClear, 3);
    EXPECT_GT(outlinedInk, 3);
    // The ring: 3 pixels at 2x (1.5 points), then the clear inside.
    EXPECT_GT(alphaAt(outlined, 20, 0), 192);
    EXPECT_GT(alphaAt(outlined, 20, 2), 192);
    EXPECT_LT(alphaAt(outlined, 20, 4), 64);
    const QImage single = IconBuilder::makeImage("8", Style::outlined, white, 1);
    EXPECT_GT(alphaAt(single, 10, 0), 192);
    EXPECT_LT(alphaAt(single, 10, 2), 64);
}

TEST_F(IconBuilderTest, TrayPicturesAreCachedPerTextStyleAndSize)
{
    IconBuilder builder;
    const QImage& a = builder.trayImage("14", Style::filled, 22);
    EXPECT_EQ(a.height(), 22);
    EXPECT_EQ(&builder.trayImage("14", Style::filled, 22), &a);
    EXPECT_EQ(&builder.trayImage("1", Style::glyph, 22), &builder.trayImage({}, Style::glyph, 22));
    EXPECT_EQ(builder.cacheSize(), 2u);
    EXPECT_EQ(builder.trayImage("14", Style::filled, 44).height(), 44);
    builder.setInk(QColor(0, 0, 0));
    EXPECT_EQ(builder.cacheSize(), 0u);
}

TEST_F(IconBuilderTest, RoundedRectFallsBackAndClampsItsRadius)
{
    const auto flat = IconBuilder::continuousRoundedRect(QRectF(0, 0, 0, 10), 4, 0.6);
    EXPECT_EQ(flat.boundingRect(), QRectF(0, 0, 0, 10));
    const auto pill = IconBuilder::continuousRoundedRect(QRectF(0, 0, 40, 6), 10, 0.6);
    EXPECT_NEAR(pill.boundingRect().height(), 6, 1e-6);
    EXPECT_NEAR(pill.boundingRect().width(), 40, 1e-6);
    const auto badge = IconBuilder::continuousRoundedRect(QRectF(0, 0, 20, 16), 4, 0.6);
    EXPECT_TRUE(badge.contains(QPointF(10, 8)));
    EXPECT_FALSE(badge.contains(QPointF(0.3, 0.3))); // the corner is rounded off
}

// Writes the samples into a folder of the test's own, removed with it.
TEST_F(IconBuilderTest, ExportsSamplesInEveryStyle)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path directory = std::filesystem::path(folder.path().toStdString()) / "icon-samples";
    ASSERT_EQ(IconBuilder::exportSamples(directory, {"7", "14 Dec Mon"}), "");
    for (const char* name : {"filled-7", "outlined-7", "filled-14_Dec_Mon", "outlined-14_Dec_Mon", "glyph", "video"}) {
        for (const char* scale : {"@1x", "@2x"}) {
            const auto file = directory / (std::string(name) + scale + ".png");
            ASSERT_TRUE(std::filesystem::exists(file)) << file;
            const QImage image(QString::fromStdString(file.string()));
            EXPECT_EQ(image.height(), std::string(scale) == "@1x" ? 22 : 44) << file;
            EXPECT_TRUE(std::filesystem::exists(directory / (std::string(name) + scale + "-8x.png")));
        }
    }
    EXPECT_NE(IconBuilder::exportSamples("/proc/vantrel-no/such", {"1"}), "");
}

// The bounding box of the pixels the picture draws (alpha above a quarter).
QRect inkBounds(const QImage& picture)
{
    QRect bounds;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (qAlpha(picture.pixel(x, y)) > 64)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Trays draw an item in a square of the panel's height and most draw no
// label: every badge is a square of the host's size that fills its height,
// so a host never shrinks it, and every line on it keeps a readable size:
// the day alone large, with weekday or month a tear-off page whose words
// and day stay at least smallestWordCap and smallestDayCap high. Lines that
// would not fit so, apart from each other, are left out from the foot up:
// at 22 px the foot, at 16 px the band's word too.
TEST_F(IconBuilderTest, EveryBadgeFillsTheTraysSquareReadably)
{
    struct Row {
        std::string text;
        std::vector<QString> lines; // expected at 24 px and up, top to bottom
    };
    const Row rows[] = {
        {"7", {"7"}},
        {"15", {"15"}},
        {"Tue 15", {"TUE", "15"}},
        {"15 Dec", {"DEC", "15"}},
        {"Tue 15 Dec", {"TUE", "15", "DEC"}},
        {"Tue Dec 15", {"TUE", "15", "DEC"}},
    };
    const BadgeInk ink(QColor(0x1f, 0x1f, 0x1f));
    for (const int side : {16, 22, 24, 32}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.text + " at " + std::to_string(side));
            IconBuilder builder(ink);
            for (const Style style : {Style::filled, Style::outlined, Style::glyph}) {
                const QImage& picture = builder.trayImage(QString::fromStdString(row.text), style, side);
                EXPECT_EQ(picture.size(), QSize(side, side)) << static_cast<int>(style);
                const QRect drawn = inkBounds(picture);
                // The calendar symbol keeps its own margin of one sixteenth.
                const int margin = style == Style::glyph ? side / 16 : 0;
                EXPECT_GE(drawn.height(), side - 1 - margin) << static_cast<int>(style);
                EXPECT_GE(drawn.width(), side - 2 - 2 * margin) << static_cast<int>(style);
            }
            const auto layout = IconBuilder::trayLayout(QString::fromStdString(row.text), side);
            EXPECT_EQ(layout.page, QRectF(0, 0, side, side));
            std::vector<QString> texts;
            for (const auto& line : layout.lines) {
                texts.push_back(line.text);
                const qreal width = QFontMetricsF([&] {
                                        QFont f = IconBuilder::font();
                                        f.setPixelSize(line.pixelSize);
                                        return f;
                                    }())
                                        .horizontalAdvance(line.text);
                EXPECT_LE(width, side) << line.text.toStdString();
                EXPECT_GE(line.capHeight,
                          line.onBand || texts.size() > 2 ? IconBuilder::smallestWordCap : IconBuilder::smallestDayCap)
                    << line.text.toStdString();
                EXPECT_TRUE(layout.page.contains(line.box)) << line.text.toStdString();
            }
            // At 22 px the foot is left out; at 16 px the day stays alone.
            std::vector<QString> expected = row.lines;
            if (side < 24 && expected.size() > 2)
                expected.resize(2);
            if (side < 22)
                expected = {expected.back()};
            EXPECT_EQ(texts, expected);
            // The band holds the first word; the day is the largest line.
            if (texts.size() > 1) {
                EXPECT_TRUE(layout.lines.front().onBand);
                EXPECT_GT(layout.lines[1].capHeight, layout.lines.front().capHeight);
            }
        }
    }
    // The day keeps its size all month: one digit is drawn as large as two.
    EXPECT_EQ(IconBuilder::trayLayout("7", 22).lines.front().pixelSize,
              IconBuilder::trayLayout("28", 22).lines.front().pixelSize);
}

// No two drawn parts of a square badge meet: every line of text keeps at
// least one pixel of its own ground all round it, so it touches neither the
// page's edge (the ring of an outlined page, the rim of a filled one), nor
// the band's edge, nor another line. Checked on the pictures themselves:
// each line is drawn alone to find its pixels, and the pixels just outside
// them must be ink around a cut-out line (every line of a filled page, the
// band's word of an outlined one) and free of ink around a solid one.
TEST_F(IconBuilderTest, NoTwoDrawnPartsOfABadgeMeet)
{
    const std::vector<std::string> texts = {"7", "15", "Tue 15", "15 Dec", "Tue 15 Dec", "Tue Dec 15", "Mon 28 Sep"};
    const BadgeInk inks[] = {BadgeInk(QColor(0x1f, 0x1f, 0x1f)), BadgeInk(Qt::white),
                             BadgeInk(QColor(0x1f, 0x1f, 0x1f), Qt::white)};
    for (const int side : {16, 22, 24, 32}) {
        for (const auto& text : texts) {
            const auto layout = IconBuilder::trayLayout(QString::fromStdString(text), side);
            for (const BadgeInk& ink : inks) {
                for (const Style style : {Style::filled, Style::outlined}) {
                    SCOPED_TRACE(text + " at " + std::to_string(side) + " px, " +
                                 (style == Style::filled ? "filled" : "outlined") + ", ink " +
                                 ink.ink.name().toStdString() + (ink.hasGround() ? " on a ground" : ""));
                    const QImage badge = IconBuilder::trayBadge(QString::fromStdString(text), style, ink, side);
                    // Ink: opaque and of the ink's colour, not the ground's.
                    const auto inked = [&](int x, int y) {
                        if (x < 0 || y < 0 || x >= side || y >= side)
                            return false;
                        const QRgb p = badge.pixel(x, y);
                        if (qAlpha(p) < 128)
                            return false;
                        if (!ink.hasGround())
                            return true;
                        const int g = qGray(p);
                        return std::abs(g - qGray(ink.ink.rgb())) < std::abs(g - qGray(ink.ground.rgb()));
                    };
                    for (const auto& line : layout.lines) {
                        QImage alone(side, side, QImage::Format_ARGB32_Premultiplied);
                        alone.fill(Qt::transparent);
                        {
                            QPainter painter(&alone);
                            IconBuilder::drawTrayLine(painter, line, Qt::black);
                        }
                        const QRect own = inkBounds(alone);
                        ASSERT_FALSE(own.isEmpty()) << line.text.toStdString();
                        const bool cutOut = style == Style::filled || line.onBand;
                        const QRect around = own.adjusted(-1, -1, 1, 1);
                        int met = 0;
                        for (int y = around.top(); y <= around.bottom(); ++y)
                            for (int x = around.left(); x <= around.right(); ++x)
                                if (!own.contains(x, y) && inked(x, y) != cutOut)
                                    ++met;
                        EXPECT_EQ(met, 0) << line.text.toStdString() << " drawn at " << own.x() << "," << own.y() << " "
                                          << own.width() << "x" << own.height();
                    }
                }
            }
        }
    }
}

// Runs `work` on a thread of its own and waits for it, as the tray's pictures
// are drawn: the fonts of the badges it draws at every size go with the
// thread instead of staying in the main thread's font cache, whose trim timer
// would wake the main loop of the tests that follow.
void offTheMainThread(const std::function<void()>& work)
{
    const std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    thread->wait();
}

// Hosts pick one of the item's pictures by rules of their own and scale it to
// the size of their tray: Xfce's tray takes the largest and shrinks it, Qt's
// tray icon takes the one of its size. Whichever a host takes, every line on
// it stays readable in every tray size (16, 22, 24, 32 px): scaled down, its
// capitals keep at least smallestWordCap pixels (the day smallestDayCap). So
// every picture shows the words of the smallest tray, each laid out for its
// own size. A 96 px page of weekday, day and month would bring its weekday
// and month down to 3 px in a 16 px tray.
TEST_F(IconBuilderTest, EveryPictureStaysReadableInWhicheverTraySizeAHostShrinksItTo)
{
    offTheMainThread([] {
        const std::vector<std::string> texts = {"15", "Tue 15", "15 Dec", "Tue 15 Dec", "Tue Dec 15"};
        const BadgeInk ink(QColor(0x1f, 0x1f, 0x1f));
        for (const auto& text : texts) {
            const IconBuilder::Words shown = IconBuilder::shownInTray(QString::fromStdString(text));
            for (const Style style : {Style::filled, Style::outlined}) {
                IconBuilder builder(ink);
                for (const int offered : StatusItemController::iconSizes) {
                    SCOPED_TRACE(text + ", " + (style == Style::filled ? "filled" : "outlined") + ", the " +
                                 std::to_string(offered) + " px picture");
                    // The picture is the badge of the words the smallest tray shows.
                    EXPECT_EQ(builder.trayImage(QString::fromStdString(text), style, offered),
                              IconBuilder::trayBadge(shown, style, ink, offered));
                    const auto layout = IconBuilder::trayLayout(shown, offered);
                    for (const int tray : {16, 22, 24, 32}) {
                        if (tray > offered)
                            continue;
                        const qreal shrink = qreal(tray) / offered;
                        for (const auto& line : layout.lines) {
                            const bool word = line.text.front().isLetter();
                            EXPECT_GE(line.capHeight * shrink,
                                      word ? IconBuilder::smallestWordCap : IconBuilder::smallestDayCap)
                                << line.text.toStdString() << " in a " << tray << " px tray";
                        }
                    }
                }
            }
        }
        // The day alone in the smallest tray; all of a short text elsewhere.
        EXPECT_EQ(IconBuilder::shownInTray("Tue 15 Dec").text(), "15");
        EXPECT_EQ(IconBuilder::trayText("Tue 15 Dec", 22).text(), "Tue 15");
        EXPECT_EQ(IconBuilder::trayText("Tue 15 Dec", 32).text(), "Tue 15 Dec");
        EXPECT_EQ(IconBuilder::trayText("Dec 15", 22).text(), "Dec 15");
    });
}

// A date written without spaces ("12月17日(木)") is laid out by its
// fields: every tray picture shows the day by its figures alone, as large as
// the day of a spaced date, and the month and the weekday count as left out.
TEST_F(IconBuilderTest, TheDayOfADateWithoutSpacesIsItsFieldAlone)
{
    using Word = MenuBarTitlePlan::IconWord;
    using Field = Word::Field;
    offTheMainThread([] {
        const IconBuilder::Words whole(std::vector<Word>{
            {"12月", Field::month, "12"}, {"17日", Field::day, "17"}, {"(木)", Field::weekday, "木"}});
        const IconBuilder::Words dayAlone(std::vector<Word>{{"17日", Field::day, "17"}});
        const IconBuilder::Words shown = IconBuilder::shownInTray(whole);
        EXPECT_EQ(shown.text(), "17日");
        const IconBuilder::Words left = IconBuilder::leftOutWords(whole, shown);
        EXPECT_EQ(left.text(), "12月 (木)");
        EXPECT_TRUE(left.has(Field::month));
        EXPECT_TRUE(left.has(Field::weekday));
        EXPECT_TRUE(IconBuilder::shownInTray(dayAlone) == dayAlone);
        for (const int side : {16, 22, 32}) {
            SCOPED_TRACE(side);
            const auto spaced = IconBuilder::trayLayout("17", side);
            for (const IconBuilder::Words& words : {shown, dayAlone}) {
                const auto layout = IconBuilder::trayLayout(words, side);
                ASSERT_EQ(layout.lines.size(), 1u);
                EXPECT_EQ(layout.lines.front().text, "17");
                EXPECT_EQ(layout.lines.front().pixelSize, spaced.lines.front().pixelSize);
            }
        }
    });
}

// The time until the main thread's event loop wakes by itself (its nearest
// timer, in milliseconds), or none when only an event can wake it: what
// GLib would wait in its next poll (Qt's main loop runs on GLib's default
// context).
std::optional<int> nextWakeOfTheMainLoop()
{
    QCoreApplication::processEvents();
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return 0;
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    gint timeout = -1;
    std::array<GPollFD, 64> descriptors{};
    const gint count = g_main_context_query(context, priority, &timeout, descriptors.data(), descriptors.size());
    if (g_main_context_check(context, priority, descriptors.data(), std::min<gint>(count, descriptors.size())))
        g_main_context_dispatch(context);
    g_main_context_release(context);
    return timeout < 0 ? std::nullopt : std::optional<int>(timeout);
}

// Drawing the tray's pictures (every size the tray is given, a one-line and
// a three-line badge) leaves no timer on the main thread. The fonts a badge
// is fitted with would otherwise stay in the main thread's font cache, which
// Qt trims on a timer that wakes the application every 10 s until the cache
// is small again: the idle application is to wake only when its text can
// change.
//
// The main loop looked at is that of this program started again for this
// test alone (a death test's "threadsafe" style): the program's other tests
// draw widgets and text on its main thread, whose font cache and timers
// would be theirs.
TEST_F(IconBuilderTest, DrawingTheTraysPicturesLeavesTheMainLoopIdle)
{
    test::inAProcessOfItsOwn([] {
        int argc = 1;
        char name[] = "IconBuilderTest";
        char* argv[] = {name, nullptr};
        const QApplication application(argc, argv);
        ASSERT_EQ(nextWakeOfTheMainLoop(), std::nullopt) << "a timer before anything was drawn";
        IconBuilder builder(BadgeInk(QColor(0x1f, 0x1f, 0x1f)));
        for (const std::string text : {"15", "Tue 15 Dec"}) {
            for (const int size : StatusItemController::iconSizes)
                EXPECT_EQ(builder.trayImage(QString::fromStdString(text), Style::filled, size).size(),
                          QSize(size, size));
        }
        EXPECT_EQ(nextWakeOfTheMainLoop(), std::nullopt);
    });
}

// How a tray without labels shows an item's picture: scaled to fit its
// square of the panel's height, keeping the picture's proportions, centred.
QImage inHostSquare(const QImage& picture, int side, const QColor& tray)
{
    QImage square(side, side, QImage::Format_ARGB32);
    square.fill(tray);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = picture.size().scaled(side, side, Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint((side - fitted.width()) / 2, (side - fitted.height()) / 2), fitted), picture);
    return square;
}

// With VANTREL_PANEL_PICTURES set, writes tray-badges.png there (and a
// four-fold enlargement): each block one tray size (16, 22, 24, 32 px), its
// rows the texts of every badge setting, its columns the styles on a light
// and a dark tray, each as a tray that draws no labels shows it.
TEST_F(IconBuilderTest, WritesATraySheetForReview)
{
    const char* directory = std::getenv("VANTREL_PANEL_PICTURES");
    if (!directory)
        GTEST_SKIP() << "VANTREL_PANEL_PICTURES is not set";
    const std::vector<std::string> texts = {"7", "15", "Tue 15", "15 Dec", "Tue 15 Dec"};
    const Style styles[] = {Style::filled, Style::outlined, Style::glyph};
    const struct {
        QColor tray;
        BadgeInk ink;
    } trays[] = {{QColor(0xf2, 0xf2, 0xf2), BadgeInk(QColor(0x1f, 0x1f, 0x1f))},
                 {QColor(0x2b, 0x2b, 0x2b), BadgeInk(Qt::white)}};
    const int sizes[] = {16, 22, 24, 32};
    const int cell = 40;
    QImage sheet(2 * (3 * cell + 10), 4 * (static_cast<int>(texts.size()) * cell + 10), QImage::Format_ARGB32);
    sheet.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&sheet);
    int y = 0;
    for (const int side : sizes) {
        for (const auto& text : texts) {
            int x = 0;
            for (const auto& tray : trays) {
                IconBuilder builder(tray.ink);
                for (const Style style : styles) {
                    painter.fillRect(QRect(x, y, cell, cell), tray.tray);
                    const QImage shown =
                        inHostSquare(builder.trayImage(QString::fromStdString(text), style, side), side, tray.tray);
                    painter.drawImage((x + (cell - side) / 2), y + (cell - side) / 2, shown);
                    x += cell;
                }
                x += 10;
            }
            y += cell;
        }
        y += 10;
    }
    painter.end();
    QDir().mkpath(QString::fromUtf8(directory));
    const QString base = QString::fromUtf8(directory) + "/tray-badges";
    EXPECT_TRUE(sheet.save(base + ".png"));
    EXPECT_TRUE(sheet.scaled(sheet.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(base + "-4x.png"));
}

// The badge texts of one locale at a fixed moment (Thursday 17 December
// 2026, noon UTC) for the four settings of month and weekday, as the
// planner makes them.
std::vector<MenuBarTitlePlan> localePlans(const std::string& locale)
{
    std::vector<MenuBarTitlePlan> plans;
    const auto zone = PlatformTimeZone::utc();
    const Instant at{std::chrono::milliseconds(1797508800000)};
    for (const auto& [month, weekday] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        const MenuBarTitlePlan::Options options{.iconStyle = Style::filled,
                                                .showMonth = month,
                                                .showWeekday = weekday,
                                                .iconHidden = false,
                                                .clockPattern = "",
                                                .nextEventEnabled = false,
                                                .nextEventWindow = MenuBarTitlePlan::NextEventWindow::threeHours,
                                                .nextEventWidth = MenuBarTitlePlan::NextEventWidth::regular,
                                                .meetingsOnly = false,
                                                .videoGlyph = true,
                                                .secondClock = std::nullopt,
                                                .joinLead = 600};
        const MenuBarTitlePlan::Context context(options, MenuBarTitlePlan::Strings::english, locale,
                                                PlatformCalendar(locale, zone), zone);
        plans.push_back(context.plan(at, {}));
    }
    return plans;
}

// With VANTREL_PANEL_PICTURES set, writes tray-badges-<locale>.png there
// (and a four-fold enlargement) for en_US, ja_JP and zh_CN: a row for each
// setting of month and weekday, the filled and outlined badges at 16, 22
// and 32 px on a light and a dark tray, then the words a label would lead
// with.
TEST_F(IconBuilderTest, WritesLocaleTraySheetsForReview)
{
    const char* directory = std::getenv("VANTREL_PANEL_PICTURES");
    if (!directory)
        GTEST_SKIP() << "VANTREL_PANEL_PICTURES is not set";
    const struct {
        QColor tray;
        QColor text;
        BadgeInk ink;
    } trays[] = {{QColor(0xf2, 0xf2, 0xf2), QColor(0x1f, 0x1f, 0x1f), BadgeInk(QColor(0x1f, 0x1f, 0x1f))},
                 {QColor(0x2b, 0x2b, 0x2b), Qt::white, BadgeInk(Qt::white)}};
    const int sizes[] = {16, 22, 32};
    const Style styles[] = {Style::filled, Style::outlined};
    const int cell = 40;
    const int labelWidth = 150;
    for (const std::string locale : {"en_US", "ja_JP", "zh_CN"}) {
        const auto plans = localePlans(locale);
        const int rowWidth = 3 * 2 * cell + labelWidth;
        QImage sheet(2 * rowWidth + 10, static_cast<int>(plans.size()) * cell, QImage::Format_ARGB32);
        sheet.fill(QColor(0x80, 0x80, 0x80));
        QPainter painter(&sheet);
        int y = 0;
        for (const auto& plan : plans) {
            int x = 0;
            for (const auto& tray : trays) {
                IconBuilder builder(tray.ink);
                painter.fillRect(QRect(x, y, rowWidth, cell), tray.tray);
                for (const int side : sizes) {
                    for (const Style style : styles) {
                        const QImage shown =
                            inHostSquare(builder.trayImage(plan.iconWords, style, side), side, tray.tray);
                        painter.drawImage(x + (cell - side) / 2, y + (cell - side) / 2, shown);
                        x += cell;
                    }
                }
                painter.setPen(tray.text);
                painter.drawText(QRect(x, y, labelWidth - 4, cell), Qt::AlignLeft | Qt::AlignVCenter,
                                 builder.leftOutOfTray(plan.iconWords, Style::filled));
                x += labelWidth + 10;
            }
            y += cell;
        }
        painter.end();
        QDir().mkpath(QString::fromUtf8(directory));
        const QString base = QString::fromUtf8(directory) + "/tray-badges-" + QString::fromStdString(locale);
        EXPECT_TRUE(sheet.save(base + ".png"));
        EXPECT_TRUE(
            sheet.scaled(sheet.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(base + "-4x.png"));
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
