#pragma once
// The files of the system's time-zone database: the folder ($TZDIR when it
// is an absolute path, else /usr/share/zoneinfo), which names are names of
// zone files in it, and reading a file of outside bytes safely (a regular
// file only, never blocking on a FIFO or a device, up to a limit).
//
// Stateless and thread-safe.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

struct SystemZoneFiles {
    // Real zone files are a few kilobytes; more than this is not a zone file.
    static constexpr std::size_t zoneFileByteLimit = 256 * 1024;
    // The tab files and /etc/timezone.
    static constexpr std::size_t textFileByteLimit = 1024 * 1024;

    // The folder of the zone files: $TZDIR when it is an absolute path, else
    // /usr/share/zoneinfo.
    static std::string directory();

    // A relative path of plain pieces: letters, digits, '_', '-', '+' and
    // '.', no piece "." or "..", no empty piece ("Europe/Paris", "Etc/GMT-1").
    static bool isZoneFileName(std::string_view name);

    struct Read {
        // False for a missing file or a folder (no error then).
        bool exists = false;
        std::string bytes;
        // Why the bytes could not be read; empty when they were.
        std::string error;
    };
    // The bytes of the regular file at the path, up to the limit.
    static Read read(const std::string& path, std::size_t limit = zoneFileByteLimit);
    // A text file's bytes; empty when it cannot be read whole.
    static std::string text(const std::string& path);
};

} // namespace vantrel
