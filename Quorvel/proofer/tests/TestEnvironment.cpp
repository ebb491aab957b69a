// One widgets application on the offscreen platform for every test, settings in a temporary folder, the user's
// Git configuration out of reach.

#include "testing/ApplicationEnvironment.hpp"

QUORVEL_APPLICATION_TEST_ENVIRONMENT
