/*
 * Formats instants as localised text through ICU. An empty locale or zone in the environment
 * selects the system default. The short formats map to a skeleton, which ICU turns into a locale's
 * pattern; the resulting formatter is cached and used under a lock, and the text is then adjusted
 * for weeks, weekdays and days. The long date and time takes a separate path with a new formatter
 * for each call.
 */
#include "Quorvel/model/DateFormat.hpp"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace quorvel {

namespace {

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The piece must not be empty, since an empty one would be found at the same place without end.
// Matching whole UTF-8 characters by bytes cannot hit the middle of another character.
void removeAll(std::string& text, std::string_view piece) {
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
        text.erase(at, piece.size());
    }
}

// A skeleton names the fields and their widths, while order, separators and literal text come from
// the locale. "jj" takes the locale's preferred hour cycle, so 23:05 may read 11:05 PM; "HH" asks
// for the 24-hour clock everywhere.
const char* skeletonOf(DateFormat format) {
    switch (format) {
    case DateFormat::yearExtended:
        return "y";
    case DateFormat::yearExtendedMonthExtended:
        return "yMMMM";
    case DateFormat::yearExtendedMonthExtendedDayConversational:
        return "yMMMMd";
    case DateFormat::yearTabularMonthTabularDayTabular:
        return "yyMMdd";
    case DateFormat::yearExtendedWeekExtended:
        return "Y"; // the week-numbering year; the week is added separately
    case DateFormat::monthTabularDayTabular:
        return "MMdd";
    case DateFormat::weekdayAbbreviated:
        return "EEE";
    case DateFormat::dayTabular:
        return "dd";
    case DateFormat::hourTabularLocalClockMinutesTabular:
        return "jjmm";
    case DateFormat::hourTabularSinglePeriodClockMinutesTabular:
        return "HHmm";
    }
    // Reached only by a value outside the enumerators.
    return "y";
}

UDisplayContext icuContext(CapitalizationContext context) {
    switch (context) {
    case CapitalizationContext::unknown:
        return UDISPCTX_CAPITALIZATION_NONE;
    case CapitalizationContext::standalone:
        return UDISPCTX_CAPITALIZATION_FOR_STANDALONE;
    case CapitalizationContext::listItem:
        return UDISPCTX_CAPITALIZATION_FOR_UI_LIST_OR_MENU;
    case CapitalizationContext::beginningOfSentence:
        return UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE;
    case CapitalizationContext::middleOfSentence:
        return UDISPCTX_CAPITALIZATION_FOR_MIDDLE_OF_SENTENCE;
    }
    return UDISPCTX_CAPITALIZATION_NONE;
}

// Building a pattern from a skeleton costs far more than formatting, so formatters are kept per locale, zone,
// style and context. ICU formatters change their calendar while formatting; the lock serialises their use.
class FormatterCache {
public:
    // Runs the body on the cached formatter while holding the lock. The body must not call back
    // into the cache, because the mutex is not recursive, and must not keep the formatter
    // reference for later use. The result is returned by value.
    template <typename Body>
    auto with(const icu::Locale& locale, const icu::TimeZone& zone, DateFormat format, CapitalizationContext context,
              Body&& body) {
        icu::UnicodeString zoneID;
        zone.getID(zoneID);
        // Each argument that shapes the formatter is part of the key, as in "de_DE|Europe/Berlin|"
        // followed by the two enumerator numbers. A new parameter of make() has to be added here
        // too, or calls would share the wrong formatter.
        const std::string key = std::string(locale.getName()) + '|' + toUtf8(zoneID) + '|' +
                                std::to_string(static_cast<int>(format)) + '|' +
                                std::to_string(static_cast<int>(context));
        std::lock_guard lock(mutex_);
        auto& formatter = formatters_[key];
        // A new key starts with a null pointer. If make() throws, the null stays in the map and
        // the next call with that key tries again.
        if (!formatter) {
            formatter = make(locale, zone, format, context);
        }
        return body(*formatter);
    }

private:
    static std::unique_ptr<icu::SimpleDateFormat> make(const icu::Locale& locale, const icu::TimeZone& zone,
                                                       DateFormat format, CapitalizationContext context) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status)) {
            throw std::runtime_error("cannot create a date pattern generator");
        }
        // Matching all field lengths keeps the widths the skeleton asks for, so "dd" stays two
        // digits where the locale's own pattern has one.
        const icu::UnicodeString pattern =
            generator->getBestPattern(icu::UnicodeString(skeletonOf(format)), UDATPG_MATCH_ALL_FIELDS_LENGTH, status);
        auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        // ICU calls do nothing once the status holds a failure, so this check also covers the
        // pattern lookup above.
        if (U_FAILURE(status)) {
            throw std::runtime_error("cannot create a date formatter");
        }
        formatter->setTimeZone(zone);
        // These two formats ignore the capitalisation context, though it still separates their
        // cache entries.
        if (format != DateFormat::yearExtendedWeekExtended &&
            format != DateFormat::hourTabularSinglePeriodClockMinutesTabular) {
            formatter->setContext(icuContext(context), status);
        }
        return formatter;
    }

    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formatters_;
};

FormatterCache& cache() {
    static FormatterCache instance;
    return instance;
}

// The locale decides which day starts a week and how many days the first week needs. 1 January
// 2021 is in week 53 for Germany and week 1 for the United States; the "Y" skeleton follows the
// same rules, giving 2020 and 2021 respectively.
std::string weekText(UDate date, const icu::Locale& locale, const icu::TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, locale, status));
    calendar->setTime(date, status);
    const int32_t week = calendar->get(UCAL_WEEK_OF_YEAR, status);
    std::unique_ptr<icu::NumberFormat> number(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status)) {
        // Without a number formatter the week is written in plain ASCII digits instead of the
        // locale's.
        return std::to_string(week);
    }
    number->setGroupingUsed(false);
    icu::UnicodeString text;
    number->format(week, text);
    return toUtf8(text);
}

// The "DateFormat" string table; English is the only language compiled in.
std::string yearAndWeek(const std::string& year, const std::string& week) {
    return year + ", CW " + week;
}

icu::Locale localeOf(const DateFormatEnvironment& environment) {
    return environment.locale.empty() ? icu::Locale::getDefault() : icu::Locale(environment.locale.c_str());
}

// The caller owns the zone. For an ID it does not know, ICU returns an unknown zone that behaves
// like GMT, not null.
std::unique_ptr<icu::TimeZone> timeZoneOf(const DateFormatEnvironment& environment) {
    return std::unique_ptr<icu::TimeZone>(environment.timeZone.empty()
                                              ? icu::TimeZone::createDefault()
                                              : icu::TimeZone::createTimeZone(environment.timeZone.c_str()));
}

UDate icuDate(std::chrono::system_clock::time_point instant) {
    return std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(instant.time_since_epoch()).count();
}

} // namespace

std::string formatLongDateAndTime(std::chrono::system_clock::time_point instant,
                                  const DateFormatEnvironment& environment) {
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kLong, icu::DateFormat::kMedium, localeOf(environment)));
    if (!formatter) {
        throw std::runtime_error("cannot create a date formatter");
    }
    // The formatter takes ownership of the zone, hence the release.
    formatter->adoptTimeZone(timeZoneOf(environment).release());
    icu::UnicodeString out;
    formatter->format(icuDate(instant), out);
    return toUtf8(out);
}

std::string formatDate(std::chrono::system_clock::time_point instant, DateFormat format, CapitalizationContext context,
                       const DateFormatEnvironment& environment) {
    const icu::Locale locale = localeOf(environment);
    const auto zone = timeZoneOf(environment);
    const UDate date = icuDate(instant);

    // The text is copied out as UTF-8 while the lock is held; the steps after this work on that
    // copy without it.
    std::string text = cache().with(locale, *zone, format, context, [&](icu::SimpleDateFormat& formatter) {
        icu::UnicodeString out;
        formatter.format(date, out);
        return toUtf8(out);
    });
    switch (format) {
    case DateFormat::yearExtendedWeekExtended:
        return yearAndWeek(text, weekText(date, locale, *zone));
    case DateFormat::weekdayAbbreviated:
        // Chinese abbreviations carry a "week" prefix in simplified or traditional script; "周一" is
        // cut to "一".
        removeAll(text, "周");
        removeAll(text, "週");
        break;
    case DateFormat::dayTabular:
        // Korean and East Asian patterns add a "day" character after the number; "05日" is cut to
        // "05".
        removeAll(text, "일");
        removeAll(text, "日");
        break;
    default:
        break;
    }
    return text;
}

} // namespace quorvel
