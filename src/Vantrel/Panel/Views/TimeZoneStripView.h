#pragma once
// The strip of world clocks at the bottom of the panel: one cell for this
// computer's zone and one for each extra zone, four to a row, and a slider
// that moves every clock by a travel offset of -12 to +36 hours in quarter
// hours. A click on a cell copies its time and label as plain text.
//
// Main thread only.

#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/TimeZoneSet.h"
#include "Vantrel/Panel/Views/PanelPalette.h"

class QLabel;
class QPushButton;

namespace vantrel {

struct TimeZoneStripContent {
    std::vector<TimeZoneSet::Clock> clocks;
    std::int64_t travelOffsetMinutes = 0;
    std::string systemZoneIdentifier; // the zone of the panel's calendar
    DateRangeFormatting formatting;
    PanelMetrics metrics = PanelMetrics::medium;
    bool hasKeyboardFocus = false;
    PanelPalette palette;
    friend bool operator==(const TimeZoneStripContent&, const TimeZoneStripContent&) = default;
};

struct TimeZoneStripText {
    static constexpr const char* systemLabel = "This computer";
    static std::string hoursMinutes(std::int64_t minutes, bool isSigned);
    static std::string offsetText(std::int64_t minutes, bool forSpeech);
    static std::string timeString(const TimeZoneSet::Clock& clock, const DateRangeFormatting& formatting);
    static std::string weekday(const TimeZoneSet::Clock& clock, const DateRangeFormatting& formatting);
    static std::string deltaString(const TimeZoneSet::Clock& clock, bool isSystem,
                                   const DateRangeFormatting& formatting);
    static std::string accessibilityLabel(const TimeZoneSet::Clock& clock, bool isSystem,
                                          const DateRangeFormatting& formatting);
    // What a click copies: the time, a blank and the zone's label.
    static std::string copyText(const TimeZoneSet::Clock& clock, const DateRangeFormatting& formatting);
    // The offset of a slider value: the nearest quarter hour (halves away from zero), within -720 ... 2160.
    static std::int64_t snapped(double minutes);
};

// The strip's travel slider; assistive technology reads its offset in words.
// The panel's keys move it: the panel keeps the keyboard, and the slider
// is told when the keyboard is in the strip.
class TravelSlider : public QSlider {
    Q_OBJECT
public:
    explicit TravelSlider(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent) {}
    const QString& spokenValue() const { return spokenValue_; }
    // Tells assistive technology of new words (a description change).
    void setSpokenValue(const QString& text);
    bool hasKeyboardFocus() const { return hasKeyboardFocus_; }
    void setKeyboardFocus(bool on) { hasKeyboardFocus_ = on; }

private:
    QString spokenValue_;
    bool hasKeyboardFocus_ = false;
};

class TimeZoneStripView : public QWidget {
    Q_OBJECT
public:
    TimeZoneStripView(TimeZoneStripContent content, QWidget* parent = nullptr);

    void setContent(TimeZoneStripContent content);
    const TimeZoneStripContent& content() const { return content_; }
    QSize sizeHint() const override;
    // The cells in order; each a button-like widget.
    std::vector<QWidget*> cells() const;
    TravelSlider* slider() const { return slider_; }
    QPushButton* nowButton() const { return nowButton_; }
    // The chip's text, empty when no chip shows.
    QString chipText() const;
    void copyClock(std::size_t index);
    void showFeedback(const QString& text, int milliseconds);

Q_SIGNALS:
    // The slider or "Now" chose a travel offset for the panel model.
    void travelOffsetRequested(std::int64_t minutes);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void updateChip();
    void layoutChildren();

    TimeZoneStripContent content_;
    std::vector<QPointer<QWidget>> cells_;
    TravelSlider* slider_;
    QPushButton* nowButton_;
    QLabel* chip_;
    QString feedback_;
    QTimer feedbackTimer_;
};

} // namespace vantrel
