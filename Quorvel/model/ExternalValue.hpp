#pragma once

// A value read from the host's font model: understood and converted, or of a kind the plug-in does not model.

#include <cstddef>
#include <functional>
#include <optional>

namespace quorvel {

template <typename T> class ExternalValue {
public:
    static ExternalValue known(T value) { return ExternalValue(std::move(value)); }
    static ExternalValue unknown() { return ExternalValue(std::nullopt); }

    const T* knownValue() const { return value_ ? &*value_ : nullptr; }
    bool isUnknown() const { return !value_; }

    friend bool operator==(const ExternalValue&, const ExternalValue&) = default;

private:
    explicit ExternalValue(std::optional<T> value) : value_(std::move(value)) {}
    std::optional<T> value_;
};

} // namespace quorvel

template <typename T> struct std::hash<quorvel::ExternalValue<T>> {
    std::size_t operator()(const quorvel::ExternalValue<T>& value) const {
        if (const T* known = value.knownValue()) {
            return std::hash<T>{}(*known) * 31;
        }
        return 1;
    }
};
