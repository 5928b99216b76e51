#pragma once

// Collects what the process writes to standard error (the debug log) while
// the object lives: text() returns it so far, with the log's time stamps
// removed ("[HH:mm:ss.SSS] " at the start of each line).

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace vantrel::test {

class StderrCapture {
public:
    StderrCapture()
    {
        char pattern[] = "/tmp/vantrel-stderr-XXXXXX";
        file_ = ::mkstemp(pattern);
        ::unlink(pattern);
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_, STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(file_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() const
    {
        std::fflush(stderr);
        std::string raw;
        char buffer[4096];
        for (off_t offset = 0;;) {
            const auto count = ::pread(file_, buffer, sizeof buffer, offset);
            if (count <= 0)
                break;
            raw.append(buffer, static_cast<std::size_t>(count));
            offset += count;
        }
        std::string lines;
        std::size_t start = 0;
        while (start < raw.size()) {
            auto end = raw.find('\n', start);
            if (end == std::string::npos)
                end = raw.size();
            std::string line = raw.substr(start, end - start);
            if (line.size() > 15 && line[0] == '[' && line[13] == ']' && line[14] == ' ')
                line.erase(0, 15);
            lines += line + "\n";
            start = end + 1;
        }
        return lines;
    }

private:
    int file_ = -1;
    int saved_ = -1;
};

} // namespace vantrel::test
