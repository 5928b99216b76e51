/*
 * Collects zone names from two tables in the given folder into one list, keeping only names that
 * SystemZoneFiles accepts as zone files. A table that gives no text adds nothing, and sorting at
 * the end merges the names both tables hold.
 */
#include "CalendarCore/Time/ZoneTabFile.h"

#include <algorithm>
#include <string_view>

#include "CalendarCore/Time/SystemZoneFiles.h"

namespace vantrel {

std::vector<std::string> ZoneTabFile::locationIdentifiers(const std::string& directory)
{
    std::vector<std::string> result;
    for (const char* name : {"/zone1970.tab", "/zone.tab"}) {
        const std::string table = SystemZoneFiles::text(directory + name);
        std::size_t start = 0;
        while (start < table.size()) {
            std::size_t end = table.find('\n', start);
            if (end == std::string::npos)
                end = table.size();
            const std::string_view line(table.data() + start, end - start);
            start = end + 1;
            if (line.empty() || line.front() == '#')
                continue;
            // Country codes, coordinates, zone name, comments: tab-separated.
            const std::size_t first = line.find('\t');
            // A line with fewer than two tabs has no zone column and is skipped.
            const std::size_t second = first == line.npos ? line.npos : line.find('\t', first + 1);
            if (second == line.npos)
                continue;
            std::string_view zone = line.substr(second + 1);
            // With no third tab, find gives npos and substr keeps the rest:
            // "FR\t+4852+00220\tEurope/Paris" yields "Europe/Paris".
            zone = zone.substr(0, zone.find('\t'));
            if (SystemZoneFiles::isZoneFileName(zone))
                result.emplace_back(zone);
        }
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

} // namespace vantrel
