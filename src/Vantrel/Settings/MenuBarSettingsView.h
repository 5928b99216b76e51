#pragma once

// The Menu bar tab: the badge style and its date parts, whether the badge is
// shown at all, the clock with its pattern checker and presets, the live
// preview, a second clock taken from the extra time zones and the
// next-event options (no text position: the tray draws the label itself).
// Every control writes its key at once through the shared MenuBarSettings
// (which re-reads its values after each write); the tray item and the
// preview follow the republished values.
//
// The preview shows the item as this desktop's tray shows it. A tray that
// draws labels shows the badge, then the date words the badge leaves out,
// the clock, the next event and the second clock. On a tray that draws no
// labels (Xfce's, Plasma's, XEmbed trays) the preview shows the badge alone,
// as all of the rest shows only in the item's tooltip: one note under the
// preview says so, naming those that are on.

#include "CalendarCore/Planning/ClockPatternAnalyzer.h"
#include "CalendarCore/Planning/MenuBarTitlePlan.h"
#include "Platform/Signal.h"

#include <utility>

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vantrel {

class MenuBarPreviewModel;
class MenuBarPreviewStrip;
class MenuBarSettings;
class SegmentedControl;
class SettingLabel;
class SettingsForm;
class SettingsMessage;
class SettingsSection;

class MenuBarSettingsView final : public QWidget {
    Q_OBJECT
public:
    // The clock presets in menu order.
    static const std::vector<std::string> clockPresets;

    // Both objects must outlive the view.
    MenuBarSettingsView(MenuBarSettings& menuBar, MenuBarPreviewModel& preview, QWidget* parent = nullptr);
    ~MenuBarSettingsView() override;

    // The message under the pattern for a problem; none for an empty pattern.
    static std::optional<std::string> problemText(const ClockPatternAnalyzer::Problem& problem);
    // "1 hour ahead", "6 hours ahead", "Rest of the day".
    static std::string windowLabel(MenuBarTitlePlan::NextEventWindow window);

    // The controls, for tests.
    SegmentedControl* styleControl() const { return style_; }
    QCheckBox* showMonthBox() const { return showMonth_; }
    QCheckBox* showWeekdayBox() const { return showWeekday_; }
    // What the item shows only in its tooltip on a tray that draws no labels.
    struct TooltipOnly {
        bool month = false;
        bool weekday = false;
        bool clock = false;
        bool secondClock = false;
        bool nextEvent = false;
    };
    // The note that names them; empty when there is none.
    static QString tooltipNote(const TooltipOnly& parts);
    // Said after it when "Show icon" is off: such a tray keeps the icon.
    static const QString keptIconNote;
    // The note where the desktop has no tray.
    static const QString noTrayNote;
    // The note under the preview (hidden while there is nothing to say).
    SettingsMessage* trayNote() const { return trayNote_; }
    // Where the item shows: nowhere (the desktop has no tray), on a tray
    // that shows no text beside its icons, or on one that draws the item's
    // label. The tray item knows; it may change while the window is open.
    enum class Tray { none, withoutLabels, withLabels };
    void setTray(Tray tray);
    Tray tray() const { return tray_; }
    QCheckBox* showIconBox() const { return showIcon_; }
    QLineEdit* patternField() const { return pattern_; }
    QPushButton* presetsButton() const { return presets_; }
    SettingsMessage* problemMessage() const { return problem_; }
    MenuBarPreviewStrip* previewStrip() const { return strip_; }
    QComboBox* secondClockPicker() const { return secondClock_; }
    SettingLabel* secondClockLabel() const;
    QCheckBox* nextEnabledBox() const { return nextEnabled_; }
    QComboBox* nextWindowPicker() const { return nextWindow_; }
    QComboBox* nextWidthPicker() const { return nextWidth_; }
    QCheckBox* meetingsOnlyBox() const { return meetingsOnly_; }
    QCheckBox* videoGlyphBox() const { return videoGlyph_; }

protected:
    // The badge images of the style buttons are drawn in the palette's ink:
    // a theme change draws them again at once.
    void changeEvent(QEvent* event) override;

private:
    // The tab, one section at a time; each stores the controls it makes.
    void addBadgeSection();
    void addClockSection();
    void addPatternRow(SettingsSection& section);
    void addSecondClockRow(SettingsSection& section);
    void addNextEventSection();

    void refresh();
    void refreshTrayNote();
    void rebuildPresets();
    void writePattern(const std::string& pattern);

    MenuBarSettings& menuBar_;
    MenuBarPreviewModel& preview_;
    SettingsForm* form_;
    SegmentedControl* style_ = nullptr;
    QCheckBox* showMonth_ = nullptr;
    QCheckBox* showWeekday_ = nullptr;
    QCheckBox* showIcon_ = nullptr;
    SettingsMessage* trayNote_ = nullptr;
    QWidget* trayNoteRow_ = nullptr;
    Tray tray_ = Tray::withoutLabels;
    QLineEdit* pattern_ = nullptr;
    QPushButton* presets_ = nullptr;
    SettingsMessage* problem_ = nullptr;
    QWidget* problemRow_ = nullptr;
    MenuBarPreviewStrip* strip_ = nullptr;
    QComboBox* secondClock_ = nullptr;
    SettingLabel* secondClockWithZones_ = nullptr;
    SettingLabel* secondClockWithoutZones_ = nullptr;
    std::vector<std::string> shownSecondClockTags_;
    QCheckBox* nextEnabled_ = nullptr;
    QComboBox* nextWindow_ = nullptr;
    QComboBox* nextWidth_ = nullptr;
    QCheckBox* meetingsOnly_ = nullptr;
    QCheckBox* videoGlyph_ = nullptr;
    Connection settingsObserver_;
};

} // namespace vantrel
