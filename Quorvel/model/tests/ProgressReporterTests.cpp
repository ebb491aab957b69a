/*
 * Tests a reporter whose counts are raised by workers while polling on the main thread passes the
 * changes on to observers. Each test makes a reporter from a total and a completed count, in that
 * order, and attaches a recorder. It then calls poll by hand or lets the event loop run the timer.
 * Polling ends when the work is complete or when a look finds the observation dropped, so tests
 * that stop before completion drop it and poll or wait once more.
 */
#include "Quorvel/model/ProgressReporter.hpp"
#include "testing/EventsSettled.hpp"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using State = ProgressReporter::State;
using Progress = ProgressReporter::Progress;

struct Recorder {
    std::vector<Progress> progress;
    int completions = 0;
    // The callbacks capture this recorder by address, so it must outlive the observation. The
    // tests declare it first, which makes it the later of the two to be destroyed.
    std::shared_ptr<ProgressReporter::Observation> observe(ProgressReporter& reporter, double granularity) {
        return reporter.observe(
            granularity, [this](Progress p) { progress.push_back(p); }, [this] { ++completions; });
    }
};

// Ends the observing the way an owner does: drops the observation; the next look stops the polling.
void finish(ProgressReporter& reporter, std::shared_ptr<ProgressReporter::Observation>& observation) {
    observation.reset();
    reporter.poll();
    EXPECT_FALSE(reporter.isPolling());
    // Carries out pending deleteLater requests now, since no event loop is sure to run before the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Raises the count in single steps through completeOne. It cannot lower it: a target at or below
// the current count does nothing.
void setCompleted(ProgressReporter& reporter, std::int64_t count) {
    while (reporter.state().completedCount < count) {
        reporter.completeOne();
    }
}

// The report and the completion both arrive during observe itself, before a poll, so a caller must
// be ready for its callbacks at that point.
TEST(ProgressReporter, ObservingACompleteStateReportsAtOnceAndDoesNotPoll) {
    auto reporter = ProgressReporter::make({5, 5});
    Recorder recorder;
    auto observation = recorder.observe(*reporter, 0);
    EXPECT_EQ(recorder.progress, (std::vector<Progress>{{State{5, 5}}}));
    EXPECT_EQ(recorder.completions, 1);
    EXPECT_FALSE(reporter->isPolling());
}

TEST(ProgressReporter, GranularityDecidesWhatIsPassedOn) {
    auto reporter = ProgressReporter::make({100, 0});
    Recorder recorder;
    auto observation = recorder.observe(*reporter, 0.25);
    ASSERT_TRUE(reporter->isPolling());
    struct Step {
        std::int64_t completed;
        bool passedOn;
    };
    // The distance is measured from the last value passed on, not from the last look. With a
    // granularity of 0.25, 10 and 20 are too close to 0 and 30 passes; 50 is just 0.20 beyond 30
    // and is held back, and 55 passes.
    for (const auto& step :
         std::vector<Step>{{10, false}, {20, false}, {30, true}, {50, false}, {55, true}, {100, true}}) {
        const auto before = recorder.progress.size();
        setCompleted(*reporter, step.completed);
        reporter->poll();
        EXPECT_EQ(recorder.progress.size() - before, step.passedOn ? 1u : 0u) << step.completed;
    }
    EXPECT_EQ(recorder.progress.back(), (Progress{State{100, 100}}));
    EXPECT_EQ(recorder.completions, 1);
    EXPECT_FALSE(reporter->isPolling());
}

// Completion means that the total is reached or exceeded. A test for equality would miss 3 of 2
// and poll on without end.
TEST(ProgressReporter, AnOvershootStillCompletes) {
    auto reporter = ProgressReporter::make({2, 0});
    Recorder recorder;
    auto observation = recorder.observe(*reporter, 0);
    setCompleted(*reporter, 3);
    reporter->poll();
    EXPECT_EQ(recorder.completions, 1);
    EXPECT_FALSE(reporter->isPolling());
}

TEST(ProgressReporter, IndeterminateAndBack) {
    auto reporter = ProgressReporter::make({0, 0});
    Recorder recorder;
    auto observation = recorder.observe(*reporter, 0.5);
    // With a total of 0 there is no fraction, so the first report is a Progress without a state.
    EXPECT_EQ(recorder.progress, (std::vector<Progress>{Progress{}}));
    reporter->addToTotal(10);
    reporter->completeOne();
    // 1 of 10 is a step of 0.1, well below the granularity of 0.5, yet it is passed on because the
    // progress has just become determinate.
    reporter->poll(); // forced: no granularity test
    EXPECT_EQ(recorder.progress.back(), (Progress{State{10, 1}}));
    EXPECT_EQ(observation->latestState(), (State{0, 0}));
    // Same fraction after a same-size change of both counts (2 of 20 after 1 of 10) and no change: nothing.
    reporter->poll();
    EXPECT_EQ(recorder.progress.size(), 2u);
    // Brings the total back to 0 while the completed count stays at 1; that reads as
    // indeterminate, not as complete, so polling goes on.
    reporter->addToTotal(-10);
    reporter->poll();
    EXPECT_EQ(recorder.progress.back(), Progress{}); // forced indeterminate
    EXPECT_TRUE(reporter->isPolling());
    finish(*reporter, observation);
}

// Even with a granularity of 0 an equal fraction is not reported again. The two reports are the
// first one and 2 of 4.
TEST(ProgressReporter, CountsThatChangeBackAndEqualFractionsCauseNothing) {
    auto reporter = ProgressReporter::make({4, 0});
    Recorder recorder;
    auto observation = recorder.observe(*reporter, 0);
    setCompleted(*reporter, 2);
    reporter->poll();
    EXPECT_EQ(recorder.progress.size(), 2u);
    reporter->addToTotal(4);
    reporter->completeOne();
    reporter->completeOne(); // 4 of 8: the same fraction as 2 of 4
    reporter->poll();
    EXPECT_EQ(recorder.progress.size(), 2u);
    finish(*reporter, observation);
}

TEST(ProgressReporter, StopsPollingWhenNobodyObservesAndStartsAgainLater) {
    auto reporter = ProgressReporter::make({10, 0});
    Recorder recorder;
    auto observation = recorder.observe(*reporter, 0);
    ASSERT_TRUE(reporter->isPolling());
    observation.reset();
    reporter->poll(); // the counts did not change, yet nobody is left to tell
    EXPECT_FALSE(reporter->isPolling());
    // The same reporter can be observed again after its polling has ended.
    observation = recorder.observe(*reporter, 0);
    EXPECT_TRUE(reporter->isPolling());
    finish(*reporter, observation);
}

TEST(ProgressReporter, AnUnchangedReporterRestsUntilAWorkerCounts) {
    auto reporter = ProgressReporter::make({10, 0});
    Recorder recorder;
    auto observation = recorder.observe(*reporter, 0);
    ASSERT_EQ(recorder.progress.size(), 1u);
    reporter->poll(); // nothing changed: the timer stops
    // Resting still counts as polling, because an observer is attached; isWaitingForChange tells
    // the resting state apart.
    EXPECT_TRUE(reporter->isPolling());
    EXPECT_TRUE(reporter->isWaitingForChange());
    // Its timer stopped, only something posted could wake it: deliver all of that; still resting, nothing told.
    ASSERT_TRUE(quorvel::testing::waitForEventsSettled());
    EXPECT_TRUE(reporter->isWaitingForChange());
    EXPECT_EQ(recorder.progress.size(), 1u);

    // The thread holds its own shared pointer, which keeps the reporter alive while it counts. The
    // call comes from another thread and has to wake the resting timer.
    std::thread worker([reporter] { reporter->completeOne(); });
    worker.join();
    // The long limit is an upper bound: the wait returns as soon as the condition holds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.progress.size() == 2; }, 300000));
    EXPECT_EQ(recorder.progress.back(), (Progress{State{10, 1}}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reporter->isWaitingForChange(); }, 300000));

    // Ending the observation wakes the resting timer so that it notices and stops.
    observation.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reporter->isPolling(); }, 300000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The recorder has no lock, so its callbacks have to run on the thread that reads it here.
TEST(ProgressReporter, TheTimerDeliversOnTheMainThread) {
    auto reporter = ProgressReporter::make({3, 0});
    Recorder recorder;
    auto observation = recorder.observe(*reporter, 0);
    std::thread worker([reporter] {
        for (int i = 0; i < 3; ++i) {
            reporter->completeOne();
        }
    });
    worker.join();
    // Waits for the completion rather than for a number of reports, since one look may cover
    // several counts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.completions == 1; }, 300000));
    EXPECT_FALSE(reporter->isPolling());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace quorvel
