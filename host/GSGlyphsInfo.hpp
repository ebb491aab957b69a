#pragma once

// Glyph information: which code points a glyph name stands for, and the label colours.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>

namespace quorvel::host {

struct GSGlyphInfo {
    std::string name;
    /// Code points as upper-case hexadecimal texts of at least four digits ("0041"), primary first.
    std::vector<std::string> unicodes;

    std::optional<std::string> unicode() const {
        return unicodes.empty() ? std::nullopt : std::optional(unicodes.front());
    }
    bool operator==(const GSGlyphInfo&) const = default;
};

class GSGlyphsInfo {
public:
    static const GSGlyphsInfo& sharedManager();

    /// Information for a name of the glyph list, or a "uniXXXX" / "uXXXX[XX]" name; nothing for other names.
    std::optional<GSGlyphInfo> glyphInfoForName(std::string_view name) const;

    /// The twelve label colours, indexed by colour-label number 0 to 11.
    static const std::vector<QColor>& labelColors();

    /// The host's text form of a code point: upper-case hexadecimal, at least four digits.
    static std::string hexCodePoint(std::uint32_t codePoint);
    /// A code point read from hexadecimal text (at most eight digits; upper case only when asked).
    static std::optional<std::uint32_t> parseCodePoint(std::string_view digits, bool upperCaseOnly = false);

private:
    GSGlyphsInfo() = default;
};

} // namespace quorvel::host
