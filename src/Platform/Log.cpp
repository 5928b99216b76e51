/*
 * Turns messages and values into log text and puts finished lines on standard error. A message
 * passes from write() through line(), which adds the local-time stamp, to writeAll(), which loops
 * until the bytes are out or a write fails. The on/off switch is the one piece of state kept here,
 * and write() doesn't consult it. Both time formats share split(), while the text() overloads for
 * rectangles and sizes build on the one for numbers.
 */
#include "Platform/Log.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace vantrel {

namespace {

std::atomic<bool>& logSwitch()
{
    // Initialised on the first call from either accessor, so a setEnabled() that comes first still
    // reads the environment and then overrides it.
    static std::atomic<bool> on{Log::enabledByEnvironmentValue(std::getenv("VANTREL_LOG"))};
    return on;
}

struct SplitTime {
    std::time_t seconds;
    int milliseconds;
};

SplitTime split(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    // floor rounds toward the past, unlike a cast, so the milliseconds stay in 0..999 before 1970
    // too: -1 ms gives second -1 and 999 ms.
    auto ms = floor<milliseconds>(time.time_since_epoch());
    auto s = floor<seconds>(ms);
    return {static_cast<std::time_t>(s.count()), static_cast<int>((ms - s).count())};
}

// Writes all bytes to standard error. A write that would raise SIGPIPE (the
// reader went away) is made with the signal blocked on this thread, and a
// SIGPIPE it caused is taken back before the mask is restored.
void writeAll(const char* data, std::size_t size)
{
    sigset_t pipeSet;
    sigset_t oldMask;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pendingBefore;
    sigemptyset(&pendingBefore);
    // Must be asked before our own write: a SIGPIPE already pending belongs to someone else and
    // has to survive.
    sigpending(&pendingBefore);
    bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);

    bool broken = false;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(STDERR_FILENO, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Any error other than EINTR drops the rest of the line; only EPIPE leaves a signal to
            // collect.
            broken = errno == EPIPE;
            break;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }

    if (broken && !wasPending) {
        // A zero timeout makes this a poll, so it can't hang if no signal is pending.
        timespec zero{0, 0};
        int saved = errno;
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
        errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
}

} // namespace

bool Log::enabled()
{
    // Relaxed order is enough because the flag publishes no other data.
    return logSwitch().load(std::memory_order_relaxed);
}

void Log::setEnabled(bool on)
{
    logSwitch().store(on, std::memory_order_relaxed);
}

bool Log::enabledByEnvironmentValue(const char* value)
{
    return value != nullptr && std::strcmp(value, "debug") == 0;
}

std::string Log::stamp(std::chrono::system_clock::time_point time)
{
    // Follows a change of the system time zone (glibc re-reads it only when
    // /etc/localtime or TZ changed).
    tzset();
    SplitTime t = split(time);
    std::tm tm{};
    if (localtime_r(&t.seconds, &tm) == nullptr) {
        // Same width as a real stamp, so lines stay aligned.
        return "--:--:--.---";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, t.milliseconds);
    return buffer;
}

std::string Log::line(std::chrono::system_clock::time_point time, std::string_view message)
{
    std::string result;
    result.reserve(message.size() + 17);
    result += '[';
    result += stamp(time);
    result += "] ";
    result += message;
    result += '\n';
    return result;
}

void Log::write(std::string_view message)
{
    std::string text = line(std::chrono::system_clock::now(), message);
    writeAll(text.data(), text.size());
}

std::string Log::text(bool value)
{
    return value ? "true" : "false";
}

std::string Log::text(const Rect& rect)
{
    return "(" + text(rect.x) + ", " + text(rect.y) + ", " + text(rect.width) + ", " + text(rect.height) + ")";
}

std::string Log::text(const Size& size)
{
    return "(" + text(size.width) + ", " + text(size.height) + ")";
}

std::string Log::text(double value)
{
    // Handled before to_chars, whose "nan" or "inf" would otherwise gain ".0" below.
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) {
        return "?";
    }
    std::string result(buffer, end);
    // 58 prints as "58" and becomes "58.0"; 100000 prints as "1e+05" and stays as it is.
    if (result.find_first_of(".e") == std::string::npos) {
        result += ".0";
    }
    return result;
}

std::string Log::instantText(std::chrono::system_clock::time_point time)
{
    SplitTime t = split(time);
    std::tm tm{};
    if (gmtime_r(&t.seconds, &tm) == nullptr) {
        return "?";
    }
    char buffer[64];
    // tm counts years from 1900 and months from 0.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d +0000", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buffer;
}

} // namespace vantrel
