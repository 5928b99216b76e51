#pragma once
// Small helpers for decoding keyed records with nlohmann-json. The require*
// ones are strict: a missing key or a value of another type is an error
// (nlohmann's own exception types), integers must be whole numbers that fit
// 64 bits. findString is for decoders that answer "none" instead of throwing.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantrel::json_support {

// The value as a signed 64-bit integer. Whole floating-point numbers count
// (2024.0); fractions, numbers out of range and other types throw.
inline std::int64_t asInt64(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw nlohmann::json::out_of_range::create(406, "number " + value.dump() + " does not fit a 64-bit integer",
                                                       &value);
        }
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            return static_cast<std::int64_t>(d);
        }
        throw nlohmann::json::out_of_range::create(406, "number " + value.dump() + " does not fit a 64-bit integer",
                                                   &value);
    }
    throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(),
                                             &value);
}

// object[key] as an integer; throws when the key is missing (out_of_range 403),
// when `object` is no object or the value no integer (type_error).
inline std::int64_t requireInt64(const nlohmann::json& object, const char* key)
{
    return asInt64(object.at(key));
}

inline std::string requireString(const nlohmann::json& object, const char* key)
{
    const auto& v = object.at(key);
    if (!v.is_string()) {
        throw nlohmann::json::type_error::create(302, std::string("type must be string, but is ") + v.type_name(), &v);
    }
    return v.get<std::string>();
}

// object[key] when it is there and a string; none otherwise (also when
// `object` is no object). For nlohmann::json and nlohmann::ordered_json.
template <typename Json>
std::optional<std::string> findString(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->template get<std::string>();
}

// Parses the text as one JSON document whose arrays and objects nest at most
// `maximumDepth` levels (the outermost container is level 1). A deeper or
// invalid text gives a discarded value (is_discarded()); deeper levels are
// never built, so no later step recurses over them.
inline nlohmann::json parseNestingAtMost(std::string_view text, int maximumDepth)
{
    bool tooDeep = false;
    const nlohmann::json::parser_callback_t limitDepth =
        [&tooDeep, maximumDepth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
            if ((event == nlohmann::json::parse_event_t::object_start ||
                 event == nlohmann::json::parse_event_t::array_start) &&
                depth >= maximumDepth) {
                tooDeep = true;
                return false;
            }
            return true;
        };
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), limitDepth, /*allow_exceptions=*/false);
    if (tooDeep)
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return doc;
}

} // namespace vantrel::json_support
