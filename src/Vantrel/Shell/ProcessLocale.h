#pragma once

namespace vantrel {

// Puts the C library's numbers back in the "C" locale, once the application
// object has set every category of it from the environment (Qt's does).
//
// Numbers of machine text (the settings file's 1.5, an imported settings
// file's) are read by the C library's rules: the JSON reader takes the
// locale's decimal point, and in a locale whose decimal point is not "."
// (Pashto's "٫", two bytes) it would read 1.5 as 1. Nothing shown to the user
// takes the C library's numbers: ICU and Qt format them in the user's own
// locale. Call it on the main thread right after making the application
// object, before any other thread reads a number.
void keepMachineNumbersInTheCLocale();

} // namespace vantrel
