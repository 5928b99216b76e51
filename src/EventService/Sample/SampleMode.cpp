/*
 * Turns the text of an environment variable into an optional sample mode. The environment reader
 * hands its pointer to the value parser, which lower-cases the text and looks it up among the
 * names that the switch spells out.
 */
#include "EventService/Sample/SampleMode.h"

#include "CalendarCore/Support/AsciiCase.h"

#include <cstdlib>
#include <string>

namespace vantrel {

std::string_view rawValue(SampleMode mode) noexcept
{
    switch (mode) {
    case SampleMode::full:
        return "full";
    case SampleMode::empty:
        return "empty";
    case SampleMode::nocalendars:
        return "nocalendars";
    case SampleMode::denied:
        return "denied";
    case SampleMode::notasked:
        return "notasked";
    case SampleMode::writeonly:
        return "writeonly";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "full";
}

std::optional<SampleMode> sampleModeFromRawValue(std::string_view raw) noexcept
{
    for (SampleMode mode : allSampleModes) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

std::optional<SampleMode> sampleModeFromEnvironmentValue(const char* value)
{
    if (value == nullptr)
        return std::nullopt;
    // ASCII lower-casing is enough: every mode name is ASCII, and any other
    // text selects the full mode whatever its letters.
    const std::string lowered = asciiLowered(value);
    // Tested before the lookup, since the fallback below would otherwise turn "0" into the full
    // mode.
    if (lowered.empty() || lowered == "0")
        return std::nullopt;
    if (auto mode = sampleModeFromRawValue(lowered))
        return mode;
    // "Denied" has matched as denied by now; "1" matches no name and ends here.
    return SampleMode::full;
}

std::optional<SampleMode> sampleModeFromEnvironment()
{
    return sampleModeFromEnvironmentValue(std::getenv(std::string(sampleModeVariable).c_str()));
}

} // namespace vantrel
