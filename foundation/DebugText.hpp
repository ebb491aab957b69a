#pragma once

// The one way the engine shows a text in diagnostics and debug descriptions: in double quotes, as a program
// would write it as a string literal, so that control characters and quotes stay visible.

#include <string>
#include <string_view>

namespace quorvel {

/// The text in double quotes; `"` and `\` are escaped, "\n", "\r", "\t" and "\0" keep their short escapes and
/// every other control character (below U+0020, and U+007F) is written as "\u{hex}". Other bytes, ill-formed
/// UTF-8 included, pass unchanged.
std::string debugQuoted(std::string_view text);

} // namespace quorvel
