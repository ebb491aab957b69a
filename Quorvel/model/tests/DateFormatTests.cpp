/*
 * Pins down the texts that `formatDate` and `formatLongDateAndTime` give for fixed instants.
 * Instants are built in UTC, and locale and time zone are passed in a `DateFormatEnvironment`, so
 * the machine's own settings are not what a test names as its input. Tables of cases cover styles,
 * long dates and week numbers; single checks cover time zones, East Asian words and capital
 * letters.
 */
#include "Quorvel/model/DateFormat.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using namespace std::chrono;

// Takes its arguments as UTC wall time. A test that names no hour gets noon.
system_clock::time_point at(int y, unsigned m, unsigned d, int h = 12, int min = 0) {
    return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min);
}

TEST(DateFormat, StylesInEnglish) {
    const DateFormatEnvironment us{"en_US", "UTC"};
    const auto date = at(2025, 2, 7, 13, 15);
    struct Case {
        DateFormat format;
        const char* text;
    };
    // One instant, Friday 7 February 2025 at 13:15, in each style. The tabular styles pad to two
    // digits ("07", "02"), and the local clock turns 13 into "01" with a narrow no-break space
    // (U+202F) before "PM".
    const std::vector<Case> cases = {
        {DateFormat::yearExtended, "2025"},
        {DateFormat::yearExtendedMonthExtended, "February 2025"},
        {DateFormat::yearExtendedMonthExtendedDayConversational, "February 7, 2025"},
        {DateFormat::yearTabularMonthTabularDayTabular, "02/07/25"},
        {DateFormat::yearExtendedWeekExtended, "2025, CW 6"},
        {DateFormat::monthTabularDayTabular, "02/07"},
        {DateFormat::weekdayAbbreviated, "Fri"},
        {DateFormat::dayTabular, "07"},
        {DateFormat::hourTabularLocalClockMinutesTabular, "01:15\u202fPM"},
        {DateFormat::hourTabularSinglePeriodClockMinutesTabular, "13:15"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDate(date, c.format, CapitalizationContext::standalone, us), c.text)
            << static_cast<int>(c.format);
    }
    // A German clock has 24 hours of its own.
    EXPECT_EQ(formatDate(date, DateFormat::hourTabularLocalClockMinutesTabular, CapitalizationContext::standalone,
                         {"de_DE", "UTC"}),
              "13:15");
}

// A date with its time as export names carry it: the long date and the standard time, joined by the locale.
TEST(DateFormat, LongDateAndStandardTime) {
    const auto instant = at(2025, 6, 26, 15, 53) + seconds(7);
    struct Case {
        DateFormatEnvironment environment;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{"en_US", "UTC"}, "June 26, 2025 at 3:53:07\u202fPM"},
        {{"en_US", "America/New_York"}, "June 26, 2025 at 11:53:07\u202fAM"},
        {{"de_DE", "UTC"}, "26. Juni 2025 um 15:53:07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment.locale + " " + c.environment.timeZone);
        EXPECT_EQ(formatLongDateAndTime(instant, c.environment), c.text);
    }
}

TEST(DateFormat, WeekYearsAndWeekNumbers) {
    struct Case {
        system_clock::time_point date;
        const char* locale;
        const char* text;
    };
    // The year shown is the one the week belongs to, not the calendar year. 1 January 2021 is a
    // Friday, so its Monday week has three days in 2021, fewer than four, and counts as week 53 of
    // 2020.
    const std::vector<Case> cases = {
        {at(2024, 12, 30), "en_US", "2025, CW 1"}, // US rule: the week holding 1 January
        {at(2024, 12, 30), "de_DE", "2025, CW 1"}, // ISO rule: Monday weeks, four days in the new year
        {at(2021, 1, 1), "de_DE", "2020, CW 53"},
        {at(2025, 2, 14), "de_DE", "2025, CW 7"}, // no leading zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatDate(c.date, DateFormat::yearExtendedWeekExtended, CapitalizationContext::standalone,
                             {c.locale, "UTC"}),
                  c.text)
            << c.locale;
    }
}

TEST(DateFormat, TimeZonesAndEastAsianWords) {
    // 23:30 UTC on the 9th is already 08:30 on the 10th in Tokyo, nine hours ahead.
    const auto late = at(2025, 3, 9, 23, 30);
    EXPECT_EQ(formatDate(late, DateFormat::dayTabular, CapitalizationContext::standalone, {"en_US", "Asia/Tokyo"}),
              "10");
    const auto chinese =
        formatDate(late, DateFormat::weekdayAbbreviated, CapitalizationContext::standalone, {"zh_CN", "UTC"});
    EXPECT_EQ(chinese.find("周"), std::string::npos) << chinese;
    // An empty text would also pass the search above, so it is ruled out here.
    EXPECT_FALSE(chinese.empty());
    // The day must come out as the bare padded number, with no Korean or Japanese day word after
    // it.
    EXPECT_EQ(formatDate(late, DateFormat::dayTabular, CapitalizationContext::standalone, {"ko_KR", "UTC"}), "09");
    EXPECT_EQ(formatDate(late, DateFormat::dayTabular, CapitalizationContext::standalone, {"ja_JP", "UTC"}), "09");
}

TEST(DateFormat, CapitalizationContext) {
    const auto date = at(2025, 2, 7);
    const DateFormatEnvironment french{"fr_FR", "UTC"};
    EXPECT_EQ(formatDate(date, DateFormat::weekdayAbbreviated, CapitalizationContext::middleOfSentence, french),
              "ven.");
    EXPECT_EQ(formatDate(date, DateFormat::weekdayAbbreviated, CapitalizationContext::beginningOfSentence, french),
              "Ven.");
}

} // namespace
} // namespace quorvel
