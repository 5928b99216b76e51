#pragma once
// The popover beside an agenda row that shows everything known about one
// item: title, day and time (and the time in the event's own zone when its
// offset differs), repeat rule, location (opens an OpenStreetMap search),
// meeting link with Join and Copy, attendees with their answers, calendar,
// notes (NotesBrowser), link, and a footer with Delete, Complete or Reopen
// and Edit. Untrusted texts are plain text. It takes keys while open.
//
// Main thread only.

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "Vantrel/Panel/Model/PanelDataSource.h"
#include "Vantrel/Panel/PanelActions.h"
#include "Vantrel/Panel/Views/PanelPalette.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QUrl;
class QVBoxLayout;

namespace vantrel {

class NotesBrowser;

// What the popover asks of the panel it belongs to: the actions on the item
// it shows, what follows its closing, and the keys it leaves. The panel's
// view wiring (PanelViewWiring) answers in the application. Items are
// copies: an answer may change the model they came from, and close the
// popover.
class DetailActions {
public:
    virtual ~DetailActions() = default;

    // The Join button and Ctrl+J.
    virtual void join(DayItem item) = 0;
    // The Copy link button and Ctrl+Shift+C: the meeting link onto the clipboard.
    virtual void copyLink(DayItem item) = 0;
    // Ctrl+C without a selection in the notes: the item as text onto the clipboard.
    virtual void copyText(DayItem item) = 0;
    // The Edit button, Return, Enter and Ctrl+E.
    virtual void edit(DayItem item) = 0;
    // Delete: none for an item that does not repeat, else the span chosen.
    virtual void remove(DayItem item, std::optional<PanelActions::DeleteSpan> span) = 0;
    // The reply button, with the item's own answer unchanged.
    virtual void respond(DayItem item, DayItem::ParticipationStatus status) = 0;
    // Complete or Reopen: the reminder's new state.
    virtual void setCompleted(DayItem item, bool completed) = 0;
    // Asked once as the popover opens: deleting a repeating item asks first.
    virtual bool isRecurring(DayItem item) const = 0;
    // A link of the item: its location's map search, a link in its notes or its URL.
    virtual void openURL(const QUrl& url) = 0;

    // After the popover closed by itself (a click elsewhere) or by Escape;
    // not after close().
    virtual void onClose() = 0;
    // Keys that neither the popover nor its controls take go on to the
    // panel's keys; true when the panel took the key.
    virtual bool onUnhandledKey(QKeyEvent& event) = 0;

protected:
    DetailActions() = default;
    DetailActions(const DetailActions&) = default;
    DetailActions& operator=(const DetailActions&) = default;
};

// What the popover reads from the panel model when it opens.
struct DetailContext {
    DateRangeFormatting formatting;
    DayDate today;
    PanelMetrics metrics = PanelMetrics::medium;
    PanelPalette palette;
    std::optional<PanelCalendar> calendar; // the item's calendar, when the model has it
    std::string calendarAppName = "Calendar";
};

// The texts of the popover, apart from drawing.
struct EventDetailText {
    static std::string title(const DayItem& item);
    static std::string dateLine(const DayItem& item, DayDate today, const DateRangeFormatting& formatting);
    static std::string rangeLine(const DayItem& item, DayDate today, const DateRangeFormatting& formatting);
    static std::optional<std::string> zoneLine(const DayItem& item, const std::optional<std::string>& zoneIdentifier,
                                               const DateRangeFormatting& formatting);
    static std::string duration(Instant start, Instant end);
    static std::string dayAndTime(Instant at, const DateRangeFormatting& formatting);
    static std::optional<std::string> location(const DayItem& item);
    static bool showsLink(const DayItem& item);
    static std::string displayURL(const std::string& url);
    // An OpenStreetMap search for the location text.
    static std::string mapsURL(const std::string& location);
    static std::string attendeeCount(std::size_t count);
    static std::string attendeeLabel(const PanelEventDetail::Attendee& attendee);
    static std::string replyWord(DayItem::ParticipationStatus status);
    static std::optional<PanelCalendar> fallbackCalendar(const DayItem& item);
};

class EventDetailPopover : public QFrame {
    Q_OBJECT
public:
    static constexpr int attendeeLimit = 20;

    // The actions outlive the popover.
    explicit EventDetailPopover(DetailActions& actions, QWidget* parent = nullptr);
    ~EventDetailPopover() override;

    // Replaces any open popover (without onClose) and shows this item beside
    // the anchor (a global rectangle), on its right when there is room,
    // whole inside the work area of the anchor's screen: sections that do
    // not fit in it (or in popoverMaximumHeight) scroll above the buttons.
    void show(const PanelEventDetail& detail, QRect anchor, DetailContext context);
    // Closes without calling onClose.
    void close();
    // The popover's keys; true when consumed.
    bool handle(QKeyEvent& event);
    bool isOpen() const { return isVisible(); }

    // The panel's look changed: an open popover is drawn anew in it, keeping
    // its size, where it is scrolled to and its footer's state.
    void setPanelPalette(const PanelPalette& palette);

    // The usable area of the screen for an anchor (the part no panel of
    // the desktop takes); by default WindowPlacer's for the anchor's screen.
    void setWorkArea(std::function<QRect(QRect anchor)> area) { workArea_ = std::move(area); }
    // Where a popover of `size` goes beside the anchor inside `area`.
    static QPoint placeBeside(QRect anchor, QSize size, QRect area);

    bool confirmingDelete() const { return confirmingDelete_; }
    void setConfirmingDelete(bool on);
    bool showsCopied() const { return showsCopied_; }
    void flashCopied();

    // The section names shown, in order ("Time", "Repeats", ...), for tests and the snapshot text.
    std::vector<QString> sectionNames() const;
    NotesBrowser* notes() const { return notes_; }
    QWidget* content() const { return content_; }
    const std::optional<PanelEventDetail>& detail() const { return detail_; }
    QPushButton* button(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // A press outside closes the popover, as any popup's does, and then goes
    // on to the application's window it lands on: the second press of a
    // double click on an agenda row reaches the row (the first opened this
    // detail), which opens the editor.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void pressThrough(const QMouseEvent& press);
    // The content, one section at a time; a section the item has nothing for is none.
    void build();
    // Lays the content out at the popover's width; its whole height.
    int fitContent();
    // Sizes the popover to its sections' height and its footer's inside the
    // area (scrolling the sections when they do not fit); returns the whole
    // height they would need.
    int fitSize(int sections, QRect area);
    QRect workArea(QRect anchor) const;
    QWidget* buildTitle();
    QWidget* buildTimeSection();
    QWidget* buildRepeatSection();
    QWidget* buildLocationSection();
    QWidget* buildMeetingSection();
    QWidget* buildAttendeesSection();
    QWidget* attendeeRow(const PanelEventDetail::Attendee& attendee, QWidget* parent);
    QWidget* replyBlock(QWidget* parent);
    QWidget* buildCalendarSection();
    QWidget* buildNotesSection();
    QWidget* buildLinkSection();
    void rebuildFooter();
    // Tab goes through the controls as they stand, from the top.
    void orderTabStops();
    // The footer's buttons: Delete and Edit, or the choices of deleting a
    // repeating event and Cancel.
    QWidget* footerForm(bool confirming);
    QWidget* section(const QString& symbol, const QString& name, QWidget* body);
    // Lines one under the other, as the body of a section.
    QWidget* stack(const std::vector<QWidget*>& widgets);

    std::optional<PanelEventDetail> detail_;
    std::optional<DetailContext> context_;
    DetailActions& actions_;
    bool isRecurring_ = false; // the shown item's, asked as it opened
    bool confirmingDelete_ = false;
    bool showsCopied_ = false;
    bool closingQuietly_ = false;
    QTimer copiedTimer_;
    QScrollArea* scroll_;
    QWidget* content_ = nullptr;
    QWidget* footer_ = nullptr;
    // Holds the footer under the scrolled sections.
    QWidget* footerBar_;
    std::function<QRect(QRect)> workArea_;
    QRect anchor_;
    QPushButton* copyButton_ = nullptr;
    NotesBrowser* notes_ = nullptr;
    std::vector<QString> sections_;
};

} // namespace vantrel
