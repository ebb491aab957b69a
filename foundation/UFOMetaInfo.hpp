#pragma once

// metainfo.plist of a UFO font source: the format version and the application that wrote the font.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace quorvel::UFO {

struct MetaInfo {
    struct FormatVersion {
        std::uint64_t major = 0;
        /// 0 when the file gives none; only read for major 3 and later.
        std::uint64_t minor = 0;
        friend bool operator==(const FormatVersion&, const FormatVersion&) = default;
    };

    FormatVersion formatVersion;
    std::optional<std::string> creator;

    friend bool operator==(const MetaInfo&, const MetaInfo&) = default;

    /// Reads "formatVersion" (required), "formatVersionMinor" (major 3 and later) and "creator"; other keys are
    /// ignored. Throws DecodingError.
    static MetaInfo decode(const nlohmann::json& coded);
    /// Writes "formatVersionMinor" only for major 3 and later with a minor other than 0, "creator" only when
    /// present.
    nlohmann::json encode() const;
};

void from_json(const nlohmann::json& coded, MetaInfo& value);
void to_json(nlohmann::json& coded, const MetaInfo& value);

} // namespace quorvel::UFO

template <> struct std::hash<quorvel::UFO::MetaInfo> {
    std::size_t operator()(const quorvel::UFO::MetaInfo& value) const noexcept;
};
