#pragma once

// The non-empty lines of a text, such as the output of a git command, for comparing with a list.
//
//     EXPECT_EQ(ids(records), quorvel::testing::lines(repository.git("log --format=%H")));

#include <sstream>
#include <string>
#include <vector>

namespace quorvel::testing {

/// The lines of `text` without their line feeds, empty lines left out.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            result.push_back(line);
        }
    }
    return result;
}

} // namespace quorvel::testing
