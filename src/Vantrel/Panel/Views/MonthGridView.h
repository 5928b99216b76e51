#pragma once
// The month grid of the panel: weekday header, six to ten week rows of days
// with an optional week-number column, and a grab handle under the last row
// that drags the number of rows. One widget paints everything and does its
// own hit-testing; it reports clicks, double clicks, context-menu requests,
// hover, horizontal swipes and row-count drags to its MonthGridDelegate and
// never changes the panel's state itself. Its days are exposed to assistive
// technology as accessible children (see MonthGridAccessible); while the
// keyboard is in the grid, a ring goes round the selected day.
//
// Main thread only.

#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "CalendarCore/Planning/AgendaBuilder.h"
#include "CalendarCore/Planning/DayCell.h"
#include "CalendarCore/Planning/MonthGridLayout.h"
#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Time/DayRange.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Vantrel/Panel/Views/PanelPalette.h"

class QVariantAnimation;

namespace vantrel {

// What the grid draws; equal content leaves the widget untouched.
struct MonthGridContent {
    MonthGridLayout layout;
    DayDate selectedDate;
    PanelMetrics metrics = PanelMetrics::medium;
    bool showsWeekNumbers = false;
    std::optional<DayRange> hoveredSpan;
    std::int64_t monthChangeCount = 0;
    std::vector<std::string> weekdaySymbols;
    // The same columns' names in narrower widths, in the order to try them,
    // for a header whose symbols do not fit their columns.
    std::vector<std::vector<std::string>> narrowerWeekdaySymbols;
    std::vector<std::string> weekdayNames;
    // Days and week numbers in the locale's digits (PanelViewText::gridNumbers);
    // a number past its end is written in ASCII digits.
    std::vector<std::string> numbers;
    std::string monthTitle;
    PanelPalette palette; // its accent fills today's disc and strokes the selection ring
    std::unordered_map<DayDate, std::vector<AgendaBuilder::Dot>> dots;
    std::unordered_map<DayDate, std::string> cellLabels;
    // The keyboard is in the grid: a focus ring goes round the selected day,
    // and assistive technology reads that day as the focused element.
    bool hasKeyboardFocus = false;

    friend bool operator==(const MonthGridContent&, const MonthGridContent&) = default;
};

// What the grid's pointer input asks for. The panel's view wiring
// (PanelViewWiring) answers in the application.
class MonthGridDelegate {
public:
    virtual ~MonthGridDelegate() = default;
    virtual void selectDay(DayDate day) = 0;
    virtual void doubleClickDay(DayDate day) = 0;
    // A menu to pop up for a right-clicked day; null shows nothing.
    virtual std::unique_ptr<QMenu> dayMenu(DayDate day) = 0;
    virtual void changeRowCount(std::int64_t rows) = 0;
    virtual void swipeMonth(int months) = 0; // +1 next month, -1 previous
    // The day under the pointer changed; the rectangle is the cell in global
    // (screen) coordinates, empty with no day.
    virtual void hoverCell(std::optional<DayCell> cell, QRect rect) = 0;
    // Any press on the grid (before what it selects).
    virtual void pressGrid() = 0;

protected:
    MonthGridDelegate() = default;
    MonthGridDelegate(const MonthGridDelegate&) = default;
    MonthGridDelegate& operator=(const MonthGridDelegate&) = default;
};

class MonthGridView : public QWidget {
    Q_OBJECT
public:
    struct Geometry {
        double inset = 0;
        double weekColumnWidth = 0;
        double cellWidth = 0;
        double rowHeight = 0;
        double headerHeight = 0;
        std::int64_t rowCount = 0;
        double firstColumnX() const { return inset + weekColumnWidth; }
        double gridBottom() const { return headerHeight + rowHeight * static_cast<double>(rowCount); }
        QRectF cellRect(std::int64_t row, std::int64_t column) const;
    };

    // A second press within the desktop's double-click interval and a few
    // pixels of the first counts up; a third makes a triple click.
    static constexpr int clickSlop = 4;
    // The cross-fade from the old month to the new one.
    static constexpr double monthFadeSeconds = 0.12;
    // Frame steps of that fade.
    static constexpr double monthFadeFrameSeconds = 1.0 / 60.0;

    // Horizontal wheel deltas that add up to this many pixels change the month once.
    static constexpr double swipeThreshold = 40;
    // A gap this long between wheel events ends a swipe.
    static constexpr std::int64_t swipeGapMilliseconds = 300;

    explicit MonthGridView(MonthGridContent content, QWidget* parent = nullptr);
    ~MonthGridView() override;

    const MonthGridContent& content() const { return content_; }
    // Stores new content and redraws, only when it differs from the shown one.
    void setContent(MonthGridContent content);
    // Who answers the grid's input; null: nothing does. It outlives the view.
    void setDelegate(MonthGridDelegate* delegate) { delegate_ = delegate; }
    // What drives the month fade: frame steps posted on `main` (which must
    // outlive the view) and a monotonic clock in seconds. Without one a month
    // change shows at once.
    void setAnimationDriver(Executor& main, std::function<double()> clockSeconds);
    // The month fade's progress, eased, from 0 (old month only) to 1; none when no fade runs.
    std::optional<double> monthFadeProgress() const;

    Geometry geometry() const;
    // The day under a point in widget coordinates; none outside the days.
    std::optional<DayCell> cellAt(QPointF point) const;
    // The band under the last row that drags the row count.
    QRectF handleZone() const;
    QRectF handleRect() const;

    // What the grid writes for a day of the month or a week number.
    QString numberText(std::int64_t number) const;
    // The weekday header's texts, one per column, each as wide as its column
    // at most: the symbols when all of them fit, else the first narrower list
    // whose names all fit, else the list whose widest name is narrowest with
    // each name elided to its column. Empty without seven symbols.
    std::vector<QString> weekdayHeaderTexts() const;
    // The header's font.
    QFont weekdayHeaderFont() const;

    std::optional<DayCell> hoveredCell() const { return hoveredCell_; }
    bool isHandleHovered() const { return handleHovered_; }
    bool isDragging() const { return dragStart_.has_value(); }
    double weekColumnProgress() const { return weekColumnProgress_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Accessible elements in reading order: weekday headers, then row by row
    // the week number (when shown) and the days, then the handle.
    struct AccessibleElement {
        enum class Kind { header, week, day, handle };
        Kind kind = Kind::day;
        std::string key;
        std::string name;
        QRect rect; // widget coordinates
        std::optional<DayDate> date;
    };
    std::vector<AccessibleElement> accessibleElements() const;
    // The key of a day's element.
    static std::string dayKey(DayDate date);
    QString accessibleName() const;
    // What pressing a day element does: selects the day.
    void pressAccessibleDay(DayDate date);

signals:
    void accessibleElementsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void contentDidChange(const MonthGridContent& old);
    void startMonthFade();
    void stepMonthFade();
    void paintGrid(QPainter& painter);
    void animateWeekColumn(double target);
    void updateHover(QPointF point);
    void setHovered(std::optional<DayCell> cell);
    void drawCell(QPainter& painter, const DayCell& cell, const QRectF& rect) const;
    int clickCount(const QMouseEvent* event);

    MonthGridContent content_;
    MonthGridDelegate& delegate() const;

    MonthGridDelegate* delegate_ = nullptr;
    double weekColumnProgress_ = 0;
    QPointer<QVariantAnimation> columnAnimation_;
    Executor* animationMain_ = nullptr;
    std::function<double()> clockSeconds_;
    struct MonthFade {
        QPixmap from; // the old month as it was drawn
        double start = 0;
        Executor::TaskId step = 0;
    };
    std::optional<MonthFade> monthFade_;
    std::optional<DayCell> hoveredCell_;
    bool handleHovered_ = false;
    struct DragStart {
        double y = 0;
        std::int64_t rows = 0;
    };
    std::optional<DragStart> dragStart_;
    double swipeAccumulated_ = 0;
    bool swipeFired_ = false;
    std::optional<std::uint64_t> lastWheelTimestamp_;
    struct LastPress {
        std::uint64_t timestamp = 0;
        QPointF position;
        int count = 0;
    };
    std::optional<LastPress> lastPress_;
    LifetimeGuard guard_;
};

} // namespace vantrel
