#pragma once

// The ignore rules added to every repository the plug-in opens (and written as the .gitignore of a repository
// it creates): folder clutter of macOS, the host's interface state and autosaved copies, what interrupted saves
// left, Python caches.

#include <string_view>

namespace quorvel {

/// 73 lines, each ended by a line feed.
std::string_view builtInIgnoreRules();

} // namespace quorvel
