#pragma once

// The process's zone as the C library reads it, set for a scope: TZ set to a
// value (or unset) and read again by the C library; at the end of the scope
// TZ is as it was, the C library has read it again and the current zone of
// the calendar code follows it. Not for tests whose threads read the zone.

#include "CalendarCore/Time/PlatformTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vantrel::test {

class ScopedProcessZone {
public:
    // `value` none: TZ unset (the C library then reads /etc/localtime).
    explicit ScopedProcessZone(const std::optional<std::string>& value)
    {
        if (const char* old = std::getenv("TZ"))
            saved_ = old;
        value ? ::setenv("TZ", value->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }
    ~ScopedProcessZone()
    {
        saved_ ? ::setenv("TZ", saved_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
        PlatformTimeZone::resetCurrentToSystem();
    }
    ScopedProcessZone(const ScopedProcessZone&) = delete;
    ScopedProcessZone& operator=(const ScopedProcessZone&) = delete;

private:
    std::optional<std::string> saved_;
};

} // namespace vantrel::test
