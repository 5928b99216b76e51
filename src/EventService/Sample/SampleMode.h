#pragma once
// The sample data mode: Vantrel over an in-memory store with lifelike data
// instead of the calendar store, for demonstrations, screenshots and UI
// tests. Chosen once per process from VANTREL_SAMPLE.

#include <array>
#include <optional>
#include <string_view>

namespace vantrel {

// The situation the sample store shows. Raw values are the case names.
enum class SampleMode { full, empty, nocalendars, denied, notasked, writeonly };

inline constexpr std::array<SampleMode, 6> allSampleModes{SampleMode::full,        SampleMode::empty,
                                                          SampleMode::nocalendars, SampleMode::denied,
                                                          SampleMode::notasked,    SampleMode::writeonly};

std::string_view rawValue(SampleMode mode) noexcept;
// Exactly a case name (case-sensitive); nothing otherwise.
std::optional<SampleMode> sampleModeFromRawValue(std::string_view raw) noexcept;

// The mode for a value of VANTREL_SAMPLE (null when the variable is unset):
// unset, empty or "0" give none; a case name in any letter case gives that
// mode; any other text gives full.
std::optional<SampleMode> sampleModeFromEnvironmentValue(const char* value);

// The same for this process's environment.
std::optional<SampleMode> sampleModeFromEnvironment();

inline constexpr std::string_view sampleModeVariable = "VANTREL_SAMPLE";

} // namespace vantrel
