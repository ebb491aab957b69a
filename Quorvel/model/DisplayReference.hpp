#pragma once

// A Git reference as the user sees it: its full name, its kind and the short name to show.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace quorvel {

struct DisplayReference {
    struct Category {
        enum class Kind : std::uint8_t { head, tag, remote, other };
        Kind kind = Kind::other;
        std::string remoteName; // only for `remote`

        static Category head() { return {Kind::head, {}}; }
        static Category tag() { return {Kind::tag, {}}; }
        static Category remote(std::string name) { return {Kind::remote, std::move(name)}; }
        static Category other() { return {Kind::other, {}}; }
        friend bool operator==(const Category&, const Category&) = default;
    };

    std::string name; // the full reference name; also the identity
    Category category;
    std::string displayName;

    const std::string& id() const { return name; }
    friend bool operator==(const DisplayReference&, const DisplayReference&) = default;
};

/// Never fails: a name it cannot place becomes `other`, shown by its full name, and is logged.
DisplayReference parseReferenceName(std::string_view name);

} // namespace quorvel

template <> struct std::hash<quorvel::DisplayReference> {
    std::size_t operator()(const quorvel::DisplayReference& reference) const noexcept {
        std::size_t h = std::hash<std::string>{}(reference.name);
        h = h * 31 + static_cast<std::size_t>(reference.category.kind);
        if (reference.category.kind == quorvel::DisplayReference::Category::Kind::remote) {
            h = h * 31 + std::hash<std::string>{}(reference.category.remoteName);
        }
        return h * 31 + std::hash<std::string>{}(reference.displayName);
    }
};
