#pragma once

// How log lines name a path, document or commit: never in the clear.
//
//     qCInfo(category, "export %s", log::hashed(path.string()).c_str());

#include <string>
#include <string_view>

namespace quorvel::log {

/// "<hash:" and the first 12 hexadecimal digits of the text's SHA-1 ">": lines about one file can be matched
/// without the log showing its name.
[[nodiscard]] std::string hashed(std::string_view text);

} // namespace quorvel::log
