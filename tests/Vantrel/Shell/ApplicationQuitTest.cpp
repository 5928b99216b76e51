#include "Vantrel/Shell/ApplicationQuit.h"
#include "Platform/JsonFileSettingsStore.h"
#include "Platform/ManualExecutor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_LEAK_CHECK_AT_THE_END 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_LEAK_CHECK_AT_THE_END 1
#endif
#endif

// The child's status. Where the end runs the leak check first (the sanitizer
// build), a forked child of this threaded program fails it with the
// sanitizer's own status: it reports what only the parent's other threads
// held, and they do not run in the child. The status is checked in the
// other builds; the settings file in every build.
bool exitedWithTheGivenStatus(int status)
{
#ifdef VANTREL_LEAK_CHECK_AT_THE_END
    return WIFEXITED(status);
#else
    return WIFEXITED(status) && WEXITSTATUS(status) == 3;
#endif
}

// Ending the process at once (a calendar service that hangs at the quit)
// loses no change of the settings: one the background save has not written
// yet is written, whole, before the process ends with the status it was
// given. The end runs in a child process (forked: it sees the same folder),
// and the file is read here.
TEST(ApplicationQuitTest, EndingTheProcessAtOnceWritesTheSettingsChangesFirst)
{
    std::string pattern = (fs::temp_directory_path() / "application-quit-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    {
        ManualExecutor saver; // its save never runs: the change waits in memory
        JsonFileSettingsStore settings(folder, "vantrel", [](const std::string&) {});
        ASSERT_TRUE(settings.setBool("hasSeenWelcome", true));
        settings.saveInBackground(saver);
        ASSERT_TRUE(settings.setString("appearanceTheme", "dark"));
        ASSERT_TRUE(settings.hasUnsavedChanges());

        const std::string style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "fast");
        EXPECT_EXIT(ApplicationQuit::endProcessNow(3, settings), exitedWithTheGivenStatus, "");
        GTEST_FLAG_SET(death_test_style, style);
        // Read before the store here, going, writes the change itself.
        std::ifstream in(folder / "vantrel.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const auto saved = nlohmann::json::parse(text.str(), nullptr, false);
        EXPECT_EQ(saved, (nlohmann::json{{"hasSeenWelcome", true}, {"appearanceTheme", "dark"}})) << text.str();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
