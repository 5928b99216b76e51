#include "Vantrel/App/WelcomeController.h"

#include "Vantrel/Panel/Views/WindowCorners.h"

#include "Platform/Log.h"
#include "Vantrel/App/SystemAccessibility.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/CalendarServiceText.h"
#include "Vantrel/Shell/ColorMath.h"
#include "Vantrel/Shell/LaunchAtLogin.h"
#include "Vantrel/Shell/PixelFont.h"
#include "Vantrel/Shell/ReturnKey.h"
#include "Vantrel/Shell/SymbolGlyph.h"
#include "Vantrel/Shell/ThemeController.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vantrel {

namespace {

constexpr int panelWidth = 440;
constexpr qreal cornerRadius = 20;
constexpr int maximumCorrections = 3;

QColor accentOf(const ThemeController* theme, const QWidget& widget)
{
    return theme != nullptr ? theme->accentColor() : widget.palette().color(QPalette::Highlight);
}

QFont sizedFont(int pixelSize, QFont::Weight weight)
{
    return pixelFont(pixelSize, weight);
}

QLabel* makeLabel(const QString& text, int pixelSize, QFont::Weight weight, bool secondary)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(sizedFont(pixelSize, weight));
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// The application's icon: a calendar page with today's day number.
class AppIconView final : public QWidget {
public:
    AppIconView()
    {
        setFixedSize(84, 84);
        setAccessibleName(QStringLiteral("Vantrel"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF page = QRectF(rect()).adjusted(4, 4, -4, -4);
        QPainterPath shape;
        shape.addRoundedRect(page, 17, 17);
        painter.fillPath(shape, QColor(0xFFFFFF));
        QPainterPath header;
        header.addRect(QRectF(page.left(), page.top(), page.width(), 22));
        painter.fillPath(shape.intersected(header), QColor(0xFF3B30));
        painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
        painter.drawPath(shape);
        painter.setPen(QColor(0xFFFFFF));
        painter.setFont(sizedFont(11, QFont::Bold));
        painter.drawText(QRectF(page.left(), page.top(), page.width(), 22), Qt::AlignCenter,
                         QLocale::c().toString(QDate::currentDate(), QStringLiteral("MMM")).toUpper());
        painter.setPen(QColor(0x1D1D1F));
        painter.setFont(sizedFont(38, QFont::Normal));
        painter.drawText(QRectF(page.left(), page.top() + 20, page.width(), page.height() - 22), Qt::AlignCenter,
                         QString::number(QDate::currentDate().day()));
    }
};

// A row's symbol on a tinted rounded square.
class SymbolBadge final : public QWidget {
public:
    SymbolBadge(std::string symbol, const ThemeController* theme) : symbol_(std::move(symbol)), theme_(theme)
    {
        setFixedSize(26, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = accentOf(theme_, *this);
        const QColor tint = withAlpha(accent, 0.12);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(square, tint);
        // The symbol in the accent, as far from the tile as it needs to
        // stand out 3:1 (a dark look's blue is too close to its tint), with
        // a little to spare for what shows through the panel's background.
        const QColor tile = over(tint, palette().color(QPalette::Window));
        SymbolGlyph::paint(painter, QRectF(5, 5, 16, 16), symbol_, readableOn(accent, tile, 3.2));
    }

private:
    std::string symbol_;
    const ThemeController* theme_;
};

// A small glyph drawn inline with a label (the granted line).
class InlineSymbol final : public QWidget {
public:
    InlineSymbol(std::string symbol, const ThemeController* theme) : symbol_(std::move(symbol)), theme_(theme)
    {
        setFixedSize(13, 13);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolGlyph::paint(painter, QRectF(rect()), symbol_, accentOf(theme_, *this));
    }

private:
    std::string symbol_;
    const ThemeController* theme_;
};

QWidget* makeRow(const std::string& symbol, const QString& title, const QString& detail, const ThemeController* theme,
                 QLabel** titleOut = nullptr, QLabel** detailOut = nullptr)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new SymbolBadge(symbol, theme), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* titleLabel = makeLabel(title, 13, QFont::DemiBold, false);
    texts->addWidget(titleLabel);
    QLabel* detailLabel = makeLabel(detail, 12, QFont::Normal, true);
    detailLabel->setWordWrap(true);
    texts->addWidget(detailLabel);
    layout->addLayout(texts, 1);
    if (titleOut)
        *titleOut = titleLabel;
    if (detailOut)
        *detailOut = detailLabel;
    return row;
}

const QString productName = QStringLiteral("Vantrel");

// The two points that stay the same on every desktop.
QLayout* pointsBlock(QWidget* first, const ThemeController* theme)
{
    auto* rows = new QVBoxLayout;
    rows->setSpacing(14);
    rows->setContentsMargins(6, 0, 6, 0);
    rows->addWidget(first);
    rows->addWidget(makeRow("pencil.and.list.clipboard", QStringLiteral("Add and edit events in place"),
                            QStringLiteral("Type \"Lunch with Vod tomorrow 1pm\" and it goes into the calendar you "
                                           "choose, without opening a calendar app."),
                            theme));
    rows->addWidget(makeRow("lock.shield", QStringLiteral("Stays on this computer"),
                            QStringLiteral("Events are read from the calendars you already have. Nothing is "
                                           "uploaded anywhere."),
                            theme));
    return rows;
}

} // namespace

QString WelcomeView::tagline(const Opening& opening)
{
    return opening.tray ? QStringLiteral("Your calendar, one click from the tray.")
                        : QStringLiteral("Your calendar, always at hand.");
}

QString WelcomeView::firstPointTitle(const Opening& opening)
{
    return opening.tray ? QStringLiteral("Today's date, always in view")
                        : QStringLiteral("Your calendar from anywhere");
}

QString WelcomeView::firstPointDetail(const Opening& opening)
{
    if (opening.tray && opening.shortcut)
        return QStringLiteral("The day number sits in the tray. Click it, or press %1 anywhere, for the month and "
                              "your agenda.")
            .arg(*opening.shortcut);
    if (opening.tray)
        return QStringLiteral("The day number sits in the tray. Click it for the month and your agenda.");
    // No tray shows the item: the shortcut and the URL command open it. The
    // command is kept on one line (word joiners after its slashes).
    const QString url = QStringLiteral("vantrel:/\u2060/\u2060show");
    if (opening.shortcut && opening.urlCommand)
        return QStringLiteral("Press %1 anywhere, or open %2, for the month and your agenda.")
            .arg(*opening.shortcut, url);
    if (opening.shortcut)
        return QStringLiteral("Press %1 anywhere for the month and your agenda.").arg(*opening.shortcut);
    if (opening.urlCommand)
        return QStringLiteral("Open %1 for the month and your agenda.").arg(url);
    return QStringLiteral("Allow URL commands with vantrel --set allowURLCommands=true, then open %1 for the month "
                          "and your agenda.")
        .arg(url);
}

WelcomeView::WelcomeView(CalendarAccess& access, LaunchAtLogin& login, const SystemAccessibility& accessibility,
                         const ThemeController* theme, Actions actions, Opening opening)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), access_(access),
      accessibility_(accessibility), theme_(theme), actions_(std::move(actions)), opening_(std::move(opening))
{
    setAttribute(Qt::WA_TranslucentBackground);
    compositing_ = WindowCorners::compositing();
    setWindowTitle(QStringLiteral("Welcome to Vantrel"));
    setFixedWidth(panelWidth);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 28 + 6, 28, 28); // 6 more above the icon
    root->setSpacing(22);
    root->addWidget(new AppIconView, 0, Qt::AlignHCenter);
    // The product's name over the tagline.
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    titles->addWidget(makeLabel(productName, 24, QFont::DemiBold, false), 0, Qt::AlignHCenter);
    tagline_ = makeLabel(QString(), 13, QFont::Normal, true);
    titles->addWidget(tagline_, 0, Qt::AlignHCenter);
    root->addLayout(titles);
    QWidget* first = makeRow("calendar", QString(), QString(), theme_, &firstTitle_, &firstDetail_);
    root->addLayout(pointsBlock(first, theme_));
    root->addLayout(buildAccessSection(login));
    showOpening();

    connect(&access_, &CalendarAccess::stateChanged, this, [this](CalendarAccess::State state) { follow(state); });
    if (theme_ != nullptr)
        connect(theme_, &ThemeController::changed, this, [this] { follow(shown_); });
    follow(access_.state());
}

// The primary button with the note or the granted line under it, the login
// switch and "Not now"; follow() shows what fits the access state.
QLayout* WelcomeView::buildAccessSection(LaunchAtLogin& login)
{
    auto* section = new QVBoxLayout;
    section->setSpacing(10);
    section->addWidget(buildPrimaryButton());
    // Return presses it whatever has the focus (the login switch included).
    new ReturnKey(*this, [this] { primary_->click(); });

    note_ = makeLabel({}, 11, QFont::Normal, true);
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignHCenter);
    section->addWidget(note_);
    section->addWidget(buildGrantedRow());
    section->addSpacing(2);
    section->addWidget(buildLoginSwitch(login), 0, Qt::AlignHCenter);
    section->addWidget(buildNotNowButton(), 0, Qt::AlignHCenter);
    return section;
}

// Asks for access, or gets started once it is granted.
QPushButton* WelcomeView::buildPrimaryButton()
{
    primary_ = new QPushButton;
    primary_->setFont(sizedFont(13, QFont::DemiBold));
    primary_->setDefault(true);
    primary_->setMinimumHeight(34);
    primary_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(primary_, &QPushButton::clicked, this, [this] {
        switch (shown_) {
        case CalendarAccess::State::notAsked:
        case CalendarAccess::State::denied:
            // Asking again re-reads the state: for a calendar service that
            // was away, it connects afresh.
            if (actions_.allowAccess)
                actions_.allowAccess();
            break;
        case CalendarAccess::State::granted:
            if (actions_.dismiss)
                actions_.dismiss();
            break;
        }
    });
    return primary_;
}

// "Calendar access allowed" after a check mark, centred.
QWidget* WelcomeView::buildGrantedRow()
{
    auto* grantedRow = new QWidget;
    auto* grantedLayout = new QHBoxLayout(grantedRow);
    grantedLayout->setContentsMargins(0, 0, 0, 0);
    grantedLayout->setSpacing(5);
    grantedLayout->addStretch(1);
    grantedLayout->addWidget(new InlineSymbol("checkmark.circle.fill", theme_));
    granted_ = makeLabel(QStringLiteral("Calendar access allowed"), 11, QFont::Normal, true);
    grantedLayout->addWidget(granted_);
    grantedLayout->addStretch(1);
    return grantedRow;
}

// Shows whether the application opens at login, and switches it.
QCheckBox* WelcomeView::buildLoginSwitch(LaunchAtLogin& login)
{
    login_ = new QCheckBox(QStringLiteral("Open at login"));
    login_->setFont(sizedFont(12, QFont::Normal));
    login_->setChecked(login.isEnabled());
    connect(login_, &QCheckBox::toggled, this, [this, &login](bool on) {
        if (auto failed = login.setEnabled(on))
            Log::debug([&] { return "open at login failed: " + *failed; });
        const QSignalBlocker blocker(login_);
        login_->setChecked(login.isEnabled());
    });
    return login_;
}

QPushButton* WelcomeView::buildNotNowButton()
{
    notNow_ = new QPushButton(QStringLiteral("Not now"));
    notNow_->setFlat(true);
    notNow_->setFont(sizedFont(12, QFont::Normal));
    notNow_->setCursor(Qt::PointingHandCursor);
    connect(notNow_, &QPushButton::clicked, this, [this] {
        if (actions_.dismiss)
            actions_.dismiss();
    });
    return notNow_;
}

void WelcomeView::follow(CalendarAccess::State state)
{
    shown_ = state;
    const bool granted = state == CalendarAccess::State::granted;
    switch (state) {
    case CalendarAccess::State::notAsked:
        primary_->setText(QStringLiteral("Allow calendar access"));
        note_->setText(QStringLiteral("The calendar service is asked once. %1 needs full access to read your events "
                                      "and add new ones.")
                           .arg(productName));
        break;
    case CalendarAccess::State::denied:
        // The calendar service cannot be reached: trying again connects
        // afresh (Online Accounts would not help).
        primary_->setText(CalendarServiceText::tryAgain());
        note_->setText(CalendarServiceText::sentence());
        break;
    case CalendarAccess::State::granted:
        primary_->setText(QStringLiteral("Get started"));
        break;
    }
    note_->setVisible(!granted);
    granted_->parentWidget()->setVisible(granted);
    notNow_->setVisible(!granted);

    QPalette secondary = notNow_->palette();
    secondary.setColor(QPalette::ButtonText, palette().color(QPalette::PlaceholderText));
    notNow_->setPalette(secondary);

    // White text on the accent: the accent darkened until it reads.
    const QColor accent = underWhiteText(accentOf(theme_, *this));
    primary_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                           "border-radius: 8px; padding: 6px; }"
                                           "QPushButton:pressed { background: %2; }"
                                           "QPushButton:focus { border: 2px solid %3; }")
                                .arg(accent.name(), accent.darker(120).name(), accent.lighter(140).name()));
    fitToWidth();
}

void WelcomeView::setOpening(const Opening& opening)
{
    if (opening == opening_)
        return;
    opening_ = opening;
    showOpening();
    fitToWidth();
}

void WelcomeView::showOpening()
{
    tagline_->setText(tagline(opening_));
    firstTitle_->setText(firstPointTitle(opening_));
    firstDetail_->setText(firstPointDetail(opening_));
}

void WelcomeView::fitToWidth()
{
    // Measured as it will be drawn: a widget is polished (its style sheet
    // applied: the buttons' padding) only when it is first shown, and a
    // panel sized before that grew or shrank right after it was mapped,
    // with a resize the window manager could answer with a move to 0,0.
    ensurePolished();
    // Texts set just now reach the layouts' measures only on the next turn
    // of the event loop: measured afresh, or the panel is cut short.
    for (QLayout* nested : findChildren<QLayout*>())
        nested->invalidate();
    // Straight to the height the wrapped texts need at the fixed width, in
    // one request with the place that goes with it. A shown panel first
    // given its preferred size (adjustSize measures the texts wider) stood
    // shorter for a moment on every fitting, a reading of an unchanged
    // access state included, and the window system reported that passing
    // size after the final one was asked for.
    const int fittingHeight =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : layout()->totalSizeHint().height();
    const QSize fitting = QSize(width(), fittingHeight).expandedTo(minimumSize()).boundedTo(maximumSize());
    if (centred_) {
        corrections_ = 0;
        setGeometry(centredGeometry(fitting));
    } else if (isVisible()) {
        // Where the user dragged it: the top edge stays, unless the new
        // height would reach past the available area of its screen.
        const Rect area = WindowPlacer::areaOn(screen(), WindowPlacer::monitors());
        setGeometry(WindowPlacer::toQRect(WindowPlacement::inside(WindowPlacer::toRect(QRect(pos(), fitting)), area)));
    } else {
        resize(fitting);
    }
}

QRect WelcomeView::centredGeometry() const
{
    return centredGeometry(size());
}

QRect WelcomeView::centredGeometry(QSize size) const
{
    return WindowPlacer::toQRect(
        WindowPlacement::centred(Size{static_cast<double>(size.width()), static_cast<double>(size.height())},
                                 area_.value_or(Rect{0, 0, 1200, 800})));
}

void WelcomeView::centre()
{
    centred_ = true;
    corrections_ = 0;
    area_ = WindowPlacer::areaOn(screen(), WindowPlacer::monitors());
    setGeometry(centredGeometry());
}

void WelcomeView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!centred_ || event->pos() == centredGeometry().topLeft() || corrections_ >= maximumCorrections)
        return;
    ++corrections_;
    // After the event: the window system is still delivering this move.
    QMetaObject::invokeMethod(this, &WelcomeView::keepCentred, Qt::QueuedConnection);
}

void WelcomeView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragOffset_ = event->globalPosition().toPoint() - pos();
    event->accept();
}

void WelcomeView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragOffset_ || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint target = event->globalPosition().toPoint() - *dragOffset_;
    if (target != pos()) {
        // The user places it now: no more re-centring, no undoing of moves.
        centred_ = false;
        move(target);
    }
    event->accept();
}

void WelcomeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && dragOffset_) {
        dragOffset_.reset();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void WelcomeView::keepCentred()
{
    const QRect target = centredGeometry();
    if (centred_ && geometry() != target) {
        Log::debug([&] {
            return "welcome moved to " + std::to_string(x()) + "," + std::to_string(y()) + "; back to " +
                   std::to_string(target.x()) + "," + std::to_string(target.y());
        });
        setGeometry(target);
    }
}

void WelcomeView::setCompositing(bool compositing)
{
    compositing_ = compositing;
    update();
}

void WelcomeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const WindowCorners::Shape outline = WindowCorners::shape(cornerRadius, compositing_);
    QColor background = palette().color(QPalette::Window);
    if (outline.translucent && !accessibility_.reduceTransparency())
        background.setAlphaF(0.97f);
    if (!outline.translucent)
        painter.fillRect(rect(), background);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, outline.radius, outline.radius);
    painter.fillPath(shape, background);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.12f);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(shape);
}

void WelcomeView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (notNow_->isVisible())
        notNow_->click();
    else if (actions_.dismiss)
        actions_.dismiss();
}

void WelcomeView::closeEvent(QCloseEvent* event)
{
    // Closed as a whole: the controller forgets the panel.
    event->ignore();
    if (actions_.dismiss)
        actions_.dismiss();
}

WelcomeController::WelcomeController(CalendarAccess& access, SettingsStore& settings, LaunchAtLogin& login,
                                     const SystemAccessibility& accessibility, const ThemeController* theme)
    : access_(access), settings_(settings), login_(login), accessibility_(accessibility), theme_(theme)
{}

WelcomeController::~WelcomeController()
{
    dismiss();
}

void WelcomeController::setOpening(const WelcomeView::Opening& opening)
{
    opening_ = opening;
    if (panel_)
        panel_->setOpening(opening_);
}

void WelcomeController::show()
{
    if (panel_)
        return;
    settings_.setBool(AppSettings::hasSeenWelcome, true);
    access_.refresh();

    WelcomeView::Actions actions;
    actions.allowAccess = [this] { access_.request(); };
    actions.dismiss = [this] { dismiss(); };
    panel_.reset(
        std::make_unique<WelcomeView>(access_, login_, accessibility_, theme_, std::move(actions), opening_).release());
    panel_->addActions(menuCommands);
    panel_->fitToWidth();
    panel_->centre();

    activeObserver_ = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, panel_.get(),
                                       [this](Qt::ApplicationState state) {
                                           if (state == Qt::ApplicationActive)
                                               access_.refresh();
                                       });

    if (accessibility_.reduceMotion()) {
        panel_->setWindowOpacity(1.0);
        panel_->show();
    } else {
        panel_->setWindowOpacity(0.0);
        panel_->show();
        fade_ = std::make_unique<QPropertyAnimation>(panel_.get(), "windowOpacity");
        fade_->setDuration(180);
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        fade_->start();
    }
    panel_->raise();
    panel_->activateWindow();
    // The line names a state that was read and gives the frame the panel
    // has once the window manager placed it. Before the first reading the
    // panel shows the starting notAsked, and the reading may change its
    // size: so the line waits for the reading, then for the panel to stand
    // as it was last asked to.
    if (!Log::enabled())
        return;
    const auto logWhenPlaced = [this] {
        placer_.whenPlaced(*panel_, [this](Rect frame) {
            Log::debug([&] {
                return "welcome shown at " + Log::text(frame) + "; calendar access " +
                       std::string(CalendarAccess::name(access_.state()));
            });
        });
    };
    if (access_.hasRead()) {
        logWhenPlaced();
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&access_, &CalendarAccess::stateChanged, panel_.get(), [once, logWhenPlaced] {
        QObject::disconnect(*once);
        logWhenPlaced();
    });
}

void WelcomeController::dismiss()
{
    QObject::disconnect(activeObserver_);
    fade_.reset();
    if (panel_) {
        panel_->hide();
        panel_.reset(); // deleted once the event that led here is over
    }
}

} // namespace vantrel
