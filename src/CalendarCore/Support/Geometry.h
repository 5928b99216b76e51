#pragma once
// Plain rectangles, sizes and points in points (doubles) for the panel's
// planners. Coordinates are those of the screen: origin at the bottom left,
// y growing upwards. The Qt side converts to its y-down frames in one place.

#include <algorithm>
#include <cstddef>
#include <functional>

#include "CalendarCore/Support/ModelHash.h"

namespace vantrel {

struct Point {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

// A rectangle given by its origin and size. A negative width or height
// extends from the origin to the left or downwards; the edges below are
// those of the rectangle with non-negative size.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double minX() const noexcept { return width < 0 ? x + width : x; }
    constexpr double maxX() const noexcept { return width < 0 ? x : x + width; }
    constexpr double midX() const noexcept { return x + width / 2; }
    constexpr double minY() const noexcept { return height < 0 ? y + height : y; }
    constexpr double maxY() const noexcept { return height < 0 ? y : y + height; }
    constexpr double midY() const noexcept { return y + height / 2; }
    constexpr Point center() const noexcept { return Point{midX(), midY()}; }
    constexpr Size size() const noexcept { return Size{width, height}; }

    // A point on the left or bottom edge is inside, one on the right or top
    // edge is not; an empty rectangle contains nothing.
    constexpr bool contains(const Point& p) const noexcept
    {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::Point> {
    std::size_t operator()(const vantrel::Point& p) const noexcept
    {
        std::size_t h = 0;
        vantrel::modelhash::addDouble(h, p.x);
        vantrel::modelhash::addDouble(h, p.y);
        return h;
    }
};

template <>
struct std::hash<vantrel::Size> {
    std::size_t operator()(const vantrel::Size& s) const noexcept
    {
        std::size_t h = 0;
        vantrel::modelhash::addDouble(h, s.width);
        vantrel::modelhash::addDouble(h, s.height);
        return h;
    }
};

template <>
struct std::hash<vantrel::Rect> {
    std::size_t operator()(const vantrel::Rect& r) const noexcept
    {
        std::size_t h = 0;
        vantrel::modelhash::addDouble(h, r.x);
        vantrel::modelhash::addDouble(h, r.y);
        vantrel::modelhash::addDouble(h, r.width);
        vantrel::modelhash::addDouble(h, r.height);
        return h;
    }
};
