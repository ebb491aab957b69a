#pragma once

// The build numbers and short versions of the plug-in and of the host, read from their bundles' information
// property lists when the plug-in object is made. The current value is process-wide and may be replaced (a new
// plug-in object, a test); readers always see the value in force at the time of the call.
//
//     BuildVersions::setCurrent(BuildVersions::read(pluginInfo, hostInfo));
//     if (BuildVersions::current().hostVersion >= 3332) { ... }

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Quorvel/model/DocumentDigest.hpp"
#include "plist/PropertyList.hpp"

namespace quorvel::core {

struct BuildVersions {
    /// The first host build whose writers give stable file representations for digests.
    static constexpr std::int64_t firstDigestingHostBuild = 3332;

    std::int64_t bundleVersion = 0;
    std::string bundleVersionString = "0";
    std::int64_t hostVersion = 0;
    std::string hostVersionString = "0";

    friend bool operator==(const BuildVersions&, const BuildVersions&) = default;

    /// Reads "CFBundleVersion" and "CFBundleShortVersionString" of both information dictionaries; a missing or
    /// unusable value gives 0 and "0". Never throws.
    static BuildVersions read(const PropertyList& pluginInfo, const PropertyList& hostInfo);
    /// The same from the four values as texts (none when missing or not text).
    static BuildVersions fromTexts(const std::optional<std::string>& pluginVersion,
                                   const std::optional<std::string>& pluginShortVersion,
                                   const std::optional<std::string>& hostVersion,
                                   const std::optional<std::string>& hostShortVersion);

    /// The values in force; all zero until the plug-in sets them.
    static BuildVersions current();
    static void setCurrent(BuildVersions versions);

    /// Whether the host in force writes glyphs in a form digests can compare.
    static bool hostCanDigest();
};

/// A whole text as a signed 64-bit decimal integer: an optional "+" or "-", then only the digits 0 to 9. Empty
/// text, any other character and overflow give nothing.
[[nodiscard]] std::optional<std::int64_t> parseBuildNumber(std::string_view text);

/// The version stamped on HEAD digests: format 0, writer = the host build number in force now.
[[nodiscard]] DocumentDigest::Version currentDigestVersion();

} // namespace quorvel::core
