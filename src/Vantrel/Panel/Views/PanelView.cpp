/*
 * Stacks the panel's sections from the top bar down to the time zone strip and keeps them in step
 * with one PanelModel. The model tells its observer what changed, refresh() builds new contents
 * from the model and hands them to the sections, and applyPlan() then fixes the sizes. Input goes
 * the other way: signals from the sections call the model, and commands pass through perform() to
 * the performer in reach_. Contents must be set before sizes, since the grid and the strip are
 * sized by their own hints. Each refresh ends by telling assistive technology where the keyboard
 * is, if that has moved.
 */
#include "Vantrel/Panel/Views/PanelView.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "Platform/Log.h"
#include "Vantrel/Panel/Views/AgendaAccessible.h"
#include "Vantrel/Panel/Views/AgendaView.h"
#include "Vantrel/Panel/Views/MonthGridAccessible.h"
#include "Vantrel/Panel/Views/PanelChrome.h"
#include "Vantrel/Panel/Views/PanelStateView.h"
#include "Vantrel/Panel/Views/PanelViewText.h"
#include "Vantrel/Panel/Views/TimeZoneStripView.h"

namespace vantrel {

namespace {

// The 1-point separator between sections.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }
    void setColour(QColor c)
    {
        colour_ = std::move(c);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), colour_);
    }

private:
    // Holds only until the first refresh(), which the PanelView constructor runs and which sets
    // the palette's separator colour.
    QColor colour_ = QColor(0, 0, 0, 30);
};

// The changes after which refresh() builds the grid's content anew. For all others it patches only
// the hovered span and the palette into the last content, so a value newly read in gridContent()
// needs its change bit here, or the grid would go on showing the old one.
constexpr PanelModel::Changes gridInputs =
    PanelModel::layoutChanged | PanelModel::selectionChanged | PanelModel::itemsChanged | PanelModel::todayChanged |
    PanelModel::settingsChanged | PanelModel::monthChanged | PanelModel::zoneChanged | PanelModel::accessChanged |
    PanelModel::focusChanged;

} // namespace

// The model is kept by reference and must outlive the view. The first palette follows the
// application's, with its highlight colour as the accent, until setPanelPalette() replaces it.
PanelView::PanelView(PanelModel& model, Reach reach, QWidget* parent)
    : QWidget(parent), model_(model), reach_(reach),
      palette_(PanelPalette::matching(QApplication::palette(), QApplication::palette().color(QPalette::Highlight)))
{
    // Keeps Qt from filling the widget's rectangle, so the corners outside the rounded shape drawn
    // in paintEvent() stay clear.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Vantrel"));
    setPalette(palette_.qtPalette());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout only places the sections. Their sizes and the panel's own come from applyPlan(),
    // and limits set by the layout could work against them.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    topBar_ = new TopBarView(TopBarContent{model_.metrics(), true, model_.selectedDate()},
                             static_cast<PanelCommandPerformer&>(*this), reach_.commands, reach_.quickEntry, this);
    layout->addWidget(topBar_);
    // The hint row sits under the field, indented past the field's plus
    // glyph; with the trailing padding it is exactly the panel's width.
    hint_ = reach_.quickEntry ? reach_.quickEntry->hintView(this) : nullptr;
    // hintRow_ is made only together with hint_. Without a quick entry there is neither, which is
    // why refresh() and applyPlan() test hint_ before they touch the row.
    if (hint_) {
        hintRow_ = new QWidget(this);
        auto* hintLayout = new QHBoxLayout(hintRow_);
        hintLayout->setContentsMargins(hintLeadingPadding, 0, static_cast<int>(model_.metrics().sidePadding()), 0);
        hintLayout->setSpacing(0);
        hintLayout->addWidget(hint_, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(hintRow_);
    }
    header_ =
        new MonthHeaderView(MonthHeaderContent{model_.metrics()}, static_cast<PanelCommandPerformer&>(*this), this);
    layout->addWidget(header_);
    grid_ = new MonthGridView(gridContent(model_, palette_), this);
    // Kept so that refresh() can change a hover or a palette in it without asking the model for
    // each day's dots and counts again.
    lastGrid_ = grid_->content();
    layout->addWidget(grid_, 0, Qt::AlignHCenter);
    agendaHairline_ = new Hairline(this);
    layout->addWidget(agendaHairline_);
    agendaGap_ = new QWidget(this);
    agendaGap_->setFixedHeight(4);
    layout->addWidget(agendaGap_);
    agenda_ = new AgendaView(agendaContent(model_, palette_), this);
    layout->addWidget(agenda_, 0, Qt::AlignHCenter);
    // NoCalendars is only a starting value: refresh() sets the real kind whenever it makes the
    // card visible.
    stateCard_ = new PanelStateView(PanelStateView::NoCalendars{}, model_.metrics(), reach_.commands, palette_, this);
    layout->addWidget(stateCard_, 0, Qt::AlignHCenter);
    stripHairline_ = new Hairline(this);
    layout->addWidget(stripHairline_);
    strip_ =
        new TimeZoneStripView(TimeZoneStripContent{{}, 0, model_.calendar().timeZoneId(), model_.formatting()}, this);
    layout->addWidget(strip_, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addStretch(1);

    // This and the agenda's signals below only change the model. The views take their new state
    // from the model when refresh() runs, so they need not update each other.
    connect(strip_, &TimeZoneStripView::travelOffsetRequested, this,
            [this](std::int64_t minutes) { model_.setTravelOffsetMinutes(minutes); });
    // A press on the quick-entry field puts the keyboard there: typing is
    // meant for the field. Where the field cannot take text (no calendar
    // access or service), the letters then reach no panel command.
    connect(topBar_, &TopBarView::quickEntryPressed, this, [this] {
        model_.setFocus(PanelKeyMap::Focus::field);
        model_.setFocusedRowID(std::nullopt);
        if (model_.accessState() == PanelAccessState::granted && reach_.quickEntry)
            reach_.quickEntry->focus();
    });
    connect(agenda_, &AgendaView::overdueToggleRequested, this, [this] { model_.toggleOverdueExpanded(); });
    connect(agenda_, &AgendaView::completionRequested, this,
            [this](DayItem item, bool completed) { model_.setCompleted(item, completed); });
    connect(agenda_, &AgendaView::hoveredSpanChanged, this,
            [this](std::optional<DayRange> span) { model_.setHoveredSpan(span); });
    connect(agenda_, &AgendaView::hoveredRowChanged, this,
            [this](std::optional<std::string> id) { model_.setHoveredRowID(std::move(id)); });
    grid_->setDelegate(reach_.grid);
    agenda_->setInteraction(reach_.agenda);
    // Registered once all sections exist, because refresh() uses them without a null check.
    observer_ = model_.observe([this](PanelModel::Changes changes) { refresh(changes); });
    // With every bit set, the first pass builds the grid too and gives all sections in use the
    // contents and palette that the constructor calls above left out.
    refresh(~PanelModel::Changes{0});
    // The filter goes on the window the panel is in at this moment, and eventFilter() compares
    // against the current window(). The panel should therefore already have its parent when it is
    // constructed.
    window()->installEventFilter(this);
}

PanelView::~PanelView() = default;

// The top bar and the month header get this view as their performer. It passes their commands on,
// and without a performer in reach_ it drops them.
void PanelView::perform(const PanelKeyMap::Command& command)
{
    if (reach_.panelCommands)
        reach_.panelCommands->perform(command);
}

void PanelView::setPanelPalette(PanelPalette palette)
{
    if (palette == palette_)
        return;
    palette_ = std::move(palette);
    setPalette(palette_.qtPalette());
    // The palette is part of most sections' contents, so they are all refreshed before the signal
    // goes out; a listener then finds the panel already in its new colours.
    refresh(~PanelModel::Changes{0});
    update();
    Q_EMIT panelPaletteChanged();
}

// Works from its two arguments alone. The first six values are given by position and must follow
// the order of MonthGridContent's fields; the rest are set by name.
MonthGridContent PanelView::gridContent(const PanelModel& model, const PanelPalette& palette)
{
    const MonthGridLayout& layout = model.layout();
    const DateRangeFormatting f = model.formatting();
    MonthGridContent c{layout,
                       model.selectedDate(),
                       model.metrics(),
                       model.showsWeekNumbers(),
                       model.hoveredSpan(),
                       model.monthChangeCount()};
    c.weekdaySymbols = f.weekdaySymbols(layout.firstWeekday(), false);
    c.narrowerWeekdaySymbols = PanelViewText::narrowerWeekdaySymbols(layout.firstWeekday(), f);
    c.weekdayNames = PanelViewText::weekdayNames(layout.firstWeekday(), f);
    c.numbers = PanelViewText::gridNumbers(f);
    c.monthTitle = f.monthTitle(model.displayedMonth());
    c.palette = palette;
    c.hasKeyboardFocus = model.keyboardArea() == PanelKeyMap::Focus::grid;
    // Only days with dots get an entry in c.dots, so a missing date means none. The label is made
    // for each cell, also when both counts are zero, because a screen reader needs a text for
    // empty days too.
    for (const DayCell& cell : layout.cells()) {
        auto dots = model.dots(cell.date);
        if (!dots.empty())
            c.dots.emplace(cell.date, std::move(dots));
        const auto counts = model.counts(cell.date);
        c.cellLabels.emplace(cell.date, PanelViewText::cellLabel(cell, counts.events, counts.reminders,
                                                                 cell.date == model.selectedDate(), f));
    }
    return c;
}

AgendaContent PanelView::agendaContent(const PanelModel& model, const PanelPalette& palette)
{
    return AgendaContent{model.agendaRows(),   model.metrics(), model.formatting(),     model.today(),
                         model.selectedDate(), model.now(),     model.showsLocations(), model.focusedRowID(),
                         model.flashRowID(),   palette};
}

// The order matters: contents first, then applyPlan(), which asks the grid and the strip for size
// hints, and last tellKeyboardFocus(), which looks up an element in the sections as they now
// stand.
void PanelView::refresh(PanelModel::Changes changes)
{
    const PanelMetrics m = model_.metrics();
    const bool granted = model_.accessState() == PanelAccessState::granted;
    topBar_->setContent(TopBarContent{
        .metrics = m, .accessGranted = granted, .selectedDate = model_.selectedDate(), .palette = palette_});
    header_->setContent(MonthHeaderContent{m, model_.formatting().monthTitle(model_.displayedMonth()),
                                           model_.selectedDate(), model_.today(), model_.isPinned(), palette_});
    // A pass with none of the gridInputs bits takes the short way below: the dots, counts and
    // labels of the last build stay, and only the hovered span and the palette are renewed.
    if ((changes & gridInputs) || !lastGrid_) {
        lastGrid_ = gridContent(model_, palette_);
    } else {
        lastGrid_->hoveredSpan = model_.hoveredSpan();
        lastGrid_->palette = palette_;
    }
    grid_->setContent(*lastGrid_);

    const auto state = model_.agendaState();
    // When hidden, the separator and the gap go together with the agenda and the card, so that no
    // line is left with nothing under it.
    const bool hidden = state.kind == PanelModel::AgendaState::Kind::hidden;
    agendaHairline_->setVisible(!hidden);
    agendaGap_->setVisible(!hidden);
    agenda_->setVisible(state.kind == PanelModel::AgendaState::Kind::rows);
    stateCard_->setVisible(state.kind == PanelModel::AgendaState::Kind::accessOff ||
                           state.kind == PanelModel::AgendaState::Kind::noCalendars);
    if (state.kind == PanelModel::AgendaState::Kind::rows)
        agenda_->setContent(agendaContent(model_, palette_));
    // isVisibleTo() ignores whether the panel itself is on screen. isVisible() would be false in
    // the refresh run by the constructor, and the card would keep its starting kind.
    if (stateCard_->isVisibleTo(this)) {
        stateCard_->setMetrics(m);
        stateCard_->setPalette(palette_);
        if (state.kind == PanelModel::AgendaState::Kind::noCalendars)
            stateCard_->setKind(PanelStateView::NoCalendars{});
        else
            stateCard_->setKind(PanelStateView::AccessOff{state.access});
    }
    const bool showsStrip = model_.showsTimeZoneStrip();
    stripHairline_->setVisible(showsStrip);
    strip_->setVisible(showsStrip);
    if (showsStrip)
        strip_->setContent(TimeZoneStripContent{model_.stripClocks(), model_.travelOffsetMinutes(),
                                                model_.calendar().timeZoneId(), model_.formatting(), m,
                                                model_.keyboardArea() == PanelKeyMap::Focus::strip, palette_});
    // The hint view shows and hides itself as its text comes and goes; the
    // panel only makes room for it. Showing it from here could show a hint
    // its field had just hidden, and a screen reader would read it again.
    if (hint_)
        hintRow_->setVisible(model_.showsQuickEntryHint());
    // The cast holds because the constructor makes both lines as Hairline.
    for (QWidget* line : {agendaHairline_, stripHairline_})
        static_cast<Hairline*>(line)->setColour(palette_.separator);
    applyPlan();
    tellKeyboardFocus();
}

// --- The keyboard's element for assistive technology

std::string PanelView::keyboardFocusKey() const
{
    // The key stands for the element the keyboard is on, and tellKeyboardFocus() compares it with
    // the last one told. The date or row id is part of it, so a move from one day to the next
    // counts as a new element, while a refresh without a move does not.
    switch (model_.keyboardArea()) {
    case PanelKeyMap::Focus::field:
        return "field";
    case PanelKeyMap::Focus::grid:
        return "grid " + MonthGridView::dayKey(model_.selectedDate());
    case PanelKeyMap::Focus::agenda:
        return "agenda " + model_.focusedRowID().value_or("");
    case PanelKeyMap::Focus::strip:
        return "strip";
    }
    return {};
}

QAccessibleInterface* PanelView::accessibleKeyboardFocus() const
{
    // A null result means there is nothing to tell: the field is left to Qt, and the agenda may
    // have no focused row.
    switch (model_.keyboardArea()) {
    case PanelKeyMap::Focus::field:
        return nullptr; // a real widget: Qt tells of it
    case PanelKeyMap::Focus::grid:
        return MonthGridAccessible::day(*grid_, model_.selectedDate());
    case PanelKeyMap::Focus::agenda:
        return model_.focusedRowID() ? AgendaAccessible::row(*agenda_, *model_.focusedRowID()) : nullptr;
    case PanelKeyMap::Focus::strip:
        return QAccessible::queryAccessibleInterface(strip_->slider());
    }
    return nullptr;
}

void PanelView::tellKeyboardFocus()
{
    // Told only while the panel's window holds the keyboard itself (not a
    // text field of it) and is the active window.
    QWidget* panelWindow = window();
    const bool holdsKeyboard = isVisible() && panelWindow->isActiveWindow() &&
                               QApplication::focusWidget() == panelWindow &&
                               model_.keyboardArea() != PanelKeyMap::Focus::field;
    if (!holdsKeyboard) {
        // Forgetting the last key makes the same element be told again once the window has the
        // keyboard back.
        toldFocus_.reset();
        return;
    }
    std::string key = keyboardFocusKey();
    if (toldFocus_ == key)
        return;
    toldFocus_ = std::move(key);
    // Told whether or not a reader listens now (Qt hands it on only to one
    // that does): one lookup per move of the keyboard.
    if (QAccessibleInterface* element = accessibleKeyboardFocus()) {
        QAccessibleEvent event(element, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

bool PanelView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window()) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Qt tells of the window itself right after this; the element
            // the keyboard is on follows it (unless a move told it since).
            toldFocus_.reset();
            // Queued so that it runs after Qt has dealt with this event and told of the window.
            // With this as the context object, the call is dropped if the panel is destroyed
            // before it runs.
            QMetaObject::invokeMethod(
                this, [this] { tellKeyboardFocus(); }, Qt::QueuedConnection);
            break;
        case QEvent::FocusOut:
        case QEvent::Hide:
            toldFocus_.reset();
            break;
        default:
            break;
        }
    }
    // The filter only watches: the base class returns false, so the window still gets each of
    // these events.
    return QWidget::eventFilter(watched, event);
}

// Sets fixed sizes throughout, so it must run again whenever the metrics, the plan or a section's
// content changes; refresh() sees to that.
void PanelView::applyPlan()
{
    const PanelMetrics m = model_.metrics();
    const auto plan = model_.heightPlan(model_.availableHeight());
    const int width = static_cast<int>(m.panelWidth());
    if (hint_) {
        hint_->setFixedSize(static_cast<int>(m.contentWidth() - 18), static_cast<int>(m.hintRowHeight()));
        hintRow_->setFixedSize(width, static_cast<int>(m.hintRowHeight()));
    }
    grid_->setFixedSize(grid_->sizeHint());
    // Rounded to the nearest pixel, so 120.6 gives 121 where a cast would give 120. The agenda and
    // the card share this height, since at most one of them is visible, and it is kept from going
    // below zero.
    const int agendaHeight = static_cast<int>(std::lround(plan.agendaHeight));
    agenda_->setFixedSize(width, std::max(0, agendaHeight));
    stateCard_->setFixedHeight(std::max(0, agendaHeight));
    // The hint follows the clocks set in refresh(), so an earlier call would size the strip for
    // its old content.
    strip_->setFixedSize(strip_->sizeHint());
    topBar_->setFixedWidth(width);
    header_->setFixedWidth(width);
    setFixedSize(width, static_cast<int>(std::lround(plan.totalHeight)));
}

// Repeats the sum that applyPlan() uses for the panel's fixed size, straight from the model. The
// two must stay alike, or whoever asks for the hint gets a size the panel does not take.
QSize PanelView::sizeHint() const
{
    const auto plan = model_.heightPlan(model_.availableHeight());
    return QSize(static_cast<int>(model_.metrics().panelWidth()), static_cast<int>(std::lround(plan.totalHeight)));
}

QRect PanelView::monthTitleRect() const
{
    return header_->titleRect();
}

void PanelView::scrollAgendaToTop()
{
    agenda_->scrollToTop();
}

void PanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Logged at the first showing only; later ones find the flag set.
    if (!loggedBackground_) {
        loggedBackground_ = true;
        Log::debug([] { return "panel background: " + backgroundDescription(); });
    }
}

void PanelView::setDrawsBackground(bool draws)
{
    if (draws == drawsBackground_)
        return;
    drawsBackground_ = draws;
    update();
}

void PanelView::paintEvent(QPaintEvent*)
{
    if (!drawsBackground_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The outline is drawn half on each side of the path. With a pen of 0.5, an inset of 0.25 puts
    // its outer edge exactly on the widget's edge, where a path without the inset would lose half
    // of the line.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 16, 16);
    p.fillPath(shape, palette_.windowBackground);
    p.setPen(QPen(palette_.primary(0.12), 0.5));
    p.drawPath(shape);
}

} // namespace vantrel
