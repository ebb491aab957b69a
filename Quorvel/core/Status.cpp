/*
 * Keeps a list of running operations and derives the state from whether that list is empty.
 * beginOperation and endOperation change the list and then go through updateState, which tells the
 * subscribers and stores the result, so overlapping operations keep the state busy until the last
 * one has ended.
 */
#include "Quorvel/core/Status.hpp"

#include <algorithm>

namespace quorvel::core {

std::shared_ptr<Status> Status::make() {
    return std::shared_ptr<Status>(new Status());
}

Cancellable Status::subscribe(std::function<void(const State&)> receive) {
    const auto id = nextSubscriber_++;
    receive(state_);
    subscribers_->emplace_back(id, std::move(receive));
    // The handle holds the subscriber list weakly, so cancelling after the status has gone does
    // nothing.
    return Cancellable([weak = std::weak_ptr(subscribers_), id] {
        if (auto subscribers = weak.lock()) {
            std::erase_if(*subscribers, [id](const auto& entry) { return entry.first == id; });
        }
    });
}

std::shared_ptr<Status::ProgressHandle> Status::beginOperation() {
    auto handle = std::make_shared<ProgressHandle>(ProgressHandle{QUuid::createUuid(), shared_from_this()});
    operations_.emplace_back(handle->id, Progress::indeterminate);
    updateState();
    return handle;
}

void Status::endOperation(const QUuid& id) {
    std::erase_if(operations_, [&](const auto& operation) { return operation.first == id; });
    updateState();
}

void Status::updateState() {
    const State next = operations_.empty() ? State::idle() : State{Progress::indeterminate};
    // Subscribers hear of the value before it is stored; a copy lets them unsubscribe while being told.
    const auto subscribers = *subscribers_;
    for (const auto& [id, receive] : subscribers) {
        receive(next);
    }
    state_ = next;
}

} // namespace quorvel::core
