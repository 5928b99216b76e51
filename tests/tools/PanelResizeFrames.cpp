// Records what the X server shows of the panel window, frame by frame, while
// the panel grows and shrinks, and measures it: the largest move of the
// content away from the edge by the tray, and the pixels of each frame that
// are not the panel's own (a band of a colour the settled panel never shows
// as a whole row, or a colour it never shows at all), and the rows that show
// the panel's plain background where its content belongs (a row by the tray
// edge that has content both before and after the motion).
//
// Two figures follow what a person sees: the largest jump of the month grid
// between one frame and the next (the month title, found in each frame by
// its pixels; a frame that does not show it is skipped, so a grid hidden and
// shown again elsewhere counts as one jump), against the largest step of the
// far edge; and the largest empty block, the longest run of rows of the
// panel's plain background inside the panel's shown span that is longer than
// any such run of the settled panel before and after.
//
// Run on an X display with a window manager (scripts/panel-resize-frames
// starts Xvfb and openbox): the panel of the sample items opens under a tray
// at the top or over one at the bottom of the screen, on its fullest day of
// the month; the selection moves to the emptiest day (the panel shrinks) and
// back (it grows) while a second X connection reads the screen's column
// under the panel as fast as the server answers. Writes a sheet of the
// frames that differ, and one line of figures per motion:
//   PanelResizeFrames --tray top|bottom --look light|dark --out DIR --name NAME

#include "EventService/Sample/SampleMode.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/ServiceClock.h"
#include "Platform/UndoManager.h"
#include "Vantrel/App/QtMainExecutor.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/PanelController.h"
#include "Vantrel/Panel/PanelViewWiring.h"
#include "Vantrel/Panel/Views/PanelView.h"
#include "support/RecordingPanelActions.h"
#include "support/SampleDataSource.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {

constexpr std::uint32_t desktopPixel = 0x3C5A7A;

struct Shot {
    double ms = 0;
    QImage image;
};

// Reads the root window's column [x, x + width) in a loop on a connection of
// its own until stopped.
class Recorder {
public:
    Recorder(QRect column) : column_(column) {}
    void start()
    {
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }
    std::vector<Shot> stop()
    {
        running_ = false;
        thread_.join();
        return std::move(shots_);
    }
    static QImage once(QRect column)
    {
        Recorder r(column);
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        QImage image = r.read(c);
        xcb_disconnect(c);
        return image;
    }

private:
    QImage read(xcb_connection_t* c)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        auto* reply = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(column_.x()),
                          static_cast<std::int16_t>(column_.y()), static_cast<std::uint16_t>(column_.width()),
                          static_cast<std::uint16_t>(column_.height()), ~0u),
            nullptr);
        QImage image(column_.size(), QImage::Format_RGB32);
        if (reply) {
            const auto* data = xcb_get_image_data(reply);
            const auto row = static_cast<std::size_t>(column_.width()) * 4;
            for (int y = 0; y < column_.height(); ++y)
                std::memcpy(image.scanLine(y), data + static_cast<std::size_t>(y) * row, row);
            std::free(reply);
        }
        return image;
    }
    void run()
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        QElapsedTimer clock;
        clock.start();
        while (running_) {
            Shot shot{static_cast<double>(clock.nsecsElapsed()) / 1e6, read(c)};
            if (shots_.empty() || shot.image != shots_.back().image)
                shots_.push_back(std::move(shot));
        }
        xcb_disconnect(c);
    }

    QRect column_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::vector<Shot> shots_;
};

void wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

QRgb rgb(QRgb p)
{
    return p & 0xFFFFFF;
}

// What the settled panel shows: its colours, and the colours it shows as a
// whole row (inside the outline's corners).
struct Settled {
    std::set<QRgb> colours;
    std::set<QRgb> rowColours;
};

int inner(const QImage& image)
{
    return std::min(24, image.width() / 4);
}

std::optional<QRgb> uniformRow(const QImage& image, int y, int from, int to)
{
    const QRgb first = rgb(image.pixel(from, y));
    for (int x = from; x < to; ++x)
        if (rgb(image.pixel(x, y)) != first)
            return std::nullopt;
    return first;
}

void learn(Settled& s, const QImage& image, QRect panel)
{
    for (int y = panel.top(); y <= panel.bottom(); ++y) {
        for (int x = panel.left(); x <= panel.right(); ++x)
            s.colours.insert(rgb(image.pixel(x, y)));
        if (const auto c = uniformRow(image, y, panel.left() + inner(image), panel.right() - inner(image)))
            s.rowColours.insert(*c);
    }
}

struct Measure {
    long foreign = 0;
    int contentMove = 0;
    int blankRows = 0;
    int emptyBlock = 0;
};

// Whether the row shows something besides the panel's background and the
// desktop.
bool hasContent(const QImage& image, int y, QRgb background, int left, int right)
{
    if (y < 0 || y >= image.height())
        return false;
    const auto uniform = uniformRow(image, y, left, right);
    return !uniform || (*uniform != background && *uniform != rgb(desktopPixel));
}

// The rows at a distance from the edge by the tray that show the plain
// background in the frame while the panel shows content there both before
// and after the motion: content blanked for a frame.
int blankRows(const QImage& image, const QImage& before, const QImage& after, int edge, int direction, QRgb background,
              int left, int right)
{
    int blank = 0;
    for (int d = 0; d < image.height(); ++d) {
        const int y = edge + direction * d;
        if (y < 0 || y >= image.height())
            break;
        if (!hasContent(before, y, background, left, right) || !hasContent(after, y, background, left, right))
            continue;
        const auto uniform = uniformRow(image, y, left, right);
        if (uniform && *uniform == background)
            ++blank;
    }
    return blank;
}

// The distance from the edge by the tray to the first row of content (a row
// with something besides the panel's background), rows of a foreign band
// counted as gap.
int contentDistance(const QImage& image, int edge, int direction, QRgb background, const Settled& settled, int left,
                    int right)
{
    for (int d = 3; d < image.height(); ++d) {
        const int y = edge + direction * d;
        if (y < 0 || y >= image.height())
            break;
        const auto uniform = uniformRow(image, y, left, right);
        if (uniform && (*uniform == background || !settled.rowColours.contains(*uniform)))
            continue;
        if (uniform && *uniform == rgb(desktopPixel))
            continue;
        return d;
    }
    return -1;
}

Measure measure(const QImage& image, const Settled& settled, QRgb background, int edge, int direction, int rest,
                int left, int right)
{
    Measure m;
    for (int y = 0; y < image.height(); ++y) {
        const auto uniform = uniformRow(image, y, left, right);
        const bool bandForeign = uniform && *uniform != background && *uniform != rgb(desktopPixel) &&
                                 !settled.rowColours.contains(*uniform);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = rgb(image.pixel(x, y));
            if (p == rgb(desktopPixel))
                continue;
            if (bandForeign || !settled.colours.contains(p))
                ++m.foreign;
        }
    }
    const int d = contentDistance(image, edge, direction, background, settled, left, right);
    m.contentMove = d < 0 ? 0 : std::abs(d - rest);
    return m;
}

// The row at which the band (rows of the settled picture) shows in the
// image, searched near `hint` first; none when it does not show.
std::optional<int> findBand(const QImage& image, const QImage& band, int left, int hint)
{
    const auto matches = [&](int y) {
        for (int r = 0; r < band.height(); ++r)
            for (int x = 0; x < band.width(); ++x)
                if (rgb(image.pixel(left + x, y + r)) != rgb(band.pixel(x, r)))
                    return false;
        return true;
    };
    const int last = image.height() - band.height();
    for (int d = 0; d <= image.height(); ++d) {
        for (const int y : {hint - d, hint + d}) {
            if (y >= 0 && y <= last && matches(y))
                return y;
        }
    }
    return std::nullopt;
}

// The panel's shown span in the column: the rows whose middle pixel is not
// the desktop's.
std::pair<int, int> panelSpan(const QImage& image)
{
    int top = -1, bottom = -1;
    const int x = image.width() / 2;
    for (int y = 0; y < image.height(); ++y) {
        if (rgb(image.pixel(x, y)) != rgb(desktopPixel)) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    return {top, bottom};
}

// The longest run of rows of the plain background inside the panel's span.
int longestEmptyRun(const QImage& image, QRgb background, int left, int right)
{
    const auto [top, bottom] = panelSpan(image);
    int longest = 0, run = 0;
    for (int y = std::max(0, top); top >= 0 && y <= bottom; ++y) {
        const auto uniform = uniformRow(image, y, left, right);
        run = uniform && *uniform == background ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    std::string tray = "top", look = "dark", out = ".", name = "run";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--tray")
            tray = argv[i + 1];
        else if (key == "--look")
            look = argv[i + 1];
        else if (key == "--out")
            out = argv[i + 1];
        else if (key == "--name")
            name = argv[i + 1];
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    // A desktop of one known colour (painted again before each motion: the
    // window manager may paint it over as it starts).
    const auto paintDesktop = [] {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXEL, &desktopPixel);
        xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    };
    paintDesktop();
    QtMainExecutor main;
    const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian");
    const ServiceClock clock = ServiceClock::system();
    const DayDate today = DayDate::containing(clock.now(), calendar);
    const auto items = SampleDataSource::sampleItems(calendar, today);
    SampleDataSource source(SampleMode::full, calendar, items, SampleDataSource::sampleDetails(items));
    MemorySettingsStore settings;
    UndoManager undo;
    PanelModel model(
        {.dataSource = source, .settings = settings, .main = main, .clock = clock.now, .calendar = calendar});
    PanelController controller(
        {.model = model, .settings = settings, .main = main, .undo = undo, .clock = clock.now, .reduceMotion = [] {
             return false;
         }});
    testsupport::RecordingPanelActions actions;
    controller.setActions(actions);
    controller.setCommands(actions);
    PanelViewWiring wiring(controller, main,
                           [] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1e3; });
    const PanelPalette palette = look == "dark" ? PanelPalette::dark() : PanelPalette::light();
    wiring.view()->setPanelPalette(palette);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect anchor = tray == "top" ? QRect(screen.width() - 300, 2, 24, 24)
                                       : QRect(screen.width() - 300, screen.height() - 26, 24, 24);
    // The fullest and the emptiest day of this month.
    DayDate full = today, empty = today;
    double most = 0, least = 1e9;
    for (int d = 1; d <= 28; ++d) {
        const DayDate day = *DayDate::make(today.year(), today.month(), d);
        model.select(day);
        const double h = model.heightPlan(std::max(600.0, double(screen.height()) - 40)).totalHeight;
        if (h > most)
            most = h, full = day;
        if (h < least)
            least = h, empty = day;
    }
    model.select(full);
    controller.show(anchor);
    wait(1500);
    const QRect start = controller.placement().frame();
    const QRect column(start.x() - 8, 0, start.width() + 16, screen.height());
    const QRgb background = rgb(palette.windowBackground.rgb());
    QDir().mkpath(QString::fromStdString(out));

    for (const bool shrink : {true, false}) {
        paintDesktop();
        wait(100);
        const QImage before = Recorder::once(column);
        const QRect from = controller.placement().frame().translated(-column.x(), 0);
        // The month title's rows as they show now, to be found in each frame.
        const QRect title = QRect(wiring.view()->monthTitleRect()).translated(-column.x(), 0) & before.rect();
        const QImage band = before.copy(title);
        Recorder recorder(column);
        recorder.start();
        wait(30);
        model.select(shrink ? empty : full);
        wait(500);
        auto shots = recorder.stop();
        wait(300);
        const QImage after = Recorder::once(column);
        const QRect to = controller.placement().frame().translated(-column.x(), 0);
        Settled settled;
        learn(settled, before, from);
        learn(settled, after, to);
        const bool top = tray == "top";
        const int edge = top ? from.top() : from.bottom();
        const int direction = top ? 1 : -1;
        const int left = from.left() + inner(before), right = from.right() - inner(before);
        const int restFrom = contentDistance(before, edge, direction, background, settled, left, right);
        const int restTo = contentDistance(after, edge, direction, background, settled, left, right);
        long worstForeign = 0;
        int worstMove = 0;
        int worstBlank = 0;
        int foreignFrames = 0;
        const int settledEmpty =
            std::max(longestEmptyRun(before, background, left, right), longestEmptyRun(after, background, left, right));
        int worstEmpty = 0;
        int worstJump = 0;
        int worstEdgeStep = 0;
        std::optional<int> lastTitle = findBand(before, band, title.left(), title.top());
        int lastFar = top ? panelSpan(before).second : panelSpan(before).first;
        int hiddenFrames = 0;
        const auto follow = [&](const QImage& image) {
            if (const auto y = findBand(image, band, title.left(), lastTitle.value_or(title.top()))) {
                if (lastTitle)
                    worstJump = std::max(worstJump, std::abs(*y - *lastTitle));
                lastTitle = y;
            } else {
                ++hiddenFrames;
            }
            const auto [spanTop, spanBottom] = panelSpan(image);
            const int far = top ? spanBottom : spanTop;
            worstEdgeStep = std::max(worstEdgeStep, std::abs(far - lastFar));
            lastFar = far;
        };
        std::vector<std::pair<Shot*, Measure>> measured;
        for (Shot& s : shots) {
            Measure a = measure(s.image, settled, background, edge, direction, restFrom, left, right);
            const Measure b = measure(s.image, settled, background, edge, direction, restTo, left, right);
            a.contentMove = std::min(a.contentMove, b.contentMove);
            a.blankRows = blankRows(s.image, before, after, edge, direction, background, left, right);
            worstBlank = std::max(worstBlank, a.blankRows);
            worstForeign = std::max(worstForeign, a.foreign);
            worstMove = std::max(worstMove, a.contentMove);
            foreignFrames += a.foreign > 0 ? 1 : 0;
            const int run = longestEmptyRun(s.image, background, left, right);
            a.emptyBlock = run > settledEmpty ? run : 0;
            worstEmpty = std::max(worstEmpty, a.emptyBlock);
            follow(s.image);
            measured.emplace_back(&s, a);
        }
        follow(after);
        const std::string motion = shrink ? "shrink" : "grow";
        std::cout << name << " tray-" << tray << " " << look << " " << motion << ": " << shots.size()
                  << " frames, height " << from.height() << " -> " << to.height() << ", largest content move "
                  << worstMove << " px, frames with foreign pixels " << foreignFrames << ", most foreign pixels "
                  << worstForeign << ", most blanked rows " << worstBlank << ", largest grid jump " << worstJump
                  << " px (largest far-edge step " << worstEdgeStep << " px, frames without the grid " << hiddenFrames
                  << "), largest empty block " << worstEmpty << " px (settled " << settledEmpty
                  << "), per frame (foreign/move/blank/empty):";
        for (const auto& [s, m] : measured)
            std::cout << " " << m.foreign << "/" << m.contentMove << "/" << m.blankRows << "/" << m.emptyBlock;
        std::cout << std::endl;

        // The sheet: each frame that differs, side by side, with its figures.
        const int top0 = std::max(0, std::min(from.top(), to.top()) - 20);
        const int bottom0 = std::min(column.height(), std::max(from.bottom(), to.bottom()) + 20);
        const int cell = column.width() + 6;
        const int shown = std::min<int>(static_cast<int>(measured.size()), 14);
        QImage sheet(cell * std::max(shown, 1), bottom0 - top0 + 30, QImage::Format_RGB32);
        sheet.fill(QColor(255, 0, 255));
        QPainter p(&sheet);
        for (int i = 0; i < shown; ++i) {
            const auto& [s, m] = measured[static_cast<std::size_t>(i)];
            p.drawImage(i * cell, 30, s->image.copy(0, top0, column.width(), bottom0 - top0));
            p.setPen(Qt::white);
            p.drawText(i * cell + 4, 12, QString::asprintf("%.0f ms", s->ms));
            p.drawText(i * cell + 4, 26,
                       QString::asprintf("foreign %ld, move %d, blank %d, empty %d", m.foreign, m.contentMove,
                                         m.blankRows, m.emptyBlock));
        }
        p.end();
        sheet.save(QString::fromStdString(out + "/" + name + "-tray-" + tray + "-" + look + "-" + motion + ".png"));
    }
    controller.hide();
    wait(300);
    return 0;
}
