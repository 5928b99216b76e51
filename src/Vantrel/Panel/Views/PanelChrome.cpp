/*
 * Builds and updates the top bar and the month header from content values. Each view keeps its own
 * copy of the last content; setContent compares the new value with it, returns when they are
 * equal, and otherwise changes the widgets that are already there. The placeholder capsule is the
 * exception, as it is deleted and made again. Clicks and menu items change nothing in the views
 * directly: they send a command to the performer, or call the application's commands, and the look
 * follows when new content is set.
 */
#include "Vantrel/Panel/Views/PanelChrome.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <initializer_list>

#include "Vantrel/Panel/PanelKeyInput.h"
#include "Vantrel/Panel/Views/ChromeIconButton.h"
#include "Vantrel/Panel/Views/PanelGlyphs.h"
#include "Vantrel/Shell/AccessibleControls.h"

namespace vantrel {

namespace {

// The capsule that stands in for the quick-entry field.
class PlaceholderCapsule : public QWidget {
public:
    // Everything the capsule shows is fixed here and it has no setters, so a new text, size or
    // palette needs a new capsule. TopBarView::rebuildQuickEntry makes one in those cases.
    PlaceholderCapsule(QString text, bool enabled, PanelMetrics metrics, PanelPalette palette, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), enabled_(enabled), metrics_(metrics), palette_(std::move(palette))
    {
        setToolTip(text_);
        setAccessibleName(QStringLiteral("Add an event"));
        setFixedHeight(static_cast<int>(metrics_.hintRowHeight()));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const QString& text() const { return text_; }

protected:
    // A corner radius of half the height gives fully round ends at any height. The symbol takes x
    // 10 to 22 and the text starts at 28, which leaves a gap of 6 between them.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette_.primary(0.07));
        const QRectF r(rect());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // Centred vertically: in a capsule 28 high the 12-point symbol starts at (28 - 12) / 2 =
        // 8.
        PanelGlyphs::draw(p, QStringLiteral("plus.circle"), QRectF(10, (r.height() - 12) / 2, 12, 12),
                          palette_.secondary, 1.1);
        p.setFont(PanelPalette::font(metrics_.quickEntryFont()));
        p.setPen(enabled_ ? palette_.tertiary : palette_.secondary);
        // The width takes off the 28 on the left and a margin of 8 on the right, so a capsule 300
        // wide leaves 264 for the text.
        p.drawText(QRectF(28, 0, r.width() - 28 - 8, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    QString text_;
    bool enabled_;
    PanelMetrics metrics_;
    PanelPalette palette_;
};

using Command = PanelKeyMap::Command;
using Kind = PanelKeyMap::Command::Kind;

QColor readableOn(const PanelPalette& p)
{
    return p.secondary;
}

} // namespace

QString TopBarView::placeholder(bool accessGranted)
{
    return accessGranted ? QStringLiteral("Add an event") : QStringLiteral("Access needed");
}

TopBarView::TopBarView(TopBarContent content, PanelCommandPerformer& panelCommands, ApplicationCommands& commands,
                       PanelQuickEntry* quickEntry, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), panelCommands_(panelCommands), commands_(commands),
      field_(quickEntry), gear_(new QToolButton(this)), menu_(new QMenu(this))
{
    // The layout must exist before rebuildQuickEntry(), which fetches it through layout(). The
    // gear is added first but ends up on the right, because the quick entry is inserted at index
    // 0.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    // A press opens the menu at once, and the button has no action of its own to trigger.
    gear_->setPopupMode(QToolButton::InstantPopup);
    gear_->setAutoRaise(true);
    gear_->setToolTip(QStringLiteral("More actions"));
    gear_->setAccessibleName(QStringLiteral("More actions"));
    gear_->setFixedSize(24, 24);
    gear_->setIconSize(QSize(16, 16));
    gear_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; }"
                                        " QToolButton:focus { border: 2px solid palette(highlight); }"
                                        " QToolButton::menu-indicator { image: none; }"));
    // Without click focus, a mouse press on the gear leaves the keyboard focus where it was.
    gear_->setFocusPolicy(Qt::TabFocus);
    gear_->setMenu(menu_);
    AccessibleControls::markMenuButton(*gear_);
    layout->addWidget(gear_);
    rebuildQuickEntry();
    drawGear();
    // Sets openInCalendar_, which setContent() uses without a null check, so this has to stay in
    // the constructor.
    buildMenu();
    setFixedHeight(static_cast<int>(content_.metrics.topBarHeight()));
}

void TopBarView::setContent(TopBarContent content)
{
    if (content == content_)
        return;
    // Both flags compare the old content with the new and must be worked out before the move below
    // overwrites content_. A change of only the selected date or the calendar title sets neither,
    // so the quick entry and the gear's icon stay as they are.
    const bool newLook = content.palette != content_.palette;
    const bool rebuildField =
        content.metrics != content_.metrics || content.accessGranted != content_.accessGranted || newLook;
    content_ = std::move(content);
    if (rebuildField)
        rebuildQuickEntry();
    if (newLook)
        drawGear();
    // The menu is not rebuilt for new content, so its one variable title is changed in place.
    openInCalendar_->setText(QString::fromStdString(content_.openInCalendarTitle));
    setFixedHeight(static_cast<int>(content_.metrics.topBarHeight()));
}

void TopBarView::rebuildQuickEntry()
{
    // The cast relies on the constructor having installed a QHBoxLayout.
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // A supplied field lives as long as the bar; only the placeholder is rebuilt.
    if (quickEntry_ && quickEntryIsField_)
        return;
    // On the first call this is null and the delete does nothing. Later it is an old capsule, and
    // deleting a widget also takes it out of its layout, so index 0 is free for the next one.
    delete quickEntry_;
    quickEntry_ = nullptr;
    // With no supplier, or one that returns no view, the result is null and the capsule is built
    // below. In the second case the supplier is asked again at the next rebuild.
    quickEntry_ = field_ ? field_->fieldView(content_.metrics, content_.accessGranted, this) : nullptr;
    quickEntryIsField_ = quickEntry_ != nullptr;
    // Only a supplied field is watched; a press on the capsule emits no quickEntryPressed.
    if (quickEntryIsField_)
        quickEntry_->installEventFilter(this);
    if (!quickEntry_)
        quickEntry_ = new PlaceholderCapsule(placeholder(content_.accessGranted), content_.accessGranted,
                                             content_.metrics, content_.palette, this);
    quickEntry_->setFixedHeight(static_cast<int>(content_.metrics.hintRowHeight()));
    quickEntry_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The stretch of 1 gives the quick entry all the width that the fixed gear, the spacing and
    // the margins leave.
    layout->insertWidget(0, quickEntry_, 1);
}

// In the look's symbol colour, also beside a supplied field (which is not
// rebuilt when the look changes).
void TopBarView::drawGear()
{
    gear_->setIcon(PanelGlyphs::icon(QStringLiteral("gearshape"), 16, readableOn(content_.palette), 1.2));
}

bool TopBarView::eventFilter(QObject* watched, QEvent* event)
{
    // A press on the field's capsule, also where its editor cannot take it
    // (disabled, the press passes to the capsule).
    if (watched == quickEntry_ && quickEntryIsField_ && event->type() == QEvent::MouseButtonPress)
        Q_EMIT quickEntryPressed();
    // The press is only observed: the base class returns false, so the field still receives it.
    return QWidget::eventFilter(watched, event);
}

void TopBarView::openMenu()
{
    gear_->showMenu();
}

// Built once: an item's command may change the content (Refresh reads
// the access again), and the item must outlive its own command.
void TopBarView::buildMenu()
{
    // Adds one item and returns its action. The callable moves into the connection, which has the
    // bar as its context and so ends when the bar is destroyed.
    auto add = [this](const QString& title, const QKeySequence& keys, std::function<void()> run) {
        QAction* a = menu_->addAction(title);
        a->setShortcut(keys);
        // Some platforms hide shortcuts in context menus by default; this asks for them to be
        // shown.
        a->setShortcutVisibleInContextMenu(true);
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
        return a;
    };
    // The panel's commands show the keyboard map's keys and run as those keys do.
    const auto panelCommand = [this, &add](const QString& title, Kind kind) {
        // A command without a key in the map gets an empty sequence, and its item then shows no
        // shortcut.
        const auto key = PanelKeyMap::shownKey(Command::of(kind));
        return add(title, key ? panelKeySequence(*key) : QKeySequence(),
                   [this, kind] { panelCommands_.perform(Command::of(kind)); });
    };
    panelCommand(QStringLiteral("New event…"), Kind::newEvent);
    panelCommand(QStringLiteral("Go to date…"), Kind::goToDate);
    // Kept so that setContent() can change the title later.
    openInCalendar_ = panelCommand(QString::fromStdString(content_.openInCalendarTitle), Kind::openInCalendar);
    panelCommand(QStringLiteral("Refresh"), Kind::refresh);
    menu_->addSeparator();
    panelCommand(QStringLiteral("Settings…"), Kind::settings);
    add(QStringLiteral("Check for Updates…"), QKeySequence(), [this] { commands_.checkForUpdates(); });
    menu_->addSeparator();
    add(QStringLiteral("Quit Vantrel"), ApplicationCommands::quitKey, [this] { commands_.quit(); });
}

// The buttons' tooltips name the keys of the panel's commands that do the same.
MonthHeaderView::MonthHeaderView(MonthHeaderContent content, PanelCommandPerformer& commands, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), commands_(commands),
      previous_(new ChromeIconButton(QStringLiteral("chevron.left"), 12, 1.8,
                                     withPanelKey(QStringLiteral("Previous month"), Command::of(Kind::moveMonths, -1)),
                                     QStringLiteral("Previous month"), this)),
      next_(new ChromeIconButton(QStringLiteral("chevron.right"), 12, 1.8,
                                 withPanelKey(QStringLiteral("Next month"), Command::of(Kind::moveMonths, 1)),
                                 QStringLiteral("Next month"), this)),
      title_(new QPushButton(this)), todayButton_(new QPushButton(QStringLiteral("Today"), this)),
      pin_(new ChromeIconButton(QStringLiteral("pin"), 12, 1.3,
                                withPanelKey(QStringLiteral("Keep the panel open"), Kind::togglePin),
                                QStringLiteral("Keep the panel open"), this)),
      newEvent_(new ChromeIconButton(QStringLiteral("plus"), 12, 1.8,
                                     withPanelKey(QStringLiteral("New event"), Kind::newEvent),
                                     QStringLiteral("New event"), this))
{
    // Spacing is 0 and the gaps are explicit: 4, 8 and 4. refresh() adds the same three numbers to
    // find out whether Today fits, so a change here must be made there too.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(0);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addSpacing(4);
    layout->addWidget(title_);
    layout->addStretch(1);
    layout->addWidget(todayButton_);
    layout->addSpacing(8);
    layout->addWidget(pin_);
    layout->addSpacing(4);
    layout->addWidget(newEvent_);
    // These two never take the keyboard focus, by click or by Tab. WA_Hover makes them repaint as
    // the pointer enters and leaves, which the title's hover background needs.
    for (QPushButton* b : {title_, todayButton_}) {
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedHeight(24);
        b->setAttribute(Qt::WA_Hover);
    }
    title_->setToolTip(withPanelKey(QStringLiteral("Go to today"), Kind::today));
    todayButton_->setToolTip(withPanelKey(QStringLiteral("Go to today"), Kind::today));
    todayButton_->setAccessibleName(QStringLiteral("Go to today"));
    title_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu can live on the stack because exec() returns only after it has closed, and a chosen
    // action is triggered before that. The position arrives in the title's coordinates, hence
    // title_->mapToGlobal.
    connect(title_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        QAction* go = menu.addAction(withPanelKey(QStringLiteral("Go to date…"), Kind::goToDate));
        connect(go, &QAction::triggered, this, [this] { commands_.perform(Command::of(Kind::goToDate)); });
        menu.exec(title_->mapToGlobal(at));
    });
    // The command is captured by value, so the temporaries passed below may go. The pin's click
    // only sends togglePin; its symbol changes when content with another isPinned arrives.
    const auto performs = [this](QAbstractButton* button, Command command) {
        connect(button, &QAbstractButton::clicked, this, [this, command] { commands_.perform(command); });
    };
    performs(previous_, Command::of(Kind::moveMonths, -1));
    performs(next_, Command::of(Kind::moveMonths, 1));
    performs(title_, Command::of(Kind::today));
    performs(todayButton_, Command::of(Kind::today));
    performs(pin_, Command::of(Kind::togglePin));
    performs(newEvent_, Command::of(Kind::newEvent));
    // Sets the title, fonts, colours and height for the first time; until here the title button is
    // empty.
    refresh();
}

void MonthHeaderView::setContent(MonthHeaderContent content)
{
    if (content == content_)
        return;
    content_ = std::move(content);
    refresh();
}

QRect MonthHeaderView::titleRect() const
{
    // Worked out at each call, so a rectangle kept across a move or a new title is out of date.
    return QRect(title_->mapToGlobal(QPoint(0, 0)), title_->size());
}

// Applies the whole of content_, whatever part of it changed. Texts, fonts and style sheets come
// first because the size hints added up further down depend on them.
void MonthHeaderView::refresh()
{
    const PanelMetrics& m = content_.metrics;
    const PanelPalette& pal = content_.palette;
    setFixedHeight(static_cast<int>(m.monthHeaderHeight()));
    const QString title = QString::fromStdString(content_.monthTitle);
    title_->setText(title);
    title_->setAccessibleName(title + QStringLiteral(", go to today"));
    title_->setFont(PanelPalette::font(m.monthTitleFont(), QFont::DemiBold));
    // HexArgb writes the alpha as well (#AARRGGBB). The default name() drops it, which would turn
    // a translucent colour opaque.
    title_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; border-radius: 6px; padding: 0 6px; "
                                         "background: transparent; text-align: left; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(pal.label.name(QColor::HexArgb), pal.primary(0.08).name(QColor::HexArgb)));
    todayButton_->setFont(PanelPalette::font(11));
    todayButton_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 0 4px; background: transparent; }")
            .arg(pal.secondary.name(QColor::HexArgb)));
    for (ChromeIconButton* b : {previous_, next_, pin_, newEvent_})
        b->setPanelPalette(pal);
    previous_->setPointSize(m.chevronFont());
    next_->setPointSize(m.chevronFont());
    previous_->setFixedSize(24, 24);
    // "Today" only where it fits beside the whole month title (a long title
    // in the small size leaves no room); the title itself goes to today too.
    int needed = 4 + 8 + 4;
    // Today counts even while hidden, so it can come back when there is room. With size hints of
    // 24, 24, 120, 44, 24 and 24 the sum is 260, plus 16 for the gaps makes 276, and a content
    // width of 276 or more shows the button. The list's type is spelled out because the pointers
    // differ in type.
    for (QWidget* w : std::initializer_list<QWidget*>{previous_, next_, title_, todayButton_, pin_, newEvent_})
        needed += w->sizeHint().width();
    // Both conditions must hold: another day is selected and the row fits. The cast drops the
    // fraction, so a width of 275.9 counts as 275 and a need of 276 hides the button.
    todayButton_->setVisible(content_.selectedDate != content_.today && needed <= static_cast<int>(m.contentWidth()));
    // The state shows in three ways that must change together: the filled symbol, the accent tint
    // and the description for assistive technology. An empty tint takes the accent away again.
    pin_->setSymbol(content_.isPinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"));
    pin_->setTint(content_.isPinned ? std::optional<QColor>(pal.accent) : std::nullopt);
    pin_->setAccessibleDescription(content_.isPinned ? QStringLiteral("pinned") : QStringLiteral("not pinned"));
}

} // namespace vantrel
