#pragma once

#include "CalendarCore/Time/Instant.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vantrel {

// Names one event, one occurrence of a repeating event, or one reminder
// across every layer: stores look items up by it, writes return it, and its
// text form is the source identifier of day items.
//
// Text form: the identifier, then for an occurrence "@" and the occurrence
// date in whole seconds since 1970 (rounded half away from zero). Inside the
// identifier "%" is written as "%25" and "@" as "%40", so the only raw "@" is
// the separator. Parsing reads the number after the last "@" that is not the
// first character, and decodes those two escapes. So every key with a
// non-empty identifier and an occurrence date in whole seconds, and every key
// without an occurrence date, comes back unchanged from its text whatever its
// identifier holds. A key with an empty identifier and a date does not: its
// text ("@600") starts with the separator and parses as an identifier alone.
struct ItemKey {
    std::string identifier;
    std::optional<Instant> occurrenceDate;

    ItemKey() = default;
    explicit ItemKey(std::string identifier, std::optional<Instant> occurrenceDate = std::nullopt)
        : identifier(std::move(identifier)), occurrenceDate(occurrenceDate)
    {}

    // Parses a text form; never fails (a text that carries no readable date
    // is all identifier).
    static ItemKey parse(std::string_view text);

    // The text form.
    std::string string() const;
    std::string description() const { return string(); }

    friend bool operator==(const ItemKey&, const ItemKey&) = default;
    std::size_t hash() const noexcept;

    // "%" -> "%25" and "@" -> "%40", and back ("%" followed by anything else
    // is kept as it is when decoding).
    static std::string encodeIdentifier(std::string_view identifier);
    static std::string decodeIdentifier(std::string_view text);
};

inline std::ostream& operator<<(std::ostream& out, const ItemKey& key)
{
    return out << key.string();
}

} // namespace vantrel

template <>
struct std::hash<vantrel::ItemKey> {
    std::size_t operator()(const vantrel::ItemKey& key) const noexcept { return key.hash(); }
};
