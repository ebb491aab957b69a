#pragma once

// One value for each place where a status row's file exists (HEAD, index, working tree), one case per
// combination that Git can produce. `handle(for:)` falls back to a neighbouring place where the value is missing.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/HashCombine.hpp"
#include "git/StatusArea.hpp"

namespace quorvel::git {

template <class Value> class StatusSubject {
public:
    struct W {
        Value workingTree;
        friend bool operator==(const W&, const W&) = default;
    };
    struct IW {
        Value index;
        Value workingTree;
        friend bool operator==(const IW&, const IW&) = default;
    };
    struct HIW {
        Value head;
        Value index;
        Value workingTree;
        friend bool operator==(const HIW&, const HIW&) = default;
    };
    struct HI {
        Value head;
        Value index;
        friend bool operator==(const HI&, const HI&) = default;
    };
    struct H {
        Value head;
        friend bool operator==(const H&, const H&) = default;
    };
    /// Case order: w, iw, hiw, hi, h.
    using Variant = std::variant<W, IW, HIW, HI, H>;
    enum class Case { w, iw, hiw, hi, h };

    StatusSubject(W value) : value_(std::move(value)) {}
    StatusSubject(IW value) : value_(std::move(value)) {}
    StatusSubject(HIW value) : value_(std::move(value)) {}
    StatusSubject(HI value) : value_(std::move(value)) {}
    StatusSubject(H value) : value_(std::move(value)) {}

    static StatusSubject w(Value workingTree) { return W{std::move(workingTree)}; }
    static StatusSubject iw(Value index, Value workingTree) { return IW{std::move(index), std::move(workingTree)}; }
    static StatusSubject hiw(Value head, Value index, Value workingTree) {
        return HIW{std::move(head), std::move(index), std::move(workingTree)};
    }
    static StatusSubject hi(Value head, Value index) { return HI{std::move(head), std::move(index)}; }
    static StatusSubject h(Value head) { return H{std::move(head)}; }

    /// The case for the places that hold a value; none for the combinations Git cannot produce
    /// (nothing at all, the index alone, HEAD and working tree without the index).
    static std::optional<StatusSubject> make(std::optional<Value> head, std::optional<Value> index,
                                             std::optional<Value> workingTree) {
        if (head && index && workingTree) {
            return hiw(std::move(*head), std::move(*index), std::move(*workingTree));
        }
        if (head && index) {
            return hi(std::move(*head), std::move(*index));
        }
        if (head && !workingTree) {
            return h(std::move(*head));
        }
        if (index && workingTree) {
            return iw(std::move(*index), std::move(*workingTree));
        }
        if (!head && !index && workingTree) {
            return w(std::move(*workingTree));
        }
        return std::nullopt;
    }

    const Variant& value() const { return value_; }
    Case kind() const { return static_cast<Case>(value_.index()); }

    std::optional<Value> head() const {
        return std::visit(
            [](const auto& c) -> std::optional<Value> {
                if constexpr (requires { c.head; }) {
                    return c.head;
                } else {
                    return std::nullopt;
                }
            },
            value_);
    }
    std::optional<Value> index() const {
        return std::visit(
            [](const auto& c) -> std::optional<Value> {
                if constexpr (requires { c.index; }) {
                    return c.index;
                } else {
                    return std::nullopt;
                }
            },
            value_);
    }
    std::optional<Value> workingTree() const {
        return std::visit(
            [](const auto& c) -> std::optional<Value> {
                if constexpr (requires { c.workingTree; }) {
                    return c.workingTree;
                } else {
                    return std::nullopt;
                }
            },
            value_);
    }

    /// The value in `area` when there is one there, else the index value, else the only value.
    const Value& handle(StatusArea area) const {
        return std::visit(
            [area](const auto& c) -> const Value& {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, W>) {
                    return c.workingTree;
                } else if constexpr (std::is_same_v<C, H>) {
                    return c.head;
                } else if constexpr (std::is_same_v<C, IW>) {
                    return area == StatusArea::workingTree ? c.workingTree : c.index;
                } else if constexpr (std::is_same_v<C, HI>) {
                    return area == StatusArea::head ? c.head : c.index;
                } else {
                    return area == StatusArea::head ? c.head : area == StatusArea::index ? c.index : c.workingTree;
                }
            },
            value_);
    }

    /// "head/index/workingTree", each the value's own text or "--" where the subject has none.
    std::string description() const requires requires(const Value& v) {
        { v.description() } -> std::convertible_to<std::string>;
    }
    {
        const auto text = [](const std::optional<Value>& v) { return v ? std::string(v->description()) : "--"; };
        return text(head()) + "/" + text(index()) + "/" + text(workingTree());
    }

    friend bool operator==(const StatusSubject&, const StatusSubject&) = default;

    /// The key of each case in the coded form, in case order.
    static constexpr std::array<std::string_view, 5> caseKeys{"w", "iw", "hiw", "hi", "h"};

private:
    Variant value_;
};

} // namespace quorvel::git

template <class Value> struct std::hash<quorvel::git::StatusSubject<Value>> {
    std::size_t operator()(const quorvel::git::StatusSubject<Value>& subject) const noexcept {
        std::size_t seed = static_cast<std::size_t>(subject.kind());
        const auto mix = [&seed](const std::optional<Value>& v) {
            if (v) {
                quorvel::detail::hashCombine(seed, std::hash<Value>{}(*v));
            }
        };
        mix(subject.head());
        mix(subject.index());
        mix(subject.workingTree());
        return seed;
    }
};
