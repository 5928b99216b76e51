#pragma once

// The editor of the extra clock zones in the Appearance tab: a bordered list
// of at most 8 zones, each row with its label field (the city as prompt) and
// a description with the zone's current GMT offset, rows reordered by
// dragging; under it "+" opens the time-zone picker in a popup anchored to
// the button and "−" removes the selected zone (so does Delete in the list).
// The list lives in the settings store; the editor redraws when the stored
// list changes and commits a label when its editing ends.
//
// In a debug run with VANTREL_SETTINGS_PICKER set, the picker opens by itself
// 0.8 s after the editor comes on screen, with the variable as its query.

#include "CalendarCore/Time/TimeZoneSet.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SettingsStore.h"
#include "Platform/Signal.h"

#include <QFrame>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace vantrel {

class TimeZoneEditorState;
class TimeZonePickerView;

class TimeZoneListEditor final : public QWidget {
    Q_OBJECT
public:
    using Environment = std::function<std::optional<std::string>(std::string_view)>;

    // `store`, `state` and `main` must outlive the editor.
    TimeZoneListEditor(SettingsStore& store, TimeZoneEditorState& state, Executor& main, bool debugRun,
                       Environment environment, QWidget* parent = nullptr);
    ~TimeZoneListEditor() override;

    QListWidget* list() const { return list_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* removeButton() const { return remove_; }
    QLabel* placeholder() const { return placeholder_; }
    // The label field of a listed zone's row (none when not listed).
    QLineEdit* labelField(const std::string& identifier) const;
    // The popup holding the picker (none before it first opens).
    QWidget* pickerPopup() const { return popup_; }
    TimeZonePickerView* pickerView() const { return pickerView_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadList();
    void refreshButtons();
    // A selected row's texts in the selection's text colour, the others'
    // in the theme's.
    void paintRows();
    void syncPicker();

    SettingsStore& store_;
    TimeZoneEditorState& state_;
    Executor& main_;
    bool debugRun_;
    Environment environment_;
    QListWidget* list_;
    QLabel* placeholder_;
    QToolButton* add_;
    QToolButton* remove_;
    QFrame* popup_ = nullptr;
    TimeZonePickerView* pickerView_ = nullptr;
    const void* shownPicker_ = nullptr;
    std::optional<TimeZoneSet> shown_;
    SettingsStore::Subscription storeChanges_;
    Connection stateObserver_;
    LifetimeGuard guard_;
};

} // namespace vantrel
