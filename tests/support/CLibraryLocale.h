#pragma once
// The C library's locale (and C++'s global one) for as long as a guard
// lives, then put back. tolower, toupper and the other <cctype> functions
// follow it; Qt's application object sets it from the environment (LANG,
// LC_ALL) when it starts, so code under test may meet any of them.

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

namespace vantrel::testsupport {

class ScopedCLibraryLocale {
public:
    explicit ScopedCLibraryLocale(const char* name) : savedC_(std::setlocale(LC_ALL, nullptr))
    {
        try {
            std::locale::global(std::locale(name));
            installed_ = true;
        } catch (const std::runtime_error&) {
            installed_ = false;
        }
    }
    ~ScopedCLibraryLocale()
    {
        std::locale::global(savedCpp_);
        std::setlocale(LC_ALL, savedC_.c_str());
    }
    ScopedCLibraryLocale(const ScopedCLibraryLocale&) = delete;
    ScopedCLibraryLocale& operator=(const ScopedCLibraryLocale&) = delete;

    // False when the machine has no such locale (see scripts/setup.sh's
    // vantrel_make_locales); the locale is then unchanged.
    bool installed() const { return installed_; }

private:
    std::locale savedCpp_;
    std::string savedC_;
    bool installed_ = false;
};

} // namespace vantrel::testsupport
