#pragma once

// Test support: the real Git histories of the shared fixtures, bundles that a test clones into a temporary
// repository. Like the font fixtures they live outside the repository: a test that needs one skips with a message
// when it is absent, and fails instead under CI (CI=true).
//
//     QUORVEL_REQUIRE_HISTORY(bundle, "anton.bundle");
//     TemporaryRepository repository(false);
//     cloneHistory(repository, bundle);

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "testing/TemporaryRepository.hpp"
#include "testing/Fixtures.hpp"

namespace quorvel::git::testing {

/// The fixtures' folder of Git histories: $QUORVEL_HISTORIES, else ../shared/fixtures/histories; none when absent.
inline std::optional<fs::path> historiesDirectory() {
    if (const char* env = std::getenv("QUORVEL_HISTORIES"); env && *env) {
        return fs::path(env);
    }
    auto dir = quorvel::testing::fixturesDirectory();
    std::error_code ec;
    if (!dir || !fs::is_directory(*dir / "histories", ec)) {
        return std::nullopt;
    }
    return *dir / "histories";
}

/// The history bundle `name` (such as "anton.bundle") of the fixtures; none when it is absent.
inline std::optional<fs::path> historyBundle(std::string_view name) {
    auto dir = historiesDirectory();
    std::error_code ec;
    if (!dir || !fs::is_regular_file(*dir / name, ec)) {
        return std::nullopt;
    }
    return *dir / name;
}

/// Clones `bundle` into `repository`, made without `git init`; a failing clone fails the test.
inline void cloneHistory(const TemporaryRepository& repository, const fs::path& bundle) {
    repository.git("clone -q " + quote(bundle.string()) + " .");
}

} // namespace quorvel::git::testing

/// Binds `var` to the history bundle `name`, or skips the test (fails it under CI) when the bundle is absent.
#define QUORVEL_REQUIRE_HISTORY(var, name)                                                                             \
    const auto var##Optional = ::quorvel::git::testing::historyBundle(name);                                           \
    if (!var##Optional) {                                                                                              \
        if (::quorvel::testing::runningUnderCI()) {                                                                    \
            FAIL() << "history fixture " << (name) << " is missing (../shared/fixtures/histories) and CI=true";        \
        }                                                                                                              \
        GTEST_SKIP() << "history fixture " << (name) << " not found (../shared/fixtures/histories); skipping";         \
    }                                                                                                                  \
    const std::filesystem::path& var = *var##Optional
