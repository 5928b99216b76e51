/*
 * Shows why the agenda is missing, as a symbol, a title, a message and a button, and acts on the
 * button. The stored kind decides both halves: texts() maps it to words and pressed() maps it to a
 * command, so a new reason needs a look at each. The constructor builds the widgets once; it and
 * the three setters then go through refresh(), which writes texts, fonts, colours and size again
 * from the stored fields.
 */
#include "Vantrel/Panel/Views/PanelStateView.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "Platform/Log.h"
#include "Vantrel/Panel/Views/GlyphLabel.h"
#include "Vantrel/Panel/Views/PlainText.h"
#include "Vantrel/Shell/CalendarServiceText.h"

namespace vantrel {

PanelStateView::Texts PanelStateView::texts(const Kind& kind)
{
    if (std::holds_alternative<NoCalendars>(kind))
        return {QStringLiteral("calendar"), QStringLiteral("No calendars selected"),
                QStringLiteral("Choose which calendars to show."), QStringLiteral("Choose calendars…")};
    const QString symbol = QStringLiteral("calendar.badge.exclamationmark");
    const QString settingsMessage = QStringLiteral("Allow it in Online Accounts to see your events here.");
    // NoCalendars has returned above, so the variant holds AccessOff here and std::get does not
    // throw.
    switch (std::get<AccessOff>(kind).state) {
    case PanelAccessState::notDetermined:
        return {symbol, QStringLiteral("See your events here"),
                QStringLiteral("Vantrel needs full calendar access to show and edit events."),
                QStringLiteral("Allow calendar access")};
    case PanelAccessState::writeOnly:
        return {symbol, QStringLiteral("Full calendar access is off"), settingsMessage,
                QStringLiteral("Open Online Accounts")};
    case PanelAccessState::denied:
        // The calendar service cannot be reached: Online Accounts would not
        // help; trying again connects afresh.
        return {symbol, CalendarServiceText::title(), CalendarServiceText::cure(), CalendarServiceText::tryAgain()};
    // There is no default case, so a compiler that checks enum switches can point out a state
    // added later. This state takes the general text below.
    case PanelAccessState::granted:
        break;
    }
    return {symbol, QStringLiteral("Calendar access is off"), settingsMessage, QStringLiteral("Open Online Accounts")};
}

// The palette is moved into palette_, so symbol_ reads its colour from the field; palette_ must
// stay declared before symbol_ for that. The commands are kept by reference and must outlive the
// view.
PanelStateView::PanelStateView(Kind kind, PanelMetrics metrics, ApplicationCommands& commands, PanelPalette palette,
                               QWidget* parent)
    : QWidget(parent), kind_(kind), metrics_(metrics), commands_(commands), palette_(std::move(palette)),
      symbol_(new GlyphLabel(QString(), 28, palette_.secondary, this)), title_(new QLabel(this)),
      message_(new QLabel(this)), button_(new QPushButton(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->setSpacing(0);
    // This stretch and its twin at the end share spare height equally, which keeps the block
    // centred when the card is taller than its content.
    layout->addStretch(1);
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(title_);
    layout->addSpacing(4);
    layout->addWidget(message_);
    layout->addSpacing(12);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    for (QLabel* l : {title_, message_}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setWordWrap(true);
    }
    connect(button_, &QPushButton::clicked, this, &PanelStateView::pressed);
    refresh();
}

void PanelStateView::setKind(Kind kind)
{
    // An equal kind returns early, so PanelView can call this on each of its refreshes without the
    // texts being set again.
    if (kind == kind_)
        return;
    kind_ = kind;
    refresh();
}

void PanelStateView::setMetrics(PanelMetrics metrics)
{
    if (metrics == metrics_)
        return;
    metrics_ = metrics;
    refresh();
}

// Hides QWidget::setPalette for callers that hold a PanelStateView. The colours reach the labels
// one by one in refresh().
void PanelStateView::setPalette(PanelPalette palette)
{
    if (palette == palette_)
        return;
    palette_ = std::move(palette);
    refresh();
}

void PanelStateView::refresh()
{
    const Texts t = texts(kind_);
    symbol_->setSymbol(t.symbol);
    symbol_->setColour(palette_.secondary);
    title_->setText(t.title);
    message_->setText(t.message);
    button_->setText(t.button);
    const double titleSize = metrics_.monthTitleFont();
    const double messageSize = metrics_.bodyFont();
    title_->setFont(PanelPalette::font(titleSize, QFont::DemiBold));
    message_->setFont(PanelPalette::font(messageSize));
    QPalette tp = title_->palette();
    tp.setColor(QPalette::WindowText, palette_.label);
    title_->setPalette(tp);
    QPalette mp = message_->palette();
    mp.setColor(QPalette::WindowText, palette_.secondary);
    message_->setPalette(mp);
    // At most two lines of message.
    message_->setMaximumHeight(QFontMetrics(message_->font()).lineSpacing() * 2 + 2);
    // Fractions of a pixel are cut off. PanelView calls the setters first and then fixes the
    // height from its own plan, which replaces the height set here.
    setFixedSize(static_cast<int>(metrics_.panelWidth()), static_cast<int>(metrics_.stateBlockHeight()));
    setAccessibleName(t.title);
}

// The branches must agree with the button words in texts(): a button that offers Online Accounts
// has to reach the last line, and one that asks for access or tries again has to return before it.
void PanelStateView::pressed()
{
    if (std::holds_alternative<NoCalendars>(kind_)) {
        commands_.openSettings(std::nullopt);
        return;
    }
    if (std::get<AccessOff>(kind_).state == PanelAccessState::notDetermined) {
        Log::debug([] { return std::string("panel: allow calendar access pressed"); });
        commands_.requestCalendarAccess();
        return;
    }
    if (std::get<AccessOff>(kind_).state == PanelAccessState::denied) {
        Log::debug([] { return std::string("panel: try the calendar service again pressed"); });
        commands_.requestCalendarAccess();
        return;
    }
    openCalendarAccounts(commands_);
}

void PanelStateView::openCalendarAccounts(ApplicationCommands& commands)
{
    // findExecutable gives an empty string when the program is not installed, and startDetached
    // gives false when it cannot be started; either way the settings window opens instead. Started
    // detached, the program keeps running after this one quits.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!program.isEmpty() && QProcess::startDetached(program, {QStringLiteral("online-accounts")}))
        return;
    commands.openSettings(std::string("calendars"));
}

} // namespace vantrel
