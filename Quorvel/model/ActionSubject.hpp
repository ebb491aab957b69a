#pragma once

// What an action on several selectable items applies to.

#include <variant>
#include <vector>

namespace quorvel {

template <typename Element> struct ActionSubject {
    /// One item, or the selected items in order.
    std::variant<Element, std::vector<Element>> subject;

    static ActionSubject single(Element element) { return {std::move(element)}; }
    static ActionSubject selection(std::vector<Element> elements) { return {std::move(elements)}; }
};

} // namespace quorvel
