#pragma once

// The font files and font-package members the plug-in recognises, told apart by their names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/FilePath.hpp"

namespace quorvel {

enum class WellKnownFileType : std::uint8_t {
    glyphs,
    glyphspackage,
    glyphspackageGlyphs,
    glyph,
    glyphspackageFontInfo,
    glyphspackageOrder,
    ufo,
    ufoz,
    glif,
    ufoMetaInfo,
    ufoLayerContents,
    ufoGlyphsContents,
    designspace,
};

/// Every kind, in declaration order.
inline constexpr std::array<WellKnownFileType, 13> allWellKnownFileTypes{
    WellKnownFileType::glyphs,
    WellKnownFileType::glyphspackage,
    WellKnownFileType::glyphspackageGlyphs,
    WellKnownFileType::glyph,
    WellKnownFileType::glyphspackageFontInfo,
    WellKnownFileType::glyphspackageOrder,
    WellKnownFileType::ufo,
    WellKnownFileType::ufoz,
    WellKnownFileType::glif,
    WellKnownFileType::ufoMetaInfo,
    WellKnownFileType::ufoLayerContents,
    WellKnownFileType::ufoGlyphsContents,
    WellKnownFileType::designspace,
};

/// The most bytes a package's order file ("order.plist") is read with. A font holds at most 65,535 glyphs, whose
/// names fit in a few megabytes; a larger file is refused unread (it took minutes to parse).
inline constexpr std::size_t maximumGlyphOrderBytes = std::size_t{16} << 20;

/// The text form ("glyphs", "glyphspackage/glyphs", "ufo/glyphs/contents", …).
std::string_view toString(WellKnownFileType type) noexcept;
/// The kind whose text form is exactly the text.
std::optional<WellKnownFileType> wellKnownFileTypeFromString(std::string_view text) noexcept;

/// The coded form is the text form; decoding any other value throws DecodingError (data corrupted).
void to_json(nlohmann::json& coded, WellKnownFileType type);
void from_json(const nlohmann::json& coded, WellKnownFileType& type);

/// Whether the path's last one to three names match the kind's rule (case-sensitive, nothing resolved).
bool matchesNameRule(WellKnownFileType type, const FilePath& path) noexcept;
/// The first kind, in declaration order, whose rule the path matches.
std::optional<WellKnownFileType> wellKnownFileType(const FilePath& path) noexcept;

/// Whether the path matches the kind's rule and the disk confirms it: a package must hold its font-info or
/// metainfo file, a package's glyphs folder must be a folder, every other kind a file that is not a folder.
bool fileConforms(const AbsoluteFilePath& path, WellKnownFileType type);

} // namespace quorvel
