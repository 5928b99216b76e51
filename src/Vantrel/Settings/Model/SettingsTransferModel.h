#pragma once

// Moves every portable setting between the running application and a
// settings file. Export writes the current settings to a file the user
// picks; import reads a file, checks all of it, and only then applies it to
// the live settings (theme, shortcut, panel, composer, calendars, menu bar),
// which take effect at once. The import counts only what the settings store
// took, and its message names each value the store refused.
//
// Whatever its messages, alerts and log lines quote from outside (a value of
// the file, the file's name) is neutralised: no control characters, and
// directional controls cannot reorder the words around it.
//
// Reading is bounded: at most 1 MiB + 1 byte is ever read; a file that is
// larger, or is not a regular file (a directory, a FIFO, a device), is
// refused without blocking. Writing is atomic (QSaveFile).
//
// In a debug run, runDebugTransfer() imports the file named by
// VANTREL_SETTINGS_IMPORT and then exports to VANTREL_SETTINGS_EXPORT,
// without panels.
//
// Main thread only.

#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "CalendarCore/Time/Instant.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/Signal.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel {

class CalendarSettingsAccess;
class MenuBarSettings;
class SettingsDefaultsModel;
class SettingsFilePanels;
class ThemeController;

class SettingsTransferModel {
public:
    static constexpr std::string_view suggestedFileName = "Vantrel settings.json";

    enum class Tone { info, success, error };
    struct Message {
        std::string text;
        Tone tone = Tone::info;
        friend bool operator==(const Message&, const Message&) = default;
    };

    // A file that could not be read: the text shown to the user and the
    // text of the debug line.
    struct ReadFailure {
        std::string description;
        std::string detail;
    };
    using ReadResult = std::variant<std::string, ReadFailure>;

    struct Dependencies {
        ThemeController& theme;
        SettingsDefaultsModel& settings;
        CalendarSettingsAccess& calendars;
        MenuBarSettings& menuBar;
        // The time of an export.
        std::function<Instant()> now;
        // The application's version, written into exports.
        std::optional<std::string> appVersion;
    };

    explicit SettingsTransferModel(Dependencies dependencies);
    ~SettingsTransferModel();
    SettingsTransferModel(const SettingsTransferModel&) = delete;
    SettingsTransferModel& operator=(const SettingsTransferModel&) = delete;

    // The settings window's panels; without them export and import do nothing.
    void setPanels(SettingsFilePanels* panels) { panels_ = panels; }

    // The outcome of the last export or import; none at first and after a failure.
    const std::optional<Message>& message() const { return message_; }
    // Called after every change of message().
    [[nodiscard]] Connection observe(std::function<void()> observer) { return observers_.connect(std::move(observer)); }

    // Export…: asks for a file, then writes the current settings to it.
    void exportSettings();
    // Import…: asks for a file, then reads, checks and applies it.
    void importSettings();

    // The two steps after the panel, for a chosen path.
    void exportTo(const std::filesystem::path& path);
    void importFrom(const std::filesystem::path& path);

    // What an import did: how many keys were stored, and the store's reason
    // for each key it refused (nothing of that key was stored).
    struct Applied {
        int count = 0;
        std::vector<std::string> refused;
    };
    // The reasons joined with "; ".
    static std::string joinedRefusals(const Applied& applied);

    // The current settings as a document (35 to 38 keys).
    SettingsExport currentDocument() const;
    // Writes each key the document carries to its live setting, in a fixed
    // order; counts the keys stored (0 ... 38) and says why any other was
    // refused. A key the document lacks, or whose value is no choice, is
    // neither.
    Applied apply(const SettingsExport& document);

    // The debug run's import and export; nothing outside a debug run.
    // `environment` reads a variable (none when unset).
    void runDebugTransfer(bool debugRun, const std::function<std::optional<std::string>(const char*)>& environment);

    // Reads a whole file without blocking; with `limited`, a file above
    // SettingsExport::maximumFileSize is refused as "not a settings file".
    static ReadResult readFile(const std::filesystem::path& path, bool limited);
    // Replaces the file atomically; the reason on failure.
    static std::optional<std::string> writeFile(const std::filesystem::path& path, const std::string& bytes);

private:
    void setMessage(std::optional<Message> message);
    // Encodes and writes; the error text on failure.
    std::optional<std::string> writeDocument(const std::filesystem::path& path) const;

    Dependencies deps_;
    SettingsFilePanels* panels_ = nullptr;
    std::optional<Message> message_;
    Signal<> observers_;
    LifetimeGuard guard_;
};

} // namespace vantrel
