#pragma once

// The host's sample texts write a glyph as "/name" (optionally closed by one space) and a slash as "//". Font
// Proofer needs plain characters: the conversion puts each referenced glyph's character of the open font in
// place of its reference.
//
//     SampleTextConversion conversion(*openFont);        // one per menu build: names resolve once per run
//     const auto text = conversion.convert("/a/b //");    // "ab /"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorvel::host {
class GSFont;
}

namespace quorvel::proofer {

/// The one-character UTF-8 text of a glyph's code point; none for 0, a surrogate or anything above U+10FFFF.
[[nodiscard]] std::optional<std::string> characterText(std::uint32_t codePoint);

class SampleTextConversion {
public:
    /// The font must outlive the conversion. Main thread.
    explicit SampleTextConversion(const host::GSFont& font) : font_(font) {}

    /// The text with every reference replaced; the text between references is kept.
    [[nodiscard]] std::string convert(std::string_view text);

    /// The replacement of one reference's key (the glyph name, or "/" for a doubled slash).
    [[nodiscard]] std::string replacement(const std::string& key);

    /// How many names were resolved against the font (tests: each key at most once per run).
    int fontLookups() const { return fontLookups_; }

private:
    const host::GSFont& font_;
    std::unordered_map<std::string, std::string> nameCache_;
    int fontLookups_ = 0;
};

} // namespace quorvel::proofer
