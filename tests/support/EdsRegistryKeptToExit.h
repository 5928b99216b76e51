#pragma once

// The calendar registry of a test program, held from the first test to the
// end of the process. EDS hands the living registry to every store, so none
// is finalised before exit; finalising one is what leaves GLib's 8 bytes per
// proxy behind (tests/sanitizers/lsan.supp). Without that leak a program that
// reaches no other library leak needs no suppression, and can unwind
// allocations by frame pointers under AddressSanitizer (tests/CMakeLists.txt).
//
// The registry is made here, on the main thread, so its notices (calendars
// added, changed or removed) go to the main thread's GLib context, which no
// test runs: only for programs whose tests do not wait on such notices, and
// do not stop the registry service. Register it after the bus:
//
//   [[maybe_unused]] const auto* const registry =
//       ::testing::AddGlobalTestEnvironment(new EdsRegistryKeptToExit);

#include <gtest/gtest.h>
#include <libedataserver/libedataserver.h>

#include <cstdlib>
#include <string>

namespace vantrel {

class EdsRegistryKeptToExit : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (kept_ != nullptr)
            return;
        // A GIO module newer than the machine's module cache is loaded at
        // once when the registry first asks for the settings backend, and
        // GLib leaks it (tests/sanitizers/lsan.supp): whether that happens
        // depends on the machine. This process needs no module (its settings
        // backend is GLib's own, in memory), so it loads none. (The calendar
        // services the bus starts get the environment the bus was started
        // with, and keep theirs.)
        const char* home = std::getenv("HOME");
        ASSERT_NE(home, nullptr);
        setenv("GIO_MODULE_DIR", (std::string(home) + "/no-gio-modules").c_str(), 1);
        GError* error = nullptr;
        // GLib's shared session connection ends the process with SIGTERM when
        // the bus goes, and the registry keeps it open until the tests' bus is
        // stopped at the end.
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        ASSERT_NE(bus, nullptr) << error->message;
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        kept_ = e_source_registry_new_sync(nullptr, &error);
        g_object_unref(bus);
        ASSERT_NE(kept_, nullptr) << error->message;
    }

private:
    // Never released, and reachable from here to the end: see above.
    static inline ESourceRegistry* kept_ = nullptr;
};

} // namespace vantrel
