#pragma once

#include <string_view>

namespace quorvel {

/// The plug-in's bundle identifier: the root of its folder names, keys and notification identifiers.
inline constexpr std::string_view bundleIdentifier = "org.quorvel.Quorvel";

} // namespace quorvel
