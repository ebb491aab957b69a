/*
 * Turns the bundle version entries of a plugin and its host into one record of build numbers and
 * short version texts, and keeps a process-wide copy of it. Property lists are reduced to optional
 * texts, then to numbers, with zero standing in for whatever is absent or unparsable. The record
 * sits behind a mutex, while the host build is mirrored in an atomic that setCurrent updates
 * alongside it.
 */
#include "Quorvel/core/BuildVersions.hpp"

#include <atomic>
#include <limits>

#include "foundation/Mutex.hpp"
#include "glyphs-format/NumberText.hpp"

namespace quorvel::core {

namespace {

Mutex<BuildVersions>& currentVersions() {
    static Mutex<BuildVersions> versions{BuildVersions{}};
    return versions;
}

// The host build alone, for the question the working diff asks once per glyph badge: no lock, no copy of texts.
std::atomic<std::int64_t>& currentHostVersion() {
    static std::atomic<std::int64_t> version{0};
    return version;
}

// A non-dictionary list, a missing key and a non-string value all give nullopt, so callers cannot
// tell them apart.
std::optional<std::string> text(const PropertyList& info, std::string_view key) {
    const PropertyList* value = info.isDictionary() ? info.find(key) : nullptr;
    if (!value) {
        return std::nullopt;
    }
    if (auto string = value->asString()) {
        return string->str();
    }
    return std::nullopt;
}

} // namespace

std::optional<std::int64_t> parseBuildNumber(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || negative)) {
        text.remove_prefix(1);
    }
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        return std::nullopt; // one sign at most
    }
    constexpr auto maximum = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative range reaches one further than the positive: "-9223372036854775808" is
    // accepted, the same digits without the sign exceed the limit.
    const auto magnitude = number_text::parseUnsigned(text, negative ? maximum + 1 : maximum);
    if (!magnitude) {
        return std::nullopt;
    }
    // Negating while still unsigned avoids signed overflow: for magnitude 2^63, 0 - 2^63 wraps to
    // 2^63, which casts to the int64 minimum.
    return negative ? static_cast<std::int64_t>(0 - *magnitude) : static_cast<std::int64_t>(*magnitude);
}

BuildVersions BuildVersions::read(const PropertyList& pluginInfo, const PropertyList& hostInfo) {
    return fromTexts(text(pluginInfo, "CFBundleVersion"), text(pluginInfo, "CFBundleShortVersionString"),
                     text(hostInfo, "CFBundleVersion"), text(hostInfo, "CFBundleShortVersionString"));
}

BuildVersions BuildVersions::fromTexts(const std::optional<std::string>& pluginVersion,
                                       const std::optional<std::string>& pluginShortVersion,
                                       const std::optional<std::string>& hostVersion,
                                       const std::optional<std::string>& hostShortVersion) {
    const auto number = [](const std::optional<std::string>& value) {
        return value ? parseBuildNumber(*value).value_or(0) : 0;
    };
    return {number(pluginVersion), pluginShortVersion.value_or("0"), number(hostVersion),
            hostShortVersion.value_or("0")};
}

BuildVersions BuildVersions::current() {
    return currentVersions().withLock([](const BuildVersions& versions) { return versions; });
}

void BuildVersions::setCurrent(BuildVersions versions) {
    currentVersions().withLock([&](BuildVersions& stored) {
        // Storing inside the lock keeps concurrent setters from leaving the atomic with one
        // caller's build and the record with another's.
        currentHostVersion().store(versions.hostVersion, std::memory_order_relaxed);
        stored = std::move(versions);
    });
}

bool BuildVersions::hostCanDigest() {
    // Until setCurrent has run this compares against 0.
    return currentHostVersion().load(std::memory_order_relaxed) >= firstDigestingHostBuild;
}

DocumentDigest::Version currentDigestVersion() {
    return {0, BuildVersions::current().hostVersion};
}

} // namespace quorvel::core
