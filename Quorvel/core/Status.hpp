#pragma once

// Whether a session is busy with at least one lengthy operation (loading a version, a record action, an export).
// Each operation begins under a fresh id and ends exactly once, whatever its outcome:
//
//     auto handle = status.beginOperation();
//     ...                                          // success, failure and cancellation alike
//     handle->status->endOperation(handle->id);
//
// Subscribers are told of each assignment of the state before it is stored, equal values included; a new
// subscriber first receives the current state. Main thread only; no lock is taken.

#include <functional>
#include <memory>
#include <vector>

#include <QUuid>

#include "Quorvel/ui-kit/Cancellable.hpp"

namespace quorvel::core {

class Status : public std::enable_shared_from_this<Status> {
public:
    enum class Progress { indeterminate };
    /// Idle, or in progress of some kind.
    struct State {
        std::optional<Progress> progress;
        bool isIdle() const { return !progress; }
        static State idle() { return {}; }
        friend bool operator==(const State&, const State&) = default;
    };

    /// The token of a running operation; it keeps its status alive.
    struct ProgressHandle {
        QUuid id;
        std::shared_ptr<Status> status;
    };

    [[nodiscard]] static std::shared_ptr<Status> make();

    State state() const { return state_; }
    /// Delivers the current state at once, then every assignment until the handle is cancelled.
    [[nodiscard]] Cancellable subscribe(std::function<void(const State&)> receive);

    /// Registers a new operation under a new random id and updates the state.
    std::shared_ptr<ProgressHandle> beginOperation();
    /// Removes the operation if registered (an unknown id changes nothing) and updates the state in every case.
    void endOperation(const QUuid& id);

private:
    Status() = default;
    void updateState();

    State state_;
    std::vector<std::pair<QUuid, Progress>> operations_; // in order of beginning
    std::shared_ptr<std::vector<std::pair<std::uint64_t, std::function<void(const State&)>>>> subscribers_ =
        std::make_shared<std::vector<std::pair<std::uint64_t, std::function<void(const State&)>>>>();
    std::uint64_t nextSubscriber_ = 0;
};

} // namespace quorvel::core
