#pragma once

// Runs the vantrel executable (VANTREL_EXE) as a black box in a sandbox: a
// temporary HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR, removed afterwards.
// A process that does not finish is killed after a guard time, so a test of
// it can fail but never hang. The child starts with the default action for
// the signals that end it (SIGHUP, SIGINT, SIGTERM) and no signal blocked,
// whatever the test program inherited (nohup ignores SIGHUP).

#include "support/SanitizerOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/BesideTestPrograms.h"
#include "support/WaitLimit.h"

#ifndef VANTREL_EXE
#error "VANTREL_EXE must name the vantrel executable"
#endif

namespace vantrel::testsupport {

namespace fs = std::filesystem;

class Sandbox {
public:
    Sandbox()
    {
        std::string pattern = (fs::temp_directory_path() / "vantrel-cli-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "runtime");
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
    }
    ~Sandbox()
    {
        std::error_code ec;
        for (auto& entry : fs::recursive_directory_iterator(root_, ec)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(root_, ec);
    }
    fs::path configDir() const { return root_ / "config" / "vantrel"; }
    fs::path settingsFile() const { return configDir() / "vantrel.json"; }
    const fs::path& root() const { return root_; }

    std::vector<std::string> environment(const std::vector<std::string>& extra) const
    {
        std::vector<std::string> env = {
            "HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
            "QT_QPA_PLATFORM=offscreen",
            "PATH=/usr/bin:/bin",
            "LANG=C.UTF-8",
        };
        for (auto& option : vantrel::test::sanitizerOptions())
            env.push_back(std::move(option));
        // An extra "NAME=value" replaces the sandbox's own NAME; "NAME" alone
        // removes it.
        for (const auto& entry : extra) {
            const std::string name = entry.substr(0, entry.find('='));
            std::erase_if(env, [&name](const std::string& e) { return e.substr(0, e.find('=')) == name; });
            if (entry.find('=') != std::string::npos) {
                env.push_back(entry);
            }
        }
        return env;
    }

    // Hands the whole sandbox to another user (for permission tests as root).
    void giveTo(uid_t uid, gid_t gid) const
    {
        for (auto& entry : fs::recursive_directory_iterator(root_)) {
            EXPECT_EQ(::lchown(entry.path().c_str(), uid, gid), 0);
        }
        EXPECT_EQ(::chown(root_.c_str(), uid, gid), 0);
    }

private:
    fs::path root_;
};

struct RunResult {
    int status = -1; // exit status, or -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// A started vantrel process with its standard output and error captured.
class Process {
public:
    // How long wait() waits for the process to end before it kills it.
    static constexpr int guardMilliseconds =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(vantrel::test::waitLimit).count());

    // `addressSpaceLimit` bounds the child's memory (RLIMIT_AS), for cases
    // that could make a faulty program read without end.
    Process(const Sandbox& sandbox, const std::vector<std::string>& arguments,
            const std::vector<std::string>& extraEnvironment = {}, std::optional<uid_t> runAs = std::nullopt,
            std::optional<rlim_t> addressSpaceLimit = std::nullopt)
    {
        int out[2];
        int err[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);

        std::vector<std::string> argumentStrings = {VANTREL_EXE};
        argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
        std::vector<std::string> envStrings = sandbox.environment(extraEnvironment);
        std::vector<char*> argv;
        for (auto& s : argumentStrings) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& s : envStrings) {
            envp.push_back(s.data());
        }
        envp.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ == 0) {
            for (const int number : {SIGHUP, SIGINT, SIGTERM})
                ::signal(number, SIG_DFL);
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            // Under AddressSanitizer the output guard alone stops a program
            // that reads without end.
            if (addressSpaceLimit && vantrel::test::addressSpaceCanBeBounded) {
                const rlimit limit{*addressSpaceLimit, *addressSpaceLimit};
                ::setrlimit(RLIMIT_AS, &limit);
            }
            if (runAs) {
                if (::setgid(*runAs) != 0 || ::setuid(*runAs) != 0) {
                    ::_exit(126);
                }
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }

    ~Process()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        closeFds();
    }

    pid_t pid() const { return pid_; }
    // True while the process has not ended (it is not reaped here).
    bool running() const
    {
        if (pid_ <= 0) {
            return false;
        }
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }
    void signal(int number) const { ::kill(pid_, number); }

    // Reads standard error until it holds `text` or closes; what was read
    // stays part of wait()'s result. The guard only bounds a hang.
    bool waitForError(const std::string& text, int guard = guardMilliseconds)
    {
        const Deadline deadline(guard);
        char buffer[4096];
        while (earlyErr_.find(text) == std::string::npos) {
            pollfd fd{err_, POLLIN, 0};
            if (err_ < 0 || ::poll(&fd, 1, deadline.remaining()) <= 0)
                return false;
            const ssize_t n = ::read(err_, buffer, sizeof buffer);
            if (n > 0)
                earlyErr_.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                return false;
        }
        return true;
    }

    RunResult wait(int guard = guardMilliseconds)
    {
        const Deadline deadline(guard);
        RunResult result;
        result.err = std::move(earlyErr_);
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        int open = 2;
        char buffer[4096];
        while (open > 0) {
            if (::poll(fds, 2, deadline.remaining()) <= 0) {
                // The guard: a process that hangs is killed, so no test
                // waits on it for good; the test fails instead.
                ADD_FAILURE() << "vantrel did not finish; killed it";
                ::kill(pid_, SIGKILL);
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) {
                    continue;
                }
                ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (WIFEXITED(status)) {
            result.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
        }
        closeFds();
        return result;
    }

private:
    // The guard counts from the start of a wait, however the process
    // spreads its output over it.
    class Deadline {
    public:
        explicit Deadline(int milliseconds)
            : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds))
        {}
        int remaining() const
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
            return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }

    private:
        std::chrono::steady_clock::time_point end_;
    };

    void closeFds()
    {
        if (out_ >= 0) {
            ::close(out_);
            out_ = -1;
        }
        if (err_ >= 0) {
            ::close(err_);
            err_ = -1;
        }
    }
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string earlyErr_;
};

inline RunResult run(const Sandbox& sandbox, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& extraEnvironment = {}, std::optional<uid_t> runAs = std::nullopt)
{
    Process process(sandbox, arguments, extraEnvironment, runAs);
    return process.wait();
}

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

} // namespace vantrel::testsupport
