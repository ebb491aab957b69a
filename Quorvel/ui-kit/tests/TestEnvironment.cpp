/*
 * Calls addWidgetsEnvironment during static initialisation, so before any test runs.
 */
#include "testing/WidgetsEnvironment.hpp"

namespace {

[[maybe_unused]] auto* const environment = quorvel::testing::addWidgetsEnvironment("quorvel-ui-kit-tests");

} // namespace
