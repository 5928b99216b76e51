/*
 * Converts colours to and from hex text and JSON, and derives luminance and a hash from the
 * components. make brings each component into 0 to 1, and fromHex builds its result through it,
 * while fromJson keeps the numbers as given. The hex writer therefore also copes with components
 * outside that range.
 */
#include "CalendarCore/Items/RGBAColor.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "CalendarCore/Support/ModelHash.h"

namespace vantrel {
namespace {

double clampComponent(double value)
{
    // NaN needs its own test: both comparisons are false for it, so it would otherwise be returned
    // unchanged.
    if (std::isnan(value) || value <= 0)
        return 0;
    if (value > 1)
        return 1;
    return value;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The component times 255, rounded half away from zero, saturated; a value
// that is not a number writes as 0.
std::int64_t scaled(double component)
{
    const double v = component * 255.0;
    if (std::isnan(v))
        return 0;
    // llround has no defined result beyond its return type, so larger values are cut off first.
    // The limit is below the 64-bit maximum, so appendComponent can negate the result.
    constexpr double limit = 9.0e18;
    if (v >= limit)
        return static_cast<std::int64_t>(limit);
    if (v <= -limit)
        return -static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(std::llround(v));
}

void appendComponent(std::string& out, double component)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::int64_t n = scaled(component);
    if (n < 0) {
        out += '-';
        n = -n;
    }
    std::string text;
    // Runs at least once, so 0 yields a digit and is padded to "00"; 2.0 scales to 510 and gives
    // "1FE", -0.5 to -128 and gives "-80".
    do {
        text.insert(text.begin(), digits[n % 16]);
        n /= 16;
    } while (n > 0);
    if (text.size() < 2)
        text.insert(text.begin(), '0');
    out += text;
}

double linearised(double c)
{
    if (std::isnan(c))
        c = 0;
    // Undoes the sRGB gamma encoding, because the weights in luminance apply to linear light.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

RGBAColor RGBAColor::make(double red, double green, double blue, double alpha)
{
    return RGBAColor{clampComponent(red), clampComponent(green), clampComponent(blue), clampComponent(alpha)};
}

std::optional<RGBAColor> RGBAColor::fromHex(std::string_view text)
{
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(d);
    }
    // With eight digits alpha is the lowest byte: "#FF000080" gives red 1 and alpha 128/255, about
    // 0.502.
    auto channel = [&](int shift) { return static_cast<double>((value >> shift) & 0xFF) / 255.0; };
    if (text.size() == 6)
        return make(channel(16), channel(8), channel(0), 1);
    return make(channel(24), channel(16), channel(8), channel(0));
}

std::string RGBAColor::hex() const
{
    std::string out = "#";
    appendComponent(out, red);
    appendComponent(out, green);
    appendComponent(out, blue);
    // An alpha of 1 is left out, and fromHex reads six digits back as alpha 1.
    if (alpha < 1)
        appendComponent(out, alpha);
    return out;
}

double RGBAColor::luminance() const
{
    return 0.2126 * linearised(red) + 0.7152 * linearised(green) + 0.0722 * linearised(blue);
}

nlohmann::json RGBAColor::toJson() const
{
    return nlohmann::json{{"red", red}, {"green", green}, {"blue", blue}, {"alpha", alpha}};
}

std::optional<RGBAColor> RGBAColor::fromJson(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    RGBAColor color;
    // Both arrays are walked by the same index, so their order must match.
    double* fields[] = {&color.red, &color.green, &color.blue, &color.alpha};
    const char* keys[] = {"red", "green", "blue", "alpha"};
    for (int i = 0; i < 4; ++i) {
        const auto it = json.find(keys[i]);
        if (it == json.end() || !it->is_number())
            return std::nullopt;
        *fields[i] = it->get<double>();
    }
    return color;
}

std::size_t RGBAColor::hash() const
{
    std::size_t seed = 0;
    modelhash::addDouble(seed, red);
    modelhash::addDouble(seed, green);
    modelhash::addDouble(seed, blue);
    modelhash::addDouble(seed, alpha);
    return seed;
}

} // namespace vantrel
