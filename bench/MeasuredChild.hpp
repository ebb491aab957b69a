#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::bench {

/// What a child process cost: wall seconds, processor seconds (user and system, its threads included) and peak
/// resident bytes of the whole process, with its standard output.
struct MeasuredChild {
    double seconds = 0;
    double processorSeconds = 0;
    double peakBytes = 0;
    std::string output;

    /// Runs `arguments` (the benchmark's own words, the program found on the path) in `folder` with exactly
    /// `environment`, or this process's when none, and `input` on its standard input; none when it cannot start or
    /// exits other than with 0.
    static std::optional<MeasuredChild> run(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& folder,
                                            const std::optional<std::vector<std::string>>& environment,
                                            const std::string& input = {});
};

} // namespace quorvel::bench
