#include "Vantrel/Settings/Model/SettingsTransferModel.h"

#include "Platform/Log.h"
#include "Vantrel/Composer/ComposerDefaults.h"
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

std::string fileName(const std::filesystem::path& path)
{
    return path.filename().string();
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

// Writes the keys of one imported document to their settings and counts
// those it applied; a key the document lacks, or whose value is no choice,
// is skipped.
class DocumentWriter {
public:
    DocumentWriter(const SettingsExport& document, SettingsStore& store) : document_(document), store_(store) {}

    const SettingsExport& document() const { return document_; }
    SettingsStore& store() const { return store_; }
    int count() const { return count_; }
    void counted() { ++count_; }

    void boolean(ExportKey key, const std::function<void(bool)>& write)
    {
        if (const auto v = document_.boolValue(key)) {
            write(*v);
            ++count_;
        }
    }
    // `write` answers whether the text was a choice it took.
    void text(ExportKey key, const std::function<bool(const std::string&)>& write)
    {
        if (const auto v = document_.stringValue(key); v && write(*v))
            ++count_;
    }
    void integer(ExportKey key, const std::function<void(std::int64_t)>& write)
    {
        if (const auto v = document_.intValue(key)) {
            write(*v);
            ++count_;
        }
    }
    // A flag stored under the document's own key.
    void storeBool(ExportKey key)
    {
        boolean(key, [&](bool on) { store_.setBool(SettingsExport::rawValue(key), on); });
    }
    // A choice of raw values stored under `storeKey` as it stands.
    void storeChoice(ExportKey key, std::string_view storeKey, const std::function<bool(const std::string&)>& isChoice)
    {
        text(key, [&](const std::string& v) {
            if (!isChoice(v))
                return false;
            store_.setString(storeKey, v);
            return true;
        });
    }

private:
    const SettingsExport& document_;
    SettingsStore& store_;
    int count_ = 0;
};

// 1-4: theme, accent, shortcut, panel position.
void applyThemeAndShortcut(DocumentWriter& w, ThemeController& theme)
{
    w.text(ExportKey::appearanceTheme, [&](const std::string& v) {
        const auto appearance = appAppearanceFromRawValue(v);
        if (appearance)
            theme.setAppearance(*appearance);
        return appearance.has_value();
    });
    w.text(ExportKey::accentTheme, [&](const std::string& v) {
        const auto accent = accentThemeFromRawValue(v);
        if (accent)
            theme.setAccent(*accent);
        return accent.has_value();
    });
    if (const auto v = w.document().value(ExportKey::toggleShortcut); v && v->asShortcut()) {
        std::optional<CarbonShortcut> shortcut;
        if (const auto& s = *v->asShortcut()) {
            const auto narrow = [](std::int64_t n) {
                return static_cast<int>(
                    std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
            };
            shortcut = CarbonShortcut{narrow(s->carbonKeyCode), narrow(s->carbonModifiers)};
        }
        ToggleShortcut::set(w.store(), shortcut);
        w.counted();
    }
    w.storeChoice(ExportKey::panelPosition, PanelSettings::Key::panelPosition,
                  [](const std::string& v) { return panelPositionFromRawValue(v).has_value(); });
}

// 5-11: the month and the time zones.
void applyMonthAndZones(DocumentWriter& w)
{
    SettingsStore& store = w.store();
    w.storeChoice(ExportKey::size, PanelSettings::Key::size,
                  [](const std::string& v) { return PanelMetrics::sizeClassFromRawValue(v).has_value(); });
    w.integer(ExportKey::firstWeekday,
              [&](std::int64_t v) { store.setInt(PanelSettings::Key::firstWeekday, v >= 0 && v <= 7 ? v : 0); });
    if (const auto days = w.document().intsValue(ExportKey::highlightedWeekdays)) {
        std::set<Weekday> shaded;
        for (const std::int64_t n : *days) {
            if (const auto day = weekdayFromRaw(n))
                shaded.insert(*day);
        }
        PanelSettings::setHighlightedWeekdays(store, shaded);
        w.counted();
    }
    w.storeBool(ExportKey::showWeekNumbers);
    w.integer(ExportKey::gridRows,
              [&](std::int64_t v) { store.setInt(PanelSettings::Key::gridRows, std::clamp<std::int64_t>(v, 6, 10)); });
    w.storeChoice(ExportKey::dots, PanelSettings::Key::dots,
                  [](const std::string& v) { return PanelSettings::dotStyleFromRawValue(v).has_value(); });
    if (const auto zones = w.document().timeZonesValue(ExportKey::timeZones)) {
        const TimeZoneSet set(*zones, 0);
        store.set(PanelSettings::Key::timeZones, SettingsDefaultsModel::storedTimeZones(set.entries()));
        w.counted();
    }
}

// 12-14: calendars.
void applyCalendars(DocumentWriter& w, CalendarSettingsAccess& calendars)
{
    const auto calendarIDs = w.document().stringsValue(ExportKey::selectedCalendars);
    const auto reminderListIDs = w.document().stringsValue(ExportKey::selectedReminderLists);
    if (calendarIDs || reminderListIDs) {
        calendars.replaceSelection(calendarIDs, reminderListIDs);
        if (calendarIDs)
            w.counted();
        if (reminderListIDs)
            w.counted();
    }
    w.boolean(ExportKey::showReminders, [&](bool on) { calendars.setShowsReminders(on); });
    w.boolean(ExportKey::showCompletedReminders, [&](bool on) { calendars.setShowsCompletedReminders(on); });
    w.boolean(ExportKey::showOverdue, [&](bool on) { calendars.setShowsOverdue(on); });
    w.boolean(ExportKey::showDeclined, [&](bool on) { calendars.setShowsDeclined(on); });
    w.boolean(ExportKey::mergeDuplicates, [&](bool on) { calendars.setMergesDuplicates(on); });
    w.text(ExportKey::defaultCalendar, [&](const std::string& v) {
        const auto writable = calendars.writableCalendars();
        const bool known =
            std::any_of(writable.begin(), writable.end(), [&](const CalendarInfo& c) { return c.id == v; });
        if (known)
            calendars.setDefaultCalendar(v);
        return known;
    });
}

// 15-18: agenda and composer defaults.
void applyAgendaAndComposer(DocumentWriter& w, SettingsDefaultsModel& settings)
{
    SettingsStore& store = w.store();
    w.integer(ExportKey::agendaDays, [&](std::int64_t v) {
        // Values beyond int are no choice either, so they store the default too.
        settings.setAgendaDays(static_cast<int>(std::clamp<std::int64_t>(v, -1, 1000)));
    });
    w.storeBool(ExportKey::showLocations);
    w.storeBool(ExportKey::showEmptyDays);
    w.storeBool(ExportKey::hideFinished);
    w.integer(ExportKey::defaultDurationMinutes, [&](std::int64_t v) {
        store.setInt(ComposerDefaults::durationMinutesKey, std::max<std::int64_t>(1, v));
    });
    w.integer(ExportKey::defaultAlertMinutes,
              [&](std::int64_t v) { store.setInt(ComposerDefaults::alertMinutesKey, std::max<std::int64_t>(-1, v)); });
    w.integer(ExportKey::defaultAllDayAlertDays, [&](std::int64_t v) {
        store.setInt(ComposerDefaults::allDayAlertDaysKey, std::max<std::int64_t>(-1, v));
    });
}

// 19-27: the menu bar.
void applyMenuBar(DocumentWriter& w, MenuBarSettings& menu)
{
    SettingsStore& store = w.store();
    const auto menuBool = [&](ExportKey key) {
        w.boolean(key, [&](bool on) {
            store.setBool(SettingsExport::rawValue(key), on);
            menu.reload();
        });
    };
    w.text(ExportKey::iconStyle, [&](const std::string& v) {
        const auto style = MenuBarTitlePlan::iconStyleFromRawValue(v);
        if (style)
            menu.setIconStyle(*style);
        return style.has_value();
    });
    menuBool(ExportKey::showMonth);
    menuBool(ExportKey::showWeekday);
    menuBool(ExportKey::iconHidden);
    w.text(ExportKey::clockPattern, [&](const std::string& v) {
        store.setString(MenuBarSettings::clockPatternKey, v);
        menu.reload();
        return true;
    });
    w.text(ExportKey::secondClock, [&](const std::string& v) {
        menu.setSecondClockIdentifier(v.empty() || v == "none" ? std::nullopt : std::optional<std::string>(v));
        return true;
    });
    menuBool(ExportKey::nextEnabled);
    w.text(ExportKey::nextWindow, [&](const std::string& v) {
        const auto window = MenuBarTitlePlan::nextEventWindowFromRawValue(v);
        if (window)
            menu.setNextWindow(*window);
        return window.has_value();
    });
    w.text(ExportKey::nextWidth, [&](const std::string& v) {
        const auto width = MenuBarTitlePlan::nextEventWidthFromRawValue(v);
        if (width)
            menu.setNextWidth(*width);
        return width.has_value();
    });
    menuBool(ExportKey::meetingsOnly);
    menuBool(ExportKey::videoGlyph);
    if (const auto offset = w.document().doubleValue(ExportKey::baselineOffset); offset && std::isfinite(*offset)) {
        store.setDouble(MenuBarSettings::baselineOffsetKey, std::clamp(*offset, -2.0, 2.0));
        menu.reload();
        w.counted();
    }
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
    Log::debug([&] { return "settings exported to " + path.string(); });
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
    const int n = apply(std::get<SettingsExport>(decoded));
    setMessage(Message{"Imported " + std::to_string(n) + (n == 1 ? " setting" : " settings") + " from “" +
                           fileName(path) + "”.",
                       Tone::success});
    Log::debug([&] { return "settings imported from " + path.string() + ": " + std::to_string(n) + " applied"; });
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
    put(ExportKey::showLocations, ExportValue::ofBool(PanelSettings::flag(store, PanelSettings::Key::showLocations)));
    put(ExportKey::showEmptyDays, ExportValue::ofBool(PanelSettings::flag(store, PanelSettings::Key::showEmptyDays)));
    put(ExportKey::hideFinished, ExportValue::ofBool(PanelSettings::flag(store, PanelSettings::Key::hideFinished)));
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
    put(ExportKey::showWeekNumbers,
        ExportValue::ofBool(PanelSettings::flag(store, PanelSettings::Key::showWeekNumbers)));
    put(ExportKey::gridRows, ExportValue::ofInt(PanelSettings::gridRows(store)));
    put(ExportKey::dots, ExportValue::ofString(std::string(PanelSettings::rawValue(PanelSettings::dots(store)))));
    put(ExportKey::timeZones, ExportValue::ofTimeZones(deps_.settings.timeZones().entries()));

    put(ExportKey::iconStyle, ExportValue::ofString(std::string(MenuBarTitlePlan::rawValue(menu.iconStyle))));
    put(ExportKey::showMonth, ExportValue::ofBool(menu.showMonth));
    put(ExportKey::showWeekday, ExportValue::ofBool(menu.showWeekday));
    put(ExportKey::iconHidden, ExportValue::ofBool(menu.iconHidden));
    put(ExportKey::clockPattern, ExportValue::ofString(menu.clockPattern));
    put(ExportKey::secondClock, ExportValue::ofString(menu.secondClockIdentifier.value_or("none")));
    put(ExportKey::nextEnabled, ExportValue::ofBool(menu.nextEnabled));
    put(ExportKey::nextWindow, ExportValue::ofString(std::string(MenuBarTitlePlan::rawValue(menu.nextWindow))));
    put(ExportKey::nextWidth, ExportValue::ofString(std::string(MenuBarTitlePlan::rawValue(menu.nextWidth))));
    put(ExportKey::meetingsOnly, ExportValue::ofBool(menu.meetingsOnly));
    put(ExportKey::videoGlyph, ExportValue::ofBool(menu.videoGlyph));
    put(ExportKey::baselineOffset, ExportValue::ofDouble(menu.baselineOffset));
    return d;
}

int SettingsTransferModel::apply(const SettingsExport& d)
{
    DocumentWriter writer(d, deps_.settings.defaults());
    applyThemeAndShortcut(writer, deps_.theme);
    applyMonthAndZones(writer);
    applyCalendars(writer, deps_.calendars);
    applyAgendaAndComposer(writer, deps_.settings);
    applyMenuBar(writer, deps_.menuBar);
    return writer.count();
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
                const int n = apply(std::get<SettingsExport>(decoded));
                Log::debug(
                    [&] { return "settings import (debug) from " + *path + ": " + std::to_string(n) + " applied"; });
            }
        }
        if (failure)
            Log::debug([&] { return "settings import (debug) from " + *path + " failed: " + *failure; });
    }
    if (const auto path = environment("VANTREL_SETTINGS_EXPORT"); path && !path->empty()) {
        if (const auto failure = writeDocument(*path))
            Log::debug([&] { return "settings export (debug) to " + *path + " failed: " + *failure; });
        else
            Log::debug([&] { return "settings export (debug) to " + *path; });
    }
}

} // namespace vantrel
