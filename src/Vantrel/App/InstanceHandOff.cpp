#include "Vantrel/App/InstanceHandOff.h"

#include "CalendarCore/Time/IcuText.h"
#include "Platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel {

namespace {

std::string errorText(int error)
{
    return std::strerror(error);
}

// Why the directory is not private to this user; empty when it is.
std::string notPrivate(const std::filesystem::path& directory, mode_t forbidden)
{
    struct stat info {};
    if (::lstat(directory.c_str(), &info) != 0)
        return directory.string() + ": " + errorText(errno);
    if (S_ISLNK(info.st_mode))
        return directory.string() + " is a symbolic link";
    if (!S_ISDIR(info.st_mode))
        return directory.string() + " is not a directory";
    if (info.st_uid != ::getuid())
        return directory.string() + " belongs to another user";
    if ((info.st_mode & forbidden) != 0)
        return directory.string() + " is open to other users";
    return {};
}

std::filesystem::path userCacheDirectory()
{
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        return cache;
    std::string home;
    if (const char* value = std::getenv("HOME"); value != nullptr && value[0] == '/') {
        home = value;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr)
            home = found->pw_dir;
    }
    if (home.empty())
        return {};
    return std::filesystem::path(home) / ".cache";
}

} // namespace

InstanceHandOff::Place InstanceHandOff::defaultPlace()
{
    return placeFor(std::getenv("XDG_RUNTIME_DIR"), userCacheDirectory());
}

InstanceHandOff::Place InstanceHandOff::placeFor(const char* runtimeDirectory,
                                                 const std::filesystem::path& cacheDirectory)
{
    if (runtimeDirectory != nullptr && runtimeDirectory[0] == '/') {
        const std::filesystem::path runtime(runtimeDirectory);
        // What the XDG specification promises: this user's, and nobody
        // else may write to it (or create the lock and socket first).
        if (const std::string reason = notPrivate(runtime, S_IWGRP | S_IWOTH); reason.empty())
            return {runtime, {}};
        else
            Log::debug([&] { return "single instance: not using $XDG_RUNTIME_DIR: " + reason; });
    }
    if (cacheDirectory.empty() || !cacheDirectory.is_absolute())
        return {std::nullopt, "no home or cache directory"};
    // The parents are the user's own; made 0700 when created here.
    std::filesystem::path partial;
    for (const auto& part : cacheDirectory) {
        partial /= part;
        if (partial == partial.root_path())
            continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return {std::nullopt, partial.string() + ": " + errorText(errno)};
    }
    const std::filesystem::path directory = cacheDirectory / "vantrel";
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return {std::nullopt, directory.string() + ": " + errorText(errno)};
    if (notPrivate(directory, 0).empty()) {
        // This user's own directory (not a link): make it private.
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, 0700);
            ::close(fd);
        }
    }
    if (std::string reason = notPrivate(directory, S_IRWXG | S_IRWXO); !reason.empty())
        return {std::nullopt, std::move(reason)};
    return {directory, {}};
}

InstanceHandOff::InstanceHandOff(std::filesystem::path directory) : directory_(std::move(directory)) {}

InstanceHandOff::InstanceHandOff(std::filesystem::path directory, int lockFD)
    : directory_(std::move(directory)), lockFD_(lockFD)
{}

InstanceHandOff::~InstanceHandOff()
{
    if (lockFD_ >= 0)
        ::close(lockFD_);
}

void InstanceHandOff::warnUnchecked(const std::string& reason)
{
    Log::write("single instance: " + reason +
               "; running without the check, so another Vantrel may run beside this one");
}

InstanceHandOff::Role InstanceHandOff::claim()
{
    const Role role = claimSilently();
    if (role == Role::failed)
        warnUnchecked(error_);
    return role;
}

InstanceHandOff::Role InstanceHandOff::claimSilently()
{
    const auto lockPath = directory_ / lockName;
    const auto failed = [&](std::string reason) {
        error_ = std::move(reason);
        return Role::failed;
    };
    lockFD_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (lockFD_ < 0) {
        const int error = errno;
        return failed(lockPath.string() +
                      (error == ELOOP ? std::string(" is a symbolic link") : ": " + errorText(error)));
    }
    struct stat info {};
    if (::fstat(lockFD_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(lockFD_);
        lockFD_ = -1;
        return failed(lockPath.string() + " is not a regular file");
    }
    if (::flock(lockFD_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lockFD_);
        lockFD_ = -1;
        if (error == EWOULDBLOCK)
            return Role::secondary;
        return failed(lockPath.string() + ": " + errorText(error));
    }
    return Role::primary;
}

bool InstanceHandOff::passOn()
{
    ::unsetenv(environmentVariable);
    if (lockFD_ < 0)
        return false;
    const int flags = ::fcntl(lockFD_, F_GETFD);
    if (flags < 0 || ::fcntl(lockFD_, F_SETFD, flags & ~FD_CLOEXEC) != 0)
        return false;
    const std::string value = std::to_string(lockFD_) + ':' + directory_.string();
    return ::setenv(environmentVariable, value.c_str(), 1) == 0;
}

namespace {

// Whether the descriptor holds the exclusive lock on the lock file of the
// directory: it is that very file, somebody holds its lock (a second
// descriptor of the file cannot take it), and the descriptor can (flock()
// on the holder's own open file succeeds; with anyone else holding it, it
// fails). A descriptor on a file nobody locked is not taken for the lock:
// locking it here would start a second instance beside a running one that
// holds the real lock elsewhere.
bool descriptorHoldsLock(int fd, const std::filesystem::path& lockPath)
{
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || ::lstat(lockPath.c_str(), &named) != 0 ||
        !S_ISREG(named.st_mode) || held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return false;
    const int probe = ::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (probe < 0)
        return false;
    const bool lockedBySomeone = ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(probe); // releases the lock if the probe took it
    return lockedBySomeone && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

} // namespace

std::unique_ptr<InstanceHandOff> InstanceHandOff::takeOver()
{
    const char* raw = std::getenv(environmentVariable);
    if (raw == nullptr)
        return nullptr;
    const std::string value = raw;
    ::unsetenv(environmentVariable);
    int fd = -1;
    const char* end = value.data() + value.size();
    const auto [rest, error] = std::from_chars(value.data(), end, fd);
    if (error != std::errc() || rest == end || *rest != ':' || fd < 0 || rest + 1 == end || rest[1] != '/')
        return nullptr;
    const std::filesystem::path directory(std::string(rest + 1, end));
    // The lock of the place every later launch looks at, or a later launch
    // would not find this instance.
    const Place place = defaultPlace();
    if (!place.directory || *place.directory != directory || !descriptorHoldsLock(fd, directory / lockName))
        return nullptr;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    return std::unique_ptr<InstanceHandOff>(new InstanceHandOff(directory, fd));
}

InstanceHandOff::Launch InstanceHandOff::launch(const std::vector<std::string>& urls, GivingUp givingUp)
{
    const Place place = defaultPlace();
    if (!place.directory) {
        if (givingUp == GivingUp::warn)
            warnUnchecked("no private place for its lock and socket (" + place.error + ")");
        return {};
    }
    auto instance = std::make_unique<InstanceHandOff>(*place.directory);
    switch (instance->claimSilently()) {
    case Role::primary:
        return {std::nullopt, std::move(instance)};
    case Role::secondary:
        if (urls.empty())
            return {0, nullptr};
        if (auto failed = send(*place.directory, urls)) {
            const std::string line = "cannot reach the running Vantrel: " + *failed + "\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
            return {1, nullptr};
        }
        return {0, nullptr};
    case Role::failed:
        if (givingUp == GivingUp::warn)
            warnUnchecked(instance->error());
        break;
    }
    return {};
}

namespace {

using HandOffClock = std::chrono::steady_clock;

// What is left until the deadline, in whole milliseconds (none left: 0).
int millisecondsLeft(HandOffClock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - HandOffClock::now()).count();
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left, 0, std::numeric_limits<int>::max()));
}

// Connects, waiting until the deadline at most; the error number on
// failure (ETIMEDOUT when the time ran out). A running instance that takes
// no connections (stopped, hung) leaves them in its listen queue, and once
// that is full a connection waits for room: the send time-out bounds that
// wait (Linux applies it to connect() on a local socket).
int connectBy(int fd, const sockaddr_un& address, HandOffClock::time_point deadline)
{
    for (;;) {
        const int left = millisecondsLeft(deadline);
        if (left == 0)
            return ETIMEDOUT;
        const timeval limit{left / 1000, (left % 1000) * 1000};
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)
            return errno;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return 0;
        if (errno == EAGAIN)
            return ETIMEDOUT;
        if (errno != EINTR)
            return errno;
    }
}

// Writes all the bytes, waiting for room until the deadline at most; the
// error number on failure.
int writeAll(int fd, std::string_view bytes, HandOffClock::time_point deadline)
{
    while (!bytes.empty()) {
        const ssize_t count = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return errno;
        pollfd ready{fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, millisecondsLeft(deadline));
        if (polled == 0)
            return ETIMEDOUT;
        if (polled < 0 && errno != EINTR)
            return errno;
    }
    return 0;
}

std::string durationText(std::chrono::milliseconds duration)
{
    if (duration.count() % 1000 == 0)
        return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

} // namespace

std::optional<std::string> InstanceHandOff::send(const std::filesystem::path& directory,
                                                 const std::vector<std::string>& urls, std::chrono::milliseconds limit)
{
    const auto deadline = HandOffClock::now() + limit;
    const std::string path = (directory / "vantrel.socket").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return path + ": " + errorText(ENAMETOOLONG);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int error = 0;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return "socket: " + errorText(errno);
        error = connectBy(fd, address, deadline);
        if (error == 0) {
            error = writeAll(fd, encode(urls), deadline);
            ::close(fd); // the end of the message
            break;
        }
        ::close(fd);
        // The running instance may have taken the lock a moment before it
        // listens: no socket yet, or nobody listening on it. Try again.
        if ((error != ENOENT && error != ECONNREFUSED) || millisecondsLeft(deadline) == 0)
            break;
        ::usleep(static_cast<useconds_t>(std::min(millisecondsLeft(deadline), 50)) * 1000);
    }
    if (error == 0)
        return std::nullopt;
    if (error == ETIMEDOUT)
        return path + ": no answer within " + durationText(limit);
    return path + ": " + errorText(error);
}

std::string InstanceHandOff::encode(const std::vector<std::string>& urls)
{
    std::string message;
    for (const std::string& url : urls)
        message += std::to_string(url.size()) + ':' + url + ',';
    return message;
}

std::optional<std::vector<std::string>> InstanceHandOff::decode(std::string_view message)
{
    std::vector<std::string> urls;
    std::size_t at = 0;
    while (at < message.size()) {
        std::size_t length = 0;
        std::size_t digits = 0;
        while (at < message.size() && message[at] >= '0' && message[at] <= '9' && digits < 7) {
            length = length * 10 + static_cast<std::size_t>(message[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || at >= message.size() || message[at] != ':')
            return std::nullopt;
        ++at;
        if (message.size() - at < length + 1 || message[at + length] != ',')
            return std::nullopt;
        urls.emplace_back(message.substr(at, length));
        at += length + 1;
    }
    return urls;
}

bool InstanceHandOff::isUrlText(std::string_view url)
{
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return isValidUtf8(url);
}

} // namespace vantrel
