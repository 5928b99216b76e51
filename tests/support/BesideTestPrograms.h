#pragma once

// What the build puts beside the test programs (the vantrel program, the
// end-to-end tests' pictures folder), found from the running program's own
// place. The build names each by its path relative to the folder of the test
// programs, so no absolute path of the checkout is compiled into a test: the
// compiler cache then serves a test file to every checkout of the same tree.

#include <filesystem>
#include <string>

namespace vantrel::testsupport {

// `relative` (relative to the folder of the test programs) as an absolute
// path, from the folder of the running program.
inline std::string besideTestPrograms(const char* relative)
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / relative).lexically_normal().string();
}

} // namespace vantrel::testsupport
