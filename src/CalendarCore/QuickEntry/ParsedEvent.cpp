/*
 * Gives token kinds their text names, carries them to and from JSON, and hashes parsed events and
 * their tokens. One table serves both directions of the naming, and the JSON functions go through
 * those lookups, so text and JSON cannot disagree. The event hash builds on the token hash.
 */
#include "CalendarCore/QuickEntry/ParsedEvent.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "CalendarCore/Support/ModelHash.h"

namespace vantrel {
namespace {

// These strings are what JSON holds, so renaming one makes values stored under the old name
// unreadable. A new kind needs an entry here and a larger array size.
constexpr std::array<std::pair<ParsedEvent::TokenKind, std::string_view>, 7> tokenKindNames{{
    {ParsedEvent::TokenKind::date, "date"},
    {ParsedEvent::TokenKind::time, "time"},
    {ParsedEvent::TokenKind::duration, "duration"},
    {ParsedEvent::TokenKind::calendar, "calendar"},
    {ParsedEvent::TokenKind::location, "location"},
    {ParsedEvent::TokenKind::alert, "alert"},
    {ParsedEvent::TokenKind::allDay, "allDay"},
}};

} // namespace

bool ParsedEvent::isTitleOnly() const noexcept
{
    // One token of any kind, even a location alone, makes this false. An explicit end or a
    // duration is not looked at by itself.
    return !hasExplicitDate && !hasExplicitTime && !isAllDay && tokens.empty();
}

std::string_view rawValue(ParsedEvent::TokenKind kind) noexcept
{
    for (const auto& [k, name] : tokenKindNames)
        if (k == kind)
            return name;
    // A kind without a table entry gives an empty view, which tokenKindFromRaw would not turn back
    // into a kind.
    return {};
}

std::optional<ParsedEvent::TokenKind> tokenKindFromRaw(std::string_view raw) noexcept
{
    for (const auto& [kind, name] : tokenKindNames)
        if (name == raw)
            return kind;
    return std::nullopt;
}

} // namespace vantrel

namespace nlohmann {

vantrel::ParsedEvent::TokenKind adl_serializer<vantrel::ParsedEvent::TokenKind>::from_json(const json& j)
{
    // Throws the library's type error when the value is not a string, so only strings reach the
    // lookup.
    const auto& text = j.get_ref<const json::string_t&>();
    if (auto kind = vantrel::tokenKindFromRaw(text))
        return *kind;
    // An unknown name is an error rather than a default kind, and the message repeats the rejected
    // text.
    throw json::out_of_range::create(401, "cannot initialize TokenKind from invalid value " + text, &j);
}

void adl_serializer<vantrel::ParsedEvent::TokenKind>::to_json(json& j, vantrel::ParsedEvent::TokenKind kind)
{
    // Without this specialization the library would write the enum as its number, which would
    // change if the kinds were reordered.
    j = std::string(vantrel::rawValue(kind));
}

} // namespace nlohmann

std::size_t std::hash<vantrel::ParsedEvent::Token>::operator()(const vantrel::ParsedEvent::Token& token) const noexcept
{
    std::size_t seed = 0;
    vantrel::modelhash::add(seed, static_cast<int>(token.kind));
    vantrel::modelhash::add(seed, token.range.lowerBound);
    vantrel::modelhash::add(seed, token.range.upperBound);
    vantrel::modelhash::add(seed, token.text);
    return seed;
}

// Equal events must hash equally, so a field may be added here only if it also takes part in the
// comparison.
std::size_t std::hash<vantrel::ParsedEvent>::operator()(const vantrel::ParsedEvent& event) const noexcept
{
    using namespace vantrel::modelhash;
    std::size_t seed = 0;
    add(seed, event.title);
    add(seed, vantrel::millisecondsSince1970(event.start));
    add(seed, vantrel::millisecondsSince1970(event.end));
    add(seed, event.isAllDay);
    add(seed, event.startDay);
    add(seed, event.endDay);
    add(seed, event.hasExplicitDate);
    add(seed, event.hasExplicitTime);
    add(seed, event.hasExplicitEnd);
    addOptionalDouble(seed, event.duration);
    addOptional(seed, event.calendarHint);
    addOptional(seed, event.location);
    addOptionalDouble(seed, event.alertOffset);
    // The count goes in before the tokens, so the list's length contributes to the hash even when
    // it is empty.
    add(seed, event.tokens.size());
    for (const auto& token : event.tokens)
        mix(seed, std::hash<vantrel::ParsedEvent::Token>{}(token));
    return seed;
}
