#pragma once

// The settings store (the application's "user defaults").
//
// Values are JSON values and are read back exactly as JSON holds them: a
// Boolean reads as a Boolean only when it is stored as one, an integer only
// when it is stored as a JSON integer. A layer of registered defaults answers
// for keys that hold no stored value; it lives in memory only and is never
// written to disk.
//
// Two implementations, each in its own header (both included at the end of
// this one):
//  - JsonFileSettingsStore: one JSON object per suite in
//    $XDG_CONFIG_HOME/vantrel/<suite>.json (~/.config when the variable is
//    unset or not absolute). Every write is a read-modify-write of the file
//    under an advisory lock (flock on a ".<suite>.json.lock" file beside it),
//    so the command line and the running app never lose each other's keys.
//    A write waits a bounded time for a lock another process holds; the
//    running app saves in the background and never waits for it (see
//    JsonFileSettingsStore::saveInBackground);
//    the file is replaced atomically (temporary file, fsync, rename, fsync of
//    the directory) with mode 0600. The lock file is opened without
//    following a symbolic link and must be a regular file. A damaged file
//    (see SettingsStoreText: not a JSON object, over 1 MiB, nested too deep)
//    is moved aside to "<suite>.json.corrupt-<UTC time>", reported once
//    through the problem handler, and reads as empty; a value that is a
//    number out of range is reported and reads as missing (its default
//    applies; the next write leaves it out), the rest of the file is kept.
//    A value that holds a control character (no setting does) is reported
//    once and reads as missing too, but stays in the file.
//    A write is refused (and changes nothing) when it would make the file
//    larger than its reader accepts or holds an overlong text (the limits
//    are SettingsStoreText's).
//    A file that cannot be read at all (permissions, I/O
//    error, a FIFO, a device or anything else that is not a regular file) is
//    reported once, reads as empty and is never overwritten: writes fail with
//    an error instead. Reading never blocks and never reads more than the
//    size limit. A write that fails keeps the change in memory (reads see it)
//    and is retried at the next write or synchronize().
//  - MemorySettingsStore: the same behaviour without a file, for tests.
//
// Threads: every member may be called from any thread.
//
// Observers: observe() registers a callback that receives the keys whose
// effective value (stored value, else registered default) changed.
//  - Without a delivery function the callback runs synchronously: on the
//    thread that made the change for changes made through this object (after
//    the store's locks are released, so it may read or write the store), and
//    on the store's watch thread for changes another process made to the file.
//  - With a delivery function (for example
//    `[&main](std::function<void()> f) { main.post(std::move(f)); }`), every
//    notification is handed to it instead, so a UI observer runs on the main
//    queue.
//  Dropping the Subscription stops delivery: once its destructor returns the
//  callback is not running on another thread and will not be called again
//  (it may be dropped from inside the callback itself).
//
// File watch: JsonFileSettingsStore::startWatching() starts one thread that
// waits on inotify for the config directory; when the suite's file is
// replaced, written or removed by anyone, the store re-reads it and notifies
// observers of the keys that really changed (its own writes therefore cause
// no second notification). stopWatching() or the destructor joins the thread.

#include "CalendarCore/SettingsFile/SettingsSchema.h"
#include "Platform/Signal.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vantrel {

// The result of a write: empty error text on success.
struct SettingsWriteResult {
    std::string error;
    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
};

// The keys whose effective value changed, sorted, without duplicates.
// `external` is true when the change was read from the file (another process
// or a manual edit), false when it was made through this object.
struct SettingsChange {
    std::vector<std::string> keys;
    bool external = false;
};

class SettingsStore {
public:
    using Value = nlohmann::json;
    using Observer = std::function<void(const SettingsChange&)>;
    using Deliver = std::function<void(std::function<void()>)>;

    // Dropping (or resetting) it stops delivery; see "Observers" above.
    using Subscription = Connection;

    SettingsStore();
    virtual ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The stored value of the key, else its registered default, else none.
    std::optional<Value> object(std::string_view key) const;
    // The stored value only (registered defaults ignored).
    virtual std::optional<Value> storedObject(std::string_view key) const = 0;

    // Typed reads of object(): none when missing or of another JSON type.
    std::optional<bool> boolValue(std::string_view key) const;          // JSON true/false only
    std::optional<std::int64_t> intValue(std::string_view key) const;   // JSON integers in range only
    std::optional<double> doubleValue(std::string_view key) const;      // any JSON number
    std::optional<std::string> stringValue(std::string_view key) const; // JSON strings only

    // The one typed reader of a setting the settings schema declares: the
    // value object() gives for its key, by the schema's rule (a value of
    // another JSON type, or outside the setting's range, reads as the
    // declared default, or as false where a Boolean's declaration says so;
    // see SettingsSchema).
    template <typename Setting>
    auto read(const Setting& setting) const
    {
        return SettingsSchema::read(setting, object(setting.key));
    }
    // A choice read as the case of an enumeration: `parse` turns each of the
    // setting's choices into its case (and any other text into none).
    template <typename Setting, typename Parse>
    auto readCase(const Setting& setting, Parse parse) const
    {
        if (auto chosen = parse(read(setting)))
            return *chosen;
        return parse(setting.defaultValue).value();
    }

    // Stores the value under the key (a JSON null is stored as null; use
    // remove() to delete a key). An empty key is refused.
    virtual SettingsWriteResult set(std::string_view key, Value value) = 0;
    SettingsWriteResult setBool(std::string_view key, bool value) { return set(key, Value(value)); }
    SettingsWriteResult setInt(std::string_view key, std::int64_t value) { return set(key, Value(value)); }
    SettingsWriteResult setDouble(std::string_view key, double value); // NaN/infinity are refused
    SettingsWriteResult setString(std::string_view key, std::string value) { return set(key, Value(std::move(value))); }

    // Why set(key, value) would be refused now (the checks set() makes
    // before it writes: the key, the value, the size of the file); ok when
    // it would be stored.
    SettingsWriteResult check(std::string_view key, const Value& value) const;

    // Removes the stored value; the registered default shows through again.
    virtual SettingsWriteResult remove(std::string_view key) = 0;
    // Removes every stored value of the suite (the sample mode's reset).
    virtual SettingsWriteResult removeAll() = 0;

    // Merges the members of a JSON object into the registered defaults
    // (later registrations of a key replace earlier ones). Never written to
    // disk. Observers hear about keys whose effective value changed.
    void registerDefaults(const Value& defaults);
    Value registeredDefaults() const;

    // Every stored key and value as one JSON object (defaults excluded).
    virtual Value storedValues() const = 0;

    // Every effective value: registered defaults overlaid with stored values.
    Value effectiveValues() const;

    // Writes any change that could not be written before. Returns the error
    // of the last attempt when something is still unsaved.
    virtual SettingsWriteResult synchronize() = 0;

    [[nodiscard]] Subscription observe(Observer observer, Deliver deliver = {});

protected:
    // Why the key and value cannot be stored (empty key, text that is not
    // valid UTF-8 or holds a control character, a number that is not finite,
    // nesting deeper than a settings file may hold); empty when they can.
    // Every write of every store passes here: the one place that keeps
    // control characters out of the settings.
    static std::string validateWrite(std::string_view key, const Value& value);
    // Why the stored values the write would leave are too large for the
    // settings file; empty when they fit.
    static std::string validateSize(std::string_view key, const Value& storedValuesAfter);
    // Tells the observers about the keys (called with no store lock held).
    void notify(SettingsChange change);
    // Effective-value diff between two stored maps under the current defaults.
    std::vector<std::string> changedKeys(const Value& before, const Value& after) const;

private:
    Signal<const SettingsChange&> changed_;
    mutable std::mutex defaultsMutex_;
    Value defaults_ = Value::object();
};

} // namespace vantrel
