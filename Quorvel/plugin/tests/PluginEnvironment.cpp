#include "Quorvel/core/tests/ApplicationEnvironment.hpp"

QUORVEL_APPLICATION_TEST_ENVIRONMENT
