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

using quorvel::testing::historiesDirectory;
using quorvel::testing::historyBundle;

/// Clones `bundle` into `repository`, made without `git init`; a failing clone fails the test.
inline void cloneHistory(const TemporaryRepository& repository, const fs::path& bundle) {
    repository.git("clone -q " + quote(bundle.string()) + " .");
}

} // namespace quorvel::git::testing
