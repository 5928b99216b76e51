/*
 * Builds a settings tab from three sections of controls and keeps them in step with two shared
 * models, the theme controller and the settings store. Form controls read and write through
 * bindings; the accent swatches and weekday buttons call the models themselves. A change in either
 * model comes back through an observer or signal to the tab's refresh(), which updates the form,
 * the weekday row and the swatches. The sections must exist before the first refresh(), because it
 * uses their controls without checking for null.
 */
#include "Vantrel/Settings/AppearanceSettingsView.h"

#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "CalendarCore/SettingsFile/SettingsSchema.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "Vantrel/Panel/Model/PanelSettings.h"
#include "Vantrel/Panel/Views/PlainText.h"
#include "Vantrel/Settings/Model/SettingsDefaultsModel.h"
#include "Vantrel/Settings/SettingLabel.h"
#include "Vantrel/Settings/SettingsForm.h"
#include "Vantrel/Shell/ColorMath.h"
#include "Vantrel/Shell/ThemeController.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

namespace vantrel {

namespace {

// Fallback names, indexed by weekdayPosition(), so they must stay in order from Sunday.
constexpr const char* caseNames[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

// Built anew on each call rather than kept, so a refresh works with the calendar, locale and time
// zone as they are then.
DateRangeFormatting currentFormatting()
{
    const PlatformCalendar calendar = PlatformCalendar::current();
    return DateRangeFormatting(calendar.localeId(), calendar.timeZone(), calendar);
}

// One weekday button of the shade row.
class ShadeButton final : public QAbstractButton {
public:
    // Both fields are plain data set by WeekdayShadeToggles::refresh(); changing them does not
    // repaint, so the writer must call update() afterwards.
    QColor fill;
    bool shaded = false;
    QSize sizeHint() const override { return {24, 22}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor text = palette().color(QPalette::WindowText);
        painter.setPen(Qt::NoPen);
        // The letter on a shaded button is white, so the accent goes through underWhiteText()
        // first; an unshaded button gets a faint 8% tint of the text colour.
        painter.setBrush(shaded ? underWhiteText(fill) : withAlpha(text, 0.08));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        QFont f = font();
        // pointSizeF() is -1 for a font sized in pixels; the fixed 8 points then stand in, as
        // scaling a negative size would be useless. A 10-point font gives 8.5.
        f.setPointSizeF(f.pointSizeF() > 0 ? f.pointSizeF() * 0.85 : 8);
        f.setWeight(QFont::DemiBold);
        painter.setFont(f);
        painter.setPen(shaded ? QColor(Qt::white) : text);
        painter.drawText(rect(), Qt::AlignCenter, this->text());
        if (hasFocus()) {
            painter.setPen(QPen(withAlpha(fill, 0.8), 1.5));
            painter.setBrush(Qt::NoBrush);
            // The inset is half the 1.5 pen width, which keeps the whole stroke inside the widget
            // instead of clipping its outer half.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
        }
    }
};

} // namespace

// MARK: accent swatch

AccentSwatch::AccentSwatch(AccentTheme accent, ThemeController& theme, QWidget* parent)
    : QAbstractButton(parent), accent_(accent), theme_(theme)
{
    const QString label = QString::fromStdString(ThemeController::label(accent));
    setToolTip(label);
    setAccessibleName(label + QStringLiteral(" accent"));
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    setCheckable(false);
    // The swatch stores no selected state of its own: a click only tells the controller, and
    // isCurrent() asks the controller again at each paint.
    connect(this, &QAbstractButton::clicked, this, [this] { theme_.setAccent(accent_); });
}

bool AccentSwatch::isCurrent() const
{
    return theme_.accent() == accent_;
}

bool AccentSwatch::hitButton(const QPoint& pos) const
{
    // Limits clicks to a disc of radius 7.5 about the centre (9, 9), half a unit more than the
    // drawn circle's radius of 7. The point (9, 2) gives 0 + 49 = 49, under 56.25, and hits; the
    // corner point (2, 2) gives 49 + 49 = 98 and misses.
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 7.5 * 7.5;
}

void AccentSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    const QRectF outer = QRectF(rect());
    // Insetting the 18-unit square by 2 on each side leaves the 14-unit circle and a margin in
    // which the selection or focus ring is drawn.
    const QRectF circle = outer.adjusted(2, 2, -2, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme_.colorOf(accent_));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(primary, 0.15), 0.5));
    painter.drawEllipse(circle.adjusted(0.25, 0.25, -0.25, -0.25));
    // The selection ring takes precedence, so the thinner focus ring appears only on a focused
    // swatch that is not the current accent.
    if (isCurrent()) {
        painter.setPen(QPen(withAlpha(primary, 0.7), 1.5));
        painter.drawEllipse(outer.adjusted(0.75, 0.75, -0.75, -0.75));
    } else if (hasFocus()) {
        painter.setPen(QPen(withAlpha(primary, 0.35), 1.0));
        painter.drawEllipse(outer.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// MARK: shade row

WeekdayShadeToggles::WeekdayShadeToggles(SettingsDefaultsModel& settings, ThemeController& theme, QWidget* parent)
    : QWidget(parent), settings_(settings), theme_(theme)
{
    // The buttons are made once, without a parent, and recorded in buttons_. order_ is still empty
    // here, so the refresh() at the end sees a new order and puts them into the layout, which
    // makes them children of this widget.
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(4);
    for (const Weekday day : allWeekdays) {
        auto* b = new ShadeButton;
        const QString name = QString::fromStdString(AppearanceSettingsView::weekdayName(day));
        b->setToolTip(name);
        b->setAccessibleName(name);
        b->setFixedSize(24, 22);
        // The button takes focus by the Tab key but not by a mouse click, so clicking leaves no
        // focus ring behind.
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QAbstractButton::clicked, this, [this, day, b] {
            // Read afresh: the panel may have changed the set meanwhile.
            std::set<Weekday> days = PanelSettings::highlightedWeekdays(settings_.defaults());
            // The direction comes from what the button shows, the other days from the store. If
            // the panel has already shaded the day while the button still looks unshaded, the
            // click inserts it again and the set stays the same, rather than undoing the shading.
            if (static_cast<ShadeButton*>(b)->shaded)
                days.erase(day);
            else
                days.insert(day);
            PanelSettings::setHighlightedWeekdays(settings_.defaults(), days);
            refresh();
        });
        buttons_.emplace_back(day, b);
    }
    refresh();
}

// Looks the button up by day, since buttons_ stays in creation order while the layout follows the
// first weekday. Returns null for a day that has no button.
QAbstractButton* WeekdayShadeToggles::button(Weekday day) const
{
    for (const auto& [d, b] : buttons_) {
        if (d == day)
            return b;
    }
    return nullptr;
}

void WeekdayShadeToggles::refresh()
{
    // The same first weekday orders both the days and their symbols, so symbols[i] belongs to
    // order_[i]. Taking the two from different values would put letters on the wrong buttons.
    const Weekday first = settings_.effectiveFirstWeekday();
    const auto days = orderedWeekdays(first);
    const std::vector<std::string> symbols = currentFormatting().weekdaySymbols(first, true);
    const std::set<Weekday> shaded = PanelSettings::highlightedWeekdays(settings_.defaults());
    const std::vector<Weekday> order(days.begin(), days.end());
    // The layout is rebuilt only when the order differs, for example when the week's start moves
    // from Sunday to Monday; a changed shade or accent only updates the buttons in place.
    if (order != order_) {
        order_ = order;
        // The layout's items are ours once taken; the buttons stay.
        while (layout_->count() > 0)
            delete layout_->takeAt(0);
        for (const Weekday day : order_)
            layout_->addWidget(button(day));
    }
    for (std::size_t i = 0; i < order_.size(); ++i) {
        auto* b = static_cast<ShadeButton*>(button(order_[i]));
        // Without exactly seven symbols the letters are left blank, which avoids reading past the
        // end; the tool tip and accessible name still tell the day.
        b->setText(symbols.size() == 7 ? QString::fromStdString(symbols[i]) : QString());
        b->shaded = shaded.count(order_[i]) > 0;
        // The accent is copied into each button, so a theme change reaches the row only through
        // another refresh().
        b->fill = theme_.accentColor();
        b->update();
    }
}

// MARK: tab

std::string AppearanceSettingsView::weekdayName(Weekday day)
{
    // The position counts from Sunday as 0, one less than ICU's index: Monday is position 1, read
    // from names[2], or from caseNames[1] if ICU has no name.
    const auto position = weekdayPosition(day);
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(PlatformCalendar::gregorianLocale(icu::Locale::getDefault().getName()),
                                         status);
    if (U_SUCCESS(status)) {
        std::int32_t count = 0;
        const icu::UnicodeString* names =
            symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
        // ICU lists Sunday at index 1; index 0 is unused.
        if (names && position + 1 < count && !names[position + 1].isEmpty()) {
            // The array belongs to the local symbols object, so the name is copied out before that
            // object is destroyed.
            std::string text;
            names[position + 1].toUTF8String(text);
            return text;
        }
    }
    return caseNames[position];
}

AppearanceSettingsView::AppearanceSettingsView(ThemeController& theme, SettingsDefaultsModel& settings,
                                               QWidget* zoneEditor, QWidget* parent)
    : QWidget(parent), themeController_(theme), settings_(settings), form_(SettingsForm::filling(*this))
{
    // Sections appear in the order of these calls. They also fill firstWeekday_ and shade_, which
    // refresh() dereferences, so they must run before the observers below are set up.
    addLookSection();
    addMonthSection();
    addTimeZonesSection(zoneEditor);

    settingsObserver_ = settings_.observe([this] { refresh(); });
    // Passing this as the context object makes Qt drop the connection when the tab is destroyed,
    // so the lambda cannot run on a dead tab.
    connect(&theme, &ThemeController::changed, this, [this] { refresh(); });
    refresh();
}

// Theme, accent colour and the panel's size.
void AppearanceSettingsView::addLookSection()
{
    SettingsSection* section = form_->addSection();
    // The binding pairs a getter with a setter of the controller, and each title is paired with
    // the value it stands for, so the control deals in AppAppearance values rather than indexes.
    theme_ = form_->segmented(
        binding(themeController_, &ThemeController::appearance, &ThemeController::setAppearance),
        std::vector<std::pair<QString, AppAppearance>>{{QStringLiteral("System"), AppAppearance::system},
                                                       {QStringLiteral("Light"), AppAppearance::light},
                                                       {QStringLiteral("Dark"), AppAppearance::dark}});
    section->addRow(new SettingLabel(QStringLiteral("Theme"),
                                     QStringLiteral("System follows your desktop's light or dark setting.")),
                    theme_);
    auto* swatchRow = new QWidget;
    auto* swatchLayout = new QHBoxLayout(swatchRow);
    swatchLayout->setContentsMargins(0, 0, 0, 0);
    swatchLayout->setSpacing(8);
    for (const AccentTheme accent : allAccentThemes) {
        auto* swatch = new AccentSwatch(accent, themeController_);
        swatchLayout->addWidget(swatch);
        // Kept so that refresh() can repaint each swatch: when the accent changes, both the old
        // and the new choice must redraw their rings.
        swatches_.push_back(swatch);
    }
    section->addRow(new SettingLabel(QStringLiteral("Accent colour"),
                                     QStringLiteral("Used for today, the selected day and highlights. System uses "
                                                    "your desktop's accent colour.")),
                    swatchRow);
    size_ = form_->segmented(binding(settings_, &SettingsDefaultsModel::size, &SettingsDefaultsModel::setSize),
                             std::vector<std::pair<QString, PanelMetrics::SizeClass>>{
                                 {QStringLiteral("Small"), PanelMetrics::SizeClass::small},
                                 {QStringLiteral("Medium"), PanelMetrics::SizeClass::medium},
                                 {QStringLiteral("Large"), PanelMetrics::SizeClass::large}});
    section->addRow(
        new SettingLabel(QStringLiteral("Size"), QStringLiteral("Changes the panel's text and spacing, not the tray.")),
        size_);
}

// The month grid: first weekday, shaded columns, week numbers, rows, dots.
void AppearanceSettingsView::addMonthSection()
{
    SettingsSection* section = form_->addSection(QStringLiteral("Month"));
    // The entry for the system's choice carries the value 0 and must stay first, because refresh()
    // rewrites the title of item 0. The named days follow with their raw values.
    std::vector<std::pair<QString, int>> weekdays{{systemWeekdayTitle(), 0}};
    for (const Weekday day : allWeekdays)
        weekdays.emplace_back(QString::fromStdString(weekdayName(day)), rawValue(day));
    firstWeekday_ = form_->menuPicker(
        binding(settings_, &SettingsDefaultsModel::firstWeekday, &SettingsDefaultsModel::setFirstWeekday), weekdays);
    section->addRow(PlainText::label(QStringLiteral("Week starts on")), firstWeekday_);
    shade_ = new WeekdayShadeToggles(settings_, themeController_);
    section->addRow(new SettingLabel(QStringLiteral("Shade"), QStringLiteral("Shades these columns in the month, for "
                                                                             "weekends or your days off.")),
                    shade_);
    section->addRow(new SettingLabel(QStringLiteral("Show week numbers"),
                                     QStringLiteral("ISO 8601 numbers when the week starts on Monday, otherwise "
                                                    "your region's. Press W in the panel to toggle.")),
                    form_->toggle(switchBinding(settings_, SettingKey::showWeekNumbers)));
    std::vector<std::pair<QString, int>> rows;
    // Both bounds are included, so limits of 6 and 8 would offer 6, 7 and 8. The choices follow
    // the schema's range without a second list to maintain.
    for (auto n = SettingsSchema::gridRows.lo; n <= SettingsSchema::gridRows.hi; ++n)
        rows.emplace_back(QString::number(n), static_cast<int>(n));
    rows_ = form_->menuPicker(binding(settings_, &SettingsDefaultsModel::gridRows, &SettingsDefaultsModel::setGridRows),
                              rows);
    section->addRow(new SettingLabel(QStringLiteral("Rows"),
                                     QStringLiteral("More rows show the weeks after this month. You can also drag "
                                                    "the handle under the month.")),
                    rows_);
    dots_ = form_->menuPicker(binding(settings_, &SettingsDefaultsModel::dots, &SettingsDefaultsModel::setDots),
                              std::vector<std::pair<QString, PanelSettings::DotStyle>>{
                                  {QStringLiteral("Calendar colours"), PanelSettings::DotStyle::calendarColours},
                                  {QStringLiteral("One colour"), PanelSettings::DotStyle::single},
                                  {QStringLiteral("None"), PanelSettings::DotStyle::none}});
    section->addRow(new SettingLabel(QStringLiteral("Event dots"),
                                     QStringLiteral("Up to three dots under each day, one per calendar with "
                                                    "something that day.")),
                    dots_);
}

// The extra time zones' editor under its label.
void AppearanceSettingsView::addTimeZonesSection(QWidget* zoneEditor)
{
    SettingsSection* section = form_->addSection(QStringLiteral("Time zones"));
    section->addStackedRow(
        new SettingLabel(QStringLiteral("Zones"), QStringLiteral("Shown as a strip at the bottom of the panel, with a "
                                                                 "slider to see other times. The first clock is always "
                                                                 "this computer's.")),
        zoneEditor);
}

AppearanceSettingsView::~AppearanceSettingsView() = default;

QString AppearanceSettingsView::systemWeekdayTitle()
{
    // Gives "System (Monday)" where the current calendar starts its week on Monday and the locale
    // is English.
    return QStringLiteral("System (") +
           QString::fromStdString(weekdayName(vantrel::firstWeekday(PlatformCalendar::current()))) +
           QStringLiteral(")");
}

void AppearanceSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

// Brings all controls up to date without rebuilding them. The system entry is a title rather than
// a bound value, so it is compared and replaced here, and only when its text differs.
void AppearanceSettingsView::refresh()
{
    // The region's first weekday as the calendar gives it now.
    if (const QString system = systemWeekdayTitle(); firstWeekday_->itemText(0) != system)
        firstWeekday_->setItemText(0, system);
    form_->refresh();
    // The weekday row was not made by the form, so form_->refresh() does not stand in for this
    // call.
    shade_->refresh();
    // Swatches read the theme while painting, so scheduling a repaint is enough.
    for (auto* swatch : swatches_)
        swatch->update();
}

} // namespace vantrel
