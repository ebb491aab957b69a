#pragma once

// One step of the alignment of a source and a target sequence. Positions count from 0 in the sequences that were
// differenced; a present move index names the position, on the other side, of a moved element's partner.

#include "foundation/DecodingError.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace quorvel {

struct UnifiedDifferenceOperation {
    /// The source element at `sourceIndex` has no counterpart here.
    struct Remove {
        std::int64_t sourceIndex = 0;
        std::optional<std::int64_t> moveTargetIndex;
        friend bool operator==(const Remove&, const Remove&) = default;
    };
    /// The target element at `targetIndex` has no counterpart here.
    struct Insert {
        std::int64_t targetIndex = 0;
        std::optional<std::int64_t> moveSourceIndex;
        friend bool operator==(const Insert&, const Insert&) = default;
    };
    /// The source element at `sourceIndex` corresponds to the target element at `targetIndex`.
    struct Maintain {
        std::int64_t sourceIndex = 0;
        std::int64_t targetIndex = 0;
        friend bool operator==(const Maintain&, const Maintain&) = default;
    };

    std::variant<Remove, Insert, Maintain> step;

    static UnifiedDifferenceOperation remove(std::int64_t sourceIndex,
                                             std::optional<std::int64_t> moveTargetIndex = std::nullopt) {
        return {Remove{sourceIndex, moveTargetIndex}};
    }
    static UnifiedDifferenceOperation insert(std::int64_t targetIndex,
                                             std::optional<std::int64_t> moveSourceIndex = std::nullopt) {
        return {Insert{targetIndex, moveSourceIndex}};
    }
    static UnifiedDifferenceOperation maintain(std::int64_t sourceIndex, std::int64_t targetIndex) {
        return {Maintain{sourceIndex, targetIndex}};
    }

    const Remove* asRemove() const noexcept { return std::get_if<Remove>(&step); }
    const Insert* asInsert() const noexcept { return std::get_if<Insert>(&step); }
    const Maintain* asMaintain() const noexcept { return std::get_if<Maintain>(&step); }

    /// {"remove":{"sourceIndex":3,"moveTargetIndex":5}}, {"insert":{"targetIndex":0}},
    /// {"maintain":{"sourceIndex":1,"targetIndex":2}}; an absent move index is left out.
    nlohmann::json toJson() const;
    /// Reads the coded form; throws `DecodingError` when the outer object does not hold exactly one known case
    /// ("Invalid number of keys found, expected one.") or a required index is missing or not an integer.
    static UnifiedDifferenceOperation fromJson(const nlohmann::json& json,
                                               const DecodingError::CodingPath& codingPath = {});

    friend bool operator==(const UnifiedDifferenceOperation&, const UnifiedDifferenceOperation&) = default;
    friend std::ostream& operator<<(std::ostream& out, const UnifiedDifferenceOperation& operation);
};

void to_json(nlohmann::json& json, const UnifiedDifferenceOperation& operation);
void from_json(const nlohmann::json& json, UnifiedDifferenceOperation& operation);

} // namespace quorvel

template <> struct std::hash<quorvel::UnifiedDifferenceOperation> {
    std::size_t operator()(const quorvel::UnifiedDifferenceOperation& operation) const noexcept;
};
