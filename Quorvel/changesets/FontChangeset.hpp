#pragma once

// FontChangeset: which glyphs, and which layers of them, one commit added or modified in one font file, with
// the colour label each had before. Plain values; `encode`/`decode` give the only stored form (a cache file).
//
//     FontChangeset changeset;
//     changeset.glyphs["a"] = {{Status::modified, Color(15)}, {{LayerID("m1"), {Status::added, Color(15)}}}};
//     std::vector<std::uint8_t> bytes = changeset.encode();          // never fails
//     FontChangeset again = FontChangeset::decode(bytes);           // throws FontChangeset::DecodingError
//
// Layer ids shaped like UUIDs are matched without regard to letter case (a cache file gives them back upper
// case while a font may write them lower case): the layers are keyed by LayerID.

#include "Quorvel/model/LayerID.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "git/OID.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel {

struct FontChangeset {
    enum class Status : std::uint8_t { added = 2, modified = 3 };
    /// Nothing for any raw value other than 2 and 3.
    [[nodiscard]] static std::optional<Status> status(int rawValue) noexcept;

    /// 0 to 11: a colour label of the host; any other value: no label.
    struct Color {
        std::uint8_t rawValue = 15;
        constexpr Color() = default;
        constexpr explicit Color(std::uint8_t raw) : rawValue(raw) {}
        [[nodiscard]] constexpr bool isLabel() const noexcept { return rawValue <= 11; }
        static constexpr std::uint8_t none = 15;
        static constexpr std::uint8_t ufo = 14;
        friend bool operator==(Color, Color) = default;
    };

    struct Info {
        Status status = Status::added;
        Color sourceColor;
        friend bool operator==(const Info&, const Info&) = default;
    };

    /// LayerID matches UUID-shaped ids without regard to case.
    using Layers = std::unordered_map<LayerID, Info>;

    struct Glyph {
        Info info;
        /// Keyed by layer id (Glyphs) or layer name (UFO, "" for the default layer).
        Layers layers;
        friend bool operator==(const Glyph& a, const Glyph& b);
    };

    struct ID {
        git::OID commitOID;
        RelativeFilePath filePath;
        friend bool operator==(const ID&, const ID&) = default;
        /// SHA-1 over the commit id's 20 bytes and the path's UTF-8 text.
        [[nodiscard]] std::array<std::uint8_t, 20> digest() const;
        /// The digest in 40 lower-case hexadecimal digits.
        [[nodiscard]] std::string digestText() const;
    };

    class DecodingError;

    std::unordered_map<std::string, Glyph> glyphs;

    friend bool operator==(const FontChangeset&, const FontChangeset&) = default;

    /// The bytes of the cache file. Colours above 15 are written as 15 (no label). Texts that cannot be read
    /// back (see `isEncodable`) are written unchanged; callers that store the bytes check first.
    [[nodiscard]] std::vector<std::uint8_t> encode() const;
    /// Whether `decode(encode())` gives this changeset back: every glyph name non-empty, and every name and
    /// layer id valid UTF-8 without a NUL byte.
    [[nodiscard]] bool isEncodable() const noexcept;
    /// The whole changeset, or a DecodingError; never part of one. The file's end check (its length and a
    /// checksum) is tested before anything else is read. A text of the text table longer than the encoder shares
    /// (64 bytes) is an invalidStringValue, and a glyph whose layers would take more memory than the bytes read so
    /// far allow is outOfProportion: work and memory stay in proportion to the file.
    [[nodiscard]] static FontChangeset decode(std::span<const std::uint8_t> data);
    /// Appends the end check to the bytes of a file of the current version (what `encode` ends with), so that
    /// tests and the fuzz target can hand the decoder sections of their own making.
    static void appendEndCheck(std::vector<std::uint8_t>& bytes);
    /// The version byte `encode` writes; files of lower versions are outdated.
    static constexpr std::uint8_t currentVersion = 2;
    /// Bytes of the end check: the length of what precedes it (4 bytes, little-endian) and the first 8 bytes of
    /// its SHA-1 digest.
    static constexpr std::size_t endCheckSize = 12;

    /// A rough count of the bytes the value holds in memory (the cost in the memory cache).
    [[nodiscard]] std::int64_t memoryCost() const noexcept;
};

class FontChangeset::DecodingError : public std::exception {
public:
    enum class Kind : std::uint8_t {
        outdatedVersion,
        unsupportedVersion,
        illegalValueTag,
        textOffsetOutOfBounds,
        patternsOffsetOutOfBounds,
        missingVersion,
        invalidUUIDValue,
        invalidStringValue,
        tooManyTextValues,
        unterminatedTextSection,
        patternCountOutOfBounds,
        tooManyPatterns,
        invalidGlyphName,
        missingInfo,
        missingTextOffset,
        missingPatternsOffset,
        contentPastEnd,
        /// The file is shorter, or longer, than its end check says: a truncated or appended-to file.
        lengthMismatch,
        /// The bytes do not give the checksum of the end check.
        checksumMismatch,
        /// The changeset would take more memory than the bytes read allow (a multiple of them): no encoder wrote
        /// the file.
        outOfProportion,
    };

    explicit DecodingError(Kind kind, std::uint8_t byte = 0, int offset = 0, int limit = 0);

    Kind kind() const noexcept { return kind_; }
    /// The version byte (outdatedVersion, unsupportedVersion) or the tag (illegalValueTag).
    std::uint8_t byte() const noexcept { return byte_; }
    int offset() const noexcept { return offset_; }
    int limit() const noexcept { return limit_; }
    const char* what() const noexcept override { return message_.c_str(); }
    friend bool operator==(const DecodingError& a, const DecodingError& b) noexcept {
        return a.kind_ == b.kind_ && a.byte_ == b.byte_ && a.offset_ == b.offset_ && a.limit_ == b.limit_;
    }

private:
    Kind kind_;
    std::uint8_t byte_;
    int offset_;
    int limit_;
    std::string message_;
};

} // namespace quorvel

template <> struct std::hash<quorvel::FontChangeset::ID> {
    std::size_t operator()(const quorvel::FontChangeset::ID& id) const noexcept;
};
