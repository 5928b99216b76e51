#include "Vantrel/Shell/ProcessLocale.h"
#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "Platform/SettingsStoreText.h"
#include "support/CLibraryLocale.h"

#include <gtest/gtest.h>

#include <variant>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Qt's application object sets every category of the C library's locale
// from the environment; the guard does so here. In Pashto the decimal point
// is "٫" (two bytes): after the application's own set-up, a fraction in the
// settings file and in an imported settings file still reads whole.
TEST(ProcessLocaleTest, MachineNumbersReadWholeInALocaleWhoseDecimalPointIsNotAPoint)
{
    testsupport::ScopedCLibraryLocale locale("ps_AF.UTF-8");
    if (!locale.installed())
        GTEST_SKIP() << "no ps_AF.UTF-8 locale (scripts/setup.sh: vantrel_make_locales ps_AF.UTF-8)";
    keepMachineNumbersInTheCLocale();

    const SettingsStoreText stored = SettingsStoreText::parse(R"({"menubar.text.baselineOffset": 1.5})");
    EXPECT_EQ(stored.values.at("menubar.text.baselineOffset"), 1.5);

    const auto imported = SettingsExport::decode(
        R"({"format": "vantrel-settings", "version": 1, "settings": {"menubar.text.baselineOffset": -1.25}})");
    ASSERT_TRUE(std::holds_alternative<SettingsExport>(imported));
    EXPECT_EQ(std::get<SettingsExport>(imported).doubleValue(SettingKey::baselineOffset), -1.25);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
