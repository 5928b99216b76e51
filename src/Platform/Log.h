#pragma once

// The debug log: one process-wide switch and time-stamped lines on standard
// error ("[HH:mm:ss.SSS] message"). No levels, files or rotation.
//
// The switch starts as true exactly when the environment variable VANTREL_LOG
// equals "debug" (read once, on first use); main() then sets it from the
// command line. When the switch is off, debug() costs one atomic load and the
// message is not built.
//
// Thread-safe: any thread may log. Each line goes to standard error in one
// write; a closed or broken standard error is ignored (no SIGPIPE).

#include "CalendarCore/Support/Geometry.h"

#include <chrono>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vantrel {

class Log {
public:
    Log() = delete;

    static bool enabled();
    static void setEnabled(bool on);

    // Writes the message built by `make` when the log is on. `make` is a
    // callable returning something convertible to std::string_view or
    // std::string; it is not called when the log is off.
    template <typename MakeMessage>
    static void debug(MakeMessage&& make)
    {
        if (!enabled()) {
            return;
        }
        if constexpr (std::is_invocable_v<MakeMessage>) {
            std::string message(std::forward<MakeMessage>(make)());
            write(message);
        } else {
            static_assert(std::is_invocable_v<MakeMessage>, "pass a callable that builds the message");
        }
    }

    // Writes the line whatever the switch says (used by debug()).
    static void write(std::string_view message);

    // The whole line for a message at a time: "[HH:mm:ss.SSS] message\n",
    // the stamp in the process's local time zone.
    static std::string line(std::chrono::system_clock::time_point time, std::string_view message);
    static std::string stamp(std::chrono::system_clock::time_point time);

    // The switch's starting value for a value of VANTREL_LOG (null: unset).
    static bool enabledByEnvironmentValue(const char* value);

    // Text forms of values in log lines.
    static std::string text(bool value);
    // The shortest decimal that reads back to the same value, always with a
    // fractional part when it has no exponent (58.0, 22.5); "nan", "inf", "-inf".
    static std::string text(double value);
    // A rectangle: "(x, y, width, height)", each number as text(double).
    static std::string text(const Rect& rect);
    // A size: "(width, height)", likewise.
    static std::string text(const Size& size);
    // UTC "YYYY-MM-DD HH:MM:SS +0000".
    static std::string instantText(std::chrono::system_clock::time_point time);
};

} // namespace vantrel
