#pragma once

// A value in an old version (source), a new version (target) or both (transition). Never empty: where neither
// side has a value, operations answer an empty optional instead of a delta.

#include "foundation/DecodingError.hpp"
#include "foundation/DeltaSide.hpp"
#include "foundation/HashCombine.hpp"
#include "foundation/Precondition.hpp"

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace quorvel {

template <class Value> class Delta;

namespace detail {

template <class T> struct OptionalPayload {};
template <class T> struct OptionalPayload<std::optional<T>> { using type = T; };

/// Value types whose coded form includes null: a present key holding null is a value of theirs, not an absence.
template <class T> inline constexpr bool codesNull = false;
template <class T> inline constexpr bool codesNull<std::optional<T>> = true;
template <> inline constexpr bool codesNull<nlohmann::json> = true;

/// A value that has a plain textual form; an optional is written as its value or "nil".
template <class T>
concept Printable = requires(std::ostream& out, const T& value) {
    out << value;
};
template <class T> inline constexpr bool printable = Printable<T>;
template <class T> inline constexpr bool printable<std::optional<T>> = printable<T>;

template <class T> void writePlain(std::ostream& out, const T& value) {
    if constexpr (codesNull<T> && !std::same_as<T, nlohmann::json>) {
        if (value) {
            writePlain(out, *value);
        } else {
            out << "nil";
        }
    } else {
        out << value;
    }
}

} // namespace detail

/// A position in a delta seen as a collection of its one or two values.
struct DeltaIndex {
    enum class Step : std::int8_t { source = 0, target = 1, sentinel = 2 };

    Step step = Step::source;

    /// The step for the raw values 0, 1 and 2; nothing for any other.
    static constexpr std::optional<Step> stepFromRaw(std::int8_t raw) noexcept {
        if (raw < 0 || raw > 2) {
            return std::nullopt;
        }
        return static_cast<Step>(raw);
    }
    constexpr std::int8_t raw() const noexcept { return static_cast<std::int8_t>(step); }

    /// The index `offset` steps further; the result must be one of the three steps.
    constexpr DeltaIndex advanced(std::ptrdiff_t offset) const {
        const std::ptrdiff_t result = raw() + offset;
        QUORVEL_PRECONDITION(result >= 0 && result <= 2, "delta index out of range");
        return DeltaIndex{static_cast<Step>(result)};
    }
    constexpr std::ptrdiff_t distance(DeltaIndex to) const noexcept { return to.raw() - raw(); }
    constexpr DeltaIndex after() const { return advanced(1); }
    constexpr DeltaIndex before() const { return advanced(-1); }

    friend constexpr auto operator<=>(DeltaIndex, DeltaIndex) = default;
};

template <class Value> class Delta {
public:
    using value_type = Value;
    using Index = DeltaIndex;
    class SubSequence;
    class Iterator;

    enum class Case : std::uint8_t { source = 0, target = 1, transition = 2 };

    // Construction. Values are moved in; a transition stays a transition also when its two values are equal.

    static Delta source(Value value) {
        Delta delta;
        delta.source_.emplace(std::move(value));
        return delta;
    }
    static Delta target(Value value) {
        Delta delta;
        delta.target_.emplace(std::move(value));
        return delta;
    }
    static Delta transition(Value source, Value target) {
        Delta delta;
        delta.source_.emplace(std::move(source));
        delta.target_.emplace(std::move(target));
        return delta;
    }
    /// `transition` when the source is present, else target-only.
    static Delta withOptionalSource(std::optional<Value> source, Value target) {
        return Delta(std::move(source), std::optional<Value>(std::move(target)));
    }
    /// `transition` when the target is present, else source-only.
    static Delta withOptionalTarget(Value source, std::optional<Value> target) {
        return Delta(std::optional<Value>(std::move(source)), std::move(target));
    }
    /// The delta of the present sides; nothing when both are absent.
    static std::optional<Delta> fromSides(std::optional<Value> source, std::optional<Value> target) {
        if (!source && !target) {
            return std::nullopt;
        }
        return Delta(std::move(source), std::move(target));
    }
    /// A transition whose two sides are copies of `value`.
    static Delta identity(const Value& value) requires std::copy_constructible<Value> {
        return transition(value, value);
    }

    // Access.

    Case kind() const noexcept { return source_ ? (target_ ? Case::transition : Case::source) : Case::target; }
    bool isTransition() const noexcept { return source_ && target_; }
    /// The source value of a `source` or `transition` delta.
    const std::optional<Value>& source() const noexcept { return source_; }
    /// The target value of a `target` or `transition` delta.
    const std::optional<Value>& target() const noexcept { return target_; }
    const std::optional<Value>& operator[](DeltaSide side) const noexcept {
        return side == DeltaSide::source ? source_ : target_;
    }

    // Transformation. A transform's exception leaves the delta's other value untransformed and passes through.

    /// A delta of the same case holding `f` of each value (source first).
    template <class F> auto map(F&& f) && -> Delta<std::invoke_result_t<F&, Value&&>> {
        using Result = Delta<std::invoke_result_t<F&, Value&&>>;
        switch (kind()) {
        case Case::source:
            return Result::source(std::invoke(f, std::move(*source_)));
        case Case::target:
            return Result::target(std::invoke(f, std::move(*target_)));
        case Case::transition:
            break;
        }
        auto mappedSource = std::invoke(f, std::move(*source_));
        return Result::transition(std::move(mappedSource), std::invoke(f, std::move(*target_)));
    }
    template <class F> auto map(F&& f) const& -> Delta<std::invoke_result_t<F&, const Value&>> {
        using Result = Delta<std::invoke_result_t<F&, const Value&>>;
        switch (kind()) {
        case Case::source:
            return Result::source(std::invoke(f, *source_));
        case Case::target:
            return Result::target(std::invoke(f, *target_));
        case Case::transition:
            break;
        }
        auto mappedSource = std::invoke(f, *source_);
        return Result::transition(std::move(mappedSource), std::invoke(f, *target_));
    }

    /// `f` answers an optional value for each side; keeps every side that answered, nothing when none did.
    template <class F> auto mapAny(F&& f) && { return mapSides<false>(std::forward<F>(f), std::move(*this)); }
    template <class F> auto mapAny(F&& f) const& { return mapSides<false>(std::forward<F>(f), *this); }

    /// `f` answers an optional value for each side; a delta only when every side answered. Stops at the first
    /// side (source first) that does not.
    template <class F> auto mapAll(F&& f) && { return mapSides<true>(std::forward<F>(f), std::move(*this)); }
    template <class F> auto mapAll(F&& f) const& { return mapSides<true>(std::forward<F>(f), *this); }

    // Reduction.

    /// The favoured side's value of a transition; the only value of a one-sided delta, whichever side is favoured.
    Value resolve(DeltaSide favoring) && {
        if (isTransition()) {
            return favoring == DeltaSide::source ? std::move(*source_) : std::move(*target_);
        }
        return source_ ? std::move(*source_) : std::move(*target_);
    }
    const Value& resolve(DeltaSide favoring) const& {
        if (isTransition()) {
            return favoring == DeltaSide::source ? *source_ : *target_;
        }
        return source_ ? *source_ : *target_;
    }

    /// `coalesce(source, target)` for a transition; the only value of a one-sided delta, `coalesce` not called.
    template <class F> Value merge(F&& coalesce) && {
        if (isTransition()) {
            return std::invoke(coalesce, std::move(*source_), std::move(*target_));
        }
        return std::move(*this).resolve(DeltaSide::source);
    }

    /// `predicate(source, target)` for a transition; false for a one-sided delta, `predicate` not called.
    template <class P> bool isIdentity(P&& predicate) const {
        return isTransition() && static_cast<bool>(std::invoke(predicate, *source_, *target_));
    }
    bool isIdentity() const requires std::equality_comparable<Value> { return isTransition() && *source_ == *target_; }

    friend bool operator==(const Delta& a, const Delta& b) requires std::equality_comparable<Value> {
        return a.source_ == b.source_ && a.target_ == b.target_;
    }

    /// "Delta(source: s, target: t)", each value in its plain textual form.
    std::string debugDescription() const requires detail::printable<Value> {
        std::ostringstream out;
        out << *this;
        return out.str();
    }
    friend std::ostream& operator<<(std::ostream& out, const Delta& delta) requires detail::printable<Value> {
        out << "Delta(";
        if (delta.source_) {
            out << "source: ";
            detail::writePlain(out, *delta.source_);
        }
        if (delta.target_) {
            out << (delta.source_ ? ", " : "") << "target: ";
            detail::writePlain(out, *delta.target_);
        }
        return out << ")";
    }

    // The collection of the delta's one or two values, source first.

    Index startIndex() const noexcept { return Index{source_ ? Index::Step::source : Index::Step::target}; }
    Index endIndex() const noexcept { return Index{target_ ? Index::Step::sentinel : Index::Step::target}; }
    std::size_t size() const noexcept { return isTransition() ? 2 : 1; }
    static constexpr bool empty() noexcept { return false; }
    const Value& first() const noexcept { return resolve(DeltaSide::source); }
    const Value& last() const noexcept { return resolve(DeltaSide::target); }

    /// The value at `index`; the delta must hold a value there.
    const Value& operator[](Index index) const {
        const auto& side = index.step == Index::Step::source   ? source_
                           : index.step == Index::Step::target ? target_
                                                               : emptySide();
        QUORVEL_PRECONDITION(side.has_value(), "no delta value at this index");
        return *side;
    }

    /// The values from `lower` up to `upper`; the delta must hold every one of them.
    SubSequence slice(Index lower, Index upper) const;
    /// All values.
    SubSequence slice() const;

    Iterator begin() const noexcept { return Iterator(this, startIndex()); }
    Iterator end() const noexcept { return Iterator(this, endIndex()); }

    // The coded form: the source value under "A", the target value under "B". Defined in
    // foundation/DeltaCoding.hpp, which the code that encodes or decodes a delta includes.

    nlohmann::json toJson() const;
    /// With `encodeValue` applied to each value (a coding configuration travels in its captures).
    template <class Encode> nlohmann::json toJson(Encode&& encodeValue) const;

    /// Reads the coded form. A key holding null counts as absent, except for value types whose own coded form
    /// includes null (optionals), so that every delta reads back as it was written. Neither value present:
    /// `DecodingError` "No source or target value.".
    static Delta fromJson(const nlohmann::json& json, const DecodingError::CodingPath& codingPath = {});
    template <class Decode>
    static Delta fromJson(const nlohmann::json& json, Decode&& decodeValue,
                          const DecodingError::CodingPath& codingPath = {});

private:
    template <class> friend class Delta;

    Delta() = default; // filled at once by the factories

    Delta(std::optional<Value> source, std::optional<Value> target)
        : source_(std::move(source)), target_(std::move(target)) {
        QUORVEL_PRECONDITION(source_ || target_, "a delta holds at least one value");
    }

    static const std::optional<Value>& emptySide() {
        static const std::optional<Value> none;
        return none;
    }

    /// `f` of each side, source first; with `all`, nothing as soon as one side answers nothing.
    template <bool all, class F, class Self> static auto mapSides(F&& f, Self&& self) {
        using Payload = std::remove_cvref_t<std::invoke_result_t<F&, decltype(*std::forward<Self>(self).source_)>>;
        using T = typename detail::OptionalPayload<Payload>::type;
        std::optional<T> source;
        std::optional<T> target;
        if (self.source_) {
            source = std::invoke(f, *std::forward<Self>(self).source_);
            if (all && !source) {
                return std::optional<Delta<T>>();
            }
        }
        if (self.target_) {
            target = std::invoke(f, *std::forward<Self>(self).target_);
            if (all && !target) {
                return std::optional<Delta<T>>();
            }
        }
        return Delta<T>::fromSides(std::move(source), std::move(target));
    }

    std::optional<Value> source_;
    std::optional<Value> target_;
};

/// A random-access iterator over a delta's values.
template <class Value> class Delta<Value>::Iterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = const Value*;
    using reference = const Value&;

    Iterator() = default;
    Iterator(const Delta* delta, Index index) : delta_(delta), index_(index) {}

    Index index() const noexcept { return index_; }
    reference operator*() const { return (*delta_)[index_]; }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return (*delta_)[index_.advanced(n)]; }
    Iterator& operator++() {
        index_ = index_.after();
        return *this;
    }
    Iterator operator++(int) {
        auto copy = *this;
        ++*this;
        return copy;
    }
    Iterator& operator--() {
        index_ = index_.before();
        return *this;
    }
    Iterator operator--(int) {
        auto copy = *this;
        --*this;
        return copy;
    }
    Iterator& operator+=(difference_type n) {
        index_ = index_.advanced(n);
        return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) { return b.index_.distance(a.index_); }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

private:
    const Delta* delta_ = nullptr;
    Index index_{};
};

/// A slice of a delta: empty at an index, or the delta of the sliced values (copies).
template <class Value> class Delta<Value>::SubSequence {
public:
    static SubSequence emptyAt(Index index) { return SubSequence(index); }
    static SubSequence of(Delta delta) { return SubSequence(std::move(delta)); }

    /// The sliced values as a delta; nothing for an empty slice.
    const Delta* delta() const noexcept { return std::get_if<Delta>(&storage_); }

    Index startIndex() const noexcept { return delta() ? delta()->startIndex() : std::get<Index>(storage_); }
    Index endIndex() const noexcept { return delta() ? delta()->endIndex() : std::get<Index>(storage_); }
    std::size_t size() const noexcept { return delta() ? delta()->size() : 0; }
    bool empty() const noexcept { return delta() == nullptr; }

    const Value& operator[](Index index) const {
        QUORVEL_PRECONDITION(delta() != nullptr, "an empty slice holds no value");
        return (*delta())[index];
    }
    SubSequence slice(Index lower, Index upper) const {
        if (delta() == nullptr) {
            QUORVEL_PRECONDITION(lower == std::get<Index>(storage_) && upper == lower,
                                 "an empty slice is sliced only by its own empty range");
            return *this;
        }
        return delta()->slice(lower, upper);
    }

    Iterator begin() const noexcept { return delta() ? delta()->begin() : Iterator(nullptr, startIndex()); }
    Iterator end() const noexcept { return delta() ? delta()->end() : Iterator(nullptr, endIndex()); }

    friend bool operator==(const SubSequence& a, const SubSequence& b) requires std::equality_comparable<Value> {
        return a.storage_ == b.storage_;
    }

private:
    explicit SubSequence(Index index) : storage_(index) {}
    explicit SubSequence(Delta delta) : storage_(std::move(delta)) {}

    std::variant<Index, Delta> storage_;
};

template <class Value> typename Delta<Value>::SubSequence Delta<Value>::slice(Index lower, Index upper) const {
    QUORVEL_PRECONDITION(lower <= upper, "a slice's lower bound is at most its upper bound");
    if (lower == upper) {
        return SubSequence::emptyAt(lower);
    }
    using Step = Index::Step;
    if (lower.step == Step::source && upper.step == Step::target) {
        QUORVEL_PRECONDITION(source_.has_value(), "the delta has no source value");
        return SubSequence::of(Delta::source(*source_));
    }
    if (lower.step == Step::target) {
        QUORVEL_PRECONDITION(target_.has_value(), "the delta has no target value");
        return SubSequence::of(Delta::target(*target_));
    }
    QUORVEL_PRECONDITION(isTransition(), "the delta holds only one value");
    return SubSequence::of(*this);
}

template <class Value> typename Delta<Value>::SubSequence Delta<Value>::slice() const {
    return SubSequence::of(*this);
}

} // namespace quorvel

template <class Value>
requires requires(const Value& value) {
    std::hash<Value>{}(value);
}
struct std::hash<quorvel::Delta<Value>> {
    std::size_t operator()(const quorvel::Delta<Value>& delta) const noexcept {
        std::size_t seed = static_cast<std::size_t>(delta.kind());
        for (const auto& value : delta) {
            quorvel::detail::hashCombine(seed, std::hash<Value>{}(value));
        }
        return seed;
    }
};
