#pragma once
// ICU's default locale for the tests that sort, word or format text without
// naming a locale: set for as long as a guard lives, then put back.

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace vantrel::testsupport {

class ScopedDefaultLocale {
public:
    explicit ScopedDefaultLocale(const char* name) : saved_(icu::Locale::getDefault()) { set(icu::Locale(name)); }
    ~ScopedDefaultLocale() { set(saved_); }
    ScopedDefaultLocale(const ScopedDefaultLocale&) = delete;
    ScopedDefaultLocale& operator=(const ScopedDefaultLocale&) = delete;

private:
    static void set(const icu::Locale& locale)
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(locale, status);
    }

    icu::Locale saved_;
};

// A fixture whose tests run with US English as the default locale, whatever
// the machine's locale is.
class UsEnglishDefaultLocaleTest : public ::testing::Test {
private:
    ScopedDefaultLocale locale_{"en_US"};
};

} // namespace vantrel::testsupport
