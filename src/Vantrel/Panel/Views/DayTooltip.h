#pragma once
// The card that lists a day's items when the pointer rests on a day of the
// month grid. DayTooltipView draws the card; DayTooltipController owns its
// window (a tool-tip window that takes neither mouse nor keyboard) and the
// timing: the first card shows 0.6 s after the pointer settles, later days
// swap at once, and for 1 s after a card hides the next one shows without
// delay. A selected day is suppressed until another day's card shows. The
// card fades in and out over 0.08 s (a Qt animation of its opacity; the
// window leaves the screen 0.08 s after the hide, on the executor), at once
// with reduced motion.
//
// Timing runs on an Executor (the main queue; a ManualExecutor in tests)
// and a clock in seconds. Main thread only.

#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "CalendarCore/Planning/AgendaBuilder.h"
#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Vantrel/Panel/Views/PanelPalette.h"

namespace vantrel {

class DayTooltipView : public QWidget {
    Q_OBJECT
public:
    DayTooltipView(AgendaBuilder::TooltipContent content, PanelMetrics metrics, DateRangeFormatting formatting,
                   PanelPalette palette, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // Every row's time text ("all-day" or the start time) and the width of
    // the column they share, right-aligned.
    std::vector<QString> timeTexts() const;
    double timeWidth() const;
    // "3 more", the count in the locale's digits as the grid writes its days.
    static QString moreText(std::int64_t count, const DateRangeFormatting& formatting);
    // Rounded only under a compositing manager (read when the card is made).
    void setCompositing(bool compositing);
    bool compositing() const { return compositing_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double textSize() const { return metrics_.secondaryFont(); }
    AgendaBuilder::TooltipContent content_;
    PanelMetrics metrics_;
    DateRangeFormatting formatting_;
    PanelPalette palette_;
    bool compositing_ = true;
};

class DayTooltipController {
public:
    static constexpr double delaySeconds = 0.6;
    static constexpr double warmSeconds = 1.0;
    static constexpr double fadeSeconds = 0.08;
    static constexpr double cellGap = 4;
    static constexpr double screenMargin = 4;

    DayTooltipController(Executor& mainQueue, std::function<double()> clockSeconds);
    ~DayTooltipController();
    DayTooltipController(const DayTooltipController&) = delete;
    DayTooltipController& operator=(const DayTooltipController&) = delete;

    // Sources, filled by the panel controller.
    std::function<std::optional<AgendaBuilder::TooltipContent>(DayDate)> content =
        [](DayDate) -> std::optional<AgendaBuilder::TooltipContent> { return std::nullopt; };
    std::function<PanelMetrics()> metrics = [] { return PanelMetrics::medium; };
    std::function<DateRangeFormatting()> formatting;
    std::function<PanelPalette()> palette = [] { return PanelPalette::light(); };

    // The day under the pointer (none when there is none) and its cell in global coordinates.
    void hover(std::optional<DayDate> day, QRect cellRect);
    void hide();
    // The panel controller sets the day it selects before calling hide().
    std::optional<DayDate> suppressedDay;

    std::optional<DayDate> shownDay() const { return shownDay_; }
    bool isPending() const { return pending_ != 0; }
    bool isVisible() const;
    QWidget* window() const { return window_.get(); }
    // The running fade of the card's opacity (0.08 s), none when still.
    QPropertyAnimation* fade() const { return fade_; }

    // The card's top-left corner for a card of `size` next to a cell: 4
    // below it, or 4 above when it would leave the screen's available area,
    // held 4 inside that area sideways.
    static QPoint origin(QSize size, QRect cellRect, QRect availableArea);
    static QRect availableAreaFor(QRect cellRect);

private:
    void present(DayDate day, const AgendaBuilder::TooltipContent& content, QRect cellRect);
    void cancelPending();
    // Animates the window's opacity over fadeSeconds from where it is.
    void fadeTo(double opacity);
    void stopFade();

    Executor& mainQueue_;
    std::function<double()> clock_;
    std::unique_ptr<QWidget> window_;
    QPointer<QPropertyAnimation> fade_;
    Executor::TaskId pending_ = 0;
    Executor::TaskId fadeOut_ = 0;
    std::optional<DayDate> shownDay_;
    double warmUntil_ = 0;
    LifetimeGuard guard_;
};

} // namespace vantrel
