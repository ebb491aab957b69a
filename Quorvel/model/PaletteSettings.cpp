/*
 * Converts palette settings to and from their raw forms and works out which date and time formats
 * a table uses. Readers return none for raw values they don't recognise, but a custom row spacing
 * outside its range is clamped rather than refused. TableFormat::make combines the grouping with
 * the date and time setting, so that records leave out what their section heading already says.
 */
#include "Quorvel/model/PaletteSettings.hpp"

#include "Quorvel/model/NumberText.hpp"

#include <algorithm>

namespace quorvel {

std::string_view rawValue(Grouping grouping) {
    switch (grouping) {
    case Grouping::year:
        return "year";
    case Grouping::month:
        return "month";
    case Grouping::week:
        return "week";
    case Grouping::day:
        return "day";
    }
    return "month";
}

std::optional<Grouping> groupingFromRawValue(std::string_view text) {
    for (Grouping grouping : {Grouping::year, Grouping::month, Grouping::week, Grouping::day}) {
        if (rawValue(grouping) == text) {
            return grouping;
        }
    }
    return std::nullopt;
}

// Keeps a spacing within -0.5 to 1.0, so 3 becomes 1.0. Numbers read by fromRawValue pass through
// here as well.
RowSpacing RowSpacing::customValue(double value) {
    return {Kind::custom, std::clamp(value, -0.5, 1.0)};
}

std::string RowSpacing::rawValue() const {
    switch (kind) {
    case Kind::tight:
        return "tight";
    case Kind::normal:
        return "normal";
    case Kind::relaxed:
        return "relaxed";
    // Custom has no word of its own; its number is the text, which fromRawValue tries after the
    // three words.
    case Kind::custom:
        break;
    }
    return shortestDecimalText(custom);
}

std::optional<RowSpacing> RowSpacing::fromRawValue(std::string_view text) {
    if (text == "tight") {
        return tight();
    }
    if (text == "normal") {
        return normal();
    }
    if (text == "relaxed") {
        return relaxed();
    }
    if (const auto number = parseFiniteDouble(text)) {
        return customValue(*number);
    }
    return std::nullopt;
}

TableFormat TableFormat::make(std::optional<Grouping> grouping, const DateTimeSetting& setting) {
    TableFormat format;
    if (!grouping) {
        format.recordDateFormat = DateFormat::yearTabularMonthTabularDayTabular;
    } else {
        switch (*grouping) {
        case Grouping::year:
            format.sectionDateFormat = DateFormat::yearExtended;
            format.recordDateFormat = DateFormat::monthTabularDayTabular;
            break;
        case Grouping::month:
            format.sectionDateFormat = DateFormat::yearExtendedMonthExtended;
            format.recordDateFormat = DateFormat::dayTabular;
            break;
        case Grouping::week:
            format.sectionDateFormat = DateFormat::yearExtendedWeekExtended;
            format.recordDateFormat = DateFormat::weekdayAbbreviated;
            break;
        case Grouping::day:
            // The record date format keeps its default here, as dateIsVisible turns out false for
            // this grouping.
            format.sectionDateFormat = DateFormat::yearExtendedMonthExtendedDayConversational;
            break;
        }
    }
    format.recordTimeFormat = setting.enforce24HourTime ? DateFormat::hourTabularSinglePeriodClockMinutesTabular
                                                        : DateFormat::hourTabularLocalClockMinutesTabular;
    // An empty optional differs from any value, so ungrouped records show their date whenever the
    // setting does.
    format.dateIsVisible = setting.isShowingDate && grouping != Grouping::day;
    // The time depends on the date setting too: with dates off it stays hidden even if times are
    // on.
    format.timeIsVisible = setting.isShowingDate && setting.isShowingTime;
    return format;
}

std::optional<PaletteViewColorLabelOption> paletteViewColorLabelOptionFromRawValue(std::int64_t raw) {
    if (raw >= 1 && raw <= 3) {
        return static_cast<PaletteViewColorLabelOption>(raw);
    }
    return std::nullopt;
}

} // namespace quorvel
