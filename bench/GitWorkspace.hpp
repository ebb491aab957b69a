#pragma once

#include <filesystem>
#include <string>

#include "bench/FontCorpus.hpp"

namespace quorvel::bench {

/// Single quotes for the shell around a text the benchmark built itself.
std::string shellQuoted(const std::string& text);

/// A temporary working tree with a Git configuration of its own, for the `git` runs the benchmarks compare with.
class GitWorkspace {
public:
    GitWorkspace();

    const std::filesystem::path& root() const { return scratch_.path(); }
    std::filesystem::path tree() const { return root() / "tree"; }

    /// Runs `git <arguments>` (built by the benchmark, never from outside text) in `folder`, the working tree when
    /// empty; its standard output. Throws when git fails.
    std::string git(const std::string& arguments, const std::filesystem::path& folder = {}) const;

private:
    ScratchFolder scratch_;
};

} // namespace quorvel::bench
