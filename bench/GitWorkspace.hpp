#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

    /// The environment `git` runs in: this process's, with the workspace's home and configuration and without the
    /// variables that would point git elsewhere.
    std::vector<std::string> environment() const;

private:
    /// The variables the workspace sets, as name and value.
    std::vector<std::pair<std::string, std::string>> settings() const;


    ScratchFolder scratch_;
};

} // namespace quorvel::bench
