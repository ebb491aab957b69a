// Runs the fuzz target named first once over each file given after it, or each file inside a folder given (in name
// order): the regression inputs of the target, replayed by CTest without libFuzzer.

#include "fuzz/RegressionTargets.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const auto& targets = quorvel::fuzz::regressionTargets;
    const auto target = std::find_if(targets.begin(), targets.end(), [&](const auto& candidate) {
        return argc > 1 && candidate.name == argv[1];
    });
    if (target == targets.end()) {
        std::fprintf(stderr, "usage: %s <fuzz target> <input file or folder>...\n", argv[0]);
        return 2;
    }
    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        const fs::path given(argv[i]);
        std::error_code ec;
        if (fs::is_directory(given, ec)) {
            for (const auto& entry : fs::directory_iterator(given)) {
                if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
                    inputs.push_back(entry.path());
                }
            }
        } else if (fs::exists(given, ec)) {
            inputs.push_back(given);
        } else {
            // A target whose fuzzing has found nothing yet has no folder of regressions.
            std::fprintf(stderr, "no regression inputs at %s\n", argv[i]);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::fprintf(stderr, "running %s (%zu bytes)\n", path.filename().c_str(), bytes.size());
        // A copy of exactly the input's size, so that AddressSanitizer sees a read past its end.
        std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        target->testOneInput(data.empty() ? nullptr : data.data(), data.size());
    }
    std::fprintf(stderr, "%zu inputs ran\n", inputs.size());
    return 0;
}
