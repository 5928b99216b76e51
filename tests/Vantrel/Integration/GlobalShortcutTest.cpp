/*
 * Pins down how a stored shortcut becomes an X11 key grab: static tables turn key codes and
 * modifier masks into X11 values, and a live GlobalShortcut over in-memory settings does the
 * grabbing. The table tests need no display. The live test branches on the Qt platform plugin,
 * because the grab is expected to succeed only under xcb.
 */
#include "Vantrel/Integration/GlobalShortcut.h"
#include "Platform/MemorySettingsStore.h"
#include "support/QtTestApplication.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

TEST(GlobalShortcutTest, KeyCodesMapToX11Keysyms)
{
    // Code 0 is a real key, the letter a, so an unknown key has to come back as nullopt and not as
    // zero.
    const std::pair<int, std::optional<std::uint32_t>> rows[] = {
        {ToggleShortcut::keyCodeC, 0x63}, // c
        {0, 0x61},                        // a
        {29, 0x30},                       // 0
        {43, 0x2c},                       // ,
        {36, 0xff0d},                     // Return
        {49, 0x20},                       // Space
        {122, 0xffbe},                    // F1
        {111, 0xffc9},                    // F12
        {82, 0xffb0},                     // keypad 0
        {123, 0xff51},                    // Left
        {117, 0xffff},                    // forward delete
        {10, std::nullopt},               // no such key
    };
    for (const auto& [code, keysym] : rows)
        EXPECT_EQ(GlobalShortcut::x11Keysym(code), keysym) << code;
}

TEST(GlobalShortcutTest, ModifiersFollowTheDesktopConvention)
{
    // The default Control-Shift-C is Super+Shift+C.
    EXPECT_EQ(GlobalShortcut::x11Modifiers(ToggleShortcut::defaultShortcut.modifiers),
              GlobalShortcut::mod4Mask | GlobalShortcut::shiftMask);
    // Command becomes Control and Option becomes Mod1, while Control itself moves to Mod4.
    EXPECT_EQ(GlobalShortcut::x11Modifiers(ToggleShortcut::commandMask | ToggleShortcut::optionMask),
              GlobalShortcut::controlMask | GlobalShortcut::mod1Mask);
    // X11 matches a grab's modifiers exactly, so each state of Caps Lock (2) and Num Lock (16,
    // passed in) needs its own grab: 1, 3, 17 and 19 for Shift alone.
    EXPECT_EQ(GlobalShortcut::lockCombinations(GlobalShortcut::shiftMask, 16),
              (std::vector<std::uint16_t>{1, 1 | 2, 1 | 16, 1 | 2 | 16}));
}

TEST(GlobalShortcutTest, WithoutX11NothingIsGrabbed)
{
    // The program's application runs offscreen in the tests.
    MemorySettingsStore settings;
    int activations = 0;
    GlobalShortcut shortcut(settings, [&] { ++activations; });
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Run by hand under an X server (QT_QPA_PLATFORM=xcb): the grab takes.
        EXPECT_TRUE(shortcut.start());
        EXPECT_TRUE(shortcut.isGrabbed());
        // Clearing the setting must release the grab without a call to the shortcut itself.
        ToggleShortcut::set(settings, std::nullopt);
        QCoreApplication::processEvents();
        EXPECT_FALSE(shortcut.isGrabbed());
        return;
    }
    EXPECT_FALSE(shortcut.start());
    EXPECT_FALSE(shortcut.isGrabbed());
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
