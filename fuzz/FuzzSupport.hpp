#pragma once

// What the fuzz targets share: a broken oracle stops the run with a message, inputs are split at NUL bytes, and
// file-system work happens in one temporary folder per process, emptied for each input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#define QUORVEL_FUZZ_CHECK(condition, message)                                                                       \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "fuzz oracle broken at %s:%d: %s\n", __FILE__, __LINE__, message);                    \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace quorvel::fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

/// The pieces between NUL bytes; at most `limit` pieces, the last one keeping any further NUL bytes.
inline std::vector<std::string_view> splitAtNul(std::string_view input, std::size_t limit) {
    std::vector<std::string_view> pieces;
    while (pieces.size() + 1 < limit) {
        const auto at = input.find('\0');
        if (at == std::string_view::npos) {
            break;
        }
        pieces.push_back(input.substr(0, at));
        input.remove_prefix(at + 1);
    }
    pieces.push_back(input);
    return pieces;
}

/// A folder of this process below the system's temporary folder, made empty.
inline std::filesystem::path emptyScratchFolder(std::string_view name) {
    namespace fs = std::filesystem;
    static const fs::path root = fs::temp_directory_path() / ("quorvel-fuzz-" + std::to_string(::getpid()));
    static const bool registered = [] {
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(root, ec);
        });
        return true;
    }();
    (void)registered;
    const fs::path folder = root / name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder;
}

} // namespace quorvel::fuzz
