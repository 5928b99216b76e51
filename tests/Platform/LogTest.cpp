/*
 * Checks the debug log: when it is switched on, how stamps, lines and values are formatted, and
 * what reaches standard error. The fixture pins the process to UTC and puts back both the TZ
 * variable and the log switch afterwards, since both are shared by the whole process. Output tests
 * redirect the standard error descriptor itself into a pipe.
 */
#include "Platform/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using namespace std::chrono;

// Runs the tests in UTC so that stamps are predictable.
class LogTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        // The value is copied because the setenv below may invalidate the pointer from getenv;
        // nullopt keeps an unset TZ apart from an empty one, so TearDown can unset it again.
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        wasEnabled_ = Log::enabled();
    }
    void TearDown() override
    {
        savedZone_ ? ::setenv("TZ", savedZone_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
        Log::setEnabled(wasEnabled_);
    }

    static system_clock::time_point at(int hour, int minute, int second, int millisecond)
    {
        // 2026-12-14 in UTC.
        return system_clock::time_point(seconds(1797206400) + hours(hour) + minutes(minute) + seconds(second) +
                                        milliseconds(millisecond));
    }

private:
    std::optional<std::string> savedZone_;
    bool wasEnabled_ = false;
};

// Captures what the log writes to standard error.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        // The pipe is non-blocking, so reading it when nothing was written cannot hang the test.
        EXPECT_EQ(::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK), 0);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(pipe_[1], STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }
    std::string take()
    {
        // Restoring first closes both write ends of the pipe, so the loop below drains what was
        // logged and then meets end of file.
        restore();
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipe_[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    void restore()
    {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            // Marks the redirection as undone, so the destructor's restore does nothing after take
            // has already run.
            saved_ = -1;
            ::close(pipe_[1]);
        }
    }
    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

TEST_F(LogTest, EnvironmentValueMustBeExactlyDebug)
{
    struct Case {
        const char* value;
        bool on;
    };
    // The match is case-sensitive and trims nothing; a null pointer stands for an unset variable.
    for (auto c : {Case{nullptr, false}, Case{"", false}, Case{"Debug", false}, Case{"DEBUG", false},
                   Case{"debug ", false}, Case{" debug", false}, Case{"info", false}, Case{"debug", true}}) {
        EXPECT_EQ(Log::enabledByEnvironmentValue(c.value), c.on) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(LogTest, StampIsTwentyFourHourLocalTimeWithMilliseconds)
{
    EXPECT_EQ(Log::stamp(at(9, 5, 3, 42)), "09:05:03.042");
    EXPECT_EQ(Log::stamp(at(21, 59, 59, 999)), "21:59:59.999");
    EXPECT_EQ(Log::stamp(at(0, 0, 0, 0)), "00:00:00.000");
    ::setenv("TZ", "XST-5:30", 1);
    ::tzset();
    // POSIX offsets count west of UTC as positive, so XST-5:30 lies 5 h 30 min ahead: 09:05
    // becomes 14:35.
    EXPECT_EQ(Log::stamp(at(9, 5, 3, 42)), "14:35:03.042");
}

TEST_F(LogTest, LineIsStampMessageAndOneLineFeedWithTheMessageUnchanged)
{
    EXPECT_EQ(Log::line(at(9, 5, 3, 42), "panel hidden"), "[09:05:03.042] panel hidden\n");
    EXPECT_EQ(Log::line(at(9, 5, 3, 42), ""), "[09:05:03.042] \n");
    EXPECT_EQ(Log::line(at(9, 5, 3, 42), "first\nsecond"), "[09:05:03.042] first\nsecond\n");
}

TEST_F(LogTest, DisabledLogDoesNotBuildTheMessage)
{
    Log::setEnabled(false);
    StandardErrorCapture capture;
    bool built = false;
    // The message is passed as a callable, so a disabled log can skip the cost of building it;
    // built would reveal a call.
    Log::debug([&] {
        built = true;
        return std::string("never");
    });
    EXPECT_FALSE(built);
    EXPECT_EQ(capture.take(), "");
}

TEST_F(LogTest, EnabledLogWritesOneStampedLineToStandardError)
{
    Log::setEnabled(true);
    StandardErrorCapture capture;
    Log::debug([] { return "events: day changed"; });
    std::string text = capture.take();
    // The real time is unknown, so only the length is compared, and a mismatch stops the test
    // before substr could throw on a short text.
    ASSERT_EQ(text.size(), std::string("[00:00:00.000] events: day changed\n").size()) << text;
    EXPECT_EQ(text.front(), '[');
    // The bracket and the twelve characters of the stamp fill positions 0 to 12, so the fixed part
    // starts at 13.
    EXPECT_EQ(text.substr(13), "] events: day changed\n");
}

TEST_F(LogTest, WritingToAStandardErrorWithoutReaderDoesNotStopTheProcess)
{
    Log::setEnabled(true);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    int saved = ::dup(STDERR_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    // Writing to a pipe with no reader raises SIGPIPE, which by default ends the process, so
    // getting past this call is the check.
    Log::debug([] { return "nobody listens"; });
    ::close(STDERR_FILENO);
    // Here descriptor 2 is not open at all, so a write to it fails instead of raising a signal.
    Log::debug([] { return "closed"; });
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fds[1]);
    SUCCEED();
}

TEST_F(LogTest, TextFormsOfValues)
{
    EXPECT_EQ(Log::text(true), "true");
    EXPECT_EQ(Log::text(false), "false");
    // Whole numbers keep one decimal, while very large ones such as 1e16 switch to exponent form.
    EXPECT_EQ(Log::text(58.0), "58.0");
    EXPECT_EQ(Log::text(22.5), "22.5");
    EXPECT_EQ(Log::text(-3.0), "-3.0");
    EXPECT_EQ(Log::text(0.1), "0.1");
    EXPECT_EQ(Log::text(1e16), "1e+16");
    EXPECT_EQ(Log::text(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(Log::text(Rect{12, -4, 320.5, 480}), "(12.0, -4.0, 320.5, 480.0)");
    EXPECT_EQ(Log::text(Size{320.5, 480}), "(320.5, 480.0)");
    // The 42 milliseconds are left out, and the offset reads +0000 under the fixture's UTC.
    EXPECT_EQ(Log::instantText(at(9, 5, 3, 42)), "2026-12-14 09:05:03 +0000");
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
