/*
 * Keeps the selection and picker of the clock-zone editor and edits the stored zone list. An edit
 * decodes the list from the settings store, changes that local set and writes the whole list back
 * through store(), so an edit that returns early leaves the store untouched. openPicker() builds a
 * picker without the listed zones, and add() takes the chosen option, stores it and closes the
 * picker. Observers hear of selection and picker changes; move() and commitLabel() alter only the
 * store and do not notify them.
 */
#include "Vantrel/Settings/Model/TimeZoneEditorState.h"

#include "CalendarCore/Time/TimeZoneSearch.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"

#include <algorithm>
#include <chrono>

namespace vantrel {

TimeZoneEditorState::TimeZoneEditorState(PickerFactory makePicker) : makePicker_(std::move(makePicker))
{
    // An empty factory is replaced here, so openPicker() can call makePicker_ without a check.
    if (!makePicker_) {
        makePicker_ = [](const std::set<std::string>& excluding) {
            return std::make_shared<TimeZonePickerModel>(excluding);
        };
    }
}

TimeZoneEditorState::~TimeZoneEditorState() = default;

void TimeZoneEditorState::setSelection(std::optional<std::string> id)
{
    if (id == selection_)
        return;
    selection_ = std::move(id);
    observers_.notify();
}

void TimeZoneEditorState::setPickerShown(bool shown)
{
    if (shown == pickerShown_)
        return;
    pickerShown_ = shown;
    observers_.notify();
}

TimeZoneSet TimeZoneEditorState::zones(const SettingsStore& store)
{
    return MenuBarSettings::decodeTimeZones(store.object(timeZonesKey));
}

void TimeZoneEditorState::store(SettingsStore& store, const std::vector<TimeZoneSet::Entry>& entries)
{
    SettingsStore::Value array = SettingsStore::Value::array();
    // Entries past the eighth are dropped: of ten entries, the first eight are stored.
    for (std::size_t i = 0; i < entries.size() && i < maximumZones; ++i) {
        SettingsStore::Value element{{"identifier", entries[i].identifier}};
        if (entries[i].label) {
            if (auto trimmed = TimeZoneSet::trimmedLabel(*entries[i].label))
                element["label"] = std::move(*trimmed);
        }
        array.push_back(std::move(element));
    }
    store.set(timeZonesKey, std::move(array));
}

bool TimeZoneEditorState::canRemove(const SettingsStore& store) const
{
    return selection_ && zones(store).contains(*selection_);
}

void TimeZoneEditorState::openPicker(const SettingsStore& store, const std::string& query)
{
    std::set<std::string> excluding;
    const auto listed = zones(store);
    for (const auto& e : listed.entries())
        excluding.insert(e.identifier);
    // The query is set and the model stored before notify(), so an observer that sees
    // pickerShown() finds the new picker already filtered.
    auto picker = makePicker_(excluding);
    picker->setQuery(query);
    picker_ = std::move(picker);
    pickerShown_ = true;
    observers_.notify();
}

void TimeZoneEditorState::openPickerForCapture(
    const SettingsStore& store, Executor& main, bool debugRun,
    const std::function<std::optional<std::string>(std::string_view)>& environment)
{
    if (!debugRun || pickerShown_ || !environment)
        return;
    const auto query = environment(pickerVariable);
    if (!query)
        return;
    const SettingsStore* s = &store;
    // The delay is 0.8 * 1000 = 800 ms. The store is captured as a plain pointer, so it must still
    // exist when the delay ends.
    main.postAfter(std::chrono::milliseconds(static_cast<int>(captureDelaySeconds * 1000)),
                   guard_.wrap([this, s, q = *query] { openPicker(*s, q); }));
}

bool TimeZoneEditorState::add(SettingsStore& store, const TimeZoneOption& option)
{
    auto set = zones(store);
    if (set.entries().size() >= maximumZones)
        return false;
    if (!set.add(option.id, option.city))
        return false;
    // Qualified because the parameter named store hides the member function.
    TimeZoneEditorState::store(store, set.entries());
    selection_ = option.id;
    pickerShown_ = false;
    observers_.notify();
    return true;
}

void TimeZoneEditorState::removeSelected(SettingsStore& store)
{
    auto set = zones(store);
    if (!selection_ || !set.contains(*selection_))
        return;
    const auto& before = set.entries();
    // The index is taken before the removal because it decides the next selection. With three
    // rows, removing index 0 selects the row that moves up to 0; removing index 2 leaves two rows,
    // and min(2, 1) selects the new last one.
    const auto position = static_cast<std::size_t>(
        std::find_if(before.begin(), before.end(), [&](const auto& e) { return e.identifier == *selection_; }) -
        before.begin());
    set.remove(*selection_);
    TimeZoneEditorState::store(store, set.entries());
    const auto& after = set.entries();
    if (after.empty())
        selection_.reset();
    else
        selection_ = after[std::min(position, after.size() - 1)].identifier;
    observers_.notify();
}

// Splits the list into moved and remaining rows, then inserts the moved block into the rest.
// Offsets are only looked up, so their order and duplicates do not matter and those past the end
// are ignored.
void TimeZoneEditorState::move(SettingsStore& store, const std::vector<std::size_t>& offsets, std::size_t destination)
{
    const auto entries = zones(store).entries();
    std::vector<TimeZoneSet::Entry> moved;
    std::vector<TimeZoneSet::Entry> rest;
    std::size_t insertAt = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const bool isMoved = std::find(offsets.begin(), offsets.end(), i) != offsets.end();
        if (isMoved)
            moved.push_back(entries[i]);
        else
            rest.push_back(entries[i]);
        // The destination counts rows before the move, so only unmoved rows ahead of it count. For
        // A B C D with offset 0 and destination 3, B and C give insertAt 2, and the result is B C
        // A D.
        if (i < destination && !isMoved)
            ++insertAt;
    }
    if (moved.empty())
        return;
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(std::min(insertAt, rest.size())), moved.begin(),
                moved.end());
    TimeZoneEditorState::store(store, TimeZoneSet(rest, 0).entries());
}

std::string TimeZoneEditorState::label(const SettingsStore& store, std::string_view identifier)
{
    const auto listed = zones(store);
    for (const auto& e : listed.entries()) {
        if (e.identifier == identifier)
            return e.label.value_or("");
    }
    return {};
}

void TimeZoneEditorState::commitLabel(SettingsStore& store, std::string_view identifier, const std::string& text)
{
    auto set = zones(store);
    // A zone no longer listed when its editing ends is not written back.
    if (!set.contains(identifier))
        return;
    set.setLabel(text, identifier);
    TimeZoneEditorState::store(store, set.entries());
}

std::string TimeZoneEditorState::describe(const TimeZoneSet::Entry& entry, Instant now)
{
    const std::string title = TimeZoneSearch::title(entry.identifier, now);
    return title.empty() ? entry.identifier + " (unknown)" : title;
}

std::string TimeZoneEditorState::cityName(std::string_view identifier)
{
    return TimeZoneSearch::place(identifier).city;
}

} // namespace vantrel
