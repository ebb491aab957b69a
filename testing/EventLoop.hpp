#pragma once

// Waiting in a test for what the main thread's event loop delivers. The test links Qt Test.
//
//     ASSERT_TRUE(quorvel::testing::waitUntil([&] { return session->isOperational(); }));

#include <QTest>

#include <functional>

namespace quorvel::testing {

/// Serves the event loop until the condition holds; false when it still fails after the time given. The limit
/// only ends a test that would otherwise hang: a loaded machine may take long.
inline bool waitUntil(const std::function<bool()>& condition, int milliseconds = 300000) {
    return QTest::qWaitFor(condition, milliseconds);
}

} // namespace quorvel::testing
