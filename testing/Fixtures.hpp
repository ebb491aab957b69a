#pragma once

// Shared font fixtures live outside the repository (../shared/fixtures). Tests that need them skip with a
// message when the folder is absent, except under CI (CI=true), where a missing folder is a failure.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quorvel::testing {

/// The fixtures folder: $QUORVEL_FIXTURES, else ../shared/fixtures beside the source tree; none when absent.
inline std::optional<std::filesystem::path> fixturesDirectory() {
    namespace fs = std::filesystem;
    fs::path dir;
    if (const char* env = std::getenv("QUORVEL_FIXTURES"); env && *env) {
        dir = env;
    } else {
        dir = fs::path(QUORVEL_SOURCE_DIR).parent_path() / "shared" / "fixtures";
    }
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        return std::nullopt;
    }
    return dir;
}

/// The folder of real font sources inside the fixtures.
inline std::optional<std::filesystem::path> fontFixturesDirectory() {
    auto dir = fixturesDirectory();
    if (!dir) {
        return std::nullopt;
    }
    return *dir / "glyphs";
}

inline bool runningUnderCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace quorvel::testing

/// Binds `var` to the fixtures' font folder, or skips the test (fails it under CI) when the fixtures are absent.
#define QUORVEL_REQUIRE_FONT_FIXTURES(var)                                                                         \
    const auto var##Optional = ::quorvel::testing::fontFixturesDirectory();                                        \
    if (!var##Optional) {                                                                                          \
        if (::quorvel::testing::runningUnderCI()) {                                                                \
            FAIL() << "font fixtures are missing (../shared/fixtures/glyphs) and CI=true";                        \
        }                                                                                                          \
        GTEST_SKIP() << "font fixtures not found (../shared/fixtures/glyphs); skipping";                          \
    }                                                                                                              \
    const std::filesystem::path& var = *var##Optional
