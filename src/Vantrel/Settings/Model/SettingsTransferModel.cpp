#include "Vantrel/Settings/Model/SettingsTransferModel.h"

#include "Platform/Log.h"
#include "Vantrel/App/ThemeController.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/Integration/ToggleShortcut.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"
#include "Vantrel/Panel/Model/PanelSettings.h"
#include "Vantrel/Settings/Model/CalendarSettingsAccess.h"
#include "Vantrel/Settings/Model/SettingsDefaultsModel.h"
#include "Vantrel/Settings/Model/SettingsFilePanels.h"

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

using Key = SettingsExport::Key;
using Value = SettingsExport::Value;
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
    std::weak_ptr<bool> alive = alive_;
    panels_->chooseExportFile(std::string(suggestedFileName), [this, alive](std::optional<std::filesystem::path> path) {
        if (!alive.expired() && path && !path->empty())
            exportTo(*path);
    });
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
    std::weak_ptr<bool> alive = alive_;
    panels_->chooseImportFile([this, alive](std::optional<std::filesystem::path> path) {
        if (!alive.expired() && path && !path->empty())
            importFrom(*path);
    });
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
    const auto put = [&d](Key key, Value value) { d.values.insert_or_assign(key, std::move(value)); };

    put(Key::appearanceTheme, Value::ofString(std::string(rawValue(deps_.theme.appearance()))));
    put(Key::accentTheme, Value::ofString(std::string(rawValue(deps_.theme.accent()))));
    std::optional<SettingsExport::Shortcut> shortcut;
    if (const auto current = ToggleShortcut::current(store))
        shortcut = SettingsExport::Shortcut{current->keyCode, current->modifiers};
    put(Key::toggleShortcut, Value::ofShortcut(shortcut));
    put(Key::panelPosition, Value::ofString(std::string(rawValue(deps_.settings.panelPosition()))));

    if (flags.selectedCalendarIDs)
        put(Key::selectedCalendars, Value::ofStrings(sorted(*flags.selectedCalendarIDs)));
    if (flags.selectedReminderListIDs)
        put(Key::selectedReminderLists, Value::ofStrings(sorted(*flags.selectedReminderListIDs)));
    put(Key::showReminders, Value::ofBool(flags.showsReminders));
    put(Key::showCompletedReminders, Value::ofBool(flags.showsCompletedReminders));
    put(Key::showOverdue, Value::ofBool(flags.showsOverdue));
    put(Key::showDeclined, Value::ofBool(flags.showsDeclined));
    put(Key::mergeDuplicates, Value::ofBool(flags.mergesDuplicates));
    if (flags.defaultCalendarID)
        put(Key::defaultCalendar, Value::ofString(*flags.defaultCalendarID));

    put(Key::agendaDays, Value::ofInt(PanelSettings::agendaDays(store)));
    put(Key::showLocations, Value::ofBool(PanelSettings::flag(store, PanelSettings::Key::showLocations)));
    put(Key::showEmptyDays, Value::ofBool(PanelSettings::flag(store, PanelSettings::Key::showEmptyDays)));
    put(Key::hideFinished, Value::ofBool(PanelSettings::flag(store, PanelSettings::Key::hideFinished)));
    put(Key::defaultDurationMinutes, Value::ofInt(deps_.settings.defaultDurationMinutes()));
    put(Key::defaultAlertMinutes, Value::ofInt(deps_.settings.defaultAlertMinutes()));
    put(Key::defaultAllDayAlertDays, Value::ofInt(deps_.settings.defaultAllDayAlertDays()));

    put(Key::size, Value::ofString(std::string(PanelMetrics::rawValue(PanelSettings::size(store)))));
    put(Key::firstWeekday, Value::ofInt(deps_.settings.firstWeekday()));
    std::vector<std::int64_t> shaded;
    for (const Weekday day : PanelSettings::highlightedWeekdays(store))
        shaded.push_back(rawValue(day));
    std::sort(shaded.begin(), shaded.end());
    put(Key::highlightedWeekdays, Value::ofInts(std::move(shaded)));
    put(Key::showWeekNumbers, Value::ofBool(PanelSettings::flag(store, PanelSettings::Key::showWeekNumbers)));
    put(Key::gridRows, Value::ofInt(PanelSettings::gridRows(store)));
    put(Key::dots, Value::ofString(std::string(PanelSettings::rawValue(PanelSettings::dots(store)))));
    put(Key::timeZones, Value::ofTimeZones(deps_.settings.timeZones().entries()));

    put(Key::iconStyle, Value::ofString(std::string(MenuBarTitlePlan::rawValue(menu.iconStyle))));
    put(Key::showMonth, Value::ofBool(menu.showMonth));
    put(Key::showWeekday, Value::ofBool(menu.showWeekday));
    put(Key::iconHidden, Value::ofBool(menu.iconHidden));
    put(Key::clockPattern, Value::ofString(menu.clockPattern));
    put(Key::secondClock, Value::ofString(menu.secondClockIdentifier.value_or("none")));
    put(Key::nextEnabled, Value::ofBool(menu.nextEnabled));
    put(Key::nextWindow, Value::ofString(std::string(MenuBarTitlePlan::rawValue(menu.nextWindow))));
    put(Key::nextWidth, Value::ofString(std::string(MenuBarTitlePlan::rawValue(menu.nextWidth))));
    put(Key::meetingsOnly, Value::ofBool(menu.meetingsOnly));
    put(Key::videoGlyph, Value::ofBool(menu.videoGlyph));
    put(Key::baselineOffset, Value::ofDouble(menu.baselineOffset));
    return d;
}

int SettingsTransferModel::apply(const SettingsExport& d)
{
    SettingsStore& store = deps_.settings.defaults();
    MenuBarSettings& menu = deps_.menuBar;
    int count = 0;
    const auto boolean = [&](Key key, const std::function<void(bool)>& write) {
        if (const auto v = d.boolValue(key)) {
            write(*v);
            ++count;
        }
    };
    const auto storeBool = [&](Key key) {
        boolean(key, [&](bool on) { store.setBool(SettingsExport::rawValue(key), on); });
    };
    const auto menuBool = [&](Key key) {
        boolean(key, [&](bool on) {
            store.setBool(SettingsExport::rawValue(key), on);
            menu.reload();
        });
    };
    const auto text = [&](Key key, const std::function<bool(const std::string&)>& write) {
        if (const auto v = d.stringValue(key); v && write(*v))
            ++count;
    };
    const auto integer = [&](Key key, const std::function<void(std::int64_t)>& write) {
        if (const auto v = d.intValue(key)) {
            write(*v);
            ++count;
        }
    };

    // 1-4: theme, accent, shortcut, panel position.
    text(Key::appearanceTheme, [&](const std::string& v) {
        const auto appearance = appAppearanceFromRawValue(v);
        if (appearance)
            deps_.theme.setAppearance(*appearance);
        return appearance.has_value();
    });
    text(Key::accentTheme, [&](const std::string& v) {
        const auto accent = accentThemeFromRawValue(v);
        if (accent)
            deps_.theme.setAccent(*accent);
        return accent.has_value();
    });
    if (const auto v = d.value(Key::toggleShortcut); v && v->asShortcut()) {
        std::optional<CarbonShortcut> shortcut;
        if (const auto& s = *v->asShortcut()) {
            const auto narrow = [](std::int64_t n) {
                return static_cast<int>(
                    std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
            };
            shortcut = CarbonShortcut{narrow(s->carbonKeyCode), narrow(s->carbonModifiers)};
        }
        ToggleShortcut::set(store, shortcut);
        ++count;
    }
    text(Key::panelPosition, [&](const std::string& v) {
        if (!panelPositionFromRawValue(v))
            return false;
        store.setString(PanelSettings::Key::panelPosition, v);
        return true;
    });

    // 5-11: the month and the time zones.
    text(Key::size, [&](const std::string& v) {
        if (!PanelMetrics::sizeClassFromRawValue(v))
            return false;
        store.setString(PanelSettings::Key::size, v);
        return true;
    });
    integer(Key::firstWeekday,
            [&](std::int64_t v) { store.setInt(PanelSettings::Key::firstWeekday, v >= 0 && v <= 7 ? v : 0); });
    if (const auto days = d.intsValue(Key::highlightedWeekdays)) {
        std::set<Weekday> shaded;
        for (const std::int64_t n : *days) {
            if (const auto day = weekdayFromRaw(n))
                shaded.insert(*day);
        }
        PanelSettings::setHighlightedWeekdays(store, shaded);
        ++count;
    }
    storeBool(Key::showWeekNumbers);
    integer(Key::gridRows,
            [&](std::int64_t v) { store.setInt(PanelSettings::Key::gridRows, std::clamp<std::int64_t>(v, 6, 10)); });
    text(Key::dots, [&](const std::string& v) {
        if (!PanelSettings::dotStyleFromRawValue(v))
            return false;
        store.setString(PanelSettings::Key::dots, v);
        return true;
    });
    if (const auto zones = d.timeZonesValue(Key::timeZones)) {
        const TimeZoneSet set(*zones, 0);
        store.set(PanelSettings::Key::timeZones, SettingsDefaultsModel::storedTimeZones(set.entries()));
        ++count;
    }

    // 12-14: calendars.
    const auto calendarIDs = d.stringsValue(Key::selectedCalendars);
    const auto reminderListIDs = d.stringsValue(Key::selectedReminderLists);
    if (calendarIDs || reminderListIDs) {
        deps_.calendars.replaceSelection(calendarIDs, reminderListIDs);
        count += (calendarIDs ? 1 : 0) + (reminderListIDs ? 1 : 0);
    }
    boolean(Key::showReminders, [&](bool on) { deps_.calendars.setShowsReminders(on); });
    boolean(Key::showCompletedReminders, [&](bool on) { deps_.calendars.setShowsCompletedReminders(on); });
    boolean(Key::showOverdue, [&](bool on) { deps_.calendars.setShowsOverdue(on); });
    boolean(Key::showDeclined, [&](bool on) { deps_.calendars.setShowsDeclined(on); });
    boolean(Key::mergeDuplicates, [&](bool on) { deps_.calendars.setMergesDuplicates(on); });
    text(Key::defaultCalendar, [&](const std::string& v) {
        const auto writable = deps_.calendars.writableCalendars();
        const bool known =
            std::any_of(writable.begin(), writable.end(), [&](const CalendarInfo& c) { return c.id == v; });
        if (known)
            deps_.calendars.setDefaultCalendar(v);
        return known;
    });

    // 15-18: agenda and composer defaults.
    integer(Key::agendaDays, [&](std::int64_t v) {
        // Values beyond int are no choice either, so they store the default too.
        deps_.settings.setAgendaDays(static_cast<int>(std::clamp<std::int64_t>(v, -1, 1000)));
    });
    storeBool(Key::showLocations);
    storeBool(Key::showEmptyDays);
    storeBool(Key::hideFinished);
    integer(Key::defaultDurationMinutes,
            [&](std::int64_t v) { store.setInt(ComposerDefaults::durationMinutesKey, std::max<std::int64_t>(1, v)); });
    integer(Key::defaultAlertMinutes,
            [&](std::int64_t v) { store.setInt(ComposerDefaults::alertMinutesKey, std::max<std::int64_t>(-1, v)); });
    integer(Key::defaultAllDayAlertDays,
            [&](std::int64_t v) { store.setInt(ComposerDefaults::allDayAlertDaysKey, std::max<std::int64_t>(-1, v)); });

    // 19-27: the menu bar.
    text(Key::iconStyle, [&](const std::string& v) {
        const auto style = MenuBarTitlePlan::iconStyleFromRawValue(v);
        if (style)
            menu.setIconStyle(*style);
        return style.has_value();
    });
    menuBool(Key::showMonth);
    menuBool(Key::showWeekday);
    menuBool(Key::iconHidden);
    text(Key::clockPattern, [&](const std::string& v) {
        store.setString(MenuBarSettings::clockPatternKey, v);
        menu.reload();
        return true;
    });
    text(Key::secondClock, [&](const std::string& v) {
        menu.setSecondClockIdentifier(v.empty() || v == "none" ? std::nullopt : std::optional<std::string>(v));
        return true;
    });
    menuBool(Key::nextEnabled);
    text(Key::nextWindow, [&](const std::string& v) {
        const auto window = MenuBarTitlePlan::nextEventWindowFromRawValue(v);
        if (window)
            menu.setNextWindow(*window);
        return window.has_value();
    });
    text(Key::nextWidth, [&](const std::string& v) {
        const auto width = MenuBarTitlePlan::nextEventWidthFromRawValue(v);
        if (width)
            menu.setNextWidth(*width);
        return width.has_value();
    });
    menuBool(Key::meetingsOnly);
    menuBool(Key::videoGlyph);
    if (const auto offset = d.doubleValue(Key::baselineOffset); offset && std::isfinite(*offset)) {
        store.setDouble(MenuBarSettings::baselineOffsetKey, std::clamp(*offset, -2.0, 2.0));
        menu.reload();
        ++count;
    }
    return count;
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
