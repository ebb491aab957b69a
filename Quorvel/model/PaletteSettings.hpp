#pragma once

// The settings types of the versions palette and its profile pictures, as the preferences store and publish them.

#include "Quorvel/model/DateFormat.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

enum class Grouping : std::uint8_t { year, month, week, day };

std::string_view rawValue(Grouping grouping);
std::optional<Grouping> groupingFromRawValue(std::string_view text);

/// Row spacing of the versions palette: three named spacings or a custom factor limited to -0.5 … 1.0.
struct RowSpacing {
    enum class Kind : std::uint8_t { custom, tight, normal, relaxed };
    Kind kind = Kind::normal;
    double custom = 0; // only for Kind::custom

    static RowSpacing tight() { return {Kind::tight, 0}; }
    static RowSpacing normal() { return {Kind::normal, 0}; }
    static RowSpacing relaxed() { return {Kind::relaxed, 0}; }
    static RowSpacing customValue(double value);

    std::string rawValue() const;
    static std::optional<RowSpacing> fromRawValue(std::string_view text);

    friend bool operator==(const RowSpacing&, const RowSpacing&) = default;
};

struct DateTimeSetting {
    bool isShowingDate = true;
    bool isShowingTime = false;
    bool enforce24HourTime = true;
    friend bool operator==(const DateTimeSetting&, const DateTimeSetting&) = default;
};

/// A font as the palette asks for it; the view turns it into a real font. The family is empty for the system
/// font; `width` is the value of the width axis (wdth, in percent), `features` OpenType feature settings.
struct FontDescription {
    std::string family;
    double pointSize = 0;
    double width = 100;
    bool monospaced = false;
    std::map<std::string, int> features;
    friend bool operator==(const FontDescription&, const FontDescription&) = default;
};

struct RecordFormat {
    double baseSize = 0;
    FontDescription subjectFont;
    FontDescription glyphNameFont;
    FontDescription unicodeCodePointFont;
    FontDescription codeVoiceFont;
    FontDescription dateTimeFont;
    friend bool operator==(const RecordFormat&, const RecordFormat&) = default;
};

struct SectionFormat {
    double baseFontSize = 0;
    friend bool operator==(const SectionFormat&, const SectionFormat&) = default;
};

struct TableFormat {
    std::optional<DateFormat> sectionDateFormat;
    std::optional<DateFormat> recordDateFormat;
    DateFormat recordTimeFormat = DateFormat::hourTabularSinglePeriodClockMinutesTabular;
    bool dateIsVisible = true;
    bool timeIsVisible = false;
    friend bool operator==(const TableFormat&, const TableFormat&) = default;

    /// The date formats follow the grouping, the time format and visibility the date/time setting.
    static TableFormat make(std::optional<Grouping> grouping, const DateTimeSetting& setting);
};

enum class PaletteViewColorLabelOption : int { glyph = 1, layer = 2, glyphAndLayer = 3 };

std::optional<PaletteViewColorLabelOption> paletteViewColorLabelOptionFromRawValue(std::int64_t raw);

struct ProfilePicture {
    enum class ImageStyle : int { normal = 0, monochrome = 1, colorCoded = 2 };
    enum class Size : int { small = -1, medium = 0, large = 1 };
};

} // namespace quorvel
