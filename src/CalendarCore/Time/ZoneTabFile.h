#pragma once
// The tab files of the system's time-zone database, zone1970.tab and
// zone.tab: the location zones it offers for choosing a zone.
//
// Stateless and thread-safe.

#include <string>
#include <vector>

namespace vantrel {

struct ZoneTabFile {
    // The zones both files name in the folder, sorted, each once; empty when
    // neither can be read.
    static std::vector<std::string> locationIdentifiers(const std::string& directory);
};

} // namespace vantrel
