#pragma once

// The editor of the user's extra clock zones ("appearance.timeZones"): the
// little state that belongs to the editor alone (the selected row, whether
// the picker is shown, the picker's model) and the editing operations. The
// list itself is never copied: every operation reads it from the store and
// writes the whole list back in its stored form (at most 8 zones, labels
// trimmed, blank labels left out).
//
// Labels are committed when their editing ends (Return or leaving the
// field), not on every keystroke, so the blank a user types between two
// words is not trimmed away while typing.
//
// Main thread only.

#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/TimeZoneSet.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SettingsStore.h"
#include "Platform/Signal.h"
#include "Vantrel/Settings/Model/TimeZonePickerModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class TimeZoneEditorState {
public:
    static constexpr std::string_view timeZonesKey = SettingsSchema::timeZones.key;
    static constexpr std::size_t maximumZones = 8;
    // The query typed into the picker that opens by itself in a debug run.
    static constexpr std::string_view pickerVariable = "VANTREL_SETTINGS_PICKER";
    static constexpr double captureDelaySeconds = 0.8;

    // Makes the picker's model for the zones to leave out and the query.
    using PickerFactory = std::function<std::shared_ptr<TimeZonePickerModel>(const std::set<std::string>& excluding)>;

    explicit TimeZoneEditorState(PickerFactory makePicker = {});
    ~TimeZoneEditorState();
    TimeZoneEditorState(const TimeZoneEditorState&) = delete;
    TimeZoneEditorState& operator=(const TimeZoneEditorState&) = delete;

    const std::optional<std::string>& selection() const { return selection_; }
    void setSelection(std::optional<std::string> id);
    bool pickerShown() const { return pickerShown_; }
    void setPickerShown(bool shown);
    // The model of the most recently opened picker (never cleared).
    const std::shared_ptr<TimeZonePickerModel>& picker() const { return picker_; }

    // The stored list.
    static TimeZoneSet zones(const SettingsStore& store);
    // Stores the entries in their stored form.
    static void store(SettingsStore& store, const std::vector<TimeZoneSet::Entry>& entries);

    bool canAdd(const SettingsStore& store) const { return zones(store).entries().size() < maximumZones; }
    bool canRemove(const SettingsStore& store) const;

    // A new picker without the listed zones, its query set, then shown.
    void openPicker(const SettingsStore& store, const std::string& query);
    // In a debug run with VANTREL_SETTINGS_PICKER set (an empty value
    // counts) and the picker not shown, opens it 0.8 s later on `main` with
    // the variable's value as query. Nothing otherwise.
    void openPickerForCapture(const SettingsStore& store, Executor& main, bool debugRun,
                              const std::function<std::optional<std::string>(std::string_view)>& environment);
    // Appends the option's zone labelled with its city, selects it and closes
    // the picker. False (nothing changes, the picker stays) for a full list,
    // an unknown zone or one already listed.
    bool add(SettingsStore& store, const TimeZoneOption& option);
    // Removes the selected zone; the row that moves into its place (or the
    // new last row) becomes selected.
    void removeSelected(SettingsStore& store);
    // Moves the rows at `offsets` to before the row at `destination`
    // (positions before the move); moved rows keep their order.
    void move(SettingsStore& store, const std::vector<std::size_t>& offsets, std::size_t destination);
    // The label of a listed zone (empty when it has none or is not listed).
    static std::string label(const SettingsStore& store, std::string_view identifier);
    // Stores the label when its editing ends: trimmed, blank clears it.
    static void commitLabel(SettingsStore& store, std::string_view identifier, const std::string& text);

    // The row's description, "Kolkata, Asia (GMT+5:30)", or the identifier
    // followed by " (unknown)" for a zone the database lacks.
    static std::string describe(const TimeZoneSet::Entry& entry, Instant now);
    // The identifier's city: "New York" for America/New_York.
    static std::string cityName(std::string_view identifier);

    // Calls the observer after every change until the connection ends.
    [[nodiscard]] Connection observe(std::function<void()> observer) { return observers_.connect(std::move(observer)); }

private:
    PickerFactory makePicker_;
    std::optional<std::string> selection_;
    bool pickerShown_ = false;
    std::shared_ptr<TimeZonePickerModel> picker_;
    Signal<> observers_;
    LifetimeGuard guard_;
};

} // namespace vantrel
