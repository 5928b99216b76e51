#pragma once

// Text comparison for the event service's records: two texts are equal when
// they are canonically equivalent Unicode (an "é" written as one code point
// equals "e" followed by a combining acute accent); letter case counts.
// Text that is not valid UTF-8 compares by its bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::canonical_text {

bool equal(std::string_view a, std::string_view b);
bool equalOptional(const std::optional<std::string>& a, const std::optional<std::string>& b);

// Folds a hash of the text into the seed, consistent with equal().
void addHash(std::size_t& seed, std::string_view text);
void addOptionalHash(std::size_t& seed, const std::optional<std::string>& text);

} // namespace vantrel::canonical_text
