/*
 * Builds a settings tab with the badge, clock and next event sections, and keeps it equal to the
 * stored menu-bar values. Most controls are bound to one value through valueBinding(), so the form
 * reads and writes them; the pattern field, the presets, the second clock and the icon switch have
 * handlers of their own. Changes come back through the settings observer into refresh(), which
 * also decides what is enabled, which messages show and which label stands beside the second
 * clock. setTray() supplies what the desktop's tray can do, on which the preview and the note
 * under it depend.
 */
#include "Vantrel/Settings/MenuBarSettingsView.h"

#include "Vantrel/Panel/Views/PlainText.h"
#include "Vantrel/Shell/SettingSwitches.h"

#include "CalendarCore/Time/PlatformTimeZone.h"
#include "Vantrel/MenuBar/IconBuilder.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"
#include "Vantrel/Settings/MenuBarPreviewStrip.h"
#include "Vantrel/Settings/Model/MenuBarPreviewModel.h"
#include "Vantrel/Settings/SettingLabel.h"
#include "Vantrel/Settings/SettingsForm.h"
#include "Vantrel/Settings/SettingsLinks.h"
#include "Vantrel/Settings/SettingsMessage.h"
#include "Vantrel/Shell/SegmentedControl.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantrel {

namespace {

using IconStyle = MenuBarTitlePlan::IconStyle;
using NextEventWindow = MenuBarTitlePlan::NextEventWindow;
using NextEventWidth = MenuBarTitlePlan::NextEventWidth;

// refresh() pairs these with the style segments by index, so the order must match the segments
// made in addBadgeSection().
constexpr IconStyle iconStyles[] = {IconStyle::filled, IconStyle::outlined, IconStyle::glyph};
// The order here is the order of the entries in the "Up to" menu.
constexpr NextEventWindow windows[] = {NextEventWindow::oneHour,     NextEventWindow::twoHours,
                                       NextEventWindow::threeHours,  NextEventWindow::sixHours,
                                       NextEventWindow::twelveHours, NextEventWindow::today};

// The text condition: whether the item shows any text besides the badge.
bool showsText(const MenuBarSettings& menuBar)
{
    // Three things count as text: a clock pattern without a problem, the next event being switched
    // on, and a second clock. The next event counts by its switch alone, even when no event is
    // near enough to be shown.
    const auto& values = menuBar.values();
    return !ClockPatternAnalyzer::analyze(values.clockPattern).problem || values.nextEnabled ||
           menuBar.secondClock().has_value();
}

// A control's binding to one of the menu-bar values, written through its
// setter (which stores the key and reloads the values).
template <typename Value, typename Written>
SettingsBinding<Value> valueBinding(MenuBarSettings& menuBar, Value MenuBarSettings::Values::*field,
                                    Written (MenuBarSettings::*write)(Value))
{
    // Both functions keep a reference to the settings object and look the value up at the time of
    // the call. The binding therefore sees reloaded values, and must not outlive the object.
    return {[&menuBar, field] { return menuBar.values().*field; },
            [&menuBar, write](Value value) { (menuBar.*write)(std::move(value)); }};
}

std::vector<TimeZoneSet::Entry> offeredZones(const MenuBarSettings::Values& values)
{
    std::vector<TimeZoneSet::Entry> result;
    for (const auto& entry : values.timeZones.entries()) {
        // Zones the system cannot resolve are left out of the second clock's menu but remain in
        // the stored list. The others keep their stored order.
        if (PlatformTimeZone::named(entry.identifier))
            result.push_back(entry);
    }
    return result;
}

} // namespace

// These are patterns, not menu titles: rebuildPresets() renders each one for the current time to
// get its title.
const std::vector<std::string> MenuBarSettingsView::clockPresets{"E d",     "E d MMM",       "HH:mm",
                                                                 "E HH:mm", "E d MMM HH:mm", "d MMM HH:mm:ss"};

std::optional<std::string> MenuBarSettingsView::problemText(const ClockPatternAnalyzer::Problem& problem)
{
    // The result can be empty: refresh() then shows no error, though showsText() still counts the
    // pattern as giving no text.
    return problem.message();
}

std::string MenuBarSettingsView::windowLabel(NextEventWindow window)
{
    // One hour needs the singular and today has no number to show, so both have fixed texts. The
    // other windows take their number from MenuBarTitlePlan::hours().
    switch (window) {
    case NextEventWindow::oneHour:
        return "1 hour ahead";
    case NextEventWindow::today:
        return "Rest of the day";
    default:
        return std::to_string(MenuBarTitlePlan::hours(window).value_or(0)) + " hours ahead";
    }
}

MenuBarSettingsView::MenuBarSettingsView(MenuBarSettings& menuBar, MenuBarPreviewModel& preview, QWidget* parent)
    : QWidget(parent), menuBar_(menuBar), preview_(preview), form_(SettingsForm::filling(*this))
{
    addBadgeSection();
    addClockSection();
    // No text position here: a tray draws the item's label itself, so there
    // is no baseline of ours to nudge (the stored value is still carried by
    // export and import).
    addNextEventSection();
    // The starting tray state has to be sent here: setTray() returns early when it is given the
    // state already held, so it would never pass that one on.
    preview_.setTrayDrawsLabels(tray_ == Tray::withLabels);
    // The values handed to the callback are ignored, since refresh() reads them from menuBar_
    // itself.
    settingsObserver_ = menuBar_.observe([this](const MenuBarSettings::Values&) { refresh(); });
    refresh();
}

// The badge: its style, its date parts, and whether it is shown at all.
void MenuBarSettingsView::addBadgeSection()
{
    using Values = MenuBarSettings::Values;
    SettingsSection* section = form_->addSection();
    style_ = form_->segmented<IconStyle>(
        valueBinding(menuBar_, &Values::iconStyle, &MenuBarSettings::setIconStyle),
        {{QString(), IconStyle::filled}, {QString(), IconStyle::outlined}, {QString(), IconStyle::glyph}});
    // The segments have no titles, only pictures set in refresh(), so these names are what a
    // tooltip or assistive technology has to tell them apart.
    const QString styleNames[] = {"Filled", "Outlined", "Calendar glyph"};
    for (int i = 0; i < 3; ++i) {
        style_->button(i)->setAccessibleName(styleNames[i]);
        style_->button(i)->setToolTip(styleNames[i]);
        if (auto* tool = qobject_cast<QToolButton*>(style_->button(i)))
            tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    section->addRow(PlainText::label("Style"), style_);
    showMonth_ = form_->toggle(valueBinding(menuBar_, &Values::showMonth, &MenuBarSettings::setShowMonth));
    section->addRow(PlainText::label("Show month"), showMonth_);
    showWeekday_ = form_->toggle(valueBinding(menuBar_, &Values::showWeekday, &MenuBarSettings::setShowWeekday));
    section->addRow(PlainText::label("Show weekday"), showWeekday_);
    // The switch is the reverse of the stored iconHidden, and hiding only counts while there is
    // text. With iconHidden stored and no text to show, the expression is !(false && true), so the
    // switch reads on; refresh() disables it in that state. The stored choice is untouched and
    // applies again once there is text.
    showIcon_ = form_->toggle({[this] { return !(showsText(menuBar_) && menuBar_.values().iconHidden); },
                               [this](bool on) {
                                   // This writes to the store directly and not through a setter of
                                   // menuBar_, so the reload must follow it; until then the values
                                   // still hold the old choice.
                                   SettingSwitches::write(menuBar_.store(), SettingKey::iconHidden, !on);
                                   menuBar_.reload();
                               }});
    section->addRow(
        new SettingLabel("Show icon",
                         QString("Turn this off to show only text, for a clock replacement. The desktop's "
                                 "own clock is hidden in the settings of its top bar or panel. Trays that show "
                                 "no text beside their icons, such as KDE Plasma's and Xfce's, keep the icon.")),
        showIcon_);
}

// The clock: its pattern (with its problem, if any), the preview of the
// whole item, and a second clock.
void MenuBarSettingsView::addClockSection()
{
    SettingsSection* section = form_->addSection("Clock");
    addPatternRow(*section);
    problem_ = new SettingsMessage;
    // The row's visibility is left to refresh(), which the constructor calls once all sections
    // exist.
    problemRow_ = section->addRow(problem_);

    // The strip is named by what it shows, not by its label.
    auto* previewBox = new QWidget;
    auto* previewLine = new QHBoxLayout(previewBox);
    previewLine->setContentsMargins(0, 0, 0, 0);
    previewLine->setSpacing(12);
    previewLine->addWidget(PlainText::label("Preview"));
    // The strip shares preview_ with this view, so a tray state set on the model here reaches the
    // picture too.
    strip_ = new MenuBarPreviewStrip(preview_, previewBox);
    previewLine->addWidget(strip_, 1);
    section->addRow(previewBox);
    // Under the preview: what a tray that draws no labels shows only in the
    // tooltip.
    trayNote_ = new SettingsMessage;
    trayNoteRow_ = section->addRow(trayNote_);

    addSecondClockRow(*section);
}

// The pattern field with the presets menu beside it.
void MenuBarSettingsView::addPatternRow(SettingsSection& section)
{
    auto* patternBox = new QWidget;
    auto* patternLine = new QHBoxLayout(patternBox);
    patternLine->setContentsMargins(0, 0, 0, 0);
    patternLine->setSpacing(8);
    pattern_ = new QLineEdit(patternBox);
    pattern_->setPlaceholderText("None");
    pattern_->setAccessibleName("Clock pattern");
    pattern_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    pattern_->setMinimumWidth(150);
    // textEdited fires for typing only, not for the setText() in refresh(), so showing a stored
    // pattern does not write it again. Each edit is stored at once, even while the pattern is
    // still incomplete.
    connect(pattern_, &QLineEdit::textEdited, this,
            [this](const QString& text) { menuBar_.setClockPattern(text.toStdString()); });
    // A push button with a menu keeps room for its arrow beside the title.
    presets_ = new QPushButton("Presets", patternBox);
    presets_->setMenu(new QMenu(presets_));
    // The titles contain the current date and time, so they are rendered anew each time the menu
    // is about to open.
    connect(presets_->menu(), &QMenu::aboutToShow, this, [this] { rebuildPresets(); });
    rebuildPresets();
    patternLine->addWidget(pattern_, 1);
    patternLine->addWidget(presets_);
    section.addRow(new SettingLabel("Pattern",
                                    QString("Letters are date tokens: E weekday, d day, MMM month, HH or h hours, mm "
                                            "minutes, ss seconds, a AM or PM. Put plain words in single quotes. The "
                                            "full list is in the Unicode date pattern reference."),
                                    SettingsLink{"Pattern reference", SettingsLinks::datePatternReference()}),
                   patternBox);
}

// The second clock's menu; its label's explanation says where zones come
// from while there are none.
void MenuBarSettingsView::addSecondClockRow(SettingsSection& section)
{
    auto* secondLabels = new QWidget;
    auto* secondLine = new QHBoxLayout(secondLabels);
    secondLine->setContentsMargins(0, 0, 0, 0);
    // Two labels with the same title but different explanations share one place in the row, and
    // refresh() shows exactly one of them, depending on whether there are zones to offer.
    secondClockWithZones_ =
        new SettingLabel("Second clock", QString("Adds that zone's time after the clock, with its label."));
    secondClockWithoutZones_ = new SettingLabel(
        "Second clock",
        QString("Adds that zone's time after the clock, with its label. Add time zones in Appearance first."));
    secondLine->addWidget(secondClockWithZones_);
    secondLine->addWidget(secondClockWithoutZones_);
    secondClock_ = new QComboBox;
    secondClock_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only when the user picks an entry, so the setCurrentIndex() in refresh()
    // does not come back here as a choice.
    connect(secondClock_, &QComboBox::activated, this, [this](int index) {
        // The index is looked up in the tags that refresh() stored along with the menu's items.
        // The check keeps an index without a tag from reading past the end.
        if (index < 0 || index >= static_cast<int>(shownSecondClockTags_.size()))
            return;
        const auto& tag = shownSecondClockTags_[static_cast<std::size_t>(index)];
        // std::optional(tag) copies the string before the setter runs. That matters because tag
        // refers into shownSecondClockTags_, which a refresh started by the change can replace.
        menuBar_.setSecondClockIdentifier(tag == "none" ? std::nullopt : std::optional(tag));
        refresh();
    });
    section.addRow(secondLabels, secondClock_);
}

// The next event: whether it is shown, how far ahead, how wide, which kind.
void MenuBarSettingsView::addNextEventSection()
{
    using Values = MenuBarSettings::Values;
    SettingsSection* section = form_->addSection("Next event");
    nextEnabled_ = form_->toggle(valueBinding(menuBar_, &Values::nextEnabled, &MenuBarSettings::setNextEnabled));
    section->addRow(new SettingLabel("Show the next event",
                                     QString("Shows the next event's title and how long until it starts, next to "
                                             "the icon.")),
                    nextEnabled_);
    std::vector<std::pair<QString, NextEventWindow>> windowEntries;
    // The menu is made from the windows array, so a new window needs an entry there and, if the
    // general wording does not suit it, a case in windowLabel().
    for (const auto w : windows)
        windowEntries.emplace_back(QString::fromStdString(windowLabel(w)), w);
    nextWindow_ = form_->menuPicker<NextEventWindow>(
        valueBinding(menuBar_, &Values::nextWindow, &MenuBarSettings::setNextWindow), windowEntries);
    section->addRow(
        new SettingLabel("Up to", QString("Nothing is shown when the next event is further away than this.")),
        nextWindow_);
    nextWidth_ = form_->menuPicker<NextEventWidth>(
        valueBinding(menuBar_, &Values::nextWidth, &MenuBarSettings::setNextWidth),
        {{"Compact", NextEventWidth::compact}, {"Regular", NextEventWidth::regular}, {"Wide", NextEventWidth::wide}});
    section->addRow(
        new SettingLabel("Width", QString("Long titles are shortened to fit about 140, 180 or 280 points.")),
        nextWidth_);
    meetingsOnly_ = form_->toggle(valueBinding(menuBar_, &Values::meetingsOnly, &MenuBarSettings::setMeetingsOnly));
    section->addRow(PlainText::label("Only meetings with a video link"), meetingsOnly_);
    videoGlyph_ = form_->toggle(valueBinding(menuBar_, &Values::videoGlyph, &MenuBarSettings::setVideoGlyph));
    section->addRow(new SettingLabel("Show a video glyph when a meeting can be joined",
                                     QString("From 10 minutes before a meeting with a link until it ends.")),
                    videoGlyph_);
}

MenuBarSettingsView::~MenuBarSettingsView() = default;

SettingLabel* MenuBarSettingsView::secondClockLabel() const
{
    // isHidden() tells whether the label itself was hidden, so the answer is right even while the
    // tab is not on screen; isVisible() would be false for both labels then.
    return secondClockWithoutZones_->isHidden() ? secondClockWithZones_ : secondClockWithoutZones_;
}

// Used by the presets menu. The order matters: the store is written, the values are reloaded from
// it, and refresh() then puts the new pattern into the field. An empty pattern is how "None" is
// stored.
void MenuBarSettingsView::writePattern(const std::string& pattern)
{
    menuBar_.store().setString(MenuBarSettings::clockPatternKey, pattern);
    menuBar_.reload();
    refresh();
}

void MenuBarSettingsView::rebuildPresets()
{
    QMenu* menu = presets_->menu();
    // Clearing also deletes the old actions, which belong to the menu, so repeated openings do not
    // pile up entries.
    menu->clear();
    menu->addAction("None", this, [this] { writePattern(""); });
    menu->addSeparator();
    const auto& environment = preview_.environment();
    for (const auto& preset : clockPresets) {
        // The sample uses the preview's own time, locale and zone. At five past nine "HH:mm" is
        // listed as "09:05", but choosing it stores the pattern "HH:mm".
        const std::string title = ClockPatternAnalyzer::render(preset, preview_.now(), environment.locale(),
                                                               environment.timeZone(), std::nullopt);
        menu->addAction(QString::fromStdString(title), this, [this, preset] { writePattern(preset); });
    }
}

void MenuBarSettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The segment images are drawn in palette colours and have to be made again when those change.
    // The null test covers a palette event that arrives before the badge section exists.
    if (event->type() == QEvent::PaletteChange && style_ != nullptr)
        refresh();
}

const QString MenuBarSettingsView::keptIconNote = QStringLiteral(
    "It keeps the icon with \u201cShow icon\u201d off, since without a label the icon is all there is to click.");

const QString MenuBarSettingsView::noTrayNote = QStringLiteral(
    "This desktop has no tray running, so the icon and its text show nowhere until one starts. The calendar "
    "opens with the global shortcut set in General.");

// Joins the parts that are on into one sentence. Month, clock and next event give "the month, the
// clock and the next event appear"; the clock alone gives "the clock appears".
QString MenuBarSettingsView::tooltipNote(const TooltipOnly& parts)
{
    QStringList names;
    const std::pair<bool, const char*> all[] = {{parts.month, "the month"},
                                                {parts.weekday, "the weekday"},
                                                {parts.clock, "the clock"},
                                                {parts.secondClock, "the second clock"},
                                                {parts.nextEvent, "the next event"}};
    for (const auto& [on, name] : all) {
        if (on)
            names.append(QString::fromLatin1(name));
    }
    // With nothing to name there is no sentence, and the empty result makes refreshTrayNote() hide
    // the row.
    if (names.isEmpty())
        return {};
    // Taking the last name out leaves the list empty exactly when there was only one part. Both
    // the "and" below and the choice between "appears" and "appear" rest on that.
    QString list = names.takeLast();
    if (!names.isEmpty())
        list = names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
    return QStringLiteral("This desktop's tray shows no text beside its icons, so %1 %2 in the icon's tooltip.")
        .arg(list, names.isEmpty() ? QStringLiteral("appears") : QStringLiteral("appear"));
}

void MenuBarSettingsView::setTray(Tray tray)
{
    if (tray == tray_)
        return;
    // The state is stored and passed to the preview before the refresh, because the note is worked
    // out from both. A missing tray counts as one that draws no labels.
    tray_ = tray;
    // The preview shows what this tray shows (see MenuBarPreviewModel).
    preview_.setTrayDrawsLabels(tray == Tray::withLabels);
    refresh();
}

// The note under the preview says what the desktop shows. Without a tray:
// nothing at all. On a tray that draws no labels: what then shows only in
// the tooltip (the date parts the badge leaves out, as every tray picture
// shows only what the smallest tray can show; the clock, the second clock
// and the next event, those that are on), and that the icon stays when
// "Show icon" is off. A tray that draws labels shows everything.
void MenuBarSettingsView::refreshTrayNote()
{
    QString note;
    if (tray_ == Tray::none) {
        note = noTrayNote;
    } else if (tray_ == Tray::withoutLabels) {
        using Field = IconBuilder::Words::Field;
        const auto& values = menuBar_.values();
        const auto planned = preview_.plan(values);
        // Which date parts are left out depends on the planned words and the icon style, so the
        // builder is asked instead of assuming that the badge shows what the switches request.
        const IconBuilder::Words& leftOut =
            preview_.iconBuilder().leftOutWordsOfTray(planned.plan.iconWords, values.iconStyle);
        TooltipOnly parts;
        // A part is named only if its switch is on and the tray's picture drops it; a month that
        // fits the badge is not mentioned.
        parts.month = values.showMonth && leftOut.has(Field::month);
        parts.weekday = values.showWeekday && leftOut.has(Field::weekday);
        parts.clock = !ClockPatternAnalyzer::analyze(values.clockPattern).problem;
        parts.secondClock = menuBar_.secondClock().has_value();
        parts.nextEvent = values.nextEnabled;
        note = tooltipNote(parts);
        // Added only when hiding the icon would have taken effect on a tray with labels:
        // iconHidden is stored and there is text to stand in for the icon.
        if (!note.isEmpty() && values.iconHidden && showsText(menuBar_))
            note += QLatin1Char(' ') + keptIconNote;
    }
    // An empty note does not erase the old text, it only hides the row. The same note coming back
    // later is therefore shown without being set again.
    if (!note.isEmpty() && trayNote_->text() != note)
        trayNote_->setMessage(note, SettingsMessage::Tone::info);
    trayNoteRow_->setVisible(!note.isEmpty());
    trayNote_->setVisible(!note.isEmpty());
    // Gives the same note to assistive technology on the preview itself; an empty note clears the
    // description.
    strip_->setAccessibleDescription(note);
}

// Runs after each change and may run while the user is typing or has a menu in use, so the steps
// below touch the pattern text and the zone list only where they differ. The bound controls are
// updated first by the form, then the parts that depend on several values.
void MenuBarSettingsView::refresh()
{
    form_->refresh();
    const auto& values = menuBar_.values();
    const bool text = showsText(menuBar_);

    // Badge images of the style segments: the day alone, or the glyph.
    const std::string day = preview_.iconText(false, false);
    for (int i = 0; i < 3; ++i) {
        const qreal scale = std::max<qreal>(1.0, devicePixelRatioF());
        const QString dayText = QString::fromStdString(day);
        // Two images are made for each segment: one in the button's text colour, and one in the
        // highlighted text colour for the selected state, where the background differs.
        const QImage normal =
            IconBuilder::makeImage(dayText, iconStyles[i], palette().color(QPalette::ButtonText), scale);
        QIcon icon(QPixmap::fromImage(normal));
        icon.addPixmap(QPixmap::fromImage(IconBuilder::makeImage(dayText, iconStyles[i],
                                                                 palette().color(QPalette::HighlightedText), scale)),
                       QIcon::Selected);
        style_->button(i)->setIcon(icon);
        // The icon size is in logical units: an image of 44 pixels at scale 2 gives a size of 22.
        style_->button(i)->setIconSize((QSizeF(normal.size()) / scale).toSize());
    }
    // The month and weekday switches are disabled for the glyph style, but their values are kept
    // and count again when another style is chosen.
    showMonth_->setEnabled(values.iconStyle != IconStyle::glyph);
    showWeekday_->setEnabled(values.iconStyle != IconStyle::glyph);
    showIcon_->setEnabled(text);

    const QString patternText = QString::fromStdString(values.clockPattern);
    // Typing stores the pattern and leads back here, and setText() moves the cursor to the end.
    // Without this test an edit in the middle of the pattern would lose its place.
    if (pattern_->text() != patternText)
        pattern_->setText(patternText);
    const auto analysis = ClockPatternAnalyzer::analyze(values.clockPattern);
    // A problem without a message leaves this empty, and the error row stays hidden.
    const auto message = analysis.problem ? problemText(*analysis.problem) : std::nullopt;
    if (message)
        problem_->setMessage(QString::fromStdString(*message), SettingsMessage::Tone::error);
    problemRow_->setVisible(message.has_value());
    problem_->setVisible(message.has_value());

    // Second clock: "None" and the listed zones the system knows.
    const auto zones = offeredZones(values);
    // Tags and titles are filled in parallel, with "none" first, so that a position in the menu is
    // also a position in the tags.
    std::vector<std::string> tags{"none"};
    std::vector<QString> titles{"None"};
    for (const auto& z : zones) {
        tags.push_back(z.identifier);
        titles.push_back(QString::fromStdString(z.shortTitle()));
    }
    // The menu is rebuilt only when its zones changed. On the first run the stored tags are empty
    // and differ from the single "none", so it is filled then. Otherwise only the titles are set
    // again, because a zone can be renamed while its identifier stays the same.
    if (tags != shownSecondClockTags_ || secondClock_->count() != static_cast<int>(titles.size())) {
        shownSecondClockTags_ = tags;
        secondClock_->clear();
        for (const auto& t : titles)
            secondClock_->addItem(t);
    } else {
        for (std::size_t i = 0; i < titles.size(); ++i)
            secondClock_->setItemText(static_cast<int>(i), titles[i]);
    }
    const auto second = menuBar_.secondClock();
    const std::string selected = second ? second->zoneIdentifier : "none";
    // The position is found by identifier, not by title. With the tags "none", A and B, a selected
    // B gives index 2; a stored zone that is no longer offered falls back to index 0, "None",
    // without changing what is stored.
    const auto at = std::find(tags.begin(), tags.end(), selected);
    secondClock_->setCurrentIndex(at == tags.end() ? 0 : static_cast<int>(at - tags.begin()));
    // Without zones the menu holds only "None", so it is disabled, and the label that says where
    // to add zones takes the other one's place.
    secondClock_->setEnabled(!zones.empty());
    secondClockWithZones_->setVisible(!zones.empty());
    secondClockWithoutZones_->setVisible(zones.empty());

    // These settings have no effect while the next event is off. The video glyph switch is not
    // among them and stays available.
    nextWindow_->setEnabled(values.nextEnabled);
    nextWidth_->setEnabled(values.nextEnabled);
    meetingsOnly_->setEnabled(values.nextEnabled);
    refreshTrayNote();
}

} // namespace vantrel
