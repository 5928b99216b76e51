#pragma once
// Shared pieces of the panel view tests: a fixed US English formatting in
// UTC, month-grid content, the sample data set as day items, and mouse and
// wheel events with explicit timestamps (so click counting never depends on
// the wall clock).

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "CalendarCore/Links/MeetingLinkDetector.h"
#include "CalendarCore/Planning/AgendaBuilder.h"
#include "CalendarCore/Planning/MonthGridLayout.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "EventService/Sample/SampleDataSet.h"
#include "EventService/Service/EventProjection.h"
#include "Vantrel/Panel/Views/MonthGridView.h"
#include "Vantrel/Panel/Views/PanelViewText.h"
#include "support/QtTestApplication.h"
#include "support/TestDates.h"

namespace vantrel::testsupport {

// The test program's QApplication (offscreen platform), which every file
// that includes this header asks for (support/QtTestApplication.h).
inline QApplication& application()
{
    return *qApp;
}

inline PlatformCalendar usCalendar()
{
    return PlatformCalendar("en_US", PlatformTimeZone::utc(), "gregorian");
}

inline DateRangeFormatting usFormatting()
{
    return DateRangeFormatting("en_US", PlatformTimeZone::utc(), usCalendar());
}

// A Gregorian formatting in another locale, in UTC.
inline DateRangeFormatting localeFormatting(const char* locale)
{
    return DateRangeFormatting(locale, PlatformTimeZone::utc(),
                               PlatformCalendar(locale, PlatformTimeZone::utc(), "gregorian"));
}

inline MonthGridContent gridContent(DayDate month, std::int64_t rows, bool weekNumbers, DayDate today, DayDate selected,
                                    PanelMetrics metrics = PanelMetrics::medium, Weekday first = Weekday::monday,
                                    std::set<Weekday> highlighted = {}, const DateRangeFormatting& f = usFormatting())
{
    MonthGridLayout layout(month, first, rows, today, highlighted, weekNumbers,
                           first == Weekday::monday ? WeekNumbering::iso8601 : WeekNumbering::calendar, f.calendar());
    MonthGridContent c{std::move(layout), selected, metrics, weekNumbers};
    c.weekdaySymbols = f.weekdaySymbols(first, false);
    c.narrowerWeekdaySymbols = PanelViewText::narrowerWeekdaySymbols(first, f);
    c.weekdayNames = PanelViewText::weekdayNames(first, f);
    c.numbers = PanelViewText::gridNumbers(f);
    c.monthTitle = f.monthTitle(month);
    c.palette = PanelPalette::light();
    for (const auto& cell : c.layout.cells())
        c.cellLabels[cell.date] = PanelViewText::cellLabel(cell, 0, 0, cell.date == selected, f);
    return c;
}

inline void sendMouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button, QPointF pos, std::uint64_t timestamp)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widget, &event);
}

inline void moveMouse(QWidget* widget, QPointF pos, std::uint64_t timestamp = 0)
{
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widget, &event);
}

inline void click(QWidget* widget, QPointF pos, std::uint64_t timestamp, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(widget, QEvent::MouseButtonPress, button, pos, timestamp);
    sendMouse(widget, QEvent::MouseButtonRelease, button, pos, timestamp + 10);
}

inline void wheel(QWidget* widget, QPoint pixelDelta, std::uint64_t timestamp,
                  Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    const QPointF pos(10, 10);
    QWheelEvent event(pos, widget->mapToGlobal(pos), pixelDelta, pixelDelta * 2, Qt::NoButton, Qt::NoModifier, phase,
                      false);
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widget, &event);
}

// ICU puts narrow and no-break spaces into times ("9:00\u202FAM"); the
// tests compare with plain blanks.
inline QString blanks(QString text)
{
    return text.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
}

inline std::string blanks(const std::string& text)
{
    return blanks(QString::fromStdString(text)).toStdString();
}

// A left click in the middle of a widget.
inline void clickWidget(QWidget* widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    sendMouse(widget, QEvent::MouseButtonPress, Qt::LeftButton, centre, 1);
    sendMouse(widget, QEvent::MouseButtonRelease, Qt::LeftButton, centre, 2);
}

inline void pressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

// The sample data set laid out around `now`, as the panel's day items.
inline std::vector<DayItem> sampleItems(const PlatformCalendar& calendar, Instant now)
{
    EventProjection::CalendarsByID calendars;
    for (const auto& c : SampleDataSet::calendars())
        calendars.emplace(c.id, c);
    const MeetingLinkDetector detector;
    const DayDate today = DayDate::containing(now, calendar);
    const DayRange range{today.addingDays(-45), today.addingDays(45)};
    std::vector<DayItem> items;
    int n = 0;
    for (auto record : SampleDataSet::records(calendar, now)) {
        ++n;
        if (auto* event = std::get_if<EventRecord>(&record)) {
            event->identifier = "evt-" + std::to_string(n);
            for (auto& item : EventProjection::items(*event, calendars, calendar, detector, range))
                items.push_back(std::move(item));
        } else if (auto* reminder = std::get_if<ReminderRecord>(&record)) {
            reminder->identifier = "rem-" + std::to_string(n);
            for (auto& item : EventProjection::items(*reminder, calendars, calendar, range, detector))
                items.push_back(std::move(item));
        }
    }
    return items;
}

// Where the picture writers write: $VANTREL_PICTURES_DIR, made when
// missing; empty when the variable is not set (the writers then skip).
inline QString picturesDirectory()
{
    const QString directory = QString::fromLocal8Bit(qgetenv("VANTREL_PICTURES_DIR"));
    if (!directory.isEmpty())
        QDir().mkpath(directory);
    return directory;
}

// Calls `draw(shade, palette, size, metrics)` for each look of the panel:
// light and dark, each in the small, medium and large size (the picture
// writers draw them all).
template <typename Draw>
inline void forEachLook(Draw draw)
{
    for (const auto& [shade, palette] :
         {std::pair("light", PanelPalette::light()), std::pair("dark", PanelPalette::dark())}) {
        for (const auto& [size, metrics] :
             {std::pair("small", PanelMetrics::small), std::pair("medium", PanelMetrics::medium),
              std::pair("large", PanelMetrics::large)})
            draw(shade, palette, size, metrics);
    }
}

} // namespace vantrel::testsupport
