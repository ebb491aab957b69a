#pragma once

// Progress of one piece of background work: workers count under a lock from any thread; while someone observes,
// a timer on the main thread looks at the counts every 16 ms and tells each observer what moved enough. A look
// that finds nothing changed stops the timer until a worker counts again (or an observation ends), so an idle
// observed reporter does not wake the main thread.

#include "foundation/Mutex.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QUuid>

class QTimer;

namespace quorvel {

class ProgressReporter : public std::enable_shared_from_this<ProgressReporter> {
public:
    struct State {
        std::int64_t totalCount = 0; // 0: the amount is not known
        std::int64_t completedCount = 0;
        friend bool operator==(const State&, const State&) = default;
    };

    /// `progressing` with the counts, or `indeterminate` (no state) while the total is 0.
    struct Progress {
        std::optional<State> progressing;
        bool isIndeterminate() const { return !progressing; }
        friend bool operator==(const Progress&, const Progress&) = default;
    };

    class Observation {
    public:
        ~Observation();
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;

        const QUuid& id() const { return id_; }
        double granularity() const { return granularity_; }
        State latestState() const { return latestState_; }

    private:
        friend class ProgressReporter;
        Observation(std::weak_ptr<ProgressReporter> reporter, double granularity, State latest,
                    std::function<void(Progress)> onProgress, std::function<void()> onCompletion)
            : reporter_(std::move(reporter)), id_(QUuid::createUuid()), granularity_(granularity), latestState_(latest),
              onProgress_(std::move(onProgress)), onCompletion_(std::move(onCompletion)) {}
        std::weak_ptr<ProgressReporter> reporter_; // woken when the observation ends, to notice it
        QUuid id_;
        double granularity_;
        State latestState_;
        std::function<void(Progress)> onProgress_;
        std::function<void()> onCompletion_;
    };

    static constexpr std::uint64_t interval = 16; // milliseconds between two looks
    static constexpr std::uint64_t tolerance = 8; // how late a look may come

    static std::shared_ptr<ProgressReporter> make(State initial);
    ~ProgressReporter();

    // From any thread.
    void addToTotal(std::int64_t count);
    void completeOne();
    State state() const;

    /// Main thread. Tells the observer the current progress at once (and completion, if done); the caller owns
    /// the observation, the reporter holds it weakly, and dropping it ends the observing.
    std::shared_ptr<Observation> observe(double granularity, std::function<void(Progress)> onProgress,
                                         std::function<void()> onCompletion);

    bool isPolling() const;
    /// Observed, but the timer rests until the counts change (main thread).
    bool isWaitingForChange() const;
    /// One look at the counts, as the timer takes it (main thread).
    void poll();

private:
    explicit ProgressReporter(State initial) : state_(Counts{initial, false}) {}
    void startPolling(State seen, bool indeterminate);
    void stopPolling();
    void notify(State state, bool indeterminate, bool force);
    bool dropGoneObservations();
    /// Stops the timer when the counts are still `seen`; the next count wakes it.
    void restUntilChange(State seen);
    /// From any thread: has the main thread restart a resting timer.
    void postWake();
    void wake();

    struct Counts {
        State state;
        bool resting = false; // the timer waits for the next count
    };

    Mutex<Counts> state_;
    // Main thread only.
    std::map<QUuid, std::weak_ptr<Observation>> observations_;
    QTimer* timer_ = nullptr;
    std::shared_ptr<ProgressReporter> keepAliveWhilePolling_;
    State lastSeen_;
    bool lastSeenIndeterminate_ = false;
};

} // namespace quorvel
