/*
 * Checks how SessionBus::isSetUp decides whether there is a session bus, given an address and a
 * runtime directory as arguments instead of taking them from the environment. The fixture prepares
 * directories holding a real socket named bus, a plain file of that name, and nothing. A table
 * then pairs these with addresses.
 */
#include "Platform/SessionBus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using vantrel::SessionBus;
namespace fs = std::filesystem;

namespace {

class SessionBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "vantrel-bus-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the string holds the real path
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "with-socket");
        fs::create_directories(root_ / "with-file");
        fs::create_directories(root_ / "empty");
        std::ofstream(root_ / "with-file" / "bus") << "not a socket";
        socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(socket_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (root_ / "with-socket" / "bus").string();
        // The path field has a small fixed size. Keeping the path strictly shorter leaves one of
        // the zero bytes from the initialisation as its terminator, which copy does not add.
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        // Binding creates the socket file. Nothing listens on it, so a positive answer cannot
        // depend on connecting.
        ASSERT_EQ(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at a failed assertion, and then the socket may
        // still be -1.
        if (socket_ >= 0)
            ::close(socket_);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
    int socket_ = -1;
};

TEST_F(SessionBusTest, IsSetUpByAnAddressOrByTheBusSocketInTheRuntimeDirectory)
{
    // These strings must outlive the table, which keeps only pointers into them.
    const std::string socketDirectory = (root_ / "with-socket").string();
    const std::string fileDirectory = (root_ / "with-file").string();
    const std::string emptyDirectory = (root_ / "empty").string();
    struct Case {
        const char* address;
        const char* runtimeDirectory;
        bool setUp;
    };
    // A given address decides alone, even when the directory has no socket. With a null address,
    // the directory must contain an entry named bus that is a socket; a plain file of that name
    // does not count.
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", nullptr, true},
        {"unix:path=/run/user/1000/bus", emptyDirectory.c_str(), true},
        {nullptr, socketDirectory.c_str(), true},
        {"", socketDirectory.c_str(), true},
        {nullptr, nullptr, false},
        {"", nullptr, false},
        {"", "", false},
        {nullptr, emptyDirectory.c_str(), false},
        {nullptr, fileDirectory.c_str(), false},
        // A relative runtime directory is not one.
        {nullptr, "with-socket", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SessionBus::isSetUp(c.address, c.runtimeDirectory), c.setUp)
            << (c.address ? c.address : "(no address)") << " / "
            << (c.runtimeDirectory ? c.runtimeDirectory : "(no runtime directory)");
}

} // namespace
