#pragma once

// Per-object temporary data: any value under a text key, never saved, safe to use from several threads.
// A value of another type than the one asked for reads as absent.

#include <any>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::host {

class TempData {
public:
    TempData() = default;
    // Copies of host objects start without temporary data.
    TempData(const TempData&) {}
    TempData& operator=(const TempData&) { return *this; }

    template <typename T> std::optional<T> get(std::string_view key) const {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        if (it == values_.end()) {
            return std::nullopt;
        }
        if (const T* value = std::any_cast<T>(&it->second)) {
            return *value;
        }
        return std::nullopt;
    }

    bool contains(std::string_view key) const {
        std::lock_guard lock(mutex_);
        return values_.find(key) != values_.end();
    }

    /// Stores `value`; an empty std::any removes the entry.
    void set(std::string_view key, std::any value) {
        std::lock_guard lock(mutex_);
        if (!value.has_value()) {
            if (auto it = values_.find(key); it != values_.end()) {
                values_.erase(it);
            }
            return;
        }
        values_.insert_or_assign(std::string(key), std::move(value));
    }

    void remove(std::string_view key) { set(key, std::any{}); }

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::any, std::less<>> values_;
};

} // namespace quorvel::host
