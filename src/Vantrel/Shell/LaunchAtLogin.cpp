/*
 * Switches the autostart entry on and off and reads its state back from disk, keeping no flag of
 * its own, so edits made by other programs count at the next isEnabled call. Switching on builds
 * the whole text first, with the program path escaped by execArgument, then writes it to a
 * temporary file and renames that over the entry. Failures come back as the path and the system's
 * reason.
 */
#include "Vantrel/Shell/LaunchAtLogin.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

std::string trim(std::string_view text)
{
    // Carriage returns are cut too, so a file with CRLF line ends reads the same.
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(begin, end - begin + 1));
}

std::optional<std::string> makeDirectories(const std::filesystem::path& directory)
{
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    // A directory that already exists is no error.
    if (error)
        return directory.string() + ": " + error.message();
    return std::nullopt;
}

} // namespace

LaunchAtLogin::LaunchAtLogin(std::filesystem::path directory, std::string executable)
    : directory_(std::move(directory)), executable_(std::move(executable))
{}

std::filesystem::path LaunchAtLogin::defaultDirectory()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An empty or relative value is passed over in favour of HOME.
    if (config != nullptr && config[0] == '/')
        return std::filesystem::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".config" / "autostart";
}

std::string LaunchAtLogin::execArgument(std::string_view argument)
{
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    // An empty argument needs quotes, or it would vanish from the command line.
    const bool needsQuotes = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    if (needsQuotes)
        quoted += '"';
    for (const char c : argument) {
        // These four are also in the reserved list, so their presence has already forced the
        // quotes.
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\'))
            quoted += '\\';
        // A single % starts a field code in an Exec line. It is not in the reserved list, so it is
        // doubled with or without quotes.
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    if (needsQuotes)
        quoted += '"';
    // The Exec value is a string value: its own escapes come on top.
    std::string value;
    // This pass must come second, as it also doubles the backslashes added above: /opt/my $app
    // becomes "/opt/my \$app" and then "/opt/my \\$app".
    for (const char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

std::string LaunchAtLogin::entryText(std::string_view executable)
{
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Vantrel\n"
                       "Comment=Calendar in the tray\n"
                       "Exec=";
    text += execArgument(executable);
    text += "\nIcon=vantrel\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n";
    return text;
}

bool LaunchAtLogin::isEnabled() const
{
    struct stat info {};
    // A missing entry, something other than a regular file, or one above 64 KiB counts as off. The
    // type is checked before opening because opening a FIFO could block.
    if (::stat(entryPath().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 64 * 1024)
        return false;
    std::ifstream in(entryPath());
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        const std::string trimmed = trim(line);
        if (!trimmed.empty() && trimmed[0] == '[') {
            // Each group header switches this anew, so a Hidden key in another group is ignored.
            inEntry = trimmed == "[Desktop Entry]";
            continue;
        }
        const auto equals = trimmed.find('=');
        if (!inEntry || equals == std::string::npos)
            continue;
        // Blanks around the equals sign are accepted, but the value must be exactly "true" in
        // lower case.
        if (trim(std::string_view(trimmed).substr(0, equals)) == "Hidden" &&
            trim(std::string_view(trimmed).substr(equals + 1)) == "true")
            return false;
    }
    return true;
}

std::optional<std::string> LaunchAtLogin::setEnabled(bool enabled)
{
    const auto path = entryPath();
    if (!enabled) {
        // An entry that is already gone is the wanted result, so ENOENT is a success.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (auto failed = makeDirectories(directory_))
        return failed;
    const std::string text = entryText(executable_);
    std::filesystem::path temporary = path;
    // The temporary file sits in the same directory because rename cannot cross file systems.
    temporary += ".tmp-" + std::to_string(std::random_device{}());
    // O_EXCL makes the call fail if the name is already taken, instead of writing into that file.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return path.string() + ": " + std::strerror(errno);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Saved at once, since close may change errno.
    const int writeError = errno;
    // The order matters: close runs first whether or not the write succeeded, and rename is
    // reached only after a full write and a good close, so a partial text never replaces the
    // entry.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // Picked before unlink, which may set errno itself.
        const int error = written ? errno : writeError;
        ::unlink(temporary.c_str());
        return path.string() + ": " + std::strerror(error);
    }
    return std::nullopt;
}

} // namespace vantrel
