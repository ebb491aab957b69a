#pragma once

// Where a status row's file is named in HEAD, the index and the working tree.

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>

#include "foundation/HashCombine.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "git/StatusArea.hpp"

namespace quorvel::git {

class StatusPath {
public:
    /// Renamed between HEAD and the index and again between the index and the working tree.
    struct RenamedXY {
        RelativeFilePath head;
        RelativeFilePath index;
        RelativeFilePath workingTree;
        friend bool operator==(const RenamedXY&, const RenamedXY&) = default;
    };
    /// Renamed between HEAD and the index; the working tree has the index path.
    struct RenamedX {
        RelativeFilePath head;
        RelativeFilePath index;
        friend bool operator==(const RenamedX&, const RenamedX&) = default;
    };
    /// Renamed between the index and the working tree; HEAD has the index path.
    struct RenamedY {
        RelativeFilePath index;
        RelativeFilePath workingTree;
        friend bool operator==(const RenamedY&, const RenamedY&) = default;
    };
    /// One path in every place where the file exists.
    struct Common {
        RelativeFilePath path;
        friend bool operator==(const Common&, const Common&) = default;
    };
    /// Case order: renamedXY, renamedX, renamedY, common.
    using Variant = std::variant<RenamedXY, RenamedX, RenamedY, Common>;

    StatusPath(RenamedXY value) : value_(std::move(value)) {}
    StatusPath(RenamedX value) : value_(std::move(value)) {}
    StatusPath(RenamedY value) : value_(std::move(value)) {}
    StatusPath(Common value) : value_(std::move(value)) {}

    static StatusPath common(RelativeFilePath path) { return Common{std::move(path)}; }
    static StatusPath renamedX(RelativeFilePath head, RelativeFilePath index) {
        return RenamedX{std::move(head), std::move(index)};
    }
    static StatusPath renamedY(RelativeFilePath index, RelativeFilePath workingTree) {
        return RenamedY{std::move(index), std::move(workingTree)};
    }
    static StatusPath renamedXY(RelativeFilePath head, RelativeFilePath index, RelativeFilePath workingTree) {
        return RenamedXY{std::move(head), std::move(index), std::move(workingTree)};
    }

    const Variant& value() const { return value_; }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value_); }

    /// The HEAD path; none for renamedY (see handle for the path that stands for HEAD).
    std::optional<RelativeFilePath> head() const;
    const RelativeFilePath& index() const;
    /// The working-tree path; none for renamedX.
    std::optional<RelativeFilePath> workingTree() const;
    /// The path that stands for the row in `area`; never absent.
    const RelativeFilePath& handle(StatusArea area) const;

    friend bool operator==(const StatusPath&, const StatusPath&) = default;

private:
    Variant value_;
};

} // namespace quorvel::git

template <> struct std::hash<quorvel::git::StatusPath> {
    std::size_t operator()(const quorvel::git::StatusPath& path) const noexcept {
        std::size_t seed = path.value().index();
        const auto mix = [&seed](const quorvel::RelativeFilePath& p) {
            quorvel::detail::hashCombine(seed, std::hash<quorvel::RelativeFilePath>{}(p));
        };
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, quorvel::git::StatusPath::Common>) {
                    mix(c.path);
                } else {
                    if constexpr (requires { c.head; }) {
                        mix(c.head);
                    }
                    mix(c.index);
                    if constexpr (requires { c.workingTree; }) {
                        mix(c.workingTree);
                    }
                }
            },
            path.value());
        return seed;
    }
};
