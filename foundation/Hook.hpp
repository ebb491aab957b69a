#pragma once

// What a lower layer needs from a higher one, as a small interface that the plug-in's composition root
// (Quorvel/plugin/Plugin.cpp) hands in, and tests replace with fakes:
//
//     // lower layer
//     class SessionDirectory { public: virtual std::shared_ptr<Session> session(const Path&) const = 0; … };
//     static Hook<SessionDirectory> sessions;        // private to the class that asks
//     if (const auto directory = sessions.get()) { directory->session(path); }
//
//     // composition root, or a test
//     HookInstallation installed = sessions.install(std::make_shared<OpenDocuments>());
//
// When an installation ends, the latest one still installed answers again: a test's fake ends with the test, the
// plug-in's installations end with the plug-in. Thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace quorvel {

/// Ends one installation of a hook (restores the one before); move-only.
class [[nodiscard]] HookInstallation {
public:
    HookInstallation() = default;
    explicit HookInstallation(std::function<void()> restore) : restore_(std::move(restore)) {}
    HookInstallation(HookInstallation&& other) noexcept : restore_(std::exchange(other.restore_, nullptr)) {}
    HookInstallation& operator=(HookInstallation&& other) noexcept {
        if (this != &other) {
            end();
            restore_ = std::exchange(other.restore_, nullptr);
        }
        return *this;
    }
    HookInstallation(const HookInstallation&) = delete;
    HookInstallation& operator=(const HookInstallation&) = delete;
    ~HookInstallation() { end(); }

    /// Restores the previous implementation now; idempotent.
    void end() {
        if (auto restore = std::exchange(restore_, nullptr)) {
            restore();
        }
    }

private:
    std::function<void()> restore_;
};

template <class Interface> class Hook {
public:
    /// The implementation installed last and not yet ended; null when none.
    std::shared_ptr<Interface> get() const {
        std::lock_guard lock(mutex_);
        return installed_.empty() ? nullptr : installed_.back().second;
    }

    /// Installs `implementation` until the answer ends; the hook must outlive the answer.
    HookInstallation install(std::shared_ptr<Interface> implementation) {
        std::lock_guard lock(mutex_);
        const auto id = ++lastID_;
        installed_.emplace_back(id, std::move(implementation));
        return HookInstallation([this, id] {
            std::lock_guard lock(mutex_);
            std::erase_if(installed_, [id](const auto& entry) { return entry.first == id; });
        });
    }

private:
    mutable std::mutex mutex_;
    // In the order installed; an ended one leaves wherever it is.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Interface>>> installed_;
    std::uint64_t lastID_ = 0;
};

} // namespace quorvel
