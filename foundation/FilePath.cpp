/*
 * Keeps a path as one string in normal form: no doubled separator, and no trailing one except in
 * the root "/". Text enters through appendNormalised, and the other methods rely on that form to
 * find names by searching for "/" alone. Reading methods return views into the string, so changing
 * the path invalidates them. Editing methods cut or extend the string in place and leave it
 * normalised.
 */
#include "foundation/FilePath.hpp"

#include <algorithm>

#include "foundation/Unicode.hpp"

namespace quorvel {
namespace {

// Appends text to bytes with separators normalised; bytes is already normalised.
void appendNormalised(std::string& bytes, std::string_view text) {
    // Starting from the stored end lets a caller push a separator first without doubling it: "a/"
    // plus "/b//c/" gives "a/b/c".
    bool lastWasSeparator = !bytes.empty() && bytes.back() == '/';
    for (char c : text) {
        if (c == '/') {
            if (!lastWasSeparator) {
                bytes.push_back('/');
                lastWasSeparator = true;
            }
        } else {
            bytes.push_back(c);
            lastWasSeparator = false;
        }
    }
    // The size test keeps the root, whose only byte is a separator.
    if (bytes.size() > 1 && bytes.back() == '/') {
        bytes.pop_back();
    }
}

bool isSpecial(std::string_view component) noexcept {
    return component == "." || component == "..";
}

// Position of the dot that starts the extension of a component, or npos.
std::size_t extensionDot(std::string_view component) noexcept {
    if (isSpecial(component)) {
        return std::string_view::npos;
    }
    // The last dot counts: "a.tar.gz" gives 5, "name." gives 4 and so an empty extension. A dot at
    // 0 marks a hidden name such as ".profile", not an extension.
    const auto dot = component.rfind('.');
    if (dot == 0) {
        return std::string_view::npos;
    }
    return dot;
}

} // namespace

std::optional<FilePath::Component> FilePath::Component::make(std::string_view text) {
    if (text.empty() || text.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    return Component(std::string(text));
}

std::string FilePath::Component::string() const {
    return unicode::replacingInvalidUTF8(bytes_);
}

FilePath::ComponentView::iterator& FilePath::ComponentView::iterator::operator++() noexcept {
    const auto separator = rest_.find('/');
    // After the last component the rest is empty but still points at the end of the bytes. end()
    // holds the same pointer, and equality compares pointers, so a default-constructed view here
    // would never match it.
    rest_ = separator == std::string_view::npos ? rest_.substr(rest_.size()) : rest_.substr(separator + 1);
    return *this;
}

std::size_t FilePath::ComponentView::size() const noexcept {
    if (bytes_.empty()) {
        return 0;
    }
    // Holds only because separators are single and never lead or trail here: "a/b/c" has two, so
    // three components.
    return static_cast<std::size_t>(std::count(bytes_.begin(), bytes_.end(), '/')) + 1;
}

FilePath::FilePath(std::string_view text) {
    bytes_.reserve(text.size());
    appendNormalised(bytes_, text);
}

std::string FilePath::string() const {
    return unicode::replacingInvalidUTF8(bytes_);
}

FilePath::ComponentView FilePath::components() const noexcept {
    std::string_view view = bytes_;
    // Dropping the root's separator makes "/" yield no components instead of one empty name.
    if (isAbsolute()) {
        view.remove_prefix(1);
    }
    return ComponentView(view);
}

std::optional<std::string_view> FilePath::lastComponent() const noexcept {
    const auto view = components();
    if (view.empty()) {
        return std::nullopt;
    }
    std::string_view bytes = bytes_;
    return bytes.substr(bytes.rfind('/') + 1); // npos + 1 == 0 for a one-component relative path
}

std::optional<std::string_view> FilePath::extension(std::string_view component) noexcept {
    const auto dot = extensionDot(component);
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    return component.substr(dot + 1);
}

std::optional<std::string_view> FilePath::extension() const noexcept {
    const auto last = lastComponent();
    if (!last) {
        return std::nullopt;
    }
    return extension(*last);
}

std::optional<std::string_view> FilePath::stem() const noexcept {
    const auto last = lastComponent();
    if (!last) {
        return std::nullopt;
    }
    // Without an extension the position is npos, and substr then returns the whole name.
    return last->substr(0, extensionDot(*last));
}

bool FilePath::setExtension(std::optional<std::string_view> extension) {
    if (extension && extension->find('/') != std::string_view::npos) {
        return false;
    }
    const auto last = lastComponent();
    if (!last || isSpecial(*last)) {
        return true;
    }
    const auto dot = extensionDot(*last);
    // An offset into the whole path, since the dot's position counts from the name's start. For
    // "/x/a.tar.gz" start is 3 and dot 5, so the path is cut to 8 bytes, "/x/a.tar".
    const auto start = static_cast<std::size_t>(last->data() - bytes_.data());
    if (dot != std::string_view::npos) {
        bytes_.resize(start + dot);
    }
    if (extension) {
        // An empty extension still adds its dot, so "a" becomes "a."; only an absent one leaves
        // none.
        bytes_.push_back('.');
        appendNormalised(bytes_, *extension);
    }
    return true;
}

void FilePath::append(std::string_view text) {
    if (text.empty()) {
        return;
    }
    // An empty path gets no separator, which would make it absolute. It takes the text as it
    // comes, so "/b" gives "/b" there but "a/b" after "a".
    if (!bytes_.empty() && bytes_ != "/") {
        bytes_.push_back('/');
    }
    appendNormalised(bytes_, text);
}

void FilePath::append(const Component& component) {
    append(component.bytes());
}

void FilePath::append(std::span<const Component> components) {
    for (const auto& component : components) {
        append(component.bytes());
    }
}

void FilePath::push(const FilePath& relative) {
    // An absolute argument replaces this path instead of being joined to it.
    if (relative.isAbsolute()) {
        *this = relative;
        return;
    }
    append(relative.bytes_);
}

void FilePath::removeLastComponent() noexcept {
    if (!lastComponent()) {
        return;
    }
    const auto separator = bytes_.rfind('/');
    if (separator == std::string::npos) {
        bytes_.clear();
    } else {
        // For "/a" the separator found is the root itself and must stay, giving "/"; "/a/b" gives
        // "/a".
        bytes_.resize(separator == 0 ? 1 : separator);
    }
}

bool FilePath::startsWith(const FilePath& other) const noexcept {
    // Needed because the empty relative path is a byte prefix of every path and would otherwise
    // lead absolute ones too.
    if (isAbsolute() != other.isAbsolute()) {
        return false;
    }
    const std::string_view mine = bytes_;
    const std::string_view theirs = other.bytes_;
    if (theirs.size() > mine.size() || mine.substr(0, theirs.size()) != theirs) {
        return false;
    }
    // Whole components only: the prefix ends at a separator of this path or at its end.
    return theirs.size() == mine.size() || theirs == "/" || theirs.empty() || mine[theirs.size()] == '/';
}

} // namespace quorvel
