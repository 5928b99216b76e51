/*
 * Finds the zone folder, decides which names may be joined to it, and reads files whole within a
 * byte limit. The name check works on the text alone and must come before a path is built from an
 * outside name, because read() opens whatever path it is given. read() keeps a missing file apart
 * from one that is there but unusable, while text() folds both into an empty string.
 */
#include "CalendarCore/Time/SystemZoneFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace vantrel {

std::string SystemZoneFiles::directory()
{
    const char* dir = std::getenv("TZDIR");
    if (dir && dir[0] == '/')
        return dir;
    return "/usr/share/zoneinfo";
}

bool SystemZoneFiles::isZoneFileName(std::string_view name)
{
    if (name.empty() || name.size() > 255)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string_view piece = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
        // An empty piece comes from a leading, trailing or doubled slash, so this refuses absolute
        // paths as well as steps out of the folder.
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        for (char c : piece) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                            c == '-' || c == '+' || c == '.';
            if (!ok)
                return false;
        }
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

SystemZoneFiles::Read SystemZoneFiles::read(const std::string& path, std::size_t limit)
{
    Read result;
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The type is checked afterwards on the open
    // descriptor, so the file checked is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            result.error = "the zone file cannot be opened";
        return result;
    }
    result.exists = true;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // A folder such as "Europe" counts as no zone, without an error. If fstat failed, info is
        // still zeroed, so the result is an error.
        result.exists = !S_ISDIR(info.st_mode);
        result.error = result.exists ? "the zone's name is not a regular file" : "";
        return result;
    }
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        ::close(fd);
        result.error = "the zone file is too large";
        return result;
    }
    std::array<char, 8192> buffer{};
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = "the zone file cannot be read";
            break;
        }
        if (n == 0)
            break;
        result.bytes.append(buffer.data(), static_cast<std::size_t>(n));
        // Checked again for each chunk, as a file can grow after fstat or report a size of 0. At
        // most one buffer of 8192 bytes beyond the limit is taken in, and bytes then holds a
        // partial file beside the error.
        if (result.bytes.size() > limit) {
            result.error = "the zone file is too large";
            break;
        }
    }
    ::close(fd);
    return result;
}

std::string SystemZoneFiles::text(const std::string& path)
{
    auto read = SystemZoneFiles::read(path, textFileByteLimit);
    return read.error.empty() ? std::move(read.bytes) : std::string();
}

} // namespace vantrel
