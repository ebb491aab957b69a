#pragma once

// Per-path configuration tables: each level of a mapping either lists literal path elements or accepts any element
// (a wildcard), and each selected element either ends the path with a value or leads on into a nested mapping.
// Mappings are immutable values whose nested levels are shared, so copies are cheap and reads need no lock.

#include "foundation/Delta.hpp"
#include "foundation/Precondition.hpp"

#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

namespace quorvel {

template <class Element, class Value, class Hash = std::hash<Element>, class Equal = std::equal_to<Element>>
class PathMapping {
public:
    class Router;
    class Key;
    using Listing = std::unordered_map<Element, Router, Hash, Equal>;
    using Pair = std::pair<Key, Router>;

    /// One level: the listed elements, or one router that serves every element.
    class Definition {
    public:
        bool isWildcard() const noexcept { return std::holds_alternative<std::shared_ptr<const Router>>(storage_); }
        /// The listed elements; null for a wildcard level.
        const Listing* listing() const noexcept {
            const auto* listing = std::get_if<std::shared_ptr<const Listing>>(&storage_);
            return listing ? listing->get() : nullptr;
        }
        /// The router of a wildcard level; null for a listing.
        const Router* wildcard() const noexcept {
            const auto* router = std::get_if<std::shared_ptr<const Router>>(&storage_);
            return router ? router->get() : nullptr;
        }
        /// The router that `element` selects at this level.
        const Router* route(const Element& element) const {
            if (const auto* router = wildcard()) {
                return router;
            }
            const auto& entries = *listing();
            const auto found = entries.find(element);
            return found == entries.end() ? nullptr : &found->second;
        }

        friend bool operator==(const Definition& a, const Definition& b) requires std::equality_comparable<Value> {
            if (a.isWildcard() != b.isWildcard()) {
                return false;
            }
            return a.isWildcard() ? *a.wildcard() == *b.wildcard() : *a.listing() == *b.listing();
        }

    private:
        friend class PathMapping;
        explicit Definition(Listing listing) : storage_(std::make_shared<const Listing>(std::move(listing))) {}
        explicit Definition(Router wildcard) : storage_(std::make_shared<const Router>(std::move(wildcard))) {}

        std::variant<std::shared_ptr<const Listing>, std::shared_ptr<const Router>> storage_;
    };

    /// A key of a table as written: a literal element, or `any` for the wildcard. Anything an element can be
    /// built from (a string for a key component) converts to its literal key.
    class Key {
    public:
        static Key any() { return Key(); }
        static Key literal(Element element) { return Key(std::move(element)); }

        template <class E>
        requires(!std::same_as<std::remove_cvref_t<E>, Key> && std::constructible_from<Element, E&&>) Key(E&& element)
            : element_(Element(std::forward<E>(element))) {} // NOLINT: implicit, to write tables

        bool isAny() const noexcept { return !element_.has_value(); }
        /// The literal element; nothing for `any`.
        const std::optional<Element>& element() const noexcept { return element_; }

        friend bool operator==(const Key& a, const Key& b) { return a.element_ == b.element_; }

    private:
        Key() = default;
        std::optional<Element> element_;
    };

    /// What a selected element leads to: the end of the path with a value (`terminal`), or a nested mapping for the
    /// rest of the path with an optional value for a path that ends here (`continuation`).
    class Router {
    public:
        static Router terminal(Value value) { return Router(std::move(value), nullptr); }
        static Router continuation(std::optional<Value> value, PathMapping mapping) {
            return Router(std::move(value), std::make_shared<const PathMapping>(std::move(mapping)));
        }
        /// `terminal` of `value`.
        static Router match(Value value) { return terminal(std::move(value)); }
        /// `continuation` with `value` and `mapping`.
        static Router match(Value value, PathMapping mapping) {
            return continuation(std::optional<Value>(std::move(value)), std::move(mapping));
        }
        /// `continuation` without a value of its own.
        static Router mapping(PathMapping mapping) { return continuation(std::nullopt, std::move(mapping)); }
        /// `continuation` without a value, into the level built from `pairs`.
        Router(std::initializer_list<Pair> pairs) : Router(std::nullopt, std::make_shared<const PathMapping>(pairs)) {}

        bool isTerminal() const noexcept { return next_ == nullptr; }
        /// The value for a path that ends at this router (always present for a terminal).
        const std::optional<Value>& value() const noexcept { return value_; }
        /// The mapping for the rest of the path; null for a terminal.
        const PathMapping* next() const noexcept { return next_.get(); }

        /// The merge of a source and a target router; nothing when their nested levels do not fit together.
        /// `resolve` receives a `Delta` of the values that meet and answers the value to keep.
        template <class Resolver>
        static std::optional<Router> merging(const Delta<Router>& routers, Resolver&& resolve);

        friend bool operator==(const Router& a, const Router& b) requires std::equality_comparable<Value> {
            if (a.isTerminal() != b.isTerminal() || a.value_ != b.value_) {
                return false;
            }
            return a.isTerminal() || a.next_ == b.next_ || *a.next_ == *b.next_;
        }

    private:
        Router(std::optional<Value> value, std::shared_ptr<const PathMapping> next)
            : value_(std::move(value)), next_(std::move(next)) {}

        std::optional<Value> value_;
        std::shared_ptr<const PathMapping> next_;
    };

    /// An empty listing: no path but the empty one (answered by `root`) finds a value.
    PathMapping() : definition_(Listing{}) {}
    /// One level from `pairs`, in order: a later pair with an equal key replaces an earlier one; an `any` key makes
    /// the level a wildcard. Literal keys together with `any` are a programming error.
    PathMapping(std::initializer_list<Pair> pairs, std::optional<Value> root = std::nullopt)
        : definition_(build(pairs.begin(), pairs.end())), root_(std::move(root)) {}
    template <std::ranges::input_range Pairs>
    requires std::convertible_to < std::ranges::range_reference_t<Pairs>,
    const Pair& > explicit PathMapping(const Pairs& pairs, std::optional<Value> root = std::nullopt)
        : definition_(build(std::ranges::begin(pairs), std::ranges::end(pairs))),
    root_(std::move(root)) {}
    /// A listing of exactly `listing`.
    explicit PathMapping(Listing listing, std::optional<Value> root = std::nullopt)
        : definition_(std::move(listing)), root_(std::move(root)) {}
    /// A wildcard level leading to `wildcard`.
    explicit PathMapping(Router wildcard, std::optional<Value> root = std::nullopt)
        : definition_(std::move(wildcard)), root_(std::move(root)) {}
    /// An empty listing whose root answers the empty path.
    static PathMapping withRoot(Value root) { return PathMapping(Listing{}, std::optional<Value>(std::move(root))); }

    const Definition& definition() const noexcept { return definition_; }
    const std::optional<Value>& root() const noexcept { return root_; }

    /// The value that `path` selects. The empty path answers `root`; a terminal never matches a longer path; a
    /// continuation answers its own value where the path ends and its nested mapping's answer otherwise.
    template <std::ranges::input_range Path> std::optional<Value> match(const Path& path) const {
        return matchRange(std::ranges::begin(path), std::ranges::end(path));
    }
    std::optional<Value> match(std::initializer_list<Element> path) const {
        return matchRange(path.begin(), path.end());
    }

    /// This mapping (the source) laid over `other` (the target), level by level. Elements of one side keep their
    /// routers; where both sides meet, `resolve` receives a `Delta` of their values and answers the value to keep.
    /// Nothing when a wildcard level meets a listing level anywhere. The result has no root.
    template <class Resolver> std::optional<PathMapping> merging(const PathMapping& other, Resolver&& resolve) const;

    friend bool operator==(const PathMapping& a, const PathMapping& b) requires std::equality_comparable<Value> {
        return a.definition_ == b.definition_ && a.root_ == b.root_;
    }

private:
    template <class Iterator, class Sentinel> static Definition build(Iterator first, Sentinel last) {
        Listing listing;
        if constexpr (std::sized_sentinel_for<Sentinel, Iterator>) {
            listing.reserve(static_cast<std::size_t>(last - first));
        }
        std::optional<Router> wildcard;
        for (; first != last; ++first) {
            const Pair& pair = *first;
            if (pair.first.isAny()) {
                wildcard = pair.second;
            } else {
                listing.insert_or_assign(*pair.first.element(), pair.second);
            }
        }
        QUORVEL_PRECONDITION(!(wildcard && !listing.empty()), "a mapping level mixes literal keys with the wildcard");
        return wildcard ? Definition(std::move(*wildcard)) : Definition(std::move(listing));
    }

    template <class Iterator, class Sentinel> std::optional<Value> matchRange(Iterator first, Sentinel last) const {
        if (first == last) {
            return root_;
        }
        const PathMapping* level = this;
        while (true) {
            const Router* router = level->definition_.route(*first);
            if (router == nullptr) {
                return std::nullopt;
            }
            if (++first == last) {
                return router->value();
            }
            if (router->isTerminal()) {
                return std::nullopt;
            }
            level = router->next();
        }
    }

    Definition definition_;
    std::optional<Value> root_;
};

template <class Element, class Value, class Hash, class Equal>
template <class Resolver>
std::optional<PathMapping<Element, Value, Hash, Equal>>
PathMapping<Element, Value, Hash, Equal>::merging(const PathMapping& other, Resolver&& resolve) const {
    const Definition& source = definition_;
    const Definition& target = other.definition_;
    if (source.isWildcard() != target.isWildcard()) {
        return std::nullopt;
    }
    if (source.isWildcard()) {
        auto router = Router::merging(Delta<Router>::transition(*source.wildcard(), *target.wildcard()), resolve);
        if (!router) {
            return std::nullopt;
        }
        return PathMapping(std::move(*router));
    }
    const Listing& sourceListing = *source.listing();
    const Listing& targetListing = *target.listing();
    Listing merged;
    merged.reserve(sourceListing.size() + targetListing.size());
    for (const auto& [element, router] : sourceListing) {
        const auto found = targetListing.find(element);
        if (found == targetListing.end()) {
            merged.emplace(element, router);
            continue;
        }
        auto both = Router::merging(Delta<Router>::transition(router, found->second), resolve);
        if (!both) {
            return std::nullopt;
        }
        merged.emplace(element, std::move(*both));
    }
    for (const auto& [element, router] : targetListing) {
        if (!sourceListing.contains(element)) {
            merged.emplace(element, router);
        }
    }
    return PathMapping(std::move(merged));
}

template <class Element, class Value, class Hash, class Equal>
template <class Resolver>
std::optional<typename PathMapping<Element, Value, Hash, Equal>::Router>
PathMapping<Element, Value, Hash, Equal>::Router::merging(const Delta<Router>& routers, Resolver&& resolve) {
    if (!routers.isTransition()) {
        return routers.first();
    }
    const Router& a = *routers.source();
    const Router& b = *routers.target();
    auto resolved = [&](const std::optional<Value>& x, const std::optional<Value>& y) -> std::optional<Value> {
        auto values = Delta<Value>::fromSides(x, y);
        if (!values) {
            return std::nullopt;
        }
        return std::optional<Value>(std::invoke(resolve, std::move(*values)));
    };
    if (a.isTerminal() && b.isTerminal()) {
        return terminal(*resolved(a.value_, b.value_));
    }
    if (a.isTerminal() || b.isTerminal()) {
        const Router& nested = a.isTerminal() ? b : a;
        return Router(resolved(a.value_, b.value_), nested.next_);
    }
    auto value = resolved(a.value_, b.value_);
    auto mapping = a.next_->merging(*b.next_, resolve);
    if (!mapping) {
        return std::nullopt;
    }
    return continuation(std::move(value), std::move(*mapping));
}

} // namespace quorvel
