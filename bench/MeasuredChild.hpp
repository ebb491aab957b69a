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
    /// `environment`, its standard input empty; none when it cannot start or exits other than with 0.
    static std::optional<MeasuredChild> run(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& folder,
                                            const std::vector<std::string>& environment);
};

} // namespace quorvel::bench
