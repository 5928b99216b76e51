/*
 * Copies text between UTF-8 and ICU's UTF-16. Ill-formed UTF-8 turns into U+FFFD on the way in, so
 * such input does not round-trip.
 */
#pragma once
// Conversions between UTF-8 std::string and ICU's UnicodeString.

#include <string>
#include <string_view>

#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

namespace vantrel {

inline icu::UnicodeString toUnicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

inline std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace vantrel
