#pragma once

// A payload-free signal that an object is about to change. Observers connect a callback and keep the returned
// connection; dropping the connection disconnects. The signal costs one null pointer until the first observer
// connects, so the many items of a diff tree that nobody watches stay small.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class WillChangeSignal {
    struct Slots;

public:
    using Observer = std::function<void()>;

    /// Keeps one observer connected while it lives; move-only.
    class Connection {
    public:
        Connection() = default;
        Connection(Connection&&) noexcept = default;
        Connection& operator=(Connection&& other) noexcept;
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection() { disconnect(); }

        void disconnect();
        bool isConnected() const;

    private:
        friend class WillChangeSignal;
        Connection(std::weak_ptr<Slots> owner, std::uint64_t id) : slots_(std::move(owner)), id_(id) {}
        std::weak_ptr<Slots> slots_;
        std::uint64_t id_ = 0;
    };

    WillChangeSignal() = default;
    WillChangeSignal(const WillChangeSignal&) = delete;
    WillChangeSignal& operator=(const WillChangeSignal&) = delete;

    [[nodiscard]] Connection connect(Observer observer);

    /// Calls every connected observer in connection order. Observers may connect or disconnect meanwhile.
    void send() const;

    bool hasObservers() const;

private:
    struct Slots {
        std::uint64_t nextID = 1;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<const Observer>>> observers;
    };
    std::shared_ptr<Slots> slots_;
};

} // namespace quorvel
