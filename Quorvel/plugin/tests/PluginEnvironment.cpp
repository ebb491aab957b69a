/*
 * Expands one macro that supplies the application environment for the plug-in's tests.
 */
#include "testing/ApplicationEnvironment.hpp"

QUORVEL_APPLICATION_TEST_ENVIRONMENT
