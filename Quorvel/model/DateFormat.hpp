#pragma once

// The styles in which the versions palette writes dates and times, localized with ICU.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

enum class DateFormat : std::uint8_t {
    yearExtended,
    yearExtendedMonthExtended,
    yearExtendedMonthExtendedDayConversational,
    yearTabularMonthTabularDayTabular,
    yearExtendedWeekExtended,
    monthTabularDayTabular,
    weekdayAbbreviated,
    dayTabular,
    hourTabularLocalClockMinutesTabular,
    hourTabularSinglePeriodClockMinutesTabular,
};

enum class CapitalizationContext : std::uint8_t {
    unknown,
    standalone,
    listItem,
    beginningOfSentence,
    middleOfSentence
};

/// Where a formatted date is read: an ICU locale name ("en_US", "zh_CN") and an IANA time zone ("Europe/Berlin").
/// Empty names stand for the user's current locale and time zone.
struct DateFormatEnvironment {
    std::string locale;
    std::string timeZone;
};

/// The text of `instant` in `format`. The week-year and 24-hour styles ignore the capitalization context.
std::string formatDate(std::chrono::system_clock::time_point instant, DateFormat format,
                       CapitalizationContext context = CapitalizationContext::standalone,
                       const DateFormatEnvironment& environment = {});

/// The long date and the standard (medium) time of `instant` as the locale joins them ("June 26, 2025 at
/// 3:53:07 PM" in American English).
std::string formatLongDateAndTime(std::chrono::system_clock::time_point instant,
                                  const DateFormatEnvironment& environment = {});

} // namespace quorvel
