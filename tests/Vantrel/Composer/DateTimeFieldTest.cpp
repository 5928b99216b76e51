#include "Vantrel/Composer/DateTimeField.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// ICU patterns become Qt display formats that read the same: fields by their
// width, text kept as text (quotes, apostrophes, letters), fields an editor
// cannot show left out without a gap.
TEST(DateTimeFieldTest, DisplayFormatsReadLikeTheirPatterns)
{
    struct Case {
        const char* pattern;
        const char* text;
    };
    const Case cases[] = {
        {"EEE, MMM d, y, h:mm a", "Tue, Dec 15, 2026, 8:05 PM"},
        {"EEEE, MMMM d", "Tuesday, December 15"},
        {"LLL y", "Dec 2026"},
        {"dd.MM.yy HH:mm:ss", "15.12.26 20:05:09"},
        {"d 'de' MMM 'de' y", "15 de Dec de 2026"},
        {"y年M月d日(EEE) H:mm", "2026年12月15日(Tue) 20:05"},
        {"H:mm 'ч'.", "20:05 ч."},
        {"h 'o''clock' a", "8 o'clock PM"},
        {"''yy", "'26"},
        {"'''x' y", "'x 2026"},
        {"hh:mm a", "08:05 PM"},
        {"K:mm a", "8:05 PM"},
        {"G y", "2026"},
        {"y G", "2026"},
        {"HH:mm zzzz", "20:05"},
        {"ccc d", "Tue 15"},
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime at(QDate(2026, 12, 15), QTime(20, 5, 9), Qt::UTC);
    for (const Case& c : cases)
        EXPECT_EQ(english.toString(at, DateTimeField::qtFormat(c.pattern)).toStdString(), c.text)
            << c.pattern << " -> " << DateTimeField::qtFormat(c.pattern).toStdString();
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
