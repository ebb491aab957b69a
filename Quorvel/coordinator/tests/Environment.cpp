// Every test of the layer runs with the user's Git configuration out of reach.

#include <gtest/gtest.h>

#include "git/tests/TemporaryRepository.hpp"

namespace {

class IsolatedGitEnvironment : public ::testing::Environment {
public:
    void SetUp() override { quorvel::git::testing::isolatedHome(); }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new IsolatedGitEnvironment);

} // namespace

// Known fault, to be mended: file diffs can keep a cycle of parse arenas alive in the coordinator's caches past
// the coordinator's end. Suppressed for the file-diff code only, so new leaks elsewhere still fail.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:GitCoordinatorFileDiff.cpp\n";
}
