/*
 * Supplies the composer's special controls: a pop-up button that fits its current title, a row of
 * weekday toggles, a search view for time zones and a notes editor that grows with its text. State
 * comes in through calls that can be repeated: each compares with what is shown and skips needless
 * work, or blocks signals while it writes. The user's choices go out through the callbacks
 * onSelect and onToggle, while the time-zone view writes straight to the model's zoneSearch and is
 * filled again from there by refresh. Writing state into the pop-up, the toggles or the search
 * field is not reported as a choice of the user.
 */
#include "Vantrel/Composer/ComposerFormControls.h"

#include "CalendarCore/Time/TimeZoneSearch.h"
#include "Vantrel/Composer/ComposerFormModel.h"
#include "Vantrel/Shell/AccessibleControls.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel {

namespace {

// The pixmap has 16 device pixels at a ratio of 2, so it measures 8 by 8 in the painter's
// coordinates and the ellipse fills it. PopUpButton sets the same 8 by 8 as its icon size.
QIcon dotIcon(const RGBAColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                                      static_cast<float>(color.blue), static_cast<float>(color.alpha)));
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    return QIcon(pixmap);
}

} // namespace

// MARK: pop-up

PopUpButton::PopUpButton(QWidget* parent) : QComboBox(parent)
{
    AccessibleControls::install(); // named by its label, valued by its title
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setIconSize(QSize(8, 8));
    // Qt sends activated for a choice by the user, even of the entry already current, but not for
    // setCurrentIndex, so set never ends up in onSelect. Headers and separators carry no id and
    // are passed over here.
    connect(this, &QComboBox::activated, this, [this](int index) {
        const QVariant id = itemData(index);
        if (id.isValid() && onSelect)
            onSelect(id.toString().toStdString());
    });
    connect(this, &QComboBox::currentIndexChanged, this, [this] { updateToolTip(); });
}

// Refills the rows only when the entries differ from the last ones given, but applies the
// selection on each call.
void PopUpButton::set(const std::vector<PopUpEntry>& entries, const std::string& selection)
{
    // Clearing and refilling would send currentIndexChanged for passing states. As the blocker
    // also silences the constructor's tooltip connection, the tooltip is updated by hand at the
    // end.
    const QSignalBlocker blocker(this);
    if (entries != entries_) {
        entries_ = entries;
        ++rebuilds_;
        clear();
        auto* items = qobject_cast<QStandardItemModel*>(model());
        for (const auto& entry : entries_) {
            switch (entry.type) {
            case PopUpEntry::Type::separator:
                insertSeparator(count());
                break;
            case PopUpEntry::Type::header: {
                addItem(QString::fromStdString(entry.title));
                if (items) {
                    // The header was just appended, so it is row count() - 1. Without these two
                    // flags it can be neither picked nor reached with the keys.
                    QStandardItem* item = items->item(count() - 1);
                    item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
                    QFont bold = font();
                    bold.setBold(true);
                    item->setFont(bold);
                }
                break;
            }
            case PopUpEntry::Type::item:
                if (entry.dot)
                    addItem(dotIcon(*entry.dot), QString::fromStdString(entry.title), QString::fromStdString(entry.id));
                else
                    addItem(QString::fromStdString(entry.title), QString::fromStdString(entry.id));
                break;
            }
        }
    }
    // An id that no entry has gives -1, which leaves the button without a current entry and with
    // an empty title. Among equal ids the first wins. After a refill this step is needed even for
    // an unchanged selection, since Qt may have made the first row current by itself, and that can
    // be a header.
    const int index = findData(QString::fromStdString(selection));
    if (index != currentIndex())
        setCurrentIndex(index);
    updateToolTip();
    updateGeometry();
}

QSize PopUpButton::sizeHint() const
{
    // Sized for the current title with its dot, not for the widest entry.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QFontMetrics metrics = fontMetrics();
    const QString title = currentText();
    // Glyphs can reach past their advance, so the wider of the two measures counts. A dot then
    // adds its 8 pixels and a gap of 4, the same 12 that shownTitle takes off again.
    QSize content(std::max(metrics.horizontalAdvance(title), metrics.boundingRect(title).width()), metrics.height());
    if (!itemIcon(currentIndex()).isNull())
        content.rwidth() += iconSize().width() + 4;
    const QSize size = style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, this);
    return {std::min(maximumButtonWidth, size.width()), QComboBox::sizeHint().height()};
}

// Cuts at a space where it can: "Work and travel plans" is tried as "Work and travel…", then "Work
// and…", then "Work…", and the first that fits is used. The loop must end at index 0, because
// lastIndexOf with a start of -1 begins again at the last character and would never finish.
QString PopUpButton::elidedTitle(const QString& title, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(title) <= width)
        return title;
    const QString ellipsis = QStringLiteral("\u2026");
    // The longest run of whole words that fits with the ellipsis.
    for (qsizetype end = title.lastIndexOf(QLatin1Char(' ')); end > 0;
         end = title.lastIndexOf(QLatin1Char(' '), end - 1)) {
        const QString words = title.left(end).trimmed();
        if (!words.isEmpty() && metrics.horizontalAdvance(words + ellipsis) <= width)
            return words + ellipsis;
    }
    // A first word too long for the room is cut inside it.
    return metrics.elidedText(title, Qt::ElideRight, width);
}

// The room is the style's edit field less the dot with its gap and 2 pixels to spare: a field 100
// wide leaves 86 for the title with a dot, 98 without.
QString PopUpButton::shownTitle() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const int room = field.width() - (option.currentIcon.isNull() ? 0 : option.iconSize.width() + 4) - 2;
    return elidedTitle(option.currentText, fontMetrics(), room);
}

void PopUpButton::updateToolTip()
{
    // A title cut to fit shows whole in the tooltip.
    const QString title = currentText();
    setToolTip(shownTitle() == title ? QString() : title);
}

void PopUpButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Only the style option gets the cut title. currentText() stays whole, and sizeHint and the
    // tooltip rely on that.
    option.currentText = shownTitle();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void PopUpButton::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    updateToolTip();
}

// Lets a layout squeeze the button below its title, which is then elided: a hint of 150 may shrink
// to 80, while one of 60 stays 60.
QSize PopUpButton::minimumSizeHint() const
{
    QSize size = sizeHint();
    size.setWidth(std::min(size.width(), 80));
    return size;
}

// MARK: weekdays

WeekdayToggles::WeekdayToggles(Weekday first, std::vector<std::string> letters, std::vector<std::string> names,
                               QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (std::size_t i = 0; i < 7; ++i) {
        const Weekday day = advancedWeekday(first, static_cast<int>(i));
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setText(i < letters.size() ? QString::fromStdString(letters[i]) : QString());
        // The two lists are indexed differently: letters by position in the row, so they must
        // already begin with the first day shown, names by the weekday's own number less one. A
        // day numbered 2 in the first place takes letters[0] and names[1]. A list that is too
        // short leaves the text empty.
        const auto nameIndex = static_cast<std::size_t>(static_cast<int>(day) - 1);
        button->setAccessibleName(nameIndex < names.size() ? QString::fromStdString(names[nameIndex]) : QString());
        button->setFixedSize(24, 24);
        QFont font = button->font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        button->setFont(font);
        // The radius is half the fixed size of 24, which makes the button a circle; change both
        // together.
        button->setStyleSheet("QToolButton { border-radius: 12px; border: none;"
                              " background: rgba(128,128,128,0.16); }"
                              "QToolButton:checked { background: palette(highlight);"
                              " color: palette(highlighted-text); }");
        // toggled, not clicked: a toggle through assistive technology
        // changes the days as a click does (setSelected blocks the signal).
        connect(button, &QToolButton::toggled, this, [this, day] {
            if (onToggle)
                onToggle(day);
        });
        row->addWidget(button);
        buttons_.emplace_back(day, button);
    }
    row->addStretch();
}

void WeekdayToggles::setSelected(const std::set<Weekday>& days)
{
    for (auto& [day, button] : buttons_) {
        // The signal to hold back is the button's own toggled, so each button is blocked, not this
        // widget. Otherwise showing the days would call onToggle as if the user had changed them.
        const QSignalBlocker blocker(button);
        button->setChecked(days.count(day) > 0);
    }
}

QAbstractButton* WeekdayToggles::button(Weekday day) const
{
    for (const auto& [d, button] : buttons_)
        if (d == day)
            return button;
    return nullptr;
}

// MARK: time-zone search

TimeZoneSearchView::TimeZoneSearchView(ComposerFormModel& model, QWidget* parent)
    : QWidget(parent), model_(model), field_(new QLineEdit(this)), list_(new QListWidget(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    field_->setPlaceholderText("Search time zones");
    field_->setClearButtonEnabled(true);
    list_->setFixedHeight(260);
    column->addWidget(field_);
    column->addWidget(list_);
    setFixedWidth(320);
    // textEdited reports typing only, so the setText in refresh does not come back here as a new
    // query.
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.zoneSearch().setQuery(text.toStdString()); });
    // Return takes the best placed result, the first row, and does nothing while the list is
    // empty. The id is copied out of the item before choose runs, so the call does not depend on
    // the row surviving a refresh.
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (list_->count() > 0)
            model_.zoneSearch().choose(list_->item(0)->data(Qt::UserRole).toString().toStdString());
    });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        model_.zoneSearch().choose(item->data(Qt::UserRole).toString().toStdString());
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        model_.zoneSearch().choose(item->data(Qt::UserRole).toString().toStdString());
    });
}

void TimeZoneSearchView::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Qt closes a popup on Escape and on a click outside it; the form hides
    // it (without closing) when the model stops showing it.
    if (event->isAccepted())
        model_.zoneSearch().setShowing(false);
}

void TimeZoneSearchView::refresh()
{
    const QString query = QString::fromStdString(model_.zoneSearch().query());
    // Setting equal text would still move the cursor to the end, which would disturb someone
    // typing in the middle of the query.
    if (field_->text() != query)
        field_->setText(query);
    // The rows are rebuilt only for a new query; otherwise they keep their selection and scroll
    // position through a refresh.
    if (shownQuery_ == model_.zoneSearch().query())
        return;
    shownQuery_ = model_.zoneSearch().query();
    list_->clear();
    // An event stored under an older name (Asia/Calcutta) is in the row of
    // the current one (Asia/Kolkata).
    const std::string current = TimeZoneSearch::currentName(model_.timeZoneIdentifier());
    for (const auto& option : model_.zoneSearch().results()) {
        auto* item = new QListWidgetItem(QString::fromStdString(option.label), list_);
        item->setData(Qt::UserRole, QString::fromStdString(option.id));
        // The check mark goes into the visible text only. Choosing reads the id from UserRole, so
        // the mark never reaches the model.
        if (option.id == current)
            item->setText(item->text() + QStringLiteral("  \u2713"));
    }
}

// MARK: notes

NotesEdit::NotesEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setAccessibleName("Notes");
    setTabChangesFocus(true);
    document()->setDocumentMargin(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, &NotesEdit::refit);
    refit();
}

void NotesEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    refit(); // wrapping depends on the width
}

void NotesEdit::setTextIfDifferent(const QString& text)
{
    // setPlainText resets the cursor and the undo history, so text that is already there must not
    // be set again.
    if (toPlainText() == text)
        return;
    setPlainText(text);
    refit();
}

int NotesEdit::lineHeight() const
{
    return static_cast<int>(std::ceil(fontMetrics().lineSpacing()));
}

// Room for 3 to 10 lines plus the margins and 2 pixels. With a line height of 16, a document
// margin of 2 and contents margins of 1 above and below, the inset is 6: one line gives 56, five
// give 88, and 25 give 168.
int NotesEdit::fittingHeight() const
{
    const QMargins margins = contentsMargins();
    const int inset = 2 * static_cast<int>(std::ceil(document()->documentMargin())) + margins.top() + margins.bottom();
    // The plain-text layout measures the document in lines.
    const int lines = static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height()));
    return std::clamp(lines, 3, 10) * lineHeight() + inset + 2;
}

QSize NotesEdit::sizeHint() const
{
    return QSize(200, fittingHeight());
}

QSize NotesEdit::minimumSizeHint() const
{
    return QSize(100, fittingHeight());
}

void NotesEdit::refit()
{
    const int lines = static_cast<int>(std::ceil(document()->documentLayout()->documentSize().height()));
    // Must come before the early return: from 10 lines to 11 the height stays the same, yet the
    // scroll bar has to become available.
    setVerticalScrollBarPolicy(lines > 10 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int height = fittingHeight();
    if (height == lastHeight_)
        return;
    // Stored before setFixedHeight, because the resize that follows calls refit again, and that
    // inner call must find the height unchanged and stop.
    lastHeight_ = height;
    setFixedHeight(height);
    updateGeometry();
}

} // namespace vantrel
