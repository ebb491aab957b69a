#pragma once

// A cursor for hand-written recursive-descent readers: a contiguous view to read (`subject`) and the offset of the
// next element (`position`). Testing and consuming operations either answer that nothing fits, without moving, or
// move and answer what they passed over. Copying a parser keeps the position and shares the subject, so a reader
// backtracks by keeping a copy.

#include "foundation/Precondition.hpp"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <ranges>
#include <regex>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quorvel {

/// `Subject` is a contiguous view that slices to its own type: `std::string_view` or a `std::span`.
template <class Subject> struct Parser {
    using Element = std::remove_cv_t<std::ranges::range_value_t<Subject>>;
    using Slice = Subject;
    static constexpr bool readsText = std::same_as<Element, char>;
    /// Regular-expression reads see at most this many characters from the position: libstdc++'s matcher recurses
    /// once per character and overflows the stack on long runs (60,000 did), so a longer match is cut here.
    static constexpr std::size_t regexWindow = 1024;

    Subject subject;
    /// The offset of the next element, from 0 up to `subject.size()` included.
    std::size_t position = 0;

    explicit Parser(Subject subject, std::size_t position = 0) : subject(subject), position(position) {
        QUORVEL_PRECONDITION(position <= this->subject.size(), "parser position outside its subject");
    }

    bool isAtEnd() const noexcept { return position >= subject.size(); }
    std::size_t remainingCount() const noexcept { return isAtEnd() ? 0 : subject.size() - position; }
    /// The elements from the position to the end.
    Slice remainder() const noexcept { return sliceAt(position, remainingCount()); }

    // Looking ahead, never moving.

    std::optional<Element> peek() const noexcept {
        if (isAtEnd()) {
            return std::nullopt;
        }
        return subject[position];
    }
    std::optional<std::pair<Element, Element>> peekPair() const noexcept {
        if (remainingCount() < 2) {
            return std::nullopt;
        }
        return std::pair{subject[position], subject[position + 1]};
    }
    std::optional<std::tuple<Element, Element, Element>> peekTriple() const noexcept {
        if (remainingCount() < 3) {
            return std::nullopt;
        }
        return std::tuple{subject[position], subject[position + 1], subject[position + 2]};
    }
    bool hasPrefix(const Element& element) const noexcept { return !isAtEnd() && subject[position] == element; }
    bool hasPrefix(Slice prefix) const noexcept {
        if (prefix.size() > remainingCount()) {
            return false;
        }
        return std::ranges::equal(sliceAt(position, prefix.size()), prefix);
    }
    /// Whether `expression` matches a prefix of the remainder; a failing matcher counts as no match.
    bool hasPrefix(const std::regex& expression) const requires readsText {
        try {
            return matchPrefix(expression).has_value();
        } catch (const std::regex_error&) {
            return false;
        }
    }

    // Moving.

    /// One element forward; there must be one.
    void advance() {
        QUORVEL_PRECONDITION(!isAtEnd(), "advancing a parser past its end");
        ++position;
    }
    /// `count` elements forward (or back); the result must lie within the subject.
    void advance(std::ptrdiff_t count) {
        const auto target = static_cast<std::ptrdiff_t>(position) + count;
        QUORVEL_PRECONDITION(target >= 0 && static_cast<std::size_t>(target) <= subject.size(),
                             "advancing a parser outside its subject");
        position = static_cast<std::size_t>(target);
    }
    /// Moves over elements while `predicate(element)` (or `predicate(element, parser)`, the parser resting on that
    /// element) holds. When the predicate throws, the position rests on the element being tested.
    template <class Predicate> void advanceWhile(Predicate&& predicate) {
        while (!isAtEnd()) {
            if (!test(predicate, subject[position])) {
                return;
            }
            ++position;
        }
    }
    /// Moves to the end of the match when `expression` matches a prefix of the remainder; answers whether it did.
    bool advance(const std::regex& expression) requires readsText {
        if (auto match = matchPrefix(expression)) {
            position += static_cast<std::size_t>(match->length(0));
            return true;
        }
        return false;
    }

    /// The element at the position, moving past it; nothing at the end.
    std::optional<Element> pop() noexcept {
        auto element = peek();
        if (element) {
            ++position;
        }
        return element;
    }
    /// Moves past `element` when it is next.
    bool pop(const Element& element) noexcept {
        if (!hasPrefix(element)) {
            return false;
        }
        ++position;
        return true;
    }
    /// The next element, moving past it, when `predicate` holds for it (called once).
    template <class Predicate> std::optional<Element> popIf(Predicate&& predicate) {
        if (isAtEnd() || !std::invoke(predicate, subject[position])) {
            return std::nullopt;
        }
        return subject[position++];
    }

    // Reading slices.

    /// The next `count` elements, moving past them; nothing when fewer remain.
    std::optional<Slice> read(std::size_t count) noexcept {
        if (count > remainingCount()) {
            return std::nullopt;
        }
        auto slice = sliceAt(position, count);
        position += count;
        return slice;
    }
    /// Moves past `prefix` when the remainder starts with it.
    bool read(Slice prefix) noexcept {
        if (!hasPrefix(prefix)) {
            return false;
        }
        position += prefix.size();
        return true;
    }
    /// The longest run from the position for which `predicate` holds (possibly empty), moving past it. When the
    /// predicate throws, the position does not move.
    template <class Predicate> Slice readWhile(Predicate&& predicate) {
        std::size_t end = position;
        while (end < subject.size() && std::invoke(predicate, subject[end])) {
            ++end;
        }
        auto run = sliceAt(position, end - position);
        position = end;
        return run;
    }
    /// The match of `expression` at the position, moving to its end; nothing when it does not match there.
    std::optional<std::cmatch> read(const std::regex& expression) requires readsText {
        auto match = matchPrefix(expression);
        if (match) {
            position += static_cast<std::size_t>(match->length(0));
        }
        return match;
    }

    /// Runs `body` with a parser over `view` (indexed like the subject) at the current position, then takes over
    /// the position the body left, also when the body throws.
    template <class View, class Body> decltype(auto) withView(View view, Body&& body) {
        Parser<View> inner(view, position);
        struct Adopt {
            Parser& outer;
            Parser<View>& inner;
            ~Adopt() { outer.position = inner.position; }
        } adopt{*this, inner};
        return std::invoke(body, inner);
    }

private:
    Slice sliceAt(std::size_t offset, std::size_t count) const noexcept {
        if constexpr (requires { subject.substr(offset, count); }) {
            return subject.substr(offset, count);
        } else {
            return subject.subspan(offset, count);
        }
    }

    template <class Predicate> bool test(Predicate& predicate, const Element& element) {
        if constexpr (std::is_invocable_v<Predicate&, const Element&, Parser&>) {
            return std::invoke(predicate, element, *this);
        } else {
            return std::invoke(predicate, element);
        }
    }

    std::optional<std::cmatch> matchPrefix(const std::regex& expression) const requires readsText {
        std::cmatch match;
        const char* first = subject.data() + position;
        const bool cut = remainingCount() > regexWindow;
        const char* last = first + (cut ? regexWindow : remainingCount());
        auto flags = std::regex_constants::match_continuous;
        if (cut) {
            // The window's end is not the subject's: "$" and a word end must not match there.
            flags |= std::regex_constants::match_not_eol | std::regex_constants::match_not_eow;
        }
        if (!std::regex_search(first, last, match, expression, flags)) {
            return std::nullopt;
        }
        return match;
    }
};

} // namespace quorvel
