/*
 * Carries the settings between their owners and one document file, in both directions. An export
 * walks the schema's rows, asks a setting's owner (the store, the theme controller, the composer,
 * the event service) for its value, encodes the document and writes it out. An import reads and
 * decodes the whole file first, then hands the values over key by key through one writer that
 * counts what was stored and gathers refusals. Calendar selections are the exception in the order:
 * they are held back and handed over together, before the next setting of another kind. The
 * interactive path reports through panels and a message, the debug run through the log alone.
 */
#include "Vantrel/Settings/Model/SettingsTransferModel.h"

#include "CalendarCore/Support/UntrustedText.h"
#include "Platform/Log.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"
#include "Vantrel/Panel/Model/PanelSettings.h"
#include "Vantrel/Settings/Model/CalendarSettingsAccess.h"
#include "Vantrel/Settings/Model/SettingsDefaultsModel.h"
#include "Vantrel/Settings/Model/SettingsFilePanels.h"
#include "Vantrel/Shell/ThemeController.h"
#include "Vantrel/Shell/ToggleShortcut.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

using ExportValue = SettingsExport::Value;

// Closes a file descriptor at the end of its scope.
class FileDescriptor {
public:
    // Takes ownership of the descriptor. A negative number, from a failed open, is accepted and
    // means that there is nothing to close.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same number twice, and by the second time the number might belong to
    // another open file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// A file's name or path, as messages and log lines quote it: names come
// from outside (whoever named the file) and are neutralised like any text
// of the file.
std::string fileName(const std::filesystem::path& path)
{
    // Just the last component, to keep messages short: "/tmp/f.json" is quoted as "f.json".
    return neutralisedText(path.filename().string());
}
std::string pathText(const std::filesystem::path& path)
{
    return neutralisedText(path.string());
}

// Builds two texts: the first is what the user is shown, the second adds the cause for the
// import's log line, for example "notASettingsFile (a directory)".
SettingsTransferModel::ReadFailure notASettingsFile(std::string why)
{
    return {SettingsExport::Error::notASettingsFile().description(), "notASettingsFile (" + std::move(why) + ")"};
}

// `error` is an errno value. Callers pass it straight from the failing call, or from a copy,
// because later calls may overwrite errno.
SettingsTransferModel::ReadFailure systemFailure(const std::filesystem::path& path, int error)
{
    // Copied into a string at once, as strerror may reuse its buffer on the next call.
    const std::string reason = std::strerror(error);
    return {"The file “" + fileName(path) + "” could not be read: " + reason + ".",
            "read error " + std::to_string(error) + " (" + reason + ")"};
}

// The fixed order makes equal selections export as equal lists.
std::vector<std::string> sorted(const std::set<std::string>& ids)
{
    return {ids.begin(), ids.end()}; // a set iterates in ascending order
}

// Writes the keys of one imported document to their settings, counts those
// it stored and keeps the store's reason for each it refused; a key the
// document lacks, or whose value is no choice, is skipped. Before a key is
// written the store is asked whether it takes the value, so that a refusal
// is told also where the setting is written later by someone else (the
// calendars, through the event service).
class DocumentWriter {
public:
    // None: skipped (the value is no choice); else the store's answer.
    using Outcome = std::optional<SettingsWriteResult>;

    // Keeps references to both, so the document and the store must outlive the writer.
    DocumentWriter(const SettingsExport& document, SettingsStore& store) : document_(document), store_(store) {}

    const SettingsExport& document() const { return document_; }
    SettingsStore& store() const { return store_; }
    // Callable on an rvalue alone, because it moves the tally out and leaves the writer spent.
    SettingsTransferModel::Applied result() && { return std::move(applied_); }

    // Writes a key the document carries through `write`.
    void apply(SettingKey key, const std::function<Outcome()>& write)
    {
        // A key that the document lacks ends here, before the store is asked, and counts neither
        // as applied nor as refused.
        const auto value = document_.value(key);
        if (!value)
            return;
        // The check is given the document's own value, before `write` clamps it or swaps in a
        // default. A value refused here is therefore not rescued by clamping.
        SettingsWriteResult stored = store_.check(SettingsExport::rawValue(key), value->toJson());
        if (stored) {
            const Outcome written = write();
            // The value passed the check but is no choice for this setting, so the stored one
            // stays and neither tally changes.
            if (!written)
                return;
            // The answer of the write replaces that of the check, so a write that fails after a
            // passed check is still listed as refused.
            stored = *written;
        }
        if (stored)
            ++applied_.count;
        else
            applied_.refused.push_back(stored.error);
    }

private:
    const SettingsExport& document_;
    SettingsStore& store_;
    SettingsTransferModel::Applied applied_;
};

// MARK: settings the store holds as they stand

// The switches, numbers, texts and choices of the panel and the menu bar
// are read and written under their names by their rows alone
// (SettingsSchema::read, and the row's checks for an import).

// The value the store holds for the setting, as the file carries it.
ExportValue storedValue(const SettingsStore& store, const BoolSetting& setting)
{
    return ExportValue::ofBool(store.read(setting));
}
ExportValue storedValue(const SettingsStore& store, const IntSetting& setting)
{
    return ExportValue::ofInt(store.read(setting));
}
// The number of choices is part of the row's type, so one template covers rows of different
// lengths. currentDocument() picks among these overloads by the row's type.
template <std::size_t N>
ExportValue storedValue(const SettingsStore& store, const IntChoiceSetting<N>& setting)
{
    return ExportValue::ofInt(store.read(setting));
}
ExportValue storedValue(const SettingsStore& store, const DoubleSetting& setting)
{
    return ExportValue::ofDouble(store.read(setting));
}
template <std::size_t N>
ExportValue storedValue(const SettingsStore& store, const StringChoiceSetting<N>& setting)
{
    return ExportValue::ofString(std::string(store.read(setting)));
}
ExportValue storedValue(const SettingsStore& store, const StringSetting& setting)
{
    return ExportValue::ofString(store.read(setting));
}

// Stores the document's value for the setting, as its row takes it: a
// number out of range as the default or clamped (as the row says), a text
// that is no choice or a number that is not finite skipped.
DocumentWriter::Outcome storeValue(DocumentWriter& w, SettingKey key, const BoolSetting& setting)
{
    // apply() has already found the key, so none here means that the value does not read as a
    // switch.
    const auto on = w.document().boolValue(key);
    // The two arms have different types, a write result and nullopt, so the first is wrapped as an
    // Outcome to give the conditional one type.
    return on ? DocumentWriter::Outcome(w.store().setBool(setting.key, *on)) : std::nullopt;
}
DocumentWriter::Outcome storeValue(DocumentWriter& w, SettingKey key, const IntSetting& setting)
{
    const auto v = w.document().intValue(key);
    if (!v)
        return std::nullopt;
    // For a row with the range 1 to 6, an imported 9 is stored as 6 if the row clamps, and as the
    // row's default if it does not. Either way it counts as imported.
    return w.store().setInt(setting.key, setting.importClamps ? setting.clamped(*v) : setting.orDefault(*v));
}
template <std::size_t N>
DocumentWriter::Outcome storeValue(DocumentWriter& w, SettingKey key, const IntChoiceSetting<N>& setting)
{
    const auto v = w.document().intValue(key);
    // A number outside the choices is replaced by the default and counts as imported, unlike an
    // unknown text choice, which is skipped.
    return v ? DocumentWriter::Outcome(w.store().setInt(setting.key, setting.orDefault(*v))) : std::nullopt;
}
DocumentWriter::Outcome storeValue(DocumentWriter& w, SettingKey key, const DoubleSetting& setting)
{
    const auto v = w.document().doubleValue(key);
    // Tested before clamping: an infinity would otherwise end up as a bound of the range and count
    // as a real choice, and NaN has no place in an order at all.
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return w.store().setDouble(setting.key, setting.clamped(*v));
}
template <std::size_t N>
DocumentWriter::Outcome storeValue(DocumentWriter& w, SettingKey key, const StringChoiceSetting<N>& setting)
{
    const auto v = w.document().stringValue(key);
    // An unknown choice leaves the stored text as it was, rather than resetting it to the default.
    if (!v || !setting.accepts(*v))
        return std::nullopt;
    return w.store().setString(setting.key, *v);
}
DocumentWriter::Outcome storeValue(DocumentWriter& w, SettingKey key, const StringSetting& setting)
{
    const auto v = w.document().stringValue(key);
    if (!v)
        return std::nullopt;
    // Where the row says that empty means default, the default text itself is written; in other
    // rows an empty text is stored as it is.
    return w.store().setString(setting.key,
                               v->empty() && setting.emptyIsDefault ? std::string(setting.defaultValue) : *v);
}

// MARK: settings their owners keep

// The application's: the theme through the theme controller (which applies
// it), the shortcut as ToggleShortcut stores it.
struct AppSettingsHook {
    // Asked on export and set on import, so the file carries the theme the controller holds and an
    // imported theme goes through it too.
    ThemeController& theme;

    std::optional<ExportValue> exported(SettingKey key, const SettingsStore& store) const
    {
        switch (key) {
        case SettingKey::appearanceTheme:
            return ExportValue::ofString(std::string(rawValue(theme.appearance())));
        case SettingKey::accentTheme:
            return ExportValue::ofString(std::string(rawValue(theme.accent())));
        case SettingKey::toggleShortcut: {
            // Stays empty when no shortcut is set. The key is exported even so, which lets a file
            // say "no shortcut" and clear one on import.
            std::optional<SettingsExport::Shortcut> shortcut;
            if (const auto current = ToggleShortcut::current(store))
                shortcut = SettingsExport::Shortcut{current->keyCode, current->modifiers};
            return ExportValue::ofShortcut(shortcut);
        }
        default:
            // None leaves the key out of the document.
            return std::nullopt;
        }
    }

    DocumentWriter::Outcome imported(DocumentWriter& w, SettingKey key) const
    {
        if (key == SettingKey::toggleShortcut) {
            const auto v = w.document().value(key);
            // Two layers of "none" are told apart here. The outer one means that the value is no
            // shortcut and is skipped; the inner one means a shortcut that is deliberately empty,
            // which is passed on below. `v` needs no check, since apply() calls this for keys the
            // document has.
            if (!v->asShortcut())
                return std::nullopt;
            std::optional<CarbonShortcut> shortcut;
            if (const auto& s = *v->asShortcut()) {
                // The file holds 64-bit numbers and the shortcut holds int. Clamping turns
                // 3000000000 into 2147483647 where a plain cast would wrap round to an unrelated
                // number.
                const auto narrow = [](std::int64_t n) {
                    return static_cast<int>(
                        std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
                };
                shortcut = CarbonShortcut{narrow(s->carbonKeyCode), narrow(s->carbonModifiers)};
            }
            // Reached with an empty shortcut too, so that an import can remove the current one.
            return ToggleShortcut::set(w.store(), shortcut);
        }
        // The keys left are the two themes, both carried as text.
        const auto v = w.document().stringValue(key);
        if (!v)
            return std::nullopt;
        if (key == SettingKey::appearanceTheme) {
            if (const auto appearance = appAppearanceFromRawValue(*v))
                return theme.setAppearance(*appearance);
        } else if (key == SettingKey::accentTheme) {
            if (const auto accent = accentThemeFromRawValue(*v))
                return theme.setAccent(*accent);
        }
        // Reached for a theme name that is not known; the current theme stays and the key is
        // skipped.
        return std::nullopt;
    }
};

// The panel's lists: the highlighted weekdays and the time zones, which the
// panel reads more leniently than the file.
struct PanelListsHook {
    SettingsDefaultsModel& settings;

    std::optional<ExportValue> exported(const WeekdayListSetting&) const
    {
        std::vector<std::int64_t> shaded;
        for (const Weekday day : PanelSettings::highlightedWeekdays(settings.defaults()))
            shaded.push_back(rawValue(day));
        // Sorted by number, so the same days give the same list in whatever order they were read.
        std::sort(shaded.begin(), shaded.end());
        return ExportValue::ofInts(std::move(shaded));
    }
    std::optional<ExportValue> exported(const TimeZoneListSetting&) const
    {
        // Taken from the settings model, so the file gets the list as the panel reads it and not
        // the raw stored value.
        return ExportValue::ofTimeZones(settings.timeZones().entries());
    }

    DocumentWriter::Outcome imported(DocumentWriter& w, SettingKey key, const WeekdayListSetting&) const
    {
        const auto days = w.document().intsValue(key);
        if (!days)
            return std::nullopt;
        // Days are judged one at a time: numbers that are no weekday drop out and repeats merge,
        // so 2, 2 and 99 leave just weekday 2. If nothing is left, the empty set is what gets
        // stored.
        std::set<Weekday> shaded;
        for (const std::int64_t n : *days) {
            if (const auto day = weekdayFromRaw(n))
                shaded.insert(*day);
        }
        return PanelSettings::setHighlightedWeekdays(w.store(), shaded);
    }
    DocumentWriter::Outcome imported(DocumentWriter& w, SettingKey key, const TimeZoneListSetting&) const
    {
        const auto zones = w.document().timeZonesValue(key);
        if (!zones)
            return std::nullopt;
        // The zones pass through a TimeZoneSet first and are then put in the storage form, which
        // keeps at most 8 of them and trims the labels.
        const TimeZoneSet set(*zones, 0);
        return w.store().set(PanelSettings::Key::timeZones, SettingsDefaultsModel::storedTimeZones(set.entries()));
    }
};

// The composer's lengths, which the composer reads without their upper
// bounds: exported as it reads them, imported with only the lower bound.
struct ComposerHook {
    // Reading through the model applies its rules, so a stored duration of 0 is exported as the
    // default and an alert of -5 as -1.
    const SettingsDefaultsModel& settings;

    std::int64_t exported(SettingKey key) const
    {
        // The default case answers for the all-day alert. A new composer number needs a case of
        // its own here, or it would be exported with that value.
        switch (key) {
        case SettingKey::defaultDurationMinutes:
            return settings.defaultDurationMinutes();
        case SettingKey::defaultAlertMinutes:
            return settings.defaultAlertMinutes();
        default:
            return settings.defaultAllDayAlertDays();
        }
    }

    static DocumentWriter::Outcome imported(DocumentWriter& w, SettingKey key, const IntSetting& setting)
    {
        const auto v = w.document().intValue(key);
        // With a lower bound of -1, an imported -5 is stored as -1, while a number above the row's
        // upper bound is stored unchanged.
        return v ? DocumentWriter::Outcome(w.store().setInt(setting.key, std::max(setting.lo, *v))) : std::nullopt;
    }
};

// The calendars' settings, which the event service keeps and stores on its
// own thread; what the store takes was asked before. The selections go in
// one call, before the calendars' other settings.
class CalendarsHook {
public:
    explicit CalendarsHook(CalendarSettingsAccess& access) : access_(access) {}

    // Works on one copy of the options taken by the caller, so the calendar values in a document
    // belong to the same moment.
    static std::optional<ExportValue> exported(SettingKey key, const EventServiceOptions& flags)
    {
        // No set and an empty set differ: without a set the key is left out, while an empty set is
        // exported as an empty list.
        const auto ids = [](const std::optional<std::set<std::string>>& set) -> std::optional<ExportValue> {
            return set ? std::optional(ExportValue::ofStrings(sorted(*set))) : std::nullopt;
        };
        switch (key) {
        case SettingKey::selectedCalendars:
            return ids(flags.selectedCalendarIDs);
        case SettingKey::selectedReminderLists:
            return ids(flags.selectedReminderListIDs);
        case SettingKey::defaultCalendar:
            // With no default calendar the key is left out, so importing such a file leaves the
            // reader's own default alone.
            return flags.defaultCalendarID ? std::optional(ExportValue::ofString(*flags.defaultCalendarID))
                                           : std::nullopt;
        default:
            if (const auto flag = flagOf(key))
                return ExportValue::ofBool(flags.*(flag->read));
            return std::nullopt;
        }
    }

    // Calls the writer's apply() itself, unlike the other hooks, because a selection is merely
    // collected here and reaches the event service in finish().
    void imported(DocumentWriter& w, SettingKey key)
    {
        if (key == SettingKey::selectedCalendars || key == SettingKey::selectedReminderLists) {
            const auto ids = w.document().stringsValue(key);
            // The list is put aside only if the store takes it, and is counted at that point,
            // before the event service has it. A finish() must therefore follow, or the count
            // would be wrong.
            w.apply(key, [&]() -> DocumentWriter::Outcome {
                (key == SettingKey::selectedCalendars ? calendars_ : reminderLists_) = ids;
                return ids ? DocumentWriter::Outcome(SettingsWriteResult{}) : std::nullopt;
            });
            return;
        }
        // Hands over waiting selections before the first calendar setting of another kind. On
        // later keys nothing is waiting and the call does nothing.
        finish();
        if (key == SettingKey::defaultCalendar) {
            w.apply(key, [&]() -> DocumentWriter::Outcome {
                const auto id = w.document().stringValue(key);
                if (!id)
                    return std::nullopt;
                // The id must belong to a calendar that can be written now. One that is unknown
                // here, as in a file from another computer, is skipped without being listed as
                // refused.
                const auto writable = access_.writableCalendars();
                if (std::none_of(writable.begin(), writable.end(), [&](const CalendarInfo& c) { return c.id == *id; }))
                    return std::nullopt;
                access_.setDefaultCalendar(*id);
                // The setter's call gives no answer to pass on, so the check made by apply()
                // stands and the key counts as stored.
                return SettingsWriteResult{};
            });
        } else if (const auto flag = flagOf(key)) {
            // The member pointer selects the setter, so one branch serves the whole table of flags
            // below.
            w.apply(key, [&]() -> DocumentWriter::Outcome {
                const auto on = w.document().boolValue(key);
                if (!on)
                    return std::nullopt;
                (access_.*(flag->write))(*on);
                return SettingsWriteResult{};
            });
        }
    }

    // Hands the selections taken to the event service (once).
    void finish()
    {
        // Both lists go in a single call. A list that was missing, refused or skipped is passed as
        // none, which is different from an empty list.
        if (calendars_ || reminderLists_)
            access_.replaceSelection(calendars_, reminderLists_);
        // Emptied so that a further finish() does not send the same selections again.
        calendars_.reset();
        reminderLists_.reset();
    }

private:
    // Pairs the option that is read with the setter that writes it, so export and import share one
    // table and a new flag needs a single case in flagOf().
    struct Flag {
        bool EventServiceOptions::*read;
        void (CalendarSettingsAccess::*write)(bool);
    };
    static std::optional<Flag> flagOf(SettingKey key)
    {
        switch (key) {
        case SettingKey::showReminders:
            return Flag{&EventServiceOptions::showsReminders, &CalendarSettingsAccess::setShowsReminders};
        case SettingKey::showCompletedReminders:
            return Flag{&EventServiceOptions::showsCompletedReminders,
                        &CalendarSettingsAccess::setShowsCompletedReminders};
        case SettingKey::showOverdue:
            return Flag{&EventServiceOptions::showsOverdue, &CalendarSettingsAccess::setShowsOverdue};
        case SettingKey::showDeclined:
            return Flag{&EventServiceOptions::showsDeclined, &CalendarSettingsAccess::setShowsDeclined};
        case SettingKey::mergeDuplicates:
            return Flag{&EventServiceOptions::mergesDuplicates, &CalendarSettingsAccess::setMergesDuplicates};
        default:
            return std::nullopt;
        }
    }
    CalendarSettingsAccess& access_;
    // None means that nothing is waiting; an empty list is a waiting selection of no calendars.
    std::optional<std::vector<std::string>> calendars_;
    std::optional<std::vector<std::string>> reminderLists_;
};

// "Imported 3 settings from “f.json”.", and what the store refused.
std::string importMessage(const SettingsTransferModel::Applied& applied, const std::filesystem::path& path)
{
    // The singular is for exactly one: 0 and 2 both give "settings".
    std::string text = "Imported " + std::to_string(applied.count) + (applied.count == 1 ? " setting" : " settings") +
                       " from “" + fileName(path) + "”.";
    if (!applied.refused.empty())
        text += " Not imported: " + SettingsTransferModel::joinedRefusals(applied) + ".";
    return text;
}

// ": 3 applied", and what the store refused, for the log.
std::string importLog(const SettingsTransferModel::Applied& applied)
{
    // Starts with a colon because it is appended to the file's path. With one refusal it reads ":
    // 3 applied, 1 refused (reason)".
    std::string text = ": " + std::to_string(applied.count) + " applied";
    if (!applied.refused.empty())
        text += ", " + std::to_string(applied.refused.size()) + " refused (" +
                SettingsTransferModel::joinedRefusals(applied) + ")";
    return text;
}

} // namespace

SettingsTransferModel::SettingsTransferModel(Dependencies dependencies) : deps_(std::move(dependencies)) {}

SettingsTransferModel::~SettingsTransferModel() = default;

void SettingsTransferModel::setMessage(std::optional<Message> message)
{
    // Stored before the observers are told, so that they find the new message when they read it.
    // Passing none clears it and notifies them as well.
    message_ = std::move(message);
    observers_.notify();
}

// MARK: export

void SettingsTransferModel::exportSettings()
{
    if (!panels_)
        return;
    // The answer may come after this call has returned, so the callback captures no local
    // variables and goes through `guard_`. A cancelled panel leaves the current message standing.
    panels_->chooseExportFile(std::string(suggestedFileName),
                              guard_.wrap([this](std::optional<std::filesystem::path> path) {
                                  if (path && !path->empty())
                                      exportTo(*path);
                              }));
}

// Gives the error text, or none on success.
std::optional<std::string> SettingsTransferModel::writeDocument(const std::filesystem::path& path) const
{
    // Encoded in full before the target is opened, so a document that cannot be encoded leaves an
    // existing file untouched.
    auto encoded = currentDocument().encode();
    if (const auto* error = std::get_if<SettingsExport::Error>(&encoded))
        return error->description();
    return writeFile(path, std::get<std::string>(encoded));
}

void SettingsTransferModel::exportTo(const std::filesystem::path& path)
{
    if (const auto failure = writeDocument(path)) {
        // Removes a message from an earlier transfer, which would otherwise still announce success
        // beside the warning.
        setMessage(std::nullopt);
        Log::debug([&] { return "settings export failed: " + *failure; });
        if (panels_)
            panels_->presentAlert("The settings could not be exported.", *failure);
        return;
    }
    setMessage(Message{"Settings exported to “" + fileName(path) + "”.", Tone::success});
    Log::debug([&] { return "settings exported to " + pathText(path); });
}

std::optional<std::string> SettingsTransferModel::writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so an older export
    // stays whole if something fails on the way.
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly))
        return "The file “" + fileName(path) + "” could not be written: " + file.errorString().toStdString() + ".";
    const auto size = static_cast<qint64>(bytes.size());
    // A short write counts as a failure as well, not just a reported error.
    if (file.write(bytes.data(), size) != size) {
        // Read before cancelWriting(), which sets an error text of its own.
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        return "The file “" + fileName(path) + "” could not be written: " + reason + ".";
    }
    // The target is replaced at this step, which can fail even though the writes went well, so its
    // result decides.
    if (!file.commit())
        return "The file “" + fileName(path) + "” could not be written: " + file.errorString().toStdString() + ".";
    return std::nullopt;
}

// MARK: import

void SettingsTransferModel::importSettings()
{
    if (!panels_)
        return;
    panels_->chooseImportFile(guard_.wrap([this](std::optional<std::filesystem::path> path) {
        if (path && !path->empty())
            importFrom(*path);
    }));
}

// With `limited` the size limit is enforced, as the interactive import does; without it, as in the
// debug run, the file is read to its end whatever its length.
SettingsTransferModel::ReadResult SettingsTransferModel::readFile(const std::filesystem::path& path, bool limited)
{
    // Non-blocking, so that a FIFO with no writer cannot hold the main thread.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return systemFailure(path, errno);
    // Asks about the open descriptor and not the path, so the kind and size belong to the very
    // file that is read, even if the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return systemFailure(path, errno);
    // Opening a directory for reading succeeds, so it has to be told apart here.
    if (S_ISDIR(info.st_mode))
        return notASettingsFile("a directory");
    if (!S_ISREG(info.st_mode))
        return notASettingsFile("not a regular file");
    // Spares reading a file that is plainly too large. The test for a positive size also keeps a
    // negative one from becoming huge in the unsigned cast; such sizes are left to the bounded
    // read.
    if (limited && info.st_size > 0 && SettingsExport::exceedsSizeLimit(static_cast<std::uint64_t>(info.st_size)))
        return notASettingsFile("larger than 1 MiB");

    // Keeps errno from the failed read, since it is reported only after other code has run.
    int readError = 0;
    // Gives the number of bytes read, 0 at the end of the file, or none after an error.
    const auto readChunk = [&](char* buffer, std::size_t capacity) -> std::optional<std::size_t> {
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer, capacity);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            // A read interrupted by a signal is no failure and is simply tried again.
            if (errno == EINTR)
                continue;
            readError = errno;
            return std::nullopt;
        }
    };
    if (limited) {
        // The size may change between the check and the read: never hold more
        // than the limit and one byte.
        auto read = SettingsExport::readBounded(readChunk);
        switch (read.status) {
        case SettingsExport::BoundedRead::Status::complete:
            return std::move(read.data);
        case SettingsExport::BoundedRead::Status::tooLarge:
            return notASettingsFile("larger than 1 MiB");
        case SettingsExport::BoundedRead::Status::failed:
            break;
        }
        return systemFailure(path, readError);
    }
    std::string data;
    char buffer[64 * 1024];
    for (;;) {
        const auto got = readChunk(buffer, sizeof buffer);
        if (!got)
            return systemFailure(path, readError);
        // Zero bytes mark the end of the file, so an empty file gives an empty text and not a
        // failure.
        if (*got == 0)
            return data;
        data.append(buffer, *got);
    }
}

void SettingsTransferModel::importFrom(const std::filesystem::path& path)
{
    // The shared way out for failures: the user sees the description, the log gets the detail, and
    // the message of an earlier transfer is cleared. Without panels the log line is all that
    // remains.
    const auto fail = [&](const std::string& description, const std::string& detail) {
        setMessage(std::nullopt);
        Log::debug([&] { return "settings import failed: " + detail; });
        if (panels_)
            panels_->presentAlert("The settings could not be imported.", description);
    };
    auto read = readFile(path, true);
    if (const auto* failure = std::get_if<ReadFailure>(&read))
        return fail(failure->description, failure->detail);
    // The whole file is checked before anything is applied.
    auto decoded = SettingsExport::decode(std::get<std::string>(read));
    if (const auto* error = std::get_if<SettingsExport::Error>(&decoded))
        return fail(error->description(), error->description());
    // Refused keys do not undo the others: what was stored stays stored.
    const Applied applied = apply(std::get<SettingsExport>(decoded));
    // One refusal is enough for the error tone, even when other settings were imported.
    setMessage(Message{importMessage(applied, path), applied.refused.empty() ? Tone::success : Tone::error});
    Log::debug([&] { return "settings imported from " + pathText(path) + importLog(applied); });
}

// MARK: the document

SettingsExport SettingsTransferModel::currentDocument() const
{
    SettingsStore& store = deps_.settings.defaults();
    const EventServiceOptions flags = deps_.calendars.flags();
    const AppSettingsHook app{deps_.theme};
    const PanelListsHook panelLists{deps_.settings};
    const ComposerHook composer{deps_.settings};
    SettingsExport d;
    // Without a clock the document carries a default Instant.
    d.exportedAt = deps_.now ? deps_.now() : Instant{};
    d.appVersion = deps_.appVersion;
    // Passes a row in its own type, so the overload is chosen at compile time. The owner is known
    // only at run time and is tested first, because settings of the application and the calendars
    // may have the same row types as plain stored ones.
    SettingsSchema::forEach([&](SettingKey key, const auto& declaration, SettingSection, SettingOwner owner) {
        using Declaration = std::decay_t<decltype(declaration)>;
        std::optional<ExportValue> value;
        if (owner == SettingOwner::app) {
            value = app.exported(key, store);
        } else if (owner == SettingOwner::calendars) {
            value = CalendarsHook::exported(key, flags);
        } else if constexpr (std::is_same_v<Declaration, WeekdayListSetting> ||
                             std::is_same_v<Declaration, TimeZoneListSetting>) {
            value = panelLists.exported(declaration);
        } else if constexpr (std::is_same_v<Declaration, IntSetting>) {
            // The same row type serves two owners: the composer's numbers come from the model's
            // reading, the others straight from the store.
            value = owner == SettingOwner::composer ? ExportValue::ofInt(composer.exported(key))
                                                    : storedValue(store, declaration);
        } else if constexpr (requires { storedValue(store, declaration); }) {
            // A row type without a storedValue() overload compiles to no branch at all and stays
            // out of the document.
            value = storedValue(store, declaration);
        }
        if (value)
            d.values.insert_or_assign(key, std::move(*value));
    });
    return d;
}

SettingsTransferModel::Applied SettingsTransferModel::apply(const SettingsExport& d)
{
    DocumentWriter w(d, deps_.settings.defaults());
    const AppSettingsHook app{deps_.theme};
    const PanelListsHook panelLists{deps_.settings};
    CalendarsHook calendars(deps_.calendars);
    // The order of this list matters: the selections must come before the other calendar settings
    // to be handed over ahead of them.
    for (const SettingsExport::Setting& setting : SettingsExport::settings()) {
        const SettingKey key = setting.key;
        if (setting.owner == SettingOwner::calendars) {
            calendars.imported(w, key);
            continue;
        }
        // A setting of another owner ends a run of calendar keys, so waiting selections are handed
        // over first.
        calendars.finish();
        SettingsSchema::visit(key, [&](const auto& declaration) {
            using Declaration = std::decay_t<decltype(declaration)>;
            w.apply(key, [&]() -> DocumentWriter::Outcome {
                // Stays none if no branch below takes the row, which the writer treats as skipped.
                DocumentWriter::Outcome written;
                if (setting.owner == SettingOwner::app) {
                    written = app.imported(w, key);
                } else if constexpr (std::is_same_v<Declaration, WeekdayListSetting> ||
                                     std::is_same_v<Declaration, TimeZoneListSetting>) {
                    written = panelLists.imported(w, key, declaration);
                } else if constexpr (std::is_same_v<Declaration, IntSetting>) {
                    written = setting.owner == SettingOwner::composer ? ComposerHook::imported(w, key, declaration)
                                                                      : storeValue(w, key, declaration);
                } else if constexpr (requires { storeValue(w, key, declaration); }) {
                    written = storeValue(w, key, declaration);
                }
                // The menu bar reads its settings again after each of its own.
                if (setting.owner == SettingOwner::menuBar)
                    deps_.menuBar.reload();
                return written;
            });
        });
    }
    // Needed when calendar keys come last: selections still waiting have already been counted and
    // would otherwise be lost.
    calendars.finish();
    return std::move(w).result();
}

// Two reasons "a" and "b" give "a; b"; with no refusals the text is empty.
std::string SettingsTransferModel::joinedRefusals(const Applied& applied)
{
    std::string text;
    for (const auto& reason : applied.refused)
        text += (text.empty() ? "" : "; ") + reason;
    return text;
}

// MARK: debug run

void SettingsTransferModel::runDebugTransfer(bool debugRun,
                                             const std::function<std::optional<std::string>(const char*)>& environment)
{
    if (!debugRun || !environment)
        return;
    // The import comes first, so an export asked for in the same run is written after the imported
    // values have been handed over.
    if (const auto path = environment("VANTREL_SETTINGS_IMPORT"); path && !path->empty()) {
        // Read without the size limit. Failures here go to the log, with no warning panel and no
        // message set.
        auto read = readFile(*path, false);
        std::optional<std::string> failure;
        if (const auto* f = std::get_if<ReadFailure>(&read)) {
            failure = f->description;
        } else {
            auto decoded = SettingsExport::decode(std::get<std::string>(read));
            if (const auto* error = std::get_if<SettingsExport::Error>(&decoded)) {
                failure = error->description();
            } else {
                const Applied applied = apply(std::get<SettingsExport>(decoded));
                Log::debug([&] { return "settings import (debug) from " + pathText(*path) + importLog(applied); });
            }
        }
        if (failure)
            Log::debug([&] { return "settings import (debug) from " + pathText(*path) + " failed: " + *failure; });
    }
    // Independent of the import above: it runs even if that failed, and then writes the settings
    // as they stand.
    if (const auto path = environment("VANTREL_SETTINGS_EXPORT"); path && !path->empty()) {
        if (const auto failure = writeDocument(*path))
            Log::debug([&] { return "settings export (debug) to " + pathText(*path) + " failed: " + *failure; });
        else
            Log::debug([&] { return "settings export (debug) to " + pathText(*path); });
    }
}

} // namespace vantrel
