/*
 * Tests the settings stores held in memory and in a JSON file. A read looks at the stored values,
 * then at the registered defaults, and observers hear of a key when the outcome of that lookup
 * changes. The file store merges its changes into the file under a lock file, and a change that
 * could not be saved stays in memory for a later try. Damaged files, held locks, competing writers
 * and the file watch are set up in temporary directories, and the results are read back from disk.
 */
#include "Platform/SettingsStore.h"
#include "Platform/JsonFileSettingsStore.h"
#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/SettingsStoreText.h"

#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Owns a fresh directory and deletes it with its contents at the end. Declare it before the stores
// that use it, so that they are destroyed first.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "settings-store-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        // A test may leave the directory without write permission, and its entries could then not
        // be removed. The error_code forms keep the destructor from throwing.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    // The stream is closed on return, so the bytes are there for a store opened right after.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<fs::path> corruptCopies(const fs::path& directory)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
        // Set-aside files are known by this part of their name. Only the directory itself is
        // searched, not its subdirectories.
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Collects problem reports.
struct Problems {
    std::vector<std::string> lines;
    JsonFileSettingsStore::ProblemHandler handler()
    {
        // The handler points back to this object, so it must outlive the store and stay where it
        // is. Lines are added without a lock.
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// --- Typed values and defaults -------------------------------------------

TEST(SettingsStoreTest, TypedReadsTakeValuesOnlyAsJsonHoldsThem)
{
    // A text or a number is not taken for a Boolean, and 60.0 is not taken for an integer, though
    // the integer 60 does read as a double. The big value is 2^64 - 1, above the signed 64-bit
    // range, so it reads as nothing instead of wrapping to -1.
    MemorySettingsStore store(json{{"flag", true},
                                   {"flagText", "true"},
                                   {"flagNumber", 1},
                                   {"count", 60},
                                   {"countFloat", 60.0},
                                   {"big", 18446744073709551615ull},
                                   {"name", "dark"},
                                   {"nothing", nullptr}});
    EXPECT_EQ(store.boolValue("flag"), true);
    EXPECT_EQ(store.boolValue("flagText"), std::nullopt);
    EXPECT_EQ(store.boolValue("flagNumber"), std::nullopt);
    EXPECT_EQ(store.intValue("count"), 60);
    EXPECT_EQ(store.intValue("countFloat"), std::nullopt);
    EXPECT_EQ(store.intValue("big"), std::nullopt);
    EXPECT_EQ(store.intValue("flag"), std::nullopt);
    EXPECT_EQ(store.doubleValue("count"), 60.0);
    EXPECT_EQ(store.doubleValue("countFloat"), 60.0);
    EXPECT_EQ(store.stringValue("name"), "dark");
    EXPECT_EQ(store.stringValue("count"), std::nullopt);
    // A stored JSON null is a value of its own; only a missing key gives nullopt.
    EXPECT_EQ(store.object("nothing"), json(nullptr));
    EXPECT_EQ(store.object("missing"), std::nullopt);
}

TEST(SettingsStoreTest, RegisteredDefaultsShowThroughUntilAValueIsStoredAndAfterRemoval)
{
    MemorySettingsStore store;
    store.registerDefaults({{"theme", "system"}, {"minutes", 10}});
    // A second registration is merged into the first: minutes becomes 15 and theme keeps its
    // default.
    store.registerDefaults({{"minutes", 15}});
    EXPECT_EQ(store.stringValue("theme"), "system");
    EXPECT_EQ(store.intValue("minutes"), 15);
    // storedObject looks past the defaults, so it tells whether a value was really stored.
    EXPECT_EQ(store.storedObject("theme"), std::nullopt);

    ASSERT_TRUE(store.setString("theme", "dark"));
    EXPECT_EQ(store.stringValue("theme"), "dark");
    ASSERT_TRUE(store.remove("theme"));
    EXPECT_EQ(store.stringValue("theme"), "system");
    // Removing the last value leaves an empty object. The defaults show only in the effective
    // values.
    EXPECT_EQ(store.storedValues(), json::object());
    EXPECT_EQ(store.effectiveValues(), (json{{"theme", "system"}, {"minutes", 15}}));
}

// The typed reader of a declared setting takes the stored value, else the
// registered default, else the declared default; a stored value it cannot
// take reads as the declared default, even over a registered one. A Boolean
// whose reading gives false for a key without any value reads its declared
// default only once that is registered.
TEST(SettingsStoreTest, TypedReaderTakesStoredThenRegisteredThenDeclared)
{
    constexpr BoolSetting shown{"shown", true, BoolReading::booleanOrDefault};
    constexpr BoolSetting listed{"listed", true, BoolReading::booleanOrDefaultOnceRegistered};
    // Of the values tried below, 8 and 9 are taken, while 11 lies above the upper bound of 10 and
    // reads as the declared 6.
    constexpr IntSetting rows{"rows", 6, 6, 10};
    constexpr StringChoiceSetting<2> side{"side", "left", {"left", "right"}};
    MemorySettingsStore store;
    EXPECT_TRUE(store.read(shown));
    // The declared default is true, but nothing is registered yet, so this kind of reading gives
    // false.
    EXPECT_FALSE(store.read(listed));
    EXPECT_EQ(store.read(rows), 6);

    store.registerDefaults({{"shown", false}, {"listed", true}, {"rows", 8}, {"side", "right"}});
    EXPECT_FALSE(store.read(shown));
    EXPECT_TRUE(store.read(listed));
    // A text cannot be read as a Boolean. With a default now registered, the reader falls back to
    // the declared true.
    ASSERT_TRUE(store.set("listed", "no"));
    EXPECT_TRUE(store.read(listed));
    EXPECT_EQ(store.read(rows), 8);
    EXPECT_EQ(store.read(side), "right");

    // Three stored values that their readers cannot take: a number for a Boolean, an integer above
    // the range, and a choice spelled with a capital. They read as true, 6 and "left", the
    // declared defaults, and not as the registered false, 8 and "right".
    ASSERT_TRUE(store.set("shown", 1));
    ASSERT_TRUE(store.setInt("rows", 11));
    ASSERT_TRUE(store.setString("side", "Left"));
    EXPECT_TRUE(store.read(shown));
    EXPECT_EQ(store.read(rows), 6);
    EXPECT_EQ(store.read(side), "left");

    ASSERT_TRUE(store.setBool("shown", false));
    ASSERT_TRUE(store.setInt("rows", 9));
    EXPECT_FALSE(store.read(shown));
    EXPECT_EQ(store.read(rows), 9);

    enum class Side { left, right };
    const auto parse = [](std::string_view text) -> std::optional<Side> {
        if (text == "left")
            return Side::left;
        if (text == "right")
            return Side::right;
        return std::nullopt;
    };
    // The stored text is still "Left", which is not one of the choices, so this result comes from
    // the declared default.
    EXPECT_EQ(store.readCase(side, parse), Side::left);
    ASSERT_TRUE(store.setString("side", "right"));
    EXPECT_EQ(store.readCase(side, parse), Side::right);
}
TEST(SettingsStoreTest, RefusesWritesThatCannotBeStoredAsJson)
{
    MemorySettingsStore store;
    EXPECT_FALSE(store.set("", true));
    // JSON has no way to write infinity or NaN, and the byte 0xff below cannot occur in UTF-8.
    // Such values are turned away before they reach the store, so it stays empty.
    EXPECT_FALSE(store.setDouble("x", std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(store.setDouble("x", std::nan("")));
    EXPECT_FALSE(store.setString("x", std::string("bad \xff utf-8")));
    EXPECT_EQ(store.storedValues(), json::object());
}

// --- Observers ------------------------------------------------------------

TEST(SettingsStoreTest, ObserversHearOnlyKeysWhoseEffectiveValueChanged)
{
    MemorySettingsStore store;
    store.registerDefaults({{"a", 1}});
    std::vector<SettingsChange> heard;
    // The returned subscription has to be kept, since dropping it ends the delivery.
    auto subscription = store.observe([&](const SettingsChange& change) { heard.push_back(change); });

    ASSERT_TRUE(store.setInt("a", 1)); // same as the default: no change
    ASSERT_TRUE(store.setInt("a", 2));
    ASSERT_TRUE(store.setInt("a", 2)); // unchanged
    ASSERT_TRUE(store.remove("a"));    // back to the default 1
    ASSERT_TRUE(store.remove("a"));    // nothing stored
    // The key had no value before, so registering a default changes what a read gives and is
    // heard, as a change of the store's own.
    store.registerDefaults({{"b", true}});
    // b is now stored with the value its default already had, so only c is reported.
    store.simulateExternalChange({{"b", true}, {"c", "x"}});

    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].keys, std::vector<std::string>{"a"});
    EXPECT_EQ(heard[1].keys, std::vector<std::string>{"a"});
    EXPECT_EQ(heard[2].keys, std::vector<std::string>{"b"});
    EXPECT_FALSE(heard[2].external);
    EXPECT_EQ(heard[3].keys, std::vector<std::string>{"c"});
    EXPECT_TRUE(heard[3].external);
}

TEST(SettingsStoreTest, DroppedSubscriptionStopsDeliveryEvenFromInsideTheCallback)
{
    MemorySettingsStore store;
    int calls = 0;
    SettingsStore::Subscription subscription;
    subscription = store.observe([&](const SettingsChange&) {
        ++calls;
        // Drops the subscription while its callback is still being called, so the delivery must
        // withstand losing the observer it is serving. The second write is then not heard.
        subscription.reset();
    });
    ASSERT_TRUE(store.setInt("a", 1));
    ASSERT_TRUE(store.setInt("a", 2));
    EXPECT_EQ(calls, 1);
}

TEST(SettingsStoreTest, DeliveryFunctionReceivesTheNotification)
{
    MemorySettingsStore store;
    std::vector<std::function<void()>> queue;
    std::vector<std::string> heard;
    // The second argument decides where and when a notice is delivered. Here it only queues the
    // task, so nothing is heard until the test calls it.
    auto subscription = store.observe([&](const SettingsChange& change) { heard = change.keys; },
                                      [&](std::function<void()> task) { queue.push_back(std::move(task)); });
    ASSERT_TRUE(store.setBool("flag", true));
    EXPECT_TRUE(heard.empty());
    ASSERT_EQ(queue.size(), 1u);
    queue.front()();
    EXPECT_EQ(heard, std::vector<std::string>{"flag"});

    // A task still queued when the subscription is dropped does nothing.
    heard.clear();
    ASSERT_TRUE(store.setBool("flag", false));
    subscription.reset();
    // This notice was queued before the subscription was dropped, and it must check for that when
    // it finally runs.
    queue.back()();
    EXPECT_TRUE(heard.empty());
}

// --- The JSON file ----------------------------------------------------------

TEST(SettingsStoreTest, FileRoundTripsTypedValuesWithPrivateModeAndNoDefaults)
{
    TempDir temp;
    // Neither level exists yet, so the store has to create both.
    fs::path dir = temp.path() / "config" / "vantrel";
    {
        // The store ends with this block, so the later reads can come only from the file.
        JsonFileSettingsStore store(dir, "vantrel");
        store.registerDefaults({{"appearanceTheme", "system"}});
        ASSERT_TRUE(store.setBool("allowURLCommands", true));
        ASSERT_TRUE(store.setInt("composer.defaultAlertMinutes", -1));
        ASSERT_TRUE(store.setString("name", "caf\xc3\xa9"));
        ASSERT_TRUE(store.set("list", json::array({1, "two"})));
    }
    fs::path file = dir / "vantrel.json";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask leaves the permission bits: the file is open to its owner alone, as is the
    // directory below.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    json onDisk = json::parse(readFile(file));
    // Defaults stay out of the file, so a later change of a default still reaches users who stored
    // nothing.
    EXPECT_FALSE(onDisk.contains("appearanceTheme"));
    EXPECT_EQ(onDisk["allowURLCommands"], json(true));

    JsonFileSettingsStore again(dir, "vantrel");
    EXPECT_EQ(again.boolValue("allowURLCommands"), true);
    EXPECT_EQ(again.intValue("composer.defaultAlertMinutes"), -1);
    EXPECT_EQ(again.stringValue("name"), "caf\xc3\xa9");
    EXPECT_EQ(again.object("list"), json::array({1, "two"}));

    ASSERT_TRUE(again.removeAll());
    // Removing everything leaves a file with an empty object, not a missing file.
    EXPECT_EQ(json::parse(readFile(file)), json::object());
}

// The writer never writes what its reader would set aside: a change that
// would make the file too large, or a text no setting needs, is refused
// with an error, and every earlier setting stays (in memory and on disk).
TEST(SettingsStoreTest, WritesTheReaderWouldRefuseAreRefusedAndLoseNothing)
{
    const std::size_t limit = SettingsStoreText::maximumTextLength;
    const std::string longest(limit, 'h');
    struct Case {
        std::string name;
        std::function<SettingsWriteResult(SettingsStore&)> write;
    };
    // Each change is tried on a file store and on a memory store, hence the base class parameter.
    // In the list of 300, each text is within its limit and only the total is too large. The NUL
    // text is built with its length of 5, since a plain literal would end at the NUL.
    const std::vector<Case> refused{
        // What a settings import of exactly 1 MiB wrote: one text value.
        {"a megabyte clock pattern",
         [](SettingsStore& s) { return s.setString("menubar.clockPattern", std::string(1'048'500, 'H')); }},
        {"a text one byte too long",
         [&](SettingsStore& s) { return s.setString("menubar.clockPattern", longest + "h"); }},
        {"a long text inside a list",
         [&](SettingsStore& s) {
             // The length limit also holds for texts inside a list, not just for a text that is
             // the whole value.
             return s.set("calendars.selected", json::array({"a", longest + "h"}));
         }},
        {"a long key", [&](SettingsStore& s) { return s.setBool(longest + "k", true); }},
        {"a list that no longer fits in the file",
         [&](SettingsStore& s) { return s.set("calendars.selected", json(std::vector<std::string>(300, longest))); }},
        // No setting holds a control character, wherever it stands.
        {"a NUL in a clock pattern",
         [](SettingsStore& s) { return s.setString("menubar.clockPattern", std::string("HH\0mm", 5)); }},
        {"a tab", [](SettingsStore& s) { return s.setString("menubar.secondClock", "Asia/\tTokyo"); }},
        {"a C1 control (NEL)", [](SettingsStore& s) { return s.setString("menubar.clockPattern", "HH\xC2\x85mm"); }},
        {"a control character inside a list",
         [](SettingsStore& s) {
             // 0x7f is a control character too, though it lies outside the range below 0x20.
             return s.set("calendars.selected", json::array({"a", "b\x7f"}));
         }},
        {"a control character in a member name",
         [](SettingsStore& s) {
             // Member names inside nested objects are checked like the values.
             return s.set("appearance.timeZones", json::array({{{"identifier\x01", "UTC"}}}));
         }},
        {"a control character in a key", [](SettingsStore& s) { return s.setBool("flag\n", true); }},
    };
    for (const Case& c : refused) {
        TempDir temp;
        Problems problems;
        {
            JsonFileSettingsStore store(temp.path(), "vantrel", problems.handler());
            ASSERT_TRUE(store.setBool("allowURLCommands", true));
            ASSERT_TRUE(store.setString("menubar.clockPattern", "HH:mm"));
            // Taken after two good writes, so that a refused change that wiped or altered them
            // would show.
            const json before = store.storedValues();
            const std::string fileBefore = readFile(temp.path() / "vantrel.json");
            const SettingsWriteResult result = c.write(store);
            EXPECT_FALSE(result) << c.name;
            EXPECT_EQ(store.storedValues(), before) << c.name;
            EXPECT_EQ(readFile(temp.path() / "vantrel.json"), fileBefore) << c.name;
            EXPECT_TRUE(store.synchronize()) << c.name << ": the refused change is not kept to be retried";

            // Starts from the same values and must refuse the same change, so both kinds of store
            // keep one set of rules.
            MemorySettingsStore memory(before);
            EXPECT_FALSE(c.write(memory)) << c.name << " (memory store)";
            EXPECT_EQ(memory.storedValues(), before) << c.name << " (memory store)";
        }
        // A fresh store reads the file from the start. Had something unacceptable reached the
        // disk, it would be reported or set aside here.
        JsonFileSettingsStore again(temp.path(), "vantrel", problems.handler());
        EXPECT_EQ(again.boolValue("allowURLCommands"), true) << c.name;
        EXPECT_EQ(again.stringValue("menubar.clockPattern"), "HH:mm") << c.name;
        EXPECT_TRUE(corruptCopies(temp.path()).empty()) << c.name;
        EXPECT_EQ(problems.lines, std::vector<std::string>{}) << c.name;
    }

    // Up to the limits everything is written and read back.
    TempDir temp;
    {
        JsonFileSettingsStore store(temp.path(), "vantrel");
        ASSERT_TRUE(store.setString("menubar.clockPattern", longest));
        // 200 full-length texts still fit in the file, where the 300 above did not.
        ASSERT_TRUE(store.set("calendars.selected", json(std::vector<std::string>(200, longest))));
        ASSERT_TRUE(store.setBool(std::string(limit, 'k'), true));
    }
    JsonFileSettingsStore again(temp.path(), "vantrel");
    EXPECT_EQ(again.stringValue("menubar.clockPattern"), longest);
    EXPECT_EQ(again.object("calendars.selected")->size(), 200u);
    EXPECT_TRUE(corruptCopies(temp.path()).empty());
}

// A hand edit that puts a control character into a text: reported once, read
// as missing (its default applies), and the file keeps it through writes of
// other keys until the setting itself is written.
TEST(SettingsStoreTest, AValueWithAControlCharacterInTheFileIsReportedNotReadAndKept)
{
    TempDir temp;
    {
        std::ofstream(temp.path() / "vantrel.json") << R"({"menubar.clock.pattern": "HH\u0000mm", "x": 1})";
    }
    Problems problems;
    JsonFileSettingsStore store(temp.path(), "vantrel", problems.handler());
    store.registerDefaults({{"menubar.clock.pattern", ""}});
    EXPECT_EQ(store.stringValue("menubar.clock.pattern"), "");
    // The value is missing from the stored values although the file still has it.
    EXPECT_EQ(store.storedValues(), (json{{"x", 1}}));
    ASSERT_EQ(problems.lines.size(), 1u);
    EXPECT_NE(problems.lines[0].find("the value of menubar.clock.pattern holds a control character"), std::string::npos)
        << problems.lines[0];

    ASSERT_TRUE(store.setInt("x", 2));
    // Reads the same bad value again, which must not be reported a second time.
    store.reload();
    EXPECT_EQ(problems.lines.size(), 1u);
    // The write of x was merged into the file's contents. Writing out only what the store holds in
    // memory would have lost the unread value.
    EXPECT_EQ(json::parse(readFile(temp.path() / "vantrel.json")),
              (json{{"menubar.clock.pattern", std::string("HH\0mm", 5)}, {"x", 2}}));

    // Storing the key itself is what finally replaces the bad value.
    ASSERT_TRUE(store.setString("menubar.clock.pattern", "HH:mm"));
    EXPECT_EQ(store.stringValue("menubar.clock.pattern"), "HH:mm");
    EXPECT_EQ(json::parse(readFile(temp.path() / "vantrel.json"))["menubar.clock.pattern"], "HH:mm");
}

// Another process holding the suite's lock (as `flock .vantrel.json.lock
// sleep 25` does) while the lock is taken here by the test.
class HeldLock {
public:
    // An flock lock belongs to the open file description, so a lock taken through this separate
    // open also blocks other users in the same process.
    explicit HeldLock(const fs::path& lockFile) : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_GE(fd_, 0);
        // Without LOCK_NB, a lock already held elsewhere would hang the test instead of failing
        // it.
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~HeldLock() { release(); }
    void release()
    {
        // Closing the descriptor gives up the lock. The -1 below lets the destructor follow an
        // explicit release without closing twice.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The running application saves in the background: a change made while
// another process holds the lock is seen at once, kept in memory, tried
// again after growing delays (no waiting anywhere) and saved when the lock
// is free; the wait is said once in the log.
TEST(SettingsStoreTest, ABackgroundSaveNeverWaitsForAHeldLockAndSavesWhenItIsFree)
{
    TempDir temp;
    Problems problems;
    // Saves run only when the test drives this executor, and the delays pass on its fake clock. It
    // is declared before the store that posts to it, so it outlives the store.
    ManualExecutor saver;
    JsonFileSettingsStore store(temp.path(), "vantrel", problems.handler());
    // Written before background saving is switched on, so the file already exists for the
    // comparisons below.
    ASSERT_TRUE(store.setBool("allowURLCommands", true));
    store.saveInBackground(saver);
    std::vector<std::string> heard;
    auto subscription = store.observe(
        [&](const SettingsChange& change) { heard.insert(heard.end(), change.keys.begin(), change.keys.end()); });
    const fs::path file = temp.path() / "vantrel.json";
    const std::string fileBefore = readFile(file);

    HeldLock held(temp.path() / ".vantrel.json.lock");
    test::StderrCapture capture;
    // Success here means that the change was accepted in memory. The file is written later, and
    // hasUnsavedChanges tells the difference.
    ASSERT_TRUE(store.setString("appearanceTheme", "dark"));
    EXPECT_EQ(store.stringValue("appearanceTheme"), "dark");
    EXPECT_EQ(heard, std::vector<std::string>{"appearanceTheme"});
    EXPECT_TRUE(store.hasUnsavedChanges());

    saver.runUntilIdle(); // the first try finds the lock taken
    EXPECT_EQ(readFile(file), fileBefore);
    ASSERT_TRUE(store.setString("accentTheme", "green")); // joins the waiting save
    // The lock is held through all of these five seconds. The log is compared as a whole below, so
    // a message repeated at each try would fail the test.
    saver.advance(std::chrono::seconds(5));
    EXPECT_EQ(readFile(file), fileBefore);
    EXPECT_EQ(saver.pendingCount(), 1u) << "one retry waits, however many changes";
    EXPECT_EQ(capture.text(), "settings: another process holds " + (temp.path() / ".vantrel.json.lock").string() +
                                  "; the change is kept and saved when it lets go\n");

    held.release();
    // Goes straight to the time of the waiting retry, whatever its delay has grown to.
    saver.advanceToNext();
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_EQ(json::parse(readFile(file)),
              (json{{"allowURLCommands", true}, {"appearanceTheme", "dark"}, {"accentTheme", "green"}}));
    EXPECT_NE(capture.text().find("settings: saved after waiting for"), std::string::npos) << capture.text();
    EXPECT_EQ(saver.pendingCount(), 0u);
    EXPECT_EQ(problems.lines, std::vector<std::string>{});
    // Each key was heard once, when it was set. Saving it later gives no second notice.
    EXPECT_EQ(heard, (std::vector<std::string>{"appearanceTheme", "accentTheme"}));
}

// The retries are bounded: after the limit one problem line says the change
// is kept, nothing more runs, and the next change saves it.
TEST(SettingsStoreTest, ABackgroundSaveGivesUpAfterItsLimitAndTheNextChangeSavesIt)
{
    TempDir temp;
    Problems problems;
    ManualExecutor saver;
    JsonFileSettingsStore store(temp.path(), "vantrel", problems.handler());
    store.saveInBackground(saver);
    {
        // The lock lasts until the end of this block, so it is free when the next change is made.
        HeldLock held(temp.path() / ".vantrel.json.lock");
        test::StderrCapture capture;
        ASSERT_TRUE(store.setBool("hasSeenWelcome", true));
        int runs = static_cast<int>(saver.runUntilIdle());
        // Jumps from retry to retry. The loop ends only because the store stops queueing new ones.
        while (saver.pendingCount() > 0)
            runs += static_cast<int>(saver.advanceToNext());
        // A retry queued just before the limit may still run up to one longest delay after it, so
        // that delay is added to the bound.
        EXPECT_LE(saver.clock()->now(),
                  JsonFileSettingsStore::saveRetryLimit + JsonFileSettingsStore::saveRetryMaximum);
        EXPECT_LT(runs, 50);
        ASSERT_EQ(problems.lines.size(), 1u);
        // The match stops at the first digit of the time, so the exact total is left open.
        EXPECT_NE(problems.lines[0].find("stayed locked by another process for 6"), std::string::npos)
            << problems.lines[0];
        EXPECT_EQ(store.boolValue("hasSeenWelcome"), true);
        EXPECT_TRUE(store.hasUnsavedChanges());
    }
    // The save started by this change also carries the one that was given up, as the two keys in
    // the file show.
    ASSERT_TRUE(store.setBool("allowURLCommands", true));
    saver.runUntilIdle();
    EXPECT_EQ(json::parse(readFile(temp.path() / "vantrel.json")),
              (json{{"allowURLCommands", true}, {"hasSeenWelcome", true}}));
}

// Without a saver (the command line) a write waits for a held lock, but only
// so long; the change stays in memory and synchronize() saves it later.
TEST(SettingsStoreTest, AWriteWaitsForAHeldLockOnlyABoundedTime)
{
    TempDir temp;
    JsonFileSettingsStore store(temp.path(), "vantrel", [](const std::string&) {});
    std::chrono::milliseconds slept{0};
    store.setLockWait({std::chrono::seconds(3), [&](std::chrono::milliseconds step) { slept += step; }});
    HeldLock held(temp.path() / ".vantrel.json.lock");
    const SettingsWriteResult result = store.setBool("allowURLCommands", true);
    // The false means not saved, which differs from a refused write: here the value stays in
    // memory and can be saved later.
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("another process holds it"), std::string::npos) << result.error;
    EXPECT_EQ(slept, std::chrono::seconds(3));
    EXPECT_EQ(store.boolValue("allowURLCommands"), true);
    EXPECT_FALSE(fs::exists(temp.path() / "vantrel.json"));
    // Has to come before synchronize, which needs the same lock.
    held.release();
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(json::parse(readFile(temp.path() / "vantrel.json")), (json{{"allowURLCommands", true}}));
}

TEST(SettingsStoreTest, SuitesAreSeparateFiles)
{
    TempDir temp;
    JsonFileSettingsStore main(temp.path(), "vantrel");
    // The suite name becomes the file name, so this store has a file, and values, of its own.
    JsonFileSettingsStore sample(temp.path(), "vantrel.sample");
    ASSERT_TRUE(sample.setBool("hasSeenWelcome", true));
    EXPECT_EQ(main.boolValue("hasSeenWelcome"), std::nullopt);
    EXPECT_TRUE(fs::exists(temp.path() / "vantrel.sample.json"));
}

struct CorruptCase {
    // Also used as the test's name suffix, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    std::string bytes;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// CorruptCase. It keeps the damaged bytes out of the test output.
void PrintTo(const CorruptCase& c, std::ostream* os)
{
    *os << c.name;
}

class CorruptFileTest : public testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptFileTest, IsSetAsideReportedOnceAndReadsAsEmpty)
{
    TempDir temp;
    fs::path file = temp.path() / "vantrel.json";
    // The damage is in place before the store is opened.
    writeFile(file, GetParam().bytes);

    Problems problems;
    JsonFileSettingsStore store(temp.path(), "vantrel", problems.handler());
    store.registerDefaults({{"appearanceTheme", "system"}});
    EXPECT_EQ(store.storedValues(), json::object());
    EXPECT_EQ(store.stringValue("appearanceTheme"), "system");
    ASSERT_EQ(problems.lines.size(), 1u);
    EXPECT_NE(problems.lines[0].find("vantrel.json"), std::string::npos);

    auto copies = corruptCopies(temp.path());
    ASSERT_EQ(copies.size(), 1u);
    // The copy must hold the very bytes of the damaged file, so that nothing a user wrote is lost.
    EXPECT_EQ(readFile(copies[0]), GetParam().bytes);
    EXPECT_FALSE(fs::exists(file));

    // The next write starts a good file and reports nothing more.
    ASSERT_TRUE(store.setString("appearanceTheme", "dark"));
    // Reads the newly written file, which must bring neither another report nor another copy.
    store.reload();
    EXPECT_EQ(json::parse(readFile(file)), (json{{"appearanceTheme", "dark"}}));
    EXPECT_EQ(problems.lines.size(), 1u);
    EXPECT_EQ(corruptCopies(temp.path()).size(), 1u);
}

// The array is valid JSON but not an object at the top level, and the UTF-8 case is well formed
// apart from one byte. Both count as damage, just like text that does not parse.
INSTANTIATE_TEST_SUITE_P(Damage, CorruptFileTest,
                         testing::Values(CorruptCase{"Truncated", "{\n  \"allowURLCommands\": tr"},
                                         CorruptCase{"NotJson", "allowURLCommands=true\n"},
                                         CorruptCase{"Array", "[true, false]"}, CorruptCase{"Empty", ""},
                                         CorruptCase{"BadUtf8", "{\"a\": \"\xff\"}"}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(SettingsStoreTest, CorruptFileFoundAtWriteTimeIsSetAsideBeforeTheWrite)
{
    TempDir temp;
    JsonFileSettingsStore store(temp.path(), "vantrel", [](const std::string&) {});
    // Damaged after the store was opened, so it can be noticed only when the write looks at the
    // file again.
    writeFile(temp.path() / "vantrel.json", "{oops");
    ASSERT_TRUE(store.setBool("hasSeenWelcome", true));
    EXPECT_EQ(json::parse(readFile(temp.path() / "vantrel.json")), (json{{"hasSeenWelcome", true}}));
    ASSERT_EQ(corruptCopies(temp.path()).size(), 1u);
    EXPECT_EQ(readFile(corruptCopies(temp.path())[0]), "{oops");
}

TEST(SettingsStoreTest, FailedWriteKeepsTheValueInMemoryAndRetriesLater)
{
    TempDir temp;
    fs::path blocker = temp.path() / "config";
    // A plain file in place of a directory stops even the superuser, which missing permissions
    // would not.
    writeFile(blocker, "not a directory"); // the settings directory cannot be created
    Problems problems;
    JsonFileSettingsStore store(blocker / "vantrel", "vantrel", problems.handler());

    auto result = store.setString("appearanceTheme", "dark");
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("config"), std::string::npos) << result.error;
    EXPECT_EQ(store.stringValue("appearanceTheme"), "dark");
    EXPECT_FALSE(store.synchronize());

    // With the obstacle gone, synchronize creates the directories and saves the value kept in
    // memory, without another set.
    fs::remove(blocker);
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(json::parse(readFile(blocker / "vantrel" / "vantrel.json")), (json{{"appearanceTheme", "dark"}}));
}

TEST(SettingsStoreTest, UnreadableFileIsNeverOverwritten)
{
    TempDir temp;
    // A directory where the file should be: it cannot be read as a file,
    // whatever the user's privileges.
    fs::create_directories(temp.path() / "vantrel.json" / "inside");
    Problems problems;
    JsonFileSettingsStore store(temp.path(), "vantrel", problems.handler());
    EXPECT_EQ(problems.lines.size(), 1u);
    // The store cannot tell what the file holds, so it refuses to write at all.
    auto result = store.setBool("allowURLCommands", true);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("cannot read"), std::string::npos) << result.error;
    EXPECT_TRUE(fs::is_directory(temp.path() / "vantrel.json" / "inside"));
    // Being unreadable is not the same as being damaged, so nothing is set aside.
    EXPECT_TRUE(corruptCopies(temp.path()).empty());
}

TEST(SettingsStoreTest, ReadOnlyDirectoryFailsClearlyAndLosesNothing)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser; the command-line test covers this as another user";
    }
    TempDir temp;
    {
        JsonFileSettingsStore store(temp.path(), "vantrel");
        ASSERT_TRUE(store.setBool("allowURLCommands", true));
    }
    std::string before = readFile(temp.path() / "vantrel.json");
    // The file can still be read, but without write permission nothing can be created or renamed
    // in the directory.
    fs::permissions(temp.path(), fs::perms::owner_read | fs::perms::owner_exec);
    JsonFileSettingsStore store(temp.path(), "vantrel", [](const std::string&) {});
    EXPECT_FALSE(store.setString("appearanceTheme", "dark"));
    fs::permissions(temp.path(), fs::perms::owner_all);
    EXPECT_EQ(readFile(temp.path() / "vantrel.json"), before);
}

// --- Two writers ------------------------------------------------------------

TEST(SettingsStoreTest, TwoProcessesWritingDifferentKeysKeepBoth)
{
    TempDir temp;
    constexpr int writers = 2;
    constexpr int keysEach = 40;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        // Each child has its own memory and its own store, so only the lock and the merge on disk
        // can keep the other's keys.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            {
                // The inner block destroys the store before _exit, which runs no destructors. For
                // the same reason the child does not delete the shared temporary directory, and it
                // never goes on into the rest of the test.
                JsonFileSettingsStore store(temp.path(), "vantrel", [](const std::string&) {});
                for (int k = 0; k < keysEach; ++k) {
                    if (!store.setInt("writer" + std::to_string(w) + "." + std::to_string(k), k)) {
                        ++failures;
                    }
                }
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that crashed did not exit normally and fails here. One with a failed write exits
        // with 1 and fails on the next check.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    json onDisk = json::parse(readFile(temp.path() / "vantrel.json"));
    // 2 writers with 40 keys each make 80, so a single lost write shows in the count.
    EXPECT_EQ(onDisk.size(), static_cast<std::size_t>(writers * keysEach));
    for (int w = 0; w < writers; ++w) {
        for (int k = 0; k < keysEach; ++k) {
            // A missing key gives -1, which no written value equals.
            EXPECT_EQ(onDisk.value("writer" + std::to_string(w) + "." + std::to_string(k), -1), k);
        }
    }
}

TEST(SettingsStoreTest, TwoStoresInOneProcessWritingFromThreadsKeepBoth)
{
    TempDir temp;
    // Both stores open the same file but hold their values separately. A write that put out only
    // its own memory would drop the other's keys, and fewer than 30 + 30 would remain.
    JsonFileSettingsStore first(temp.path(), "vantrel");
    JsonFileSettingsStore second(temp.path(), "vantrel");
    std::thread a([&] {
        for (int k = 0; k < 30; ++k) {
            (void)first.setInt("a" + std::to_string(k), k);
        }
    });
    std::thread b([&] {
        for (int k = 0; k < 30; ++k) {
            (void)second.setInt("b" + std::to_string(k), k);
        }
    });
    a.join();
    b.join();
    EXPECT_EQ(json::parse(readFile(temp.path() / "vantrel.json")).size(), 60u);
}

// --- The file watch ---------------------------------------------------------

TEST(SettingsStoreTest, WatchSeesChangesMadeByAnotherWriter)
{
    TempDir temp;
    JsonFileSettingsStore app(temp.path(), "vantrel");
    app.registerDefaults({{"allowURLCommands", false}});

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SettingsChange> heard;
    auto subscription = app.observe([&](const SettingsChange& change) {
        // The notice may arrive on another thread than the test's, so the list is guarded by the
        // mutex.
        std::lock_guard lock(mutex);
        heard.push_back(change);
        changed.notify_all();
    });
    // Started before the other store writes, so that its change cannot be missed.
    ASSERT_TRUE(app.startWatching());

    JsonFileSettingsStore commandLine(temp.path(), "vantrel");
    ASSERT_TRUE(commandLine.setBool("allowURLCommands", true));

    std::unique_lock lock(mutex);
    // The predicate covers a notice that came before the wait as well as a spurious wake-up. The
    // ten seconds only bound a failing run.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0].keys, std::vector<std::string>{"allowURLCommands"});
    EXPECT_TRUE(heard[0].external);
    EXPECT_EQ(app.boolValue("allowURLCommands"), true);
    // Released first, so that a callback waiting for the mutex can finish while the watch is
    // stopped.
    lock.unlock();
    app.stopWatching();
}

TEST(SettingsStoreTest, WatchDoesNotEchoOwnWrites)
{
    TempDir temp;
    JsonFileSettingsStore app(temp.path(), "vantrel");
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SettingsChange> heard;
    auto subscription = app.observe([&](const SettingsChange& change) {
        std::lock_guard lock(mutex);
        heard.push_back(change);
        changed.notify_all();
    });
    ASSERT_TRUE(app.startWatching());
    ASSERT_TRUE(app.setString("own", "x"));

    // Events are read in order: once the other writer's change arrives, the
    // echo of our own write has been handled too.
    JsonFileSettingsStore other(temp.path(), "vantrel");
    // A change to the same key by the other store, which found the value in the file when it
    // opened.
    ASSERT_TRUE(other.remove("own"));

    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return heard.size() >= 2; }));
    // Exactly two notices: the store's own write and the other's removal. An echo of the first
    // would have come in between and made three.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[0].external);
    EXPECT_EQ(heard[1].keys, std::vector<std::string>{"own"});
    EXPECT_TRUE(heard[1].external);
    EXPECT_EQ(app.object("own"), std::nullopt);
    lock.unlock();
    app.stopWatching();
}

// --- Seeded random files ----------------------------------------------------

TEST(SettingsStoreTest, RandomFileContentsNeverCrashAndNeverLoseBytes)
{
    TempDir temp;
    // The seed is fixed and the C++ standard defines this generator's output, so each run works
    // through the same sequence of numbers.
    std::mt19937 random(20261214);
    const std::string valid = R"({"allowURLCommands": true, "list": [1, 2.5, "x"], "nested": {"a": null}})";
    // Mostly characters that mean something in JSON, so that edits often give almost valid files,
    // along with bytes that can break UTF-8.
    const std::string alphabet = "{}[]\":,.0123456789eE+-truefalsnl \n\t\\u\xff\xc3\xa9";
    for (int round = 0; round < 200; ++round) {
        std::string bytes = valid;
        int edits = 1 + static_cast<int>(random() % 6);
        // Between one and six edits. The loop stops once nothing is left, because a remainder by a
        // size of zero is undefined.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            std::size_t at = random() % bytes.size();
            switch (random() % 3) {
            case 0:
                bytes[at] = alphabet[random() % alphabet.size()];
                break;
            case 1:
                // erase shortens the count at the end of the string, so no bounds check is needed.
                bytes.erase(at, 1 + random() % 4);
                break;
            default:
                // Cuts the file off at this point, which leaves nothing when the position is 0.
                bytes.resize(at);
                break;
            }
        }
        // A directory for each round keeps the set-aside copies apart, so exactly one can be
        // expected.
        fs::path dir = temp.path() / std::to_string(round);
        writeFile(dir / "vantrel.json", bytes);
        JsonFileSettingsStore store(dir, "vantrel", [](const std::string&) {});
        // With exceptions turned off, the parser returns a discarded value for bad text. It serves
        // as the judge: the store must accept just what parses to an object.
        json parsed = json::parse(bytes, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) {
            EXPECT_EQ(store.storedValues(), parsed);
            EXPECT_TRUE(corruptCopies(dir).empty());
        } else {
            EXPECT_EQ(store.storedValues(), json::object());
            auto copies = corruptCopies(dir);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(readFile(copies[0]), bytes);
        }
        // Whatever the file looked like, the store must be able to write afterwards.
        EXPECT_TRUE(store.setBool("after", true));
    }
}

TEST(SettingsStoreTest, DefaultDirectoryFollowsXdgConfigHomeOnlyWhenAbsolute)
{
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // Copied, because setenv may overwrite or free the text that getenv pointed to.
    std::string savedXdg = oldXdg ? oldXdg : "";
    std::string savedHome = oldHome ? oldHome : "";

    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    EXPECT_EQ(JsonFileSettingsStore::defaultDirectory(), fs::path("/xdg/config/vantrel"));
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // A relative path is treated as if the variable were not set, so the directory falls back to
    // .config under HOME.
    EXPECT_EQ(JsonFileSettingsStore::defaultDirectory(), fs::path("/home/someone/.config/vantrel"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(JsonFileSettingsStore::defaultDirectory(), fs::path("/home/someone/.config/vantrel"));

    // The environment is shared with the other tests in this process. The old pointers are only
    // compared with null here, so a variable that was not set is removed again instead of being
    // left with a value.
    oldXdg ? ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    oldHome ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
