#pragma once

// Shared font fixtures and Git histories live outside the repository (../shared/fixtures). Tests that need them
// skip with a message when they are absent, except under CI (CI=true), where a missing fixture is a failure.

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

/// The fixtures' folder of Git histories: $QUORVEL_HISTORIES, else ../shared/fixtures/histories; none when absent.
inline std::optional<std::filesystem::path> historiesDirectory() {
    if (const char* env = std::getenv("QUORVEL_HISTORIES"); env && *env) {
        return std::filesystem::path(env);
    }
    auto dir = fixturesDirectory();
    std::error_code ec;
    if (!dir || !std::filesystem::is_directory(*dir / "histories", ec)) {
        return std::nullopt;
    }
    return *dir / "histories";
}

/// The history bundle `name` (such as "anton.bundle") of the fixtures; none when it is absent.
inline std::optional<std::filesystem::path> historyBundle(std::string_view name) {
    auto dir = historiesDirectory();
    std::error_code ec;
    if (!dir || !std::filesystem::is_regular_file(*dir / name, ec)) {
        return std::nullopt;
    }
    return *dir / name;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace quorvel::testing

/// Binds `var` to the fixtures' font folder, or skips the test (fails it under CI) when the fixtures are absent.
#define QUORVEL_REQUIRE_FONT_FIXTURES(var)                                                                             \
    const auto var##Optional = ::quorvel::testing::fontFixturesDirectory();                                            \
    if (!var##Optional) {                                                                                              \
        if (::quorvel::testing::runningUnderCI()) {                                                                    \
            FAIL() << "font fixtures are missing (../shared/fixtures/glyphs) and CI=true";                             \
        }                                                                                                              \
        GTEST_SKIP() << "font fixtures not found (../shared/fixtures/glyphs); skipping";                               \
    }                                                                                                                  \
    const std::filesystem::path& var = *var##Optional

/// Binds `var` to the history bundle `name`, or skips the test (fails it under CI) when the bundle is absent.
#define QUORVEL_REQUIRE_HISTORY(var, name)                                                                             \
    const auto var##Optional = ::quorvel::testing::historyBundle(name);                                                \
    if (!var##Optional) {                                                                                              \
        if (::quorvel::testing::runningUnderCI()) {                                                                    \
            FAIL() << "history fixture " << (name) << " is missing (../shared/fixtures/histories) and CI=true";        \
        }                                                                                                              \
        GTEST_SKIP() << "history fixture " << (name) << " not found (../shared/fixtures/histories); skipping";         \
    }                                                                                                                  \
    const std::filesystem::path& var = *var##Optional
