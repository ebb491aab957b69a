#pragma once

// What changed in a repository, sent after every write: 3 after a commit, 2 after every change of the index and
// when a window noticed a change itself. Receivers unite scopes with OR.

#include <cstdint>
#include <initializer_list>

namespace quorvel {

struct UpdateScope {
    std::uint8_t rawValue = 0;

    constexpr UpdateScope() = default;
    constexpr explicit UpdateScope(std::uint8_t raw) : rawValue(raw) {}
    constexpr UpdateScope(std::initializer_list<UpdateScope> members) {
        for (const auto member : members) {
            rawValue |= member.rawValue;
        }
    }

    static constexpr UpdateScope commit() { return UpdateScope(3); }
    static constexpr UpdateScope index() { return UpdateScope(2); }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr UpdateScope united(UpdateScope other) const { return UpdateScope(rawValue | other.rawValue); }
    constexpr UpdateScope intersection(UpdateScope other) const { return UpdateScope(rawValue & other.rawValue); }
    constexpr UpdateScope symmetricDifference(UpdateScope other) const {
        return UpdateScope(rawValue ^ other.rawValue);
    }
    constexpr UpdateScope subtracting(UpdateScope other) const {
        return UpdateScope(static_cast<std::uint8_t>(rawValue & ~other.rawValue));
    }
    constexpr bool isSubset(UpdateScope of) const { return (rawValue | of.rawValue) == of.rawValue; }
    constexpr bool isDisjoint(UpdateScope with) const { return (rawValue & with.rawValue) == 0; }
    /// Adds the member; whether it was new.
    constexpr bool insert(UpdateScope member) {
        const bool isNew = !member.isSubset(*this);
        rawValue |= member.rawValue;
        return isNew;
    }

    friend constexpr bool operator==(UpdateScope, UpdateScope) = default;
};

} // namespace quorvel
