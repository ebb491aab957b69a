// Every test of the layer runs with the user's Git configuration out of reach.

#include <gtest/gtest.h>

#include "testing/TemporaryRepository.hpp"

namespace {

class IsolatedGitEnvironment : public ::testing::Environment {
public:
    void SetUp() override { quorvel::git::testing::isolatedHome(); }
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new IsolatedGitEnvironment);

} // namespace
