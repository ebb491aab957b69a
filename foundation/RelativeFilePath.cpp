/*
 * Builds relative paths from components, outside text or literals, and splits two paths where they
 * part. Outside text must come through normalising unchanged and then pass the component check,
 * which also turns away the empty path. A literal skips that check but stops the program when it
 * is no relative path.
 */
#include "foundation/RelativeFilePath.hpp"

#include "foundation/Precondition.hpp"

namespace quorvel {

RelativeFilePath RelativeFilePath::fromComponents(std::span<const FilePath::Component> components) {
    FilePath path;
    path.append(components);
    return RelativeFilePath(std::move(path));
}

std::optional<RelativeFilePath> RelativeFilePath::checked(std::string_view outsideText) {
    FilePath path(outsideText);
    // A root, or a text that normalising would change (an empty component, a trailing "/"), is refused, not
    // repaired: it is not the name of an item below the base.
    if (path.isAbsolute() || path.bytes() != outsideText) {
        return std::nullopt;
    }
    RelativeFilePath relative(std::move(path));
    if (!relative.staysInsideBase()) {
        return std::nullopt;
    }
    return relative;
}

bool RelativeFilePath::staysInsideBase() const noexcept {
    if (isEmpty()) {
        return false;
    }
    for (const auto component : components()) {
        // Whole components are compared, so "..a" passes while "a/../b" does not. A NUL would end
        // the name early once the path is handed on as a C string.
        if (component == "." || component == ".." || component.find('\0') != std::string_view::npos) {
            return false;
        }
    }
    return true;
}

RelativeFilePath::CommonPrefix RelativeFilePath::dropCommonPrefix(const RelativeFilePath& a,
                                                                  const RelativeFilePath& b) {
    auto left = a.components().begin();
    auto right = b.components().begin();
    const auto leftEnd = a.components().end();
    const auto rightEnd = b.components().end();
    // Stops at the first differing component, not byte: "src/ab" and "src/a" share only "src".
    while (left != leftEnd && right != rightEnd && *left == *right) {
        ++left;
        ++right;
    }
    // Components are views into the stored bytes, so the split is a cut of each text.
    const auto remainder = [](const RelativeFilePath& path, const FilePath::ComponentView::iterator& at,
                              const FilePath::ComponentView::iterator& end) {
        if (at == end) {
            return RelativeFilePath();
        }
        const auto offset = static_cast<std::size_t>(at.position() - path.bytes().data());
        return RelativeFilePath(FilePath(path.bytes().substr(offset)));
    };
    RelativeFilePath base;
    if (left != a.components().begin()) {
        // The 1 taken off is the "/" before the first differing component: for "src/a.txt" against
        // "src/b.txt" that component starts at 4, so the base is the first 3 bytes, "src". When
        // all of a is shared, no separator follows and its full length is kept.
        const auto cut =
            left == leftEnd ? a.bytes().size() : static_cast<std::size_t>(left.position() - a.bytes().data()) - 1;
        base = RelativeFilePath(FilePath(a.bytes().substr(0, cut)));
    }
    return CommonPrefix{std::move(base), {remainder(a, left, leftEnd), remainder(b, right, rightEnd)}};
}

inline namespace path_literals {
RelativeFilePath operator""_rel(const char* text, std::size_t length) {
    auto path = RelativeFilePath::raw(std::string_view(text, length));
    // Must come before the dereference, which is undefined on an empty optional.
    QUORVEL_PRECONDITION(path.has_value(), "a relative path literal must spell a relative path");
    return *std::move(path);
}
} // namespace path_literals

} // namespace quorvel
