#include "Quorvel/model/ProgressReporter.hpp"

#include <QTimer>

#include <cmath>
#include <limits>

namespace quorvel {

namespace {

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

std::shared_ptr<ProgressReporter> ProgressReporter::make(State initial) {
    return std::shared_ptr<ProgressReporter>(new ProgressReporter(initial));
}

ProgressReporter::~ProgressReporter() {
    delete timer_;
}

void ProgressReporter::addToTotal(std::int64_t count) {
    state_.withLock([count](State& state) { state.totalCount += count; });
}

void ProgressReporter::completeOne() {
    state_.withLock([](State& state) { ++state.completedCount; });
}

ProgressReporter::State ProgressReporter::state() const {
    return state_.withLock([](const State& state) { return state; });
}

bool ProgressReporter::isPolling() const {
    return timer_ != nullptr;
}

std::shared_ptr<ProgressReporter::Observation> ProgressReporter::observe(double granularity,
                                                                         std::function<void(Progress)> onProgress,
                                                                         std::function<void()> onCompletion) {
    const State read = state();
    std::shared_ptr<Observation> observation(
        new Observation(granularity, read, std::move(onProgress), std::move(onCompletion)));
    if (observation->onProgress_) {
        observation->onProgress_(progressOf(read));
    }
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
    keepAliveWhilePolling_ = shared_from_this();
    timer_ = new QTimer();
    timer_->setTimerType(Qt::CoarseTimer); // lets the system bundle wake-ups, within the tolerance
    timer_->setInterval(static_cast<int>(interval));
    QObject::connect(timer_, &QTimer::timeout, [this] { poll(); });
    timer_->start();
}

void ProgressReporter::stopPolling() {
    if (timer_) {
        timer_->stop();
        timer_->deleteLater(); // we may be inside its timeout signal
        timer_ = nullptr;
    }
    keepAliveWhilePolling_.reset();
}

bool ProgressReporter::dropGoneObservations() {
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
    State current = state();
    if (!lastSeenIndeterminate_) {
        if (current.totalCount != 0) {
            if (current == lastSeen_) {
                return;
            }
            notify(current, false, false);
            lastSeen_ = current;
            return;
        }
        current.completedCount = 0;
    } else if (current.totalCount == 0) {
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
    const auto snapshot = observations_;
    for (const auto& [id, weak] : snapshot) {
        const auto observation = weak.lock();
        if (!observation || !observation->onProgress_) {
            observations_.erase(id);
            continue;
        }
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
