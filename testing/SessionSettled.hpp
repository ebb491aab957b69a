#pragma once

// A negative check on what a session shows looks once nothing can change it any more: the session hands repository
// changes on in batches, on a timer that settling events (testing/EventsSettled.hpp) does not wait for.
//
//     coordinator->signalStateChange(UpdateScope(2));
//     ASSERT_TRUE(quorvel::testing::waitForSessionSettled(*session));
//     EXPECT_EQ(session->records().size(), 2u);

#include <QObject>

#include <cstddef>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/coordinator/UpdateScope.hpp"
#include "Quorvel/core/Session.hpp"
#include "testing/EventLoop.hpp"
#include "testing/EventsSettled.hpp"

namespace quorvel::testing {

/// Settles events, then asks for a batch of nothing: it comes out alone only when no other change waited for the
/// batch timer, and then nothing more can follow; otherwise what that batch started is settled and it asks again.
/// False only at a five-minute ceiling.
inline bool waitForSessionSettled(core::Session& session) {
    std::size_t batches = 0;
    bool lastWasEmpty = false;
    const auto counting =
        QObject::connect(&session, &core::Session::eventDidOccur, [&](const core::Session::Event& event) {
            if (event.kind == core::Session::Event::Kind::repositoryStateDidChange) {
                ++batches;
                lastWasEmpty = event.scope.isEmpty();
            }
        });
    bool settled = false;
    while (!settled && waitForEventsSettled() && session.coordinator()) {
        const auto seen = batches;
        session.coordinator()->signalStateChange(UpdateScope());
        if (!waitUntil([&] { return batches > seen; })) {
            break;
        }
        settled = batches == seen + 1 && lastWasEmpty && waitForEventsSettled();
    }
    QObject::disconnect(counting);
    return settled;
}

} // namespace quorvel::testing
