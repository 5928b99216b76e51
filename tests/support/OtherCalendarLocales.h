#pragma once
// The locales whose calendar in ICU's own data is not the Gregorian one:
// Thailand's is the Buddhist calendar, Iran's and Afghanistan's the Persian
// one, Saudi Arabia's the Islamic (Umm al-Qura) one. Asked of ICU for every
// locale it has, so that a locale a later ICU adds is tested too.
//
// The C library's names of the few that Debian can generate, for tests that
// start a program in such a locale (ICU reads LANG even when the C library
// lacks the locale, so they need not be generated).

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::testsupport {

inline const std::vector<std::string>& localesWithAnotherCalendar()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> found;
        int32_t count = 0;
        const icu::Locale* locales = icu::Locale::getAvailableLocales(count);
        for (int32_t i = 0; i < count; ++i) {
            UErrorCode status = U_ZERO_ERROR;
            const std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(locales[i], status));
            if (U_SUCCESS(status) && calendar && std::strcmp(calendar->getType(), "gregorian") != 0)
                found.emplace_back(locales[i].getName());
        }
        return found;
    }();
    return names;
}

// Thai (Buddhist), Persian in Iran and Pashto in Afghanistan (Persian), and
// Arabic in Saudi Arabia (Islamic).
inline const std::vector<std::string>& systemLocalesWithAnotherCalendar()
{
    static const std::vector<std::string> names = {"th_TH.UTF-8", "fa_IR.UTF-8", "ps_AF.UTF-8", "ar_SA.UTF-8"};
    return names;
}

} // namespace vantrel::testsupport
