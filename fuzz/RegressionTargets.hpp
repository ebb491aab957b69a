#pragma once

// The fuzz targets the regression program replays, each by its name (fuzz/CMakeLists.txt writes the table).

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel::fuzz {

struct RegressionTarget {
    std::string_view name;
    int (*testOneInput)(const std::uint8_t* data, std::size_t size);
};

extern const std::vector<RegressionTarget> regressionTargets;

} // namespace quorvel::fuzz
