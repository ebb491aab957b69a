/*
 * Lets workers on other threads count without touching the main thread each time, while observers
 * still hear of progress there. Counts and the resting flag share one mutex; the timer, the
 * observations and the last seen state belong to the main thread. An observer is told the current
 * state on joining, and the first one starts the timer. Each look compares the counts with the
 * previous look and either notifies or puts the timer to rest. The next count, or the end of an
 * observation, then queues a wake back to the main thread.
 */
#include "Quorvel/model/ProgressReporter.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <cmath>
#include <limits>

namespace quorvel {

namespace {

// A total of 0 is never complete, whatever has been counted, because the amount is still unknown.
bool isComplete(const ProgressReporter::State& state) {
    // At or beyond the total: a worker that overshoots must still end the observing.
    return state.totalCount > 0 && state.completedCount >= state.totalCount;
}

ProgressReporter::Progress progressOf(const ProgressReporter::State& state) {
    if (state.totalCount == 0) {
        return {};
    }
    return {state};
}

} // namespace

// The constructor is private, so std::make_shared cannot reach it. Shared ownership is required,
// since waking and polling use weak_from_this and shared_from_this.
std::shared_ptr<ProgressReporter> ProgressReporter::make(State initial) {
    return std::shared_ptr<ProgressReporter>(new ProgressReporter(initial));
}

// A polling reporter owns itself, so the timer is normally already null here; deleting null does
// nothing.
ProgressReporter::~ProgressReporter() {
    delete timer_;
}

// With the timer at rest, nothing would notice the expired weak entry, and the keep-alive would
// hold the reporter indefinitely. The wake leads to a look that drops the entry.
ProgressReporter::Observation::~Observation() {
    if (const auto reporter = reporter_.lock()) {
        reporter->postWake();
    }
}

void ProgressReporter::addToTotal(std::int64_t count) {
    if (state_.withLock([count](Counts& counts) {
            counts.state.totalCount += count;
            // Reading and clearing the flag in one step means that of many counts after a rest
            // only the first posts an event. The posting itself happens after the lock is
            // released.
            return std::exchange(counts.resting, false);
        })) {
        postWake();
    }
}

void ProgressReporter::completeOne() {
    if (state_.withLock([](Counts& counts) {
            ++counts.state.completedCount;
            return std::exchange(counts.resting, false);
        })) {
        postWake();
    }
}

ProgressReporter::State ProgressReporter::state() const {
    return state_.withLock([](const Counts& counts) { return counts.state; });
}

bool ProgressReporter::isPolling() const {
    return timer_ != nullptr;
}

bool ProgressReporter::isWaitingForChange() const {
    return timer_ != nullptr && !timer_->isActive();
}

void ProgressReporter::restUntilChange(State seen) {
    const bool resting = state_.withLock([&](Counts& counts) {
        // Comparing and setting the flag under the workers' lock prevents a lost wake-up. A count
        // made before this differs from `seen` and keeps the timer running; one made after it
        // finds the flag set and posts a wake. That wake is queued to the main thread, so it runs
        // after the stop below.
        counts.resting = counts.state == seen;
        return counts.resting;
    });
    if (resting && timer_) {
        timer_->stop();
    }
}

void ProgressReporter::postWake() {
    // Without an application there is no event loop, and so no timer to wake.
    if (auto* application = QCoreApplication::instance()) {
        // The event holds only a weak reference, so a pending wake does not prolong the reporter's
        // life.
        QMetaObject::invokeMethod(
            application,
            [weak = weak_from_this()] {
                if (const auto self = weak.lock()) {
                    self->wake();
                }
            },
            Qt::QueuedConnection);
    }
}

void ProgressReporter::wake() {
    // An ended observation also leads here without any count having cleared the flag. Polling may
    // have stopped meanwhile, hence the null check; an active timer is left alone, as starting it
    // again would restart its interval.
    state_.withLock([](Counts& counts) { counts.resting = false; });
    if (timer_ && !timer_->isActive()) {
        timer_->start();
    }
}

std::shared_ptr<ProgressReporter::Observation> ProgressReporter::observe(double granularity,
                                                                         std::function<void(Progress)> onProgress,
                                                                         std::function<void()> onCompletion) {
    // One reading serves the first callback, the observation's baseline and the start of polling,
    // so they cannot disagree.
    const State read = state();
    std::shared_ptr<Observation> observation(
        new Observation(weak_from_this(), granularity, read, std::move(onProgress), std::move(onCompletion)));
    if (observation->onProgress_) {
        observation->onProgress_(progressOf(read));
    }
    // Finished work is reported and never registered, so it starts no timer.
    if (isComplete(read)) {
        if (observation->onCompletion_) {
            observation->onCompletion_();
        }
        return observation;
    }
    observations_[observation->id()] = observation;
    if (!isPolling()) {
        const bool indeterminate = read.totalCount == 0;
        startPolling(indeterminate ? State{0, 0} : read, indeterminate);
    }
    return observation;
}

void ProgressReporter::startPolling(State seen, bool indeterminate) {
    lastSeen_ = seen;
    lastSeenIndeterminate_ = indeterminate;
    // A deliberate cycle: the reporter stays alive while observed, even if its other owners let
    // go. stopPolling breaks it.
    keepAliveWhilePolling_ = shared_from_this();
    timer_ = new QTimer();
    timer_->setTimerType(Qt::CoarseTimer); // lets the system bundle wake-ups, within the tolerance
    timer_->setInterval(static_cast<int>(interval));
    QObject::connect(timer_, &QTimer::timeout, [this] { poll(); });
    timer_->start();
}

void ProgressReporter::stopPolling() {
    state_.withLock([](Counts& counts) { counts.resting = false; });
    if (timer_) {
        timer_->stop();
        timer_->deleteLater(); // we may be inside its timeout signal
        timer_ = nullptr;
    }
    // This comes last because it may release the final owner and destroy the object; poll holds
    // its own reference for that reason.
    keepAliveWhilePolling_.reset();
}

bool ProgressReporter::dropGoneObservations() {
    // An observation without a progress callback is dropped just like one whose owner has let go.
    std::erase_if(observations_, [](const auto& entry) {
        const auto observation = entry.second.lock();
        return !observation || !observation->onProgress_;
    });
    return observations_.empty();
}

void ProgressReporter::poll() {
    const auto self = shared_from_this(); // stopping releases the keep-alive; finish this look first
    // Nobody left to tell: stop instead of looking at the counts forever.
    if (dropGoneObservations()) {
        stopPolling();
        return;
    }
    const State read = state();
    State current = read;
    if (!lastSeenIndeterminate_) {
        if (current.totalCount != 0) {
            if (current == lastSeen_) {
                restUntilChange(read);
                return;
            }
            notify(current, false, false);
            lastSeen_ = current;
            return;
        }
        // The total fell back to 0, so the completed count has no meaning and is cleared before
        // the change is announced.
        current.completedCount = 0;
    } else if (current.totalCount == 0) {
        // While the total stays 0, completed items alone are no news for observers.
        restUntilChange(read);
        return;
    }
    // The kind of progress changed (determinate ↔ indeterminate): everyone hears of it.
    notify(current, !lastSeenIndeterminate_, true);
    lastSeenIndeterminate_ = !lastSeenIndeterminate_;
    lastSeen_ = current;
}

void ProgressReporter::notify(State current, bool indeterminate, bool force) {
    const bool complete = !indeterminate && isComplete(current);
    const double fraction = current.totalCount == 0 ? 0.0 : double(current.completedCount) / double(current.totalCount);
    // Callbacks may add observations, so the loop walks a copy while erasing from the real map.
    const auto snapshot = observations_;
    for (const auto& [id, weak] : snapshot) {
        const auto observation = weak.lock();
        if (!observation || !observation->onProgress_) {
            observations_.erase(id);
            continue;
        }
        // Movement is measured from latestState_, which advances only when this branch reports, so
        // small steps add up. With granularity 0.25 and 25 of 100 recorded, 49 stays silent and 50
        // is reported. The absolute value matters because a growing total lowers the fraction: 50
        // of 100 becoming 50 of 200 is also a move of 0.25. Reaching 1.0 is reported whatever the
        // granularity.
        if (!indeterminate && !force) {
            const State latest = observation->latestState_;
            const double delta = latest.totalCount == 0
                                     ? std::numeric_limits<double>::quiet_NaN()
                                     : fraction - double(latest.completedCount) / double(latest.totalCount);
            if (fraction >= 1.0 ||
                (delta != 0 && !std::isnan(delta) && std::fabs(delta) >= observation->granularity_)) {
                observation->latestState_ = current;
                observation->onProgress_(Progress{current});
            }
        } else {
            observation->onProgress_(indeterminate ? Progress{} : Progress{current});
        }
        // Completion follows the progress callback, so the observer has already seen the final
        // counts.
        if (complete && observation->onCompletion_) {
            observation->onCompletion_();
        }
    }
    if (complete) {
        observations_.clear();
        stopPolling();
    } else if (observations_.empty()) {
        stopPolling();
    }
}

} // namespace quorvel
