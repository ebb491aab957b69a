#pragma once

namespace quorvel::git {

/// The three places where a file of a status row can live.
enum class StatusArea { head, index, workingTree };

} // namespace quorvel::git
