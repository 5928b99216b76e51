#include "Vantrel/Settings/Model/SettingsTransferModel.h"

#include "CalendarCore/Support/UntrustedText.h"
#include "Platform/Log.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"
#include "Vantrel/Panel/Model/PanelSettings.h"
#include "Vantrel/Settings/Model/CalendarSettingsAccess.h"
#include "Vantrel/Settings/Model/SettingsDefaultsModel.h"
#include "Vantrel/Settings/Model/SettingsFilePanels.h"
#include "Vantrel/Shell/SettingSwitches.h"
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

using ExportKey = SettingsExport::Key;
using ExportValue = SettingsExport::Value;
using MenuKey = MenuBarSettings;

// Closes a file descriptor at the end of its scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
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
    return neutralisedText(path.filename().string());
}
std::string pathText(const std::filesystem::path& path)
{
    return neutralisedText(path.string());
}

SettingsTransferModel::ReadFailure notASettingsFile(std::string why)
{
    return {SettingsExport::Error::notASettingsFile().description(), "notASettingsFile (" + std::move(why) + ")"};
}

SettingsTransferModel::ReadFailure systemFailure(const std::filesystem::path& path, int error)
{
    const std::string reason = std::strerror(error);
    return {"The file “" + fileName(path) + "” could not be read: " + reason + ".",
            "read error " + std::to_string(error) + " (" + reason + ")"};
}

std::vector<std::string> sorted(const std::set<std::string>& ids)
{
    return {ids.begin(), ids.end()}; // a set iterates in ascending order
}

// Writes the keys of one imported document to their settings, in the order
// of SettingsExport::settings(), counts those it stored and keeps the store's
// reason for each it refused; a key the document lacks, or whose value is no
// choice, is skipped. Before a key is written the store is asked whether it
// takes the value, so that a refusal is told also where the setting is
// written later by someone else (the calendars, through the event service).
//
// The switches (SettingSwitches) are written by the writer itself, each in
// its place: the caller writes the other keys in the settings' order, and
// the switches declared before each of them (and at the end, the rest) go
// first. `switched` is told of each switch written.
class DocumentWriter {
public:
    // None: skipped (the value is no choice); else the store's answer.
    using Outcome = std::optional<SettingsWriteResult>;

    DocumentWriter(const SettingsExport& document, SettingsStore& store,
                   std::function<void(SettingsExport::Owner)> switched)
        : document_(document), store_(store), switched_(std::move(switched))
    {}

    const SettingsExport& document() const { return document_; }
    SettingsStore& store() const { return store_; }
    SettingsTransferModel::Applied result() &&
    {
        switchesBefore(std::nullopt);
        return std::move(applied_);
    }

    // Writes a key the document carries through `write`.
    void apply(ExportKey key, const std::function<Outcome()>& write)
    {
        switchesBefore(key);
        applyHere(key, write);
    }

    void boolean(ExportKey key, const std::function<SettingsWriteResult(bool)>& write)
    {
        apply(key, [&]() -> Outcome {
            const auto v = document_.boolValue(key);
            return v ? Outcome(write(*v)) : std::nullopt;
        });
    }
    void text(ExportKey key, const std::function<Outcome(const std::string&)>& write)
    {
        apply(key, [&]() -> Outcome {
            const auto v = document_.stringValue(key);
            return v ? write(*v) : std::nullopt;
        });
    }
    void integer(ExportKey key, const std::function<SettingsWriteResult(std::int64_t)>& write)
    {
        apply(key, [&]() -> Outcome {
            const auto v = document_.intValue(key);
            return v ? Outcome(write(*v)) : std::nullopt;
        });
    }
    // A choice of raw values stored under `storeKey` as it stands.
    void storeChoice(ExportKey key, std::string_view storeKey, const std::function<bool(const std::string&)>& isChoice)
    {
        text(key, [&](const std::string& v) -> Outcome {
            if (!isChoice(v))
                return std::nullopt;
            return store_.setString(storeKey, v);
        });
    }

private:
    // Writes a key the document carries through `write`, where the caller is.
    void applyHere(ExportKey key, const std::function<Outcome()>& write)
    {
        const auto value = document_.value(key);
        if (!value)
            return;
        SettingsWriteResult stored = store_.check(SettingsExport::rawValue(key), value->toJson());
        if (stored) {
            const Outcome written = write();
            if (!written)
                return;
            stored = *written;
        }
        if (stored)
            ++applied_.count;
        else
            applied_.refused.push_back(stored.error);
    }

    // Writes the switches from the last key written up to `key` (to the end for none).
    void switchesBefore(std::optional<ExportKey> key)
    {
        const auto& settings = SettingsExport::settings();
        while (next_ < settings.size() && (!key || settings[next_].key != *key)) {
            const SettingsExport::Setting& setting = settings[next_++];
            if (!setting.switchDefault)
                continue;
            applyHere(setting.key, [&]() -> Outcome {
                const auto on = document_.boolValue(setting.key);
                if (!on)
                    return std::nullopt;
                const SettingsWriteResult written = SettingSwitches::write(store_, setting.key, *on);
                if (switched_)
                    switched_(setting.owner);
                return written;
            });
        }
        if (next_ < settings.size())
            ++next_; // the key itself, which the caller writes
    }

    const SettingsExport& document_;
    SettingsStore& store_;
    std::function<void(SettingsExport::Owner)> switched_;
    SettingsTransferModel::Applied applied_;
    std::size_t next_ = 0;
};

// A choice that names a case of `parse`, set by `set`; none for other texts.
template <typename T>
DocumentWriter::Outcome setChoice(const std::optional<T>& parsed, const std::function<SettingsWriteResult(T)>& set)
{
    if (!parsed)
        return std::nullopt;
    return set(*parsed);
}

// 1-4: theme, accent, shortcut, panel position.
void applyThemeAndShortcut(DocumentWriter& w, ThemeController& theme)
{
    w.text(ExportKey::appearanceTheme, [&](const std::string& v) {
        return setChoice<AppAppearance>(appAppearanceFromRawValue(v),
                                        [&](AppAppearance a) { return theme.setAppearance(a); });
    });
    w.text(ExportKey::accentTheme, [&](const std::string& v) {
        return setChoice<AccentTheme>(accentThemeFromRawValue(v), [&](AccentTheme a) { return theme.setAccent(a); });
    });
    w.apply(ExportKey::toggleShortcut, [&]() -> DocumentWriter::Outcome {
        const auto v = w.document().value(ExportKey::toggleShortcut);
        if (!v->asShortcut())
            return std::nullopt;
        std::optional<CarbonShortcut> shortcut;
        if (const auto& s = *v->asShortcut()) {
            const auto narrow = [](std::int64_t n) {
                return static_cast<int>(
                    std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
            };
            shortcut = CarbonShortcut{narrow(s->carbonKeyCode), narrow(s->carbonModifiers)};
        }
        return ToggleShortcut::set(w.store(), shortcut);
    });
    w.storeChoice(ExportKey::panelPosition, PanelSettings::Key::panelPosition,
                  [](const std::string& v) { return panelPositionFromRawValue(v).has_value(); });
}

// 5-11: the month and the time zones.
void applyMonthAndZones(DocumentWriter& w)
{
    SettingsStore& store = w.store();
    w.storeChoice(ExportKey::size, PanelSettings::Key::size,
                  [](const std::string& v) { return PanelMetrics::sizeClassFromRawValue(v).has_value(); });
    w.integer(ExportKey::firstWeekday, [&](std::int64_t v) {
        return store.setInt(SettingsSchema::firstWeekday.key, SettingsSchema::firstWeekday.orDefault(v));
    });
    w.apply(ExportKey::highlightedWeekdays, [&]() -> DocumentWriter::Outcome {
        const auto days = w.document().intsValue(ExportKey::highlightedWeekdays);
        if (!days)
            return std::nullopt;
        std::set<Weekday> shaded;
        for (const std::int64_t n : *days) {
            if (const auto day = weekdayFromRaw(n))
                shaded.insert(*day);
        }
        return PanelSettings::setHighlightedWeekdays(store, shaded);
    });
    w.integer(ExportKey::gridRows, [&](std::int64_t v) {
        return store.setInt(SettingsSchema::gridRows.key, SettingsSchema::gridRows.clamped(v));
    });
    w.storeChoice(ExportKey::dots, PanelSettings::Key::dots,
                  [](const std::string& v) { return PanelSettings::dotStyleFromRawValue(v).has_value(); });
    w.apply(ExportKey::timeZones, [&]() -> DocumentWriter::Outcome {
        const auto zones = w.document().timeZonesValue(ExportKey::timeZones);
        if (!zones)
            return std::nullopt;
        const TimeZoneSet set(*zones, 0);
        return store.set(PanelSettings::Key::timeZones, SettingsDefaultsModel::storedTimeZones(set.entries()));
    });
}

// 12-14: calendars. The event service stores them on its own thread; what
// the store takes was asked before.
void applyCalendars(DocumentWriter& w, CalendarSettingsAccess& calendars)
{
    const auto calendarIDs = w.document().stringsValue(ExportKey::selectedCalendars);
    const auto reminderListIDs = w.document().stringsValue(ExportKey::selectedReminderLists);
    std::optional<std::vector<std::string>> takenCalendars;
    std::optional<std::vector<std::string>> takenReminderLists;
    w.apply(ExportKey::selectedCalendars, [&]() -> DocumentWriter::Outcome {
        takenCalendars = calendarIDs;
        return calendarIDs ? DocumentWriter::Outcome(SettingsWriteResult{}) : std::nullopt;
    });
    w.apply(ExportKey::selectedReminderLists, [&]() -> DocumentWriter::Outcome {
        takenReminderLists = reminderListIDs;
        return reminderListIDs ? DocumentWriter::Outcome(SettingsWriteResult{}) : std::nullopt;
    });
    if (takenCalendars || takenReminderLists)
        calendars.replaceSelection(takenCalendars, takenReminderLists);
    const auto flag = [&](ExportKey key, void (CalendarSettingsAccess::*set)(bool)) {
        w.boolean(key, [&](bool on) {
            (calendars.*set)(on);
            return SettingsWriteResult{};
        });
    };
    flag(ExportKey::showReminders, &CalendarSettingsAccess::setShowsReminders);
    flag(ExportKey::showCompletedReminders, &CalendarSettingsAccess::setShowsCompletedReminders);
    flag(ExportKey::showOverdue, &CalendarSettingsAccess::setShowsOverdue);
    flag(ExportKey::showDeclined, &CalendarSettingsAccess::setShowsDeclined);
    flag(ExportKey::mergeDuplicates, &CalendarSettingsAccess::setMergesDuplicates);
    w.text(ExportKey::defaultCalendar, [&](const std::string& v) -> DocumentWriter::Outcome {
        const auto writable = calendars.writableCalendars();
        if (std::none_of(writable.begin(), writable.end(), [&](const CalendarInfo& c) { return c.id == v; }))
            return std::nullopt;
        calendars.setDefaultCalendar(v);
        return SettingsWriteResult{};
    });
}

// 15-18: agenda and composer defaults.
void applyAgendaAndComposer(DocumentWriter& w, SettingsDefaultsModel& settings)
{
    SettingsStore& store = w.store();
    w.integer(ExportKey::agendaDays, [&](std::int64_t v) {
        // Values beyond int are no choice either, so they store the default
        // too. A whole number the store took when asked.
        settings.setAgendaDays(static_cast<int>(std::clamp<std::int64_t>(v, -1, 1000)));
        return SettingsWriteResult{};
    });
    w.integer(ExportKey::defaultDurationMinutes, [&](std::int64_t v) {
        return store.setInt(ComposerDefaults::durationMinutesKey,
                            std::max(SettingsSchema::defaultDurationMinutes.lo, v));
    });
    w.integer(ExportKey::defaultAlertMinutes, [&](std::int64_t v) {
        return store.setInt(ComposerDefaults::alertMinutesKey, std::max(SettingsSchema::defaultAlertMinutes.lo, v));
    });
    w.integer(ExportKey::defaultAllDayAlertDays, [&](std::int64_t v) {
        return store.setInt(ComposerDefaults::allDayAlertDaysKey,
                            std::max(SettingsSchema::defaultAllDayAlertDays.lo, v));
    });
}

// 19-27: the menu bar.
void applyMenuBar(DocumentWriter& w, MenuBarSettings& menu)
{
    SettingsStore& store = w.store();
    // A write of the menu bar's own key, after which the menu bar reads its settings again.
    const auto reloading = [&](SettingsWriteResult written) {
        menu.reload();
        return written;
    };
    w.text(ExportKey::iconStyle, [&](const std::string& v) {
        return setChoice<MenuBarTitlePlan::IconStyle>(MenuBarTitlePlan::iconStyleFromRawValue(v),
                                                      [&](auto style) { return menu.setIconStyle(style); });
    });
    w.text(ExportKey::clockPattern, [&](const std::string& v) -> DocumentWriter::Outcome {
        return reloading(store.setString(MenuBarSettings::clockPatternKey, v));
    });
    w.text(ExportKey::secondClock, [&](const std::string& v) -> DocumentWriter::Outcome {
        return menu.setSecondClockIdentifier(v.empty() || v == "none" ? std::nullopt : std::optional<std::string>(v));
    });
    w.text(ExportKey::nextWindow, [&](const std::string& v) {
        return setChoice<MenuBarTitlePlan::NextEventWindow>(MenuBarTitlePlan::nextEventWindowFromRawValue(v),
                                                            [&](auto window) { return menu.setNextWindow(window); });
    });
    w.text(ExportKey::nextWidth, [&](const std::string& v) {
        return setChoice<MenuBarTitlePlan::NextEventWidth>(MenuBarTitlePlan::nextEventWidthFromRawValue(v),
                                                           [&](auto width) { return menu.setNextWidth(width); });
    });
    w.apply(ExportKey::baselineOffset, [&]() -> DocumentWriter::Outcome {
        const auto offset = w.document().doubleValue(ExportKey::baselineOffset);
        if (!offset || !std::isfinite(*offset))
            return std::nullopt;
        return reloading(
            store.setDouble(MenuBarSettings::baselineOffsetKey, SettingsSchema::baselineOffset.clamped(*offset)));
    });
}

// "Imported 3 settings from “f.json”.", and what the store refused.
std::string importMessage(const SettingsTransferModel::Applied& applied, const std::filesystem::path& path)
{
    std::string text = "Imported " + std::to_string(applied.count) + (applied.count == 1 ? " setting" : " settings") +
                       " from “" + fileName(path) + "”.";
    if (!applied.refused.empty())
        text += " Not imported: " + SettingsTransferModel::joinedRefusals(applied) + ".";
    return text;
}

// ": 3 applied", and what the store refused, for the log.
std::string importLog(const SettingsTransferModel::Applied& applied)
{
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
    message_ = std::move(message);
    observers_.notify();
}

// MARK: export

void SettingsTransferModel::exportSettings()
{
    if (!panels_)
        return;
    panels_->chooseExportFile(std::string(suggestedFileName),
                              guard_.wrap([this](std::optional<std::filesystem::path> path) {
                                  if (path && !path->empty())
                                      exportTo(*path);
                              }));
}

std::optional<std::string> SettingsTransferModel::writeDocument(const std::filesystem::path& path) const
{
    auto encoded = currentDocument().encode();
    if (const auto* error = std::get_if<SettingsExport::Error>(&encoded))
        return error->description();
    return writeFile(path, std::get<std::string>(encoded));
}

void SettingsTransferModel::exportTo(const std::filesystem::path& path)
{
    if (const auto failure = writeDocument(path)) {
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
    QSaveFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly))
        return "The file “" + fileName(path) + "” could not be written: " + file.errorString().toStdString() + ".";
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        return "The file “" + fileName(path) + "” could not be written: " + reason + ".";
    }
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

SettingsTransferModel::ReadResult SettingsTransferModel::readFile(const std::filesystem::path& path, bool limited)
{
    // Non-blocking, so that a FIFO with no writer cannot hold the main thread.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return systemFailure(path, errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return systemFailure(path, errno);
    if (S_ISDIR(info.st_mode))
        return notASettingsFile("a directory");
    if (!S_ISREG(info.st_mode))
        return notASettingsFile("not a regular file");
    if (limited && info.st_size > 0 && SettingsExport::exceedsSizeLimit(static_cast<std::uint64_t>(info.st_size)))
        return notASettingsFile("larger than 1 MiB");

    int readError = 0;
    const auto readChunk = [&](char* buffer, std::size_t capacity) -> std::optional<std::size_t> {
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer, capacity);
            if (got >= 0)
                return static_cast<std::size_t>(got);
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
        if (*got == 0)
            return data;
        data.append(buffer, *got);
    }
}

void SettingsTransferModel::importFrom(const std::filesystem::path& path)
{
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
    const Applied applied = apply(std::get<SettingsExport>(decoded));
    setMessage(Message{importMessage(applied, path), applied.refused.empty() ? Tone::success : Tone::error});
    Log::debug([&] { return "settings imported from " + pathText(path) + importLog(applied); });
}

// MARK: the document

SettingsExport SettingsTransferModel::currentDocument() const
{
    SettingsStore& store = deps_.settings.defaults();
    const MenuBarSettings::Values& menu = deps_.menuBar.values();
    const EventServiceOptions flags = deps_.calendars.flags();
    SettingsExport d;
    d.exportedAt = deps_.now ? deps_.now() : Instant{};
    d.appVersion = deps_.appVersion;
    const auto put = [&d](ExportKey key, ExportValue value) { d.values.insert_or_assign(key, std::move(value)); };

    put(ExportKey::appearanceTheme, ExportValue::ofString(std::string(rawValue(deps_.theme.appearance()))));
    put(ExportKey::accentTheme, ExportValue::ofString(std::string(rawValue(deps_.theme.accent()))));
    std::optional<SettingsExport::Shortcut> shortcut;
    if (const auto current = ToggleShortcut::current(store))
        shortcut = SettingsExport::Shortcut{current->keyCode, current->modifiers};
    put(ExportKey::toggleShortcut, ExportValue::ofShortcut(shortcut));
    put(ExportKey::panelPosition, ExportValue::ofString(std::string(rawValue(deps_.settings.panelPosition()))));

    if (flags.selectedCalendarIDs)
        put(ExportKey::selectedCalendars, ExportValue::ofStrings(sorted(*flags.selectedCalendarIDs)));
    if (flags.selectedReminderListIDs)
        put(ExportKey::selectedReminderLists, ExportValue::ofStrings(sorted(*flags.selectedReminderListIDs)));
    put(ExportKey::showReminders, ExportValue::ofBool(flags.showsReminders));
    put(ExportKey::showCompletedReminders, ExportValue::ofBool(flags.showsCompletedReminders));
    put(ExportKey::showOverdue, ExportValue::ofBool(flags.showsOverdue));
    put(ExportKey::showDeclined, ExportValue::ofBool(flags.showsDeclined));
    put(ExportKey::mergeDuplicates, ExportValue::ofBool(flags.mergesDuplicates));
    if (flags.defaultCalendarID)
        put(ExportKey::defaultCalendar, ExportValue::ofString(*flags.defaultCalendarID));

    put(ExportKey::agendaDays, ExportValue::ofInt(PanelSettings::agendaDays(store)));
    put(ExportKey::defaultDurationMinutes, ExportValue::ofInt(deps_.settings.defaultDurationMinutes()));
    put(ExportKey::defaultAlertMinutes, ExportValue::ofInt(deps_.settings.defaultAlertMinutes()));
    put(ExportKey::defaultAllDayAlertDays, ExportValue::ofInt(deps_.settings.defaultAllDayAlertDays()));

    put(ExportKey::size, ExportValue::ofString(std::string(PanelMetrics::rawValue(PanelSettings::size(store)))));
    put(ExportKey::firstWeekday, ExportValue::ofInt(deps_.settings.firstWeekday()));
    std::vector<std::int64_t> shaded;
    for (const Weekday day : PanelSettings::highlightedWeekdays(store))
        shaded.push_back(rawValue(day));
    std::sort(shaded.begin(), shaded.end());
    put(ExportKey::highlightedWeekdays, ExportValue::ofInts(std::move(shaded)));
    put(ExportKey::gridRows, ExportValue::ofInt(PanelSettings::gridRows(store)));
    put(ExportKey::dots, ExportValue::ofString(std::string(PanelSettings::rawValue(PanelSettings::dots(store)))));
    put(ExportKey::timeZones, ExportValue::ofTimeZones(deps_.settings.timeZones().entries()));

    put(ExportKey::iconStyle, ExportValue::ofString(std::string(MenuBarTitlePlan::rawValue(menu.iconStyle))));
    put(ExportKey::clockPattern, ExportValue::ofString(menu.clockPattern));
    put(ExportKey::secondClock, ExportValue::ofString(menu.secondClockIdentifier.value_or("none")));
    put(ExportKey::nextWindow, ExportValue::ofString(std::string(MenuBarTitlePlan::rawValue(menu.nextWindow))));
    put(ExportKey::nextWidth, ExportValue::ofString(std::string(MenuBarTitlePlan::rawValue(menu.nextWidth))));
    put(ExportKey::baselineOffset, ExportValue::ofDouble(menu.baselineOffset));
    for (const ExportKey key : SettingsExport::allKeys()) {
        if (SettingSwitches::isSwitch(key))
            put(key, ExportValue::ofBool(SettingSwitches::read(store, key)));
    }
    return d;
}

SettingsTransferModel::Applied SettingsTransferModel::apply(const SettingsExport& d)
{
    // The menu bar reads its settings again after a switch of its own.
    DocumentWriter writer(d, deps_.settings.defaults(), [this](SettingsExport::Owner owner) {
        if (owner == SettingsExport::Owner::menuBar)
            deps_.menuBar.reload();
    });
    applyThemeAndShortcut(writer, deps_.theme);
    applyMonthAndZones(writer);
    applyCalendars(writer, deps_.calendars);
    applyAgendaAndComposer(writer, deps_.settings);
    applyMenuBar(writer, deps_.menuBar);
    return std::move(writer).result();
}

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
    if (const auto path = environment("VANTREL_SETTINGS_IMPORT"); path && !path->empty()) {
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
    if (const auto path = environment("VANTREL_SETTINGS_EXPORT"); path && !path->empty()) {
        if (const auto failure = writeDocument(*path))
            Log::debug([&] { return "settings export (debug) to " + pathText(*path) + " failed: " + *failure; });
        else
            Log::debug([&] { return "settings export (debug) to " + pathText(*path); });
    }
}

} // namespace vantrel
