/*
 * Keeps the observers in a shared block that the signal owns and each connection refers to weakly,
 * so either may be destroyed first. The block is made by the first connect; every later lookup
 * goes by the id handed out there, which starts at 1 so that 0 can mean no connection.
 */
#include "diff-tree/WillChangeSignal.hpp"

#include <algorithm>

namespace quorvel {

WillChangeSignal::Connection& WillChangeSignal::Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The old observer must go before slots_ and id_ are overwritten, as they are what finds
        // its entry.
        disconnect();
        slots_ = std::move(other.slots_);
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

void WillChangeSignal::Connection::disconnect() {
    if (auto owner = slots_.lock()) {
        std::erase_if(owner->observers, [this](const auto& entry) { return entry.first == id_; });
    }
    slots_.reset();
    id_ = 0;
}

bool WillChangeSignal::Connection::isConnected() const {
    auto owner = slots_.lock();
    return owner && std::any_of(owner->observers.begin(), owner->observers.end(),
                                [this](const auto& entry) { return entry.first == id_; });
}

WillChangeSignal::Connection WillChangeSignal::connect(Observer observer) {
    if (!slots_) {
        slots_ = std::make_shared<Slots>();
    }
    const auto id = slots_->nextID++;
    slots_->observers.emplace_back(id, std::make_shared<const Observer>(std::move(observer)));
    return Connection(slots_, id);
}

void WillChangeSignal::send() const {
    if (!slots_ || slots_->observers.empty()) {
        return;
    }
    // A snapshot, so that observers may connect or disconnect while they are called.
    std::vector<std::shared_ptr<const Observer>> snapshot;
    snapshot.reserve(slots_->observers.size());
    for (const auto& entry : slots_->observers) {
        snapshot.push_back(entry.second);
    }
    // An observer that an earlier one disconnects in this round is still called, since the
    // snapshot shares its callback; one connected meanwhile waits for the next send.
    for (const auto& observer : snapshot) {
        (*observer)();
    }
}

bool WillChangeSignal::hasObservers() const {
    return slots_ && !slots_->observers.empty();
}

} // namespace quorvel
