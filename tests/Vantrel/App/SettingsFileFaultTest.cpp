// The settings file as a hostile tester leaves it: too deep, too large, not a
// file at all, out-of-range numbers, a lock file that is a symbolic link. One
// table, each row one run of the real executable in a sandbox. A row that made
// the program hang would be killed by the guard and fail; none may.

#include "support/VantrelProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testsupport::Process;
using testsupport::readFile;
using testsupport::RunResult;
using testsupport::Sandbox;

// Far more than any row needs; a hanging program is killed after it.
constexpr int guardMilliseconds = 10000;
// Enough for the program, far too little for reading a device without end.
constexpr rlim_t addressSpaceLimit = rlim_t{4} << 30;

// The outer object is one level itself, so nested(n) is n + 1 levels deep: nested(63) gives 64.
// The theme after the brackets is a known value whose survival or loss tells the rows whether the
// file was used.
std::string nested(int depth)
{
    return "{\"deep\": " + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + ", \"appearanceTheme\": \"dark\"}";
}

// The stream is a temporary, closed at the end of its statement, so all bytes are in the file
// before the program starts. Binary mode keeps them exactly as given.
void writeSettings(const Sandbox& sandbox, const std::string& bytes)
{
    fs::create_directories(sandbox.configDir());
    std::ofstream(sandbox.settingsFile(), std::ios::binary) << bytes;
}

// Counts line feeds, so text after the last one does not count as a line.
int lineCount(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// With the error code, a directory that cannot be opened gives an empty range and the result 0
// instead of an exception.
int corruptCopies(const Sandbox& sandbox)
{
    int copies = 0;
    std::error_code ec;
    for (auto& entry : fs::directory_iterator(sandbox.configDir(), ec)) {
        // rfind with position 0 can match only at the start, which makes it a prefix test;
        // whatever follows the prefix is left open.
        if (entry.path().filename().string().rfind("vantrel.json.corrupt-", 0) == 0) {
            ++copies;
        }
    }
    return copies;
}

// symlink_status looks at the entry itself: it neither follows a link nor opens a FIFO, so asking
// cannot block the test.
fs::file_type typeOf(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type();
}

struct FileCase {
    const char* name;
    // Runs before the program starts and must leave the sandbox in the state the row is about.
    std::function<void(const Sandbox&)> prepare;
    std::vector<std::string> arguments;
    int status;
    int errorLines; // lines on standard error
    // Runs after the exit status and the line count were compared, even when those differ, since
    // they are EXPECT checks.
    std::function<void(const Sandbox&, const RunResult&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FileCase. A failure then shows the row's name instead of the object's raw bytes.
void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

// Damage means two things together: the reason is named on standard error, and exactly one copy is
// kept beside the settings file.
void damagedAndSetAside(const Sandbox& sandbox, const RunResult& result, const std::string& why)
{
    EXPECT_NE(result.err.find("was damaged (" + why + ")"), std::string::npos) << result.err;
    EXPECT_EQ(corruptCopies(sandbox), 1);
}

// Opening a FIFO for reading normally blocks until a writer comes, and none ever does here, so a
// program that simply opened it would run into the guard. The ASSERT leaves only this function,
// not the test that calls it.
void makeFifo(const Sandbox& sandbox)
{
    fs::create_directories(sandbox.configDir());
    ASSERT_EQ(::mkfifo(sandbox.settingsFile().c_str(), 0600), 0);
}

// Reading /dev/zero never reaches an end, so a program that read the file to its end would run
// into the address space limit or the guard.
void linkToDevice(const Sandbox& sandbox)
{
    fs::create_directories(sandbox.configDir());
    fs::create_symlink("/dev/zero", sandbox.settingsFile());
}

void makeSparse(const Sandbox& sandbox, off_t size)
{
    fs::create_directories(sandbox.configDir());
    {
        // The inner block closes the stream, so the two bytes are written before truncate extends
        // the file.
        std::ofstream(sandbox.settingsFile()) << "{}";
    }
    // Extending leaves a hole that reads as zero bytes, so a 2 GiB file takes hardly any disk
    // space.
    ASSERT_EQ(::truncate(sandbox.settingsFile().c_str(), size), 0);
}

fs::path lockFile(const Sandbox& sandbox)
{
    return sandbox.configDir() / ".vantrel.json.lock";
}

// Rows create the parent directory but not this path, so a link to it dangles, and its later
// existence proves that something followed the link.
fs::path outsideTarget(const Sandbox& sandbox)
{
    return sandbox.root() / "outside" / "created-by-lock";
}

// The number is valid JSON but far beyond the range of a double (about 1.8e308), so the text is
// well formed and only the value cannot be held.
const std::string hugeNumberFile = R"({"allowURLCommands": 1e999999, "appearanceTheme": "dark"})";

class SettingsFileFaultTest : public testing::TestWithParam<FileCase> {};

TEST_P(SettingsFileFaultTest, EndsPromptlyWithOneClearLineAndLosesNothing)
{
    const auto& c = GetParam();
    Sandbox sandbox;
    // This has to come before the Process is constructed, because the program may look at the
    // settings file as soon as it runs.
    c.prepare(sandbox);
    Process process(sandbox, c.arguments, {}, std::nullopt, addressSpaceLimit);
    const RunResult result = process.wait(guardMilliseconds);
    EXPECT_EQ(result.signal, 0) << "killed by signal " << result.signal;
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(lineCount(result.err), c.errorLines) << result.err;
    c.check(sandbox, result);
}

// The last lambda turns each row's name into the test's name, so names must be unique and hold
// only characters GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFileFaultTest,
    testing::Values(
        // Nesting: deeper than a settings file may hold is damage.
        FileCase{"DeepNestingIsDamage", [](const Sandbox& s) { writeSettings(s, nested(100000)); },
                 std::vector<std::string>{"--set", "hasSeenWelcome=true"}, 0, 1,
                 [](const Sandbox& s, const RunResult& r) {
                     // The file is about 200 kB, well below the 1 MiB limit, so depth and not size
                     // must be the reason given.
                     damagedAndSetAside(s, r, "nested deeper than 64 levels");
                     const std::string now = readFile(s.settingsFile());
                     EXPECT_LT(now.size(), 100u);
                     // Only the value just set is there: the "dark" theme of the damaged file is
                     // not carried over.
                     EXPECT_EQ(json::parse(now), (json{{"hasSeenWelcome", true}}));
                 }},
        FileCase{"DeepNestingDump", [](const Sandbox& s) { writeSettings(s, nested(8000)); },
                 std::vector<std::string>{"--settings-dump"}, 0, 1,
                 [](const Sandbox& s, const RunResult& r) {
                     damagedAndSetAside(s, r, "nested deeper than 64 levels");
                     // The file said "dark"; "system" is also what the FIFO row shows, where no
                     // settings could be read.
                     EXPECT_EQ(json::parse(r.out)["appearanceTheme"], "system");
                 }},
        FileCase{"NestingAtTheLimitIsKept", [](const Sandbox& s) { writeSettings(s, nested(63)); },
                 std::vector<std::string>{"--set", "hasSeenWelcome=true"}, 0, 0,
                 [](const Sandbox& s, const RunResult&) {
                     // 63 arrays inside the object make 64 levels, the deepest that is accepted.
                     EXPECT_EQ(corruptCopies(s), 0);
                     const json now = json::parse(readFile(s.settingsFile()));
                     EXPECT_EQ(now["appearanceTheme"], "dark");
                     // Saving one value must also keep keys the program was not asked about.
                     EXPECT_TRUE(now.contains("deep"));
                 }},
        // A FIFO: never waited on, never written over.
        FileCase{"FifoHelp", makeFifo, std::vector<std::string>{"--help"}, 0, 0,
                 [](const Sandbox& s, const RunResult& r) {
                     EXPECT_EQ(r.out.rfind("Vantrel\n", 0), 0u);
                     EXPECT_EQ(typeOf(s.settingsFile()), fs::file_type::fifo);
                 }},
        FileCase{"FifoArgumentError", makeFifo, std::vector<std::string>{"--dump-events", "x"}, 2, 1,
                 [](const Sandbox&, const RunResult&) {}},
        FileCase{"FifoDump", makeFifo, std::vector<std::string>{"--settings-dump"}, 0, 1,
                 [](const Sandbox& s, const RunResult& r) {
                     EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
                     EXPECT_EQ(json::parse(r.out)["appearanceTheme"], "system");
                     EXPECT_EQ(typeOf(s.settingsFile()), fs::file_type::fifo);
                 }},
        FileCase{"FifoSet", makeFifo, std::vector<std::string>{"--set", "hasSeenWelcome=true"}, 1, 1,
                 [](const Sandbox& s, const RunResult& r) {
                     // A dump can go on without the file, but a save cannot: it ends with status 1
                     // and leaves the FIFO where it is, neither replaced nor set aside.
                     EXPECT_EQ(r.err.rfind("--set could not save hasSeenWelcome: cannot read ", 0), 0u) << r.err;
                     EXPECT_EQ(typeOf(s.settingsFile()), fs::file_type::fifo);
                     EXPECT_EQ(corruptCopies(s), 0);
                 }},
        // A device behind a symbolic link: unreadable, the link stays.
        FileCase{"DeviceDump", linkToDevice, std::vector<std::string>{"--settings-dump"}, 0, 1,
                 [](const Sandbox& s, const RunResult& r) {
                     EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
                     // read_symlink throws when the path is no longer a link, so a replaced link
                     // fails the row too.
                     EXPECT_EQ(fs::read_symlink(s.settingsFile()), "/dev/zero");
                 }},
        FileCase{
            "DeviceSet", linkToDevice, std::vector<std::string>{"--set", "appearanceTheme=dark"}, 1, 1,
            [](const Sandbox& s, const RunResult&) { EXPECT_EQ(fs::read_symlink(s.settingsFile()), "/dev/zero"); }},
        FileCase{"DirectoryDump", [](const Sandbox& s) { fs::create_directories(s.settingsFile()); },
                 std::vector<std::string>{"--settings-dump"}, 0, 1,
                 [](const Sandbox& s, const RunResult&) { EXPECT_TRUE(fs::is_directory(s.settingsFile())); }},
        // The lock file: a dangling symbolic link creates nothing anywhere.
        FileCase{"LockSymlinkIsRefused",
                 [](const Sandbox& s) {
                     fs::create_directories(s.configDir());
                     // Without this directory, following the link could not create the target, and
                     // the check below would pass for the wrong reason.
                     fs::create_directories(outsideTarget(s).parent_path());
                     fs::create_symlink(outsideTarget(s), lockFile(s));
                 },
                 std::vector<std::string>{"--set", "hasSeenWelcome=true"}, 1, 1,
                 [](const Sandbox& s, const RunResult& r) {
                     EXPECT_NE(r.err.find("symbolic link"), std::string::npos) << r.err;
                     EXPECT_FALSE(fs::exists(outsideTarget(s)));
                     // No lock means no save: the settings file is not written without it.
                     EXPECT_FALSE(fs::exists(s.settingsFile()));
                 }},
        FileCase{"LockFifoIsRefused",
                 [](const Sandbox& s) {
                     fs::create_directories(s.configDir());
                     ASSERT_EQ(::mkfifo(lockFile(s).c_str(), 0600), 0);
                 },
                 std::vector<std::string>{"--set", "hasSeenWelcome=true"}, 1, 1,
                 [](const Sandbox& s, const RunResult& r) {
                     // No settings file exists in this row, so the message can only be about the
                     // lock.
                     EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
                     EXPECT_FALSE(fs::exists(s.settingsFile()));
                 }},
        // Size: over 1 MiB is damage and is not read; --help does not look.
        FileCase{"HugeSparseFileHelp", [](const Sandbox& s) { makeSparse(s, off_t{2} << 30); },
                 std::vector<std::string>{"--help"}, 0, 0,
                 [](const Sandbox& s, const RunResult&) { EXPECT_EQ(corruptCopies(s), 0); }},
        FileCase{"HugeSparseFileIsDamage", [](const Sandbox& s) { makeSparse(s, off_t{2} << 30); },
                 std::vector<std::string>{"--settings-dump"}, 0, 1,
                 [](const Sandbox& s, const RunResult& r) {
                     damagedAndSetAside(s, r, "larger than 1 MiB");
                     // The oversized file is moved aside, not copied, and a dump writes no new one
                     // in its place.
                     EXPECT_FALSE(fs::exists(s.settingsFile()));
                 }},
        FileCase{"OneByteOverTheLimitIsDamage",
                 [](const Sandbox& s) {
                     std::string bytes = R"({"appearanceTheme": "dark"})";
                     // One byte over 1024 * 1024 = 1,048,576. Trailing spaces are legal JSON, so
                     // size is the only thing wrong with the file.
                     bytes.resize(1'048'577, ' ');
                     writeSettings(s, bytes);
                 },
                 std::vector<std::string>{"--settings-dump"}, 0, 1,
                 [](const Sandbox& s, const RunResult& r) { damagedAndSetAside(s, r, "larger than 1 MiB"); }},
        FileCase{"ExactlyTheLimitIsRead",
                 [](const Sandbox& s) {
                     std::string bytes = R"({"appearanceTheme": "dark"})";
                     bytes.resize(1'048'576, ' ');
                     writeSettings(s, bytes);
                 },
                 std::vector<std::string>{"--settings-dump"}, 0, 0,
                 [](const Sandbox& s, const RunResult& r) {
                     EXPECT_EQ(json::parse(r.out)["appearanceTheme"], "dark");
                     EXPECT_EQ(corruptCopies(s), 0);
                 }},
        // A number out of range spoils its own value only.
        FileCase{"HugeNumberDump", [](const Sandbox& s) { writeSettings(s, hugeNumberFile); },
                 std::vector<std::string>{"--settings-dump"}, 0, 1,
                 [](const Sandbox& s, const RunResult& r) {
                     EXPECT_NE(r.err.find("allowURLCommands is a number out of range"), std::string::npos) << r.err;
                     const json shown = json::parse(r.out);
                     EXPECT_EQ(shown["allowURLCommands"], false);
                     EXPECT_EQ(shown["appearanceTheme"], "dark");
                     // A dump reports the bad value but leaves the file byte for byte as it was.
                     EXPECT_EQ(readFile(s.settingsFile()), hugeNumberFile);
                     EXPECT_EQ(corruptCopies(s), 0);
                 }},
        FileCase{"HugeNumberSetKeepsTheRest", [](const Sandbox& s) { writeSettings(s, hugeNumberFile); },
                 std::vector<std::string>{"--set", "hasSeenWelcome=true"}, 0, 1,
                 [](const Sandbox& s, const RunResult&) {
                     const json now = json::parse(readFile(s.settingsFile()));
                     // A save drops the value that is out of range from the file, while the theme
                     // beside it stays.
                     EXPECT_EQ(now, (json{{"appearanceTheme", "dark"}, {"hasSeenWelcome", true}}));
                     EXPECT_EQ(corruptCopies(s), 0);
                 }}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
