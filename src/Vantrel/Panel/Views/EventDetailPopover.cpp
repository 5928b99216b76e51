/*
 * Turns an agenda item into texts and widgets of a popup, and passes what the user does there on
 * to DetailActions. show() stores the item with its context, build() makes the sections and the
 * footer from them, and fitContent(), fitSize() and placeBeside() then size and place the popup,
 * in that order. Asking before a delete rebuilds just the footer; a new palette rebuilds the whole
 * content. Hiding empties detail_, so the click handlers that need the item hold their own copy.
 * Keys are tried in handle() first and then offered to the panel.
 */
#include "Vantrel/Panel/Views/EventDetailPopover.h"
#include "CalendarCore/Support/UntrustedText.h"
#include "Vantrel/Shell/AccessibleRoles.h"

#include "Vantrel/Panel/Views/AgendaRowText.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "CalendarCore/Links/NotesHTML.h"
#include "Platform/Log.h"
#include "Vantrel/Panel/PanelKeyInput.h"
#include "Vantrel/Panel/Views/GlyphLabel.h"
#include "Vantrel/Panel/Views/LineLimitedLabel.h"
#include "Vantrel/Panel/Views/NotesRenderer.h"
#include "Vantrel/Panel/Views/PanelViewText.h"
#include "Vantrel/Panel/Views/PlainText.h"
#include "Vantrel/Panel/Views/ProminentButton.h"
#include "Vantrel/Panel/Views/WordElidedLabel.h"
#include "Vantrel/Shell/ReducedMotion.h"
#include "Vantrel/Shell/WindowPlacer.h"

namespace vantrel {

namespace {

using Kind = PanelKeyMap::Command::Kind;

// buildNotesSection() and footerForm() work out their free width from these numbers by hand, so a
// change to the margins in build() or section() has to be carried over there.
constexpr int outerPadding = 16;
constexpr int sectionSpacing = 10;
constexpr int symbolWidth = 16;
constexpr int symbolGap = 8;
// The footer: a row 36 high, 4 below the content, its buttons 8 apart; the
// choices of deleting a repeating event, when one above the other, 6 apart.
constexpr int footerGap = 4;
constexpr int footerRowHeight = 36;
constexpr int footerSpacing = 8;
constexpr int footerChoiceSpacing = 6;

// A footer button. The style rings a raised button that has the keyboard;
// a flat one (Delete, Cancel) draws that ring itself, in the same places:
// once the keyboard moved the focus.
class FooterButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The ring is painted after the button so that it lies on top. Raised buttons are left
        // out, as the style already rings them.
        QPushButton::paintEvent(event);
        if (!isFlat() || !hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        // The pen is 1.5 wide, so an inset of 1.25 leaves the ring's outer edge 0.5 inside the
        // button and it is not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25), 4, 4);
    }
};

// A wrapping plain-text label that acts on a click.
class ClickableLabel : public QLabel {
public:
    ClickableLabel(const QString& text, std::function<void()> onClick, QWidget* parent)
        : QLabel(parent), onClick_(std::move(onClick))
    {
        PlainText::set(this, text);
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepted for whichever button was pressed, so the press does not travel on to the
        // widgets below the label; the left one acts, and on press rather than release.
        event->accept();
        if (event->button() == Qt::LeftButton)
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// The look of the popover's texts: the font, the colour, selectable.
template <typename Label>
Label* styled(Label* l, const QFont& font, const QColor& colour)
{
    // Changes one colour in the label's own palette and keeps the rest. Returning the same pointer
    // with its concrete type lets callers style a label in the expression that creates it.
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// The parent may be null: stack() or section() then adopts the label. Names pass wrap as false
// where they share a row with a glyph or a dot.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent, bool wrap = true)
{
    auto* l = new QLabel(parent);
    PlainText::set(l, text);
    l->setWordWrap(wrap);
    return styled(l, font, colour);
}

QFont bodyFont(const DetailContext& context)
{
    return PanelPalette::font(context.metrics.popoverBodyFont());
}

QFont secondaryFont(const DetailContext& context)
{
    return PanelPalette::font(context.metrics.secondaryFont());
}

} // namespace

// ----- texts -----

std::string EventDetailText::title(const DayItem& item)
{
    return item.title.empty() ? "Untitled" : isolatedText(item.title);
}

// Goes by the day the item is listed under, not by its start. The distance counts from today, so
// an item on the 9th is -1 when today is the 10th and reads "Yesterday"; beyond one day either way
// the date stands alone.
std::string EventDetailText::dateLine(const DayItem& item, DayDate today, const DateRangeFormatting& f)
{
    const std::int64_t d = today.daysTo(item.day);
    const std::string date = PanelViewText::fullDate(item.day, f);
    if (d == -1)
        return "Yesterday, " + date;
    if (d == 0)
        return "Today, " + date;
    if (d == 1)
        return "Tomorrow, " + date;
    return date;
}

// Seconds are dropped, not rounded. 45 gives "45 min", 60 gives "1 h" and 90 gives "1 h 30 min".
std::string EventDetailText::duration(Instant start, Instant end)
{
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(end - start).count();
    if (minutes <= 59)
        return std::to_string(minutes) + " min";
    const auto h = minutes / 60, r = minutes % 60;
    return r == 0 ? std::to_string(h) + " h" : std::to_string(h) + " h " + std::to_string(r) + " min";
}

std::string EventDetailText::dayAndTime(Instant at, const DateRangeFormatting& f)
{
    return f.format(at, "EEEdMMMjm");
}

// Reminders are settled first, since just their start is shown. What is left is an all-day range,
// a range within one day with its duration, or two full dates with times.
std::string EventDetailText::rangeLine(const DayItem& item, DayDate today, const DateRangeFormatting& f)
{
    const PlatformCalendar& c = f.calendar();
    if (item.isReminder)
        return item.isAllDay ? "No time" : f.timeString(item.start, false);
    if (item.isAllDay) {
        const DayDate s = DayDate::containing(item.start, c);
        // The end of an all-day item is exclusive, so one second is taken off. From the 5th at
        // 0:00 to the 7th at 0:00 the last day is the 6th; for a single day, or an end not after
        // the start, s >= e holds and no range is written.
        const DayDate e = DayDate::containing(item.end - std::chrono::seconds(1), c);
        return s >= e ? "All day" : "All day, " + f.dateRangeString(s, e, today);
    }
    // Compares calendar days, not length: 22:00 to midnight ends on the next day, so both ends get
    // their weekday and date.
    if (DayDate::containing(item.start, c) == DayDate::containing(item.end, c))
        return f.timeString(item.start, false) + " to " + f.timeString(item.end, false) + " (" +
               duration(item.start, item.end) + ")";
    return dayAndTime(item.start, f) + " to " + dayAndTime(item.end, f);
}

// Gives the item's times in its own zone, and nothing when that would tell the reader no more: for
// all-day items, for an unknown zone, or when both zones have the same offset at the start, even
// under different names.
std::optional<std::string> EventDetailText::zoneLine(const DayItem& item, const std::optional<std::string>& id,
                                                     const DateRangeFormatting& f)
{
    if (item.isAllDay || !id)
        return std::nullopt;
    const auto zone = PlatformTimeZone::named(*id);
    if (!zone || zone->secondsFromGMT(item.start) == f.calendar().timeZone().secondsFromGMT(item.start))
        return std::nullopt;
    // Both the formatter and its calendar get the item's zone; the locale stays the reader's, so
    // the times look like the others.
    const DateRangeFormatting g(f.locale(), *zone, f.calendar().withLocale(f.locale()).withTimeZone(*zone));
    std::string city;
    std::size_t at = 0;
    // Keeps the last part that is not empty: "America/Argentina/Buenos_Aires" ends as
    // "Buenos_Aires", and the underscore becomes a space further down. The <= lets a trailing
    // slash produce one empty part and then stop.
    while (at <= id->size()) {
        const std::size_t slash = id->find('/', at);
        const std::string part = id->substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        if (!part.empty())
            city = part;
        if (slash == std::string::npos)
            break;
        at = slash + 1;
    }
    // Reached when the identifier has no part besides slashes; the whole of it is then used.
    if (city.empty())
        city = *id;
    std::replace(city.begin(), city.end(), '_', ' ');
    return g.timeString(item.start, false) + " to " + g.timeString(item.end, false) + " in " + city;
}

// None for a missing or blank location, which makes buildLocationSection() leave its section out.
std::optional<std::string> EventDetailText::location(const DayItem& item)
{
    if (!item.location)
        return std::nullopt;
    const std::string loc = AgendaRowText::trimmed(*item.location);
    if (loc.empty())
        return std::nullopt;
    // A location that contains the meeting's link is dropped whole, even with other text around
    // it, as the meeting section already offers that link.
    if (item.meetingLink && loc.find(item.meetingLink->url) != std::string::npos)
        return std::nullopt;
    return loc;
}

// The comparison is exact: a URL that differs from the meeting link in a single character gets its
// own section.
bool EventDetailText::showsLink(const DayItem& item)
{
    return item.url && !item.url->empty() && (!item.meetingLink || item.meetingLink->url != *item.url);
}

// A shortened form for reading: scheme, port and fragment are left out, and so is a path that is
// just a slash. It is not fit for opening; buildLinkSection() keeps the full URL for the click and
// the tooltip.
std::string EventDetailText::displayURL(const std::string& url)
{
    const QUrl u(PlainText::from(url));
    QString host = u.host();
    if (host.startsWith(QStringLiteral("www.")))
        host = host.mid(4);
    QString out = host;
    const QString path = u.path();
    if (path != QStringLiteral("/"))
        out += path;
    if (u.hasQuery())
        out += QStringLiteral("?") + u.query();
    return out.toStdString();
}

std::string EventDetailText::mapsURL(const std::string& location)
{
    QUrl url(QStringLiteral("https://www.openstreetmap.org/search"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("query"), PlainText::from(location));
    url.setQuery(query);
    // Full encoding turns spaces and non-ASCII letters into percent escapes, so the result is
    // plain ASCII.
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::string EventDetailText::attendeeCount(std::size_t count)
{
    return count == 1 ? "1 attendee" : std::to_string(count) + " attendees";
}

// The spoken form of an attendee row, where the glyph's meaning has to be a word. Statuses other
// than the three named here count as not replied.
std::string EventDetailText::attendeeLabel(const PanelEventDetail::Attendee& a)
{
    using S = DayItem::ParticipationStatus;
    const char* word = a.status == S::accepted    ? "accepted"
                       : a.status == S::declined  ? "declined"
                       : a.status == S::tentative ? "tentative"
                                                  : "not replied";
    return isolatedText(a.name) + ", " + word + (a.isOrganiser ? ", organiser" : "");
}

std::string EventDetailText::replyWord(DayItem::ParticipationStatus status)
{
    using S = DayItem::ParticipationStatus;
    return status == S::accepted    ? "Accepted"
           : status == S::declined  ? "Declined"
           : status == S::tentative ? "Maybe"
                                    : "Not replied";
}

// Builds a calendar from what the item itself carries, for when the context has none. Without a
// title there is nothing to show, and the section is left out.
std::optional<PanelCalendar> EventDetailText::fallbackCalendar(const DayItem& item)
{
    if (item.calendarTitle.empty())
        return std::nullopt;
    return PanelCalendar{item.calendarIdentifier, item.calendarTitle, item.calendarColor, item.isReminder, "", false};
}

// ----- popover -----

EventDetailPopover::EventDetailPopover(DetailActions& actions, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint), actions_(actions), scroll_(new QScrollArea(this)),
      footerBar_(new QWidget(this))
{
    AccessibleRoles::install(); // a dialog named by the item's title
    setFrameShape(QFrame::NoFrame);
    // A press outside goes on once, from mousePressEvent, on every platform.
    setAttribute(Qt::WA_NoMouseReplay);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll_, 1);
    // The buttons stay under the sections, outside what scrolls: a popover
    // taller than its room scrolls its sections and keeps them in view.
    auto* bar = new QVBoxLayout(footerBar_);
    bar->setContentsMargins(outerPadding, 0, outerPadding, outerPadding);
    bar->setSpacing(0);
    layout->addWidget(footerBar_, 0);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Tab goes from control to control; the scrolled sections are no stop
    // of their own (the wheel and the bar scroll them).
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content's size is set by fitContent(); a resizable widget would be stretched to the
    // viewport instead.
    scroll_->setWidgetResizable(false);
    // The text goes back once after the last copy. The button is tested because build() may have
    // removed it while the timer was running.
    copiedTimer_.setSingleShot(true);
    connect(&copiedTimer_, &QTimer::timeout, this, [this] {
        showsCopied_ = false;
        if (copyButton_)
            copyButton_->setText(QStringLiteral("Copy link"));
    });
}

EventDetailPopover::~EventDetailPopover() = default;

void EventDetailPopover::show(const PanelEventDetail& detail, QRect anchor, DetailContext context)
{
    // Must come before detail_ is set: hiding clears detail_, so closing later would throw away
    // the new item. Closing this way does not report onClose, since the popover is only changing
    // its item.
    close();
    detail_ = detail;
    context_ = std::move(context);
    // Asked once per item; the Delete button and the delete key both read the stored answer.
    isRecurring_ = actions_.isRecurring(detail.item);
    confirmingDelete_ = false;
    showsCopied_ = false;
    copiedTimer_.stop();
    build();

    anchor_ = anchor;
    const QRect area = workArea(anchor);
    // The order matters: fitContent() gives the sections their height, fitSize() sets the
    // popover's size from it, and placeBeside() reads that size.
    const int fitting = fitSize(fitContent(), area);
    move(placeBeside(anchor, size(), area));
    QFrame::show();
    // The popover takes the keyboard: assistive technology reads its title
    // (its name), and Tab goes on to its controls.
    setFocus(Qt::PopupFocusReason);
    Log::debug([this, fitting] {
        return "popover: " + detail_->item.title + " " + Log::text(Size{double(width()), double(height())}) +
               " fitting " + Log::text(double(fitting)) + ", shown " + Log::text(isVisible());
    });
}

// Returns the height the content would like, which may be more than the height set. With 520 of
// sections, a footer of 56 and a limit of 500, it returns 576, sets 500 and turns the scroll bar
// on.
int EventDetailPopover::fitSize(int sections, QRect area)
{
    const PanelMetrics& m = context_->metrics;
    const int popoverWidth = static_cast<int>(m.popoverWidth());
    const int footerHeight = footer_ ? footerBar_->sizeHint().height() : 0;
    const int fitting = sections + footerHeight;
    // The whole popover lies in the work area of the anchor's screen: at
    // most its usable height, and no taller than popoverMaximumHeight.
    const int maxHeight = std::min(static_cast<int>(m.popoverMaximumHeight()), area.height());
    const bool scrolls = fitting > maxHeight;
    scroll_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int scrollBarWidth = scrolls ? scroll_->verticalScrollBar()->sizeHint().width() : 0;
    // The scroll bar's width is added to the popover, so the sections keep the width they were
    // measured at and nothing is cut on the right.
    setFixedSize(popoverWidth + scrollBarWidth, std::min(fitting, maxHeight));
    return fitting;
}

int EventDetailPopover::fitContent()
{
    const int popoverWidth = static_cast<int>(context_->metrics.popoverWidth());
    // The width is fixed before measuring, since the wrapping texts take their height from it.
    content_->setFixedWidth(popoverWidth);
    content_->adjustSize();
    // heightForWidth() is negative when nothing in the layout depends on the width; the size hint
    // is used then.
    const int fitting = content_->layout()->heightForWidth(popoverWidth) > 0
                            ? content_->layout()->heightForWidth(popoverWidth)
                            : content_->sizeHint().height();
    content_->setFixedHeight(fitting);
    return fitting;
}

// A function set in workArea_ answers first. Otherwise the screen under the anchor's centre
// counts, then the primary one, for an anchor that lies off the screens, and a fixed rectangle
// when there is none.
QRect EventDetailPopover::workArea(QRect anchor) const
{
    if (workArea_)
        return workArea_(anchor);
    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 1440, 900);
    return WindowPlacer::toQRect(WindowPlacer::areaOn(screen, WindowPlacer::monitors()));
}

// In an area of 1000 x 800 at the origin, a 320 x 400 popover for an anchor at (700, 600) that is
// 200 wide would end at 904 + 320 = 1224. It goes left, to 700 - 4 - 320 = 376, and is lifted from
// 600 to 800 - 400 = 400.
QPoint EventDetailPopover::placeBeside(QRect anchor, QSize size, QRect area)
{
    // On the anchor's right when there is room, else on its left; from the
    // anchor's top down, lifted as far as the area's bottom needs; always
    // inside the area.
    const int gap = 4;
    const int areaRight = area.x() + area.width();
    const int areaBottom = area.y() + area.height();
    int x = anchor.x() + anchor.width() + gap;
    if (x + size.width() > areaRight)
        x = anchor.x() - gap - size.width();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow; a popover larger than the area then starts at the area's left edge.
    x = std::clamp(x, area.x(), std::max(area.x(), areaRight - size.width()));
    const int y = std::clamp(anchor.y(), area.y(), std::max(area.y(), areaBottom - size.height()));
    return QPoint(x, y);
}

// Repaints an open popover by building its widgets anew. The size and place stay, and so does a
// delete question, as build() makes the footer from confirmingDelete_. Before the first show()
// there is no context to change.
void EventDetailPopover::setPanelPalette(const PanelPalette& palette)
{
    if (!context_ || context_->palette == palette)
        return;
    context_->palette = palette;
    if (!detail_)
        return; // the next show() brings its own
    const int scrolled = scroll_->verticalScrollBar()->value();
    build();
    fitContent();
    // Set after fitContent(): the new content needs its height first, or the scroll bar would have
    // no range and drop the value.
    scroll_->verticalScrollBar()->setValue(scrolled);
}

// Puts a symbol before the body and takes the body over as a child of the row. The name goes to
// assistive technology and into sections_, so sectionNames() lists the sections in the order they
// were built.
QWidget* EventDetailPopover::section(const QString& symbol, const QString& name, QWidget* body)
{
    const PanelPalette& pal = context_->palette;
    auto* row = new QWidget(content_);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(symbolGap);
    auto* glyph = new GlyphLabel(symbol, 12, pal.secondary, row);
    glyph->setFixedWidth(symbolWidth);
    // As high as one line of body text, so the glyph lines up with the first line when the body
    // has several.
    glyph->setFixedHeight(QFontMetrics(PanelPalette::font(context_->metrics.popoverBodyFont())).height());
    h->addWidget(glyph, 0, Qt::AlignTop);
    body->setParent(row);
    h->addWidget(body, 1);
    row->setAccessibleName(name);
    sections_.push_back(name);
    return row;
}

void EventDetailPopover::build()
{
    // The old widgets go before new ones are made, and the pointers into them are cleared at once:
    // copiedTimer_ and handle() test those pointers later. footer_ stays null for a read-only
    // item, which rebuildFooter() and fitSize() check.
    delete content_;
    delete footer_;
    sections_.clear();
    notes_ = nullptr;
    copyButton_ = nullptr;
    footer_ = nullptr;
    const PanelPalette& pal = context_->palette;
    QPalette framePalette = pal.qtPalette();
    framePalette.setColor(QPalette::Base, pal.windowBackground);
    setPalette(framePalette);
    setAutoFillBackground(true);

    content_ = new QWidget();
    content_->setPalette(framePalette);
    content_->setAccessibleName(PlainText::from(EventDetailText::title(detail_->item)));
    setAccessibleName(content_->accessibleName());
    auto* v = new QVBoxLayout(content_);
    // Without a footer below, the sections end with the popover's padding;
    // with one, with the spacing between sections.
    v->setContentsMargins(outerPadding, outerPadding, outerPadding,
                          detail_->isReadOnly ? outerPadding : sectionSpacing);
    v->setSpacing(sectionSpacing);
    // Each section is there only when the item has something to show in it.
    const auto add = [v](QWidget* row) {
        if (row)
            v->addWidget(row);
    };
    add(buildTitle());
    add(buildTimeSection());
    add(buildRepeatSection());
    add(buildLocationSection());
    add(buildMeetingSection());
    add(buildAttendeesSection());
    add(buildCalendarSection());
    add(buildNotesSection());
    add(buildLinkSection());
    footerBar_->setPalette(framePalette);
    // A hidden bar takes no space in the layout, so a read-only item's sections reach down to the
    // popover's edge.
    footerBar_->setVisible(!detail_->isReadOnly);
    if (!detail_->isReadOnly) {
        footer_ = new QWidget(footerBar_);
        auto* f = new QVBoxLayout(footer_);
        f->setContentsMargins(0, footerGap, 0, 0);
        f->setSpacing(0);
        footerBar_->layout()->addWidget(footer_);
        rebuildFooter();
    }
    v->addStretch(0);
    // The scroll area takes ownership of content_, which had no parent until here.
    scroll_->setWidget(content_);
    // Needed although rebuildFooter() has done it too: tab order links widgets of one window, and
    // content_ joined the popover's window just now.
    orderTabStops();
}

void EventDetailPopover::orderTabStops()
{
    // The sections' controls from the top, then the footer's: Qt's own
    // order would follow when each joined the popover (the footer first).
    std::vector<QWidget*> stops{this};
    for (const QWidget* part : {content_, footer_}) {
        if (!part)
            continue;
        // Labels with selectable text take focus by click but not by Tab, so this test leaves them
        // out.
        for (QWidget* control : part->findChildren<QWidget*>())
            if (control->focusPolicy() & Qt::TabFocus)
                stops.push_back(control);
    }
    // Linked from the front in pairs, because each call moves the second widget to just behind the
    // first.
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

// Adopts the widgets given to it, which is why callers can create them with a null parent.
QWidget* EventDetailPopover::stack(const std::vector<QWidget*>& widgets)
{
    auto* w = new QWidget(content_);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(3);
    for (QWidget* child : widgets) {
        child->setParent(w);
        l->addWidget(child);
    }
    return w;
}

QWidget* EventDetailPopover::buildTitle()
{
    const PanelMetrics& m = context_->metrics;
    const QString text = PlainText::from(EventDetailText::title(detail_->item));
    // At most three lines, the last cut with "…"; a right-to-left title
    // reads from the right edge.
    auto* title = styled(new LineLimitedLabel(text, 3, content_),
                         PanelPalette::font(m.popoverTitleFont(), QFont::DemiBold), context_->palette.label);
    title->setContentsMargins(0, 0, 0, 2);
    return title;
}

QWidget* EventDetailPopover::buildTimeSection()
{
    const DayItem& item = detail_->item;
    const DetailContext& ctx = *context_;
    const QFont body = bodyFont(ctx);
    std::vector<QWidget*> lines{plainLabel(PlainText::from(EventDetailText::dateLine(item, ctx.today, ctx.formatting)),
                                           body, ctx.palette.label, nullptr),
                                plainLabel(PlainText::from(EventDetailText::rangeLine(item, ctx.today, ctx.formatting)),
                                           body, ctx.palette.label, nullptr)};
    // The third line appears just when the item's zone tells a different time from the reader's.
    if (auto zone = EventDetailText::zoneLine(item, detail_->timeZoneIdentifier, ctx.formatting))
        lines.push_back(plainLabel(PlainText::from(*zone), secondaryFont(ctx), ctx.palette.secondary, nullptr));
    return section(QStringLiteral("clock"), QStringLiteral("Time"), stack(lines));
}

QWidget* EventDetailPopover::buildRepeatSection()
{
    const auto& description = detail_->recurrenceDescription;
    if (!description || description->empty())
        return nullptr;
    return section(QStringLiteral("repeat"), QStringLiteral("Repeats"),
                   stack({plainLabel(PlainText::from(*description), secondaryFont(*context_),
                                     context_->palette.secondary, nullptr)}));
}

// The location opens an OpenStreetMap search.
QWidget* EventDetailPopover::buildLocationSection()
{
    const auto location = EventDetailText::location(detail_->item);
    if (!location)
        return nullptr;
    // The click handler keeps its own copy of the address, as it runs long after this function's
    // locals are gone.
    const std::string url = EventDetailText::mapsURL(*location);
    auto* label = new ClickableLabel(
        PlainText::untrusted(*location), [this, url] { actions_.openURL(QUrl(PlainText::from(url))); }, nullptr);
    label->setFont(bodyFont(*context_));
    label->setToolTip(QStringLiteral("Open in OpenStreetMap"));
    return section(QStringLiteral("mappin.and.ellipse"), QStringLiteral("Location"), stack({label}));
}

// The provider's name with Join and Copy link.
QWidget* EventDetailPopover::buildMeetingSection()
{
    const auto& link = detail_->item.meetingLink;
    if (!link)
        return nullptr;
    auto* w = new QWidget(content_);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // The buttons keep their size; a long provider name gives way.
    auto* provider = new WordElidedLabel(PlainText::from(link->providerName), w);
    provider->setFont(bodyFont(*context_));
    QPalette providerPalette = provider->palette();
    providerPalette.setColor(QPalette::WindowText, context_->palette.label);
    provider->setPalette(providerPalette);
    provider->setObjectName(QStringLiteral("meetingProvider"));
    h->addWidget(provider, 1);
    h->addSpacing(4);
    // Prominent: filled with the accent, as the agenda row's Join.
    auto* join = new ProminentButton(QStringLiteral("Join"), context_->palette.accent, w);
    join->setObjectName(QStringLiteral("joinButton"));
    join->setToolTip(withPanelKey(QStringLiteral("Join"), Kind::joinNextMeeting));
    // The item is copied into the handler, so it stays whole even if joining closes the popover
    // and empties detail_. The same holds for the copy button below.
    connect(join, &QPushButton::clicked, this, [this, item = detail_->item] { actions_.join(item); });
    // Its quiet companion: the same capsule, as high as Join.
    copyButton_ = new BorderedPillButton(showsCopied_ ? QStringLiteral("Copied") : QStringLiteral("Copy link"),
                                         context_->palette.windowBackground, context_->palette.label, w);
    copyButton_->setToolTip(withPanelKey(QStringLiteral("Copy the meeting link"), Kind::agendaCopyLink));
    copyButton_->setFocusPolicy(Qt::TabFocus);
    connect(copyButton_, &QPushButton::clicked, this, [this, item = detail_->item] {
        actions_.copyLink(item);
        flashCopied();
    });
    // Small controls: as wide as their longest label and a little
    // padding (the style's own minimum would leave the name no room).
    const auto compact = [](QPushButton* button, std::initializer_list<QString> labels) {
        int widest = 0;
        for (const QString& label : labels)
            widest = std::max(widest, button->fontMetrics().horizontalAdvance(label));
        button->setFixedWidth(widest + 2 * 10);
    };
    // Both texts are measured, so the button keeps its width when "Copy link" changes to "Copied"
    // and back.
    compact(copyButton_, {QStringLiteral("Copy link"), QStringLiteral("Copied")});
    h->addWidget(join);
    h->addWidget(copyButton_);
    return section(QStringLiteral("video"), QStringLiteral("Meeting"), w);
}

// The count, the first attendees with their answers, and the user's own reply.
QWidget* EventDetailPopover::buildAttendeesSection()
{
    const PanelEventDetail& d = *detail_;
    if (d.attendees.empty())
        return nullptr;
    const PanelPalette& pal = context_->palette;
    auto* w = new QWidget(content_);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(3);
    l->addWidget(plainLabel(PlainText::from(EventDetailText::attendeeCount(d.attendees.size())), bodyFont(*context_),
                            pal.label, w));
    // With a limit of 5, say, 8 attendees give five rows and "and 3 more"; exactly 5 give five
    // rows and no such line. The count above them is that of the full list.
    const std::size_t shown = std::min<std::size_t>(d.attendees.size(), attendeeLimit);
    for (std::size_t i = 0; i < shown; ++i)
        l->addWidget(attendeeRow(d.attendees[i], w));
    if (d.attendees.size() > static_cast<std::size_t>(attendeeLimit))
        l->addWidget(plainLabel(QStringLiteral("and %1 more").arg(d.attendees.size() - attendeeLimit),
                                secondaryFont(*context_), pal.tertiary, w));
    if (d.canRespond && !d.isReadOnly)
        l->addWidget(replyBlock(w));
    return section(QStringLiteral("person.2"), QStringLiteral("Attendees"), w);
}

QWidget* EventDetailPopover::attendeeRow(const PanelEventDetail::Attendee& a, QWidget* parent)
{
    using S = DayItem::ParticipationStatus;
    const PanelPalette& pal = context_->palette;
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    const QString glyph = a.status == S::accepted    ? QStringLiteral("checkmark.circle.fill")
                          : a.status == S::declined  ? QStringLiteral("xmark.circle")
                          : a.status == S::tentative ? QStringLiteral("clock")
                                                     : QStringLiteral("questionmark.circle");
    // Tentative and unanswered share one colour; the glyph and the row's accessible name tell them
    // apart.
    const QColor colour = a.status == S::accepted   ? PanelPalette::symbolOn(pal.green, pal.windowBackground)
                          : a.status == S::declined ? PanelPalette::symbolOn(pal.red, pal.windowBackground)
                                                    : pal.secondary;
    h->addWidget(new GlyphLabel(glyph, 12, colour, row));
    h->addWidget(plainLabel(PlainText::untrusted(a.name) + (a.isOrganiser ? QStringLiteral(" (organiser)") : QString()),
                            bodyFont(*context_), pal.label, row, false),
                 1);
    row->setAccessibleName(PlainText::from(EventDetailText::attendeeLabel(a)));
    return row;
}

// "Your reply: <answer>" and the button that opens the calendar application to answer.
QWidget* EventDetailPopover::replyBlock(QWidget* parent)
{
    const DayItem& item = detail_->item;
    const PanelPalette& pal = context_->palette;
    const QFont body = bodyFont(*context_);
    const QString answer = PlainText::from(EventDetailText::replyWord(item.participationStatus));
    auto* reply = new QWidget(parent);
    auto* rl = new QVBoxLayout(reply);
    rl->setContentsMargins(0, 2, 0, 0);
    rl->setSpacing(6);
    auto* line = new QWidget(reply);
    auto* ll = new QHBoxLayout(line);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(6);
    ll->addWidget(plainLabel(QStringLiteral("Your reply:"), body, pal.secondary, line, false));
    ll->addWidget(plainLabel(answer, body, pal.label, line, false), 1);
    rl->addWidget(line);
    const QString buttonTitle = QStringLiteral("Open in ") + PlainText::from(context_->calendarAppName);
    auto* open = new QPushButton(buttonTitle, reply);
    open->setToolTip(QStringLiteral("Reply to the invitation there; only the calendar application can answer it"));
    open->setFocusPolicy(Qt::TabFocus);
    const auto status = item.participationStatus;
    // The status handed over is the one the item already has: no answer is chosen in the popover
    // itself.
    connect(open, &QPushButton::clicked, this, [this, item, status] { actions_.respond(item, status); });
    rl->addWidget(open, 0, Qt::AlignLeft);
    reply->setAccessibleName(QStringLiteral("Your reply, ") + answer + QStringLiteral("; ") + buttonTitle +
                             QStringLiteral(" to answer"));
    return reply;
}

QWidget* EventDetailPopover::buildCalendarSection()
{
    // The context's calendar is preferred; the item's own fields step in when it has none.
    const auto calendar = context_->calendar ? context_->calendar : EventDetailText::fallbackCalendar(detail_->item);
    if (!calendar)
        return nullptr;
    const PanelPalette& pal = context_->palette;
    auto* w = new QWidget(content_);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* dot = new QLabel(w);
    dot->setTextFormat(Qt::PlainText);
    dot->setFixedSize(8, 8);
    // A radius of 4 on an 8 x 8 label makes the square a circle.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(pal.readable(calendar->color).name()));
    h->addWidget(dot);
    std::string text = isolatedText(calendar->title);
    if (!detail_->sourceTitle.empty())
        text += " · " + isolatedText(detail_->sourceTitle);
    h->addWidget(plainLabel(PlainText::from(text), bodyFont(*context_), pal.label, w, false), 1);
    return section(QStringLiteral("calendar"), QStringLiteral("Calendar"), w);
}

QWidget* EventDetailPopover::buildNotesSection()
{
    const DayItem& item = detail_->item;
    if (!item.notes || AgendaRowText::trimmed(*item.notes).empty())
        return nullptr;
    const PanelMetrics& m = context_->metrics;
    // The width left beside the glyph: a popover of 320 would give 320 - 32 - 16 - 8 = 264. It has
    // to agree with the real layout, or the height worked out below belongs to a different
    // wrapping.
    const int bodyWidth = static_cast<int>(m.popoverWidth()) - 2 * outerPadding - symbolWidth - symbolGap;
    notes_ = new NotesBrowser(nullptr);
    // Read as text, not a stop of the Tab order with no ring to show it.
    notes_->setFocusPolicy(Qt::NoFocus);
    notes_->setNotes(AgendaRowText::trimmed(*item.notes), m.popoverBodyFont(), context_->palette);
    // The text width comes first because the document's height follows from it. The browser is
    // then as high as its whole text, so long notes scroll with the other sections and not on
    // their own.
    notes_->document()->setTextWidth(bodyWidth);
    notes_->setFixedHeight(static_cast<int>(std::ceil(notes_->document()->size().height())) + 2);
    connect(notes_, &NotesBrowser::linkActivated, this, [this](const QUrl& url) { actions_.openURL(url); });
    return section(QStringLiteral("text.alignleft"), QStringLiteral("Notes"), stack({notes_}));
}

// The item's URL; only safe links open.
QWidget* EventDetailPopover::buildLinkSection()
{
    const DayItem& item = detail_->item;
    if (!EventDetailText::showsLink(item))
        return nullptr;
    const std::string url = *item.url;
    const QFont body = bodyFont(*context_);
    auto* label = new ClickableLabel(
        PlainText::untrusted(EventDetailText::displayURL(url)),
        [this, url] {
            // Checked at the click, so a link of a kind that is not allowed can still be read here
            // but does nothing.
            if (NotesHTML::isAllowedLink(url))
                actions_.openURL(QUrl(PlainText::from(url)));
        },
        nullptr);
    label->setFont(body);
    // The label has lost the scheme and may be cut by its height limit, so the tooltip carries the
    // full address.
    PlainText::setToolTip(*label, PlainText::untrusted(url));
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, context_->palette.link);
    label->setPalette(lp);
    // Room for two lines of text; a longer address is cut below them.
    label->setMaximumHeight(QFontMetrics(body).lineSpacing() * 2 + 2);
    return section(QStringLiteral("link"), QStringLiteral("Link"), stack({label}));
}

// Swaps the footer's content for the form that fits confirmingDelete_ and fixes the new height.
// The larger of minimum and hint is taken because the single-row form sets a fixed height of 36,
// which its hint need not report; the footer is then 4 + 36 = 40 high. The new buttons have no
// place in the tab order yet, so it is set again.
void EventDetailPopover::rebuildFooter()
{
    if (!footer_)
        return;
    auto* f = static_cast<QVBoxLayout*>(footer_->layout());
    while (QLayoutItem* it = f->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    QWidget* form = footerForm(confirmingDelete_);
    f->addWidget(form);
    // As high as its buttons: no room kept below them.
    footer_->setFixedHeight(footerGap + std::max(form->minimumHeight(), form->sizeHint().height()));
    orderTabStops();
}

// Makes one of two forms: the item's actions, or the question of how much of a repeating event to
// delete. The caller adds the form to the footer and reads its height.
QWidget* EventDetailPopover::footerForm(bool confirming)
{
    const PanelPalette& pal = context_->palette;
    const DayItem& item = detail_->item;
    auto* form = new QWidget(footer_);
    // Tab reaches these buttons, while a click leaves the focus where it was. The handler is moved
    // into the connection and lives as long as the button.
    auto button = [this, form](const QString& text, std::function<void()> run) {
        auto* b = new FooterButton(text, form);
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QPushButton::clicked, this, [run = std::move(run)] { run(); });
        return b;
    };
    // Red text, moved as far from what it is drawn on as it needs to read
    // there: the popover's ground under the flat Delete, the button's face
    // under the two choices. Set in the palette, so the style draws the
    // buttons as all the others.
    const auto red = [&pal](QPushButton* target, const QColor& ground) {
        QPalette colours = target->palette();
        colours.setColor(QPalette::ButtonText, pal.redText(ground));
        target->setPalette(colours);
    };
    if (!confirming) {
        form->setFixedHeight(footerRowHeight);
        auto* h = new QHBoxLayout(form);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(footerSpacing);
        // A repeating event first asks for its span. Another item is removed at once, with no span
        // given.
        auto* del = button(QStringLiteral("Delete"), [this, item] {
            if (isRecurring_)
                setConfirmingDelete(true);
            else
                actions_.remove(item, std::nullopt);
        });
        del->setFlat(true);
        red(del, pal.windowBackground);
        del->setToolTip(withPanelKey(QStringLiteral("Delete"), Kind::agendaDelete));
        h->addWidget(del);
        h->addStretch(1);
        if (item.isReminder) {
            // The label and the action both come from the state the item had when the form was
            // built: a completed reminder reads "Reopen" and is set to not completed.
            auto* complete = button(item.isCompleted ? QStringLiteral("Reopen") : QStringLiteral("Complete"),
                                    [this, item] { actions_.setCompleted(item, !item.isCompleted); });
            complete->setEnabled(!item.isFutureOccurrence);
            h->addWidget(complete);
        }
        auto* edit = button(QStringLiteral("Edit"), [this, item] { actions_.edit(item); });
        edit->setToolTip(withPanelKey(QStringLiteral("Edit"), Kind::agendaEdit));
        h->addWidget(edit);
        return form;
    }
    auto* one = button(QStringLiteral("Delete this event only"),
                       [this, item] { actions_.remove(item, PanelActions::DeleteSpan::thisOnly); });
    auto* future = button(QStringLiteral("All future events"),
                          [this, item] { actions_.remove(item, PanelActions::DeleteSpan::future); });
    // The style shades a face from its button colour, lighter at the
    // top; the red reads on the whole of it.
    const QColor face = one->palette().color(QPalette::Button);
    // Takes the end of the shading that leaves red text the least contrast: the lighter one in a
    // dark palette, the darker one in a light palette.
    const QColor faceEnd = pal.isDark ? face.lighter(140) : face.darker(108);
    red(one, faceEnd);
    red(future, faceEnd);
    auto* cancel = button(QStringLiteral("Cancel"), [this] { setConfirmingDelete(false); });
    cancel->setFlat(true);
    // The choices and Cancel on one row when their whole texts fit on it;
    // else the choices one above the other, as wide as each other, with
    // Cancel beside them, or under them when it has no room there either.
    const int width = static_cast<int>(context_->metrics.popoverWidth()) - 2 * outerPadding;
    const int oneWidth = one->sizeHint().width();
    const int futureWidth = future->sizeHint().width();
    const int cancelWidth = cancel->sizeHint().width();
    // Three gaps count, as the stretch before Cancel has one on each side. With 288 to spare,
    // buttons of 140, 110 and 60 need 310 + 24 = 334 and do not fit on one row.
    if (oneWidth + futureWidth + cancelWidth + 3 * footerSpacing <= width) {
        form->setFixedHeight(footerRowHeight);
        auto* h = new QHBoxLayout(form);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(footerSpacing);
        h->addWidget(one);
        h->addWidget(future);
        h->addStretch(1);
        h->addWidget(cancel);
        return form;
    }
    // Both choices take the width of the longer one, but not more than the row offers.
    const int choiceWidth = std::min(std::max(oneWidth, futureWidth), width);
    one->setFixedWidth(choiceWidth);
    future->setFixedWidth(choiceWidth);
    auto* choices = new QVBoxLayout;
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(footerChoiceSpacing);
    choices->addWidget(one);
    choices->addWidget(future);
    // Two gaps here, around the stretch. In the same example 140 + 16 + 60 = 216 fits in 288, so
    // Cancel stands beside the choices.
    const bool cancelBeside = choiceWidth + 2 * footerSpacing + cancelWidth <= width;
    QBoxLayout* outer = nullptr;
    if (cancelBeside)
        outer = new QHBoxLayout(form);
    else
        outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, footerChoiceSpacing, 0, footerChoiceSpacing);
    outer->setSpacing(cancelBeside ? footerSpacing : footerChoiceSpacing);
    outer->addLayout(choices);
    if (cancelBeside) {
        outer->addStretch(1);
        outer->addWidget(cancel, 0, Qt::AlignVCenter);
    } else {
        outer->addWidget(cancel, 0, Qt::AlignLeft);
    }
    return form;
}

// Changes the footer between its two forms and fits the popover to the new height. Whether the
// keyboard was in the footer is noted before the rebuild, because the focused button is deleted by
// it. A call that changes nothing returns early and so leaves the focus alone.
void EventDetailPopover::setConfirmingDelete(bool on)
{
    if (on == confirmingDelete_)
        return;
    confirmingDelete_ = on;
    // The keyboard stays in the footer: on its first button once the
    // buttons it was on have gone.
    const bool keyboardInFooter = footer_ && footer_->isAncestorOf(QApplication::focusWidget());
    // The choices stand where Delete stood and under it, below what
    // scrolls: in view however the sections are scrolled. The popover grows
    // by what they need, as far as its room allows (then its sections
    // scroll in less height), and keeps its top unless that would leave
    // the work area.
    rebuildFooter();
    // findChild() meets the button created first: Delete, or "Delete this event only" when asking.
    if (keyboardInFooter)
        if (auto* first = footer_->findChild<QPushButton*>())
            first->setFocus(Qt::TabFocusReason);
    // A hidden popover needs no fitting; the next show() sizes it from the start.
    if (!context_ || !isVisible())
        return;
    // Laid out at once, so that fitSize() reads the new footer's height from the size hint and not
    // the old one.
    footerBar_->layout()->activate();
    const QRect area = workArea(anchor_);
    // The sections have not changed, so their present height is used again without measuring.
    fitSize(content_->height(), area);
    const int areaBottom = area.y() + area.height();
    // Moves up just as far as needed: in an area 800 high, a popover at 500 that has grown to 340
    // goes to 460. The left edge stays.
    move(x(), std::clamp(y(), area.y(), std::max(area.y(), areaBottom - height())));
}

// The flag is kept besides the text so that a button rebuilt within that second starts as
// "Copied". Starting the timer again extends the time after another copy.
void EventDetailPopover::flashCopied()
{
    showsCopied_ = true;
    if (copyButton_)
        copyButton_->setText(QStringLiteral("Copied"));
    copiedTimer_.start(1000);
}

std::vector<QString> EventDetailPopover::sectionNames() const
{
    return sections_;
}

// Compares the text as it stands at the moment, so the copy button is found as "Copied" while it
// flashes. Null when no button has that text.
QPushButton* EventDetailPopover::button(const QString& text) const
{
    // The sections' buttons and the footer's, below them.
    for (const QWidget* part : {static_cast<const QWidget*>(content_), static_cast<const QWidget*>(footer_)}) {
        if (!part)
            continue;
        for (QPushButton* b : part->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
    }
    return nullptr;
}

// Hides without telling the actions. hide() delivers the hide event before it returns, so the flag
// is up exactly while hideEvent() runs.
void EventDetailPopover::close()
{
    if (!isVisible())
        return;
    closingQuietly_ = true;
    hide();
    closingQuietly_ = false;
}

void EventDetailPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    const bool quiet = closingQuietly_;
    // Emptied before onClose(), so a handler that opens the popover again does not lose its new
    // item.
    detail_.reset();
    if (!quiet)
        actions_.onClose();
}

void EventDetailPopover::mousePressEvent(QMouseEvent* event)
{
    // Worked out before the base class sees the press, since that may close the popup; the press
    // goes on when it was outside and did close it.
    const bool outside = isVisible() && !rect().contains(event->position().toPoint());
    QFrame::mousePressEvent(event); // a popup closes on a press outside it
    if (outside && !isVisible())
        pressThrough(*event);
}

// The second press of a double click reaches a popup only as the double
// click: outside, it closes the popover and goes on as that press.
void EventDetailPopover::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A popover that is already hidden takes the event and stops it, so it is not passed on again.
    if (isVisible())
        mousePressEvent(event);
    else
        event->accept();
}

void EventDetailPopover::pressThrough(const QMouseEvent& press)
{
    // Null when the point lies over another application's window.
    QWidget* under = QApplication::widgetAt(press.globalPosition().toPoint());
    if (!under || under->window() == this)
        return; // not a window of the application's
    const QPointF local = under->mapFromGlobal(press.globalPosition());
    // Posted to the widget under it, as the toolkit replays a press: the
    // popup's own handling of this one ends first. Its time makes it the
    // second click of a double one.
    auto replay = std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, local, press.globalPosition(), press.button(),
                                                press.buttons(), press.modifiers(), press.pointingDevice());
    replay->setTimestamp(press.timestamp());
    // The event queue owns the event from here and deletes it after delivery, hence the release.
    QCoreApplication::postEvent(under, replay.release());
}

// True means the key is used up; false lets keyPressEvent() offer it to the panel. Keys that do
// not apply, such as Edit on a read-only item or Join without a meeting, return false for that
// reason.
bool EventDetailPopover::handle(QKeyEvent& event)
{
    if (!detail_)
        return false;
    // The Enter key of the number pad carries the keypad modifier; without this it would not count
    // as unmodified below.
    const Qt::KeyboardModifiers m = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    const bool readOnly = detail_->isReadOnly;
    const bool hasMeeting = detail_->item.meetingLink.has_value();
    // A copy, since an action may hide the popover and so empty detail_ while it is still using
    // the item.
    const DayItem item = detail_->item;
    if (key == Qt::Key_Escape) {
        hide(); // onClose follows from hideEvent
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Return with a modifier is left to the panel.
        if (m != Qt::NoModifier || readOnly)
            return false;
        actions_.edit(item);
        return true;
    }
    // The other keys are those of the agenda's commands on its focused
    // item, and the panel's key that joins a meeting: the keys the
    // popover's tooltips name.
    const PanelKeyMap::Input input = panelKeyInput(event);
    // Keys are looked up as if the agenda had the focus, so its bindings work here as well.
    const auto is = [&input](Kind kind) { return PanelKeyMap::isKey(input, kind, PanelKeyMap::Focus::agenda); };
    if (is(Kind::agendaDelete)) {
        if (readOnly)
            return false;
        // The same choice as the Delete button makes, so key and button ask the question in the
        // same cases.
        if (isRecurring_)
            setConfirmingDelete(true);
        else
            actions_.remove(item, std::nullopt);
        return true;
    }
    if (is(Kind::agendaCopyLink)) {
        if (!hasMeeting)
            return false;
        actions_.copyLink(item);
        flashCopied();
        return true;
    }
    if (is(Kind::agendaEdit)) {
        if (readOnly)
            return false;
        actions_.edit(item);
        return true;
    }
    if (is(Kind::joinNextMeeting)) {
        if (!hasMeeting)
            return false;
        // The key joins the meeting of the item shown here.
        actions_.join(item);
        return true;
    }
    if (is(Kind::agendaCopy)) {
        // A selection inside the notes copies that selection, not the item.
        if (notes_ && notes_->hasSelection())
            notes_->copy();
        else
            actions_.copyText(item);
        return true;
    }
    return false;
}

void EventDetailPopover::keyPressEvent(QKeyEvent* event)
{
    // The popover has the first say; the panel is asked just when handle() declines. An ignored
    // key goes on along Qt's usual path.
    if (handle(*event) || actions_.onUnhandledKey(*event))
        event->accept();
    else
        event->ignore();
}

} // namespace vantrel
