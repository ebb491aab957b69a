/*
 * Builds and derives the two typed paths on top of FilePath. The factories turn their input into a
 * FilePath and pass it to fromStorage, which answers nothing for the wrong kind. Deriving methods
 * edit a copy of the storage and wrap it again, so the original path never changes. Where an edit
 * could alter the kind, a precondition checks the copy before it is wrapped.
 */
#include "foundation/FilePathProtocol.hpp"

#include <cstring>

#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/Precondition.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "foundation/Unicode.hpp"
#include "foundation/WellKnownFileType.hpp"

namespace quorvel {

template <class Derived> std::optional<Derived> FilePathProtocol<Derived>::fromStorage(FilePath storage) {
    if (!Derived::isKind(storage)) {
        return std::nullopt;
    }
    return Derived(std::move(storage));
}

template <class Derived> std::optional<Derived> FilePathProtocol<Derived>::raw(std::string_view text) {
    return fromStorage(FilePath(text));
}

template <class Derived> std::optional<Derived> FilePathProtocol<Derived>::precomposing(std::string_view text) {
    return fromStorage(FilePath(unicode::precomposed(text)));
}

template <class Derived> std::optional<Derived> FilePathProtocol<Derived>::platformString(const char* nulTerminated) {
    QUORVEL_PRECONDITION(nulTerminated != nullptr, "a platform string is needed");
    return fromStorage(FilePath(std::string_view(nulTerminated)));
}

template <class Derived>
std::optional<Derived> FilePathProtocol<Derived>::platformString(std::span<const char> characters) {
    // The search stays within the array, so an array without a NUL fails the precondition instead
    // of being read past its end. Bytes after the first NUL are ignored.
    const auto* end = static_cast<const char*>(std::memchr(characters.data(), '\0', characters.size()));
    QUORVEL_PRECONDITION(end != nullptr, "a platform string array must hold a NUL");
    return fromStorage(
        FilePath(std::string_view(characters.data(), static_cast<std::size_t>(end - characters.data()))));
}

template <class Derived> Derived FilePathProtocol<Derived>::checkedKind(FilePath storage) {
    // A mismatch here is a programming error, unlike in fromStorage, where it is an expected
    // answer.
    QUORVEL_PRECONDITION(Derived::isKind(storage), "a derived path keeps the kind of its path");
    return Derived(std::move(storage));
}

template <class Derived> Derived FilePathProtocol<Derived>::appending(std::string_view text) const {
    auto copy = storage_;
    copy.append(text);
    // Checked here, not through checkedKind: a by-value path moved into it trips GCC 12's maybe-uninitialized
    // warning at -O3.
    QUORVEL_PRECONDITION(Derived::isKind(copy), "a derived path keeps the kind of its path");
    return Derived(std::move(copy));
}

// Needs no kind check: a component is never empty and holds no "/", so it cannot turn an empty
// relative path into an absolute one.
template <class Derived> Derived FilePathProtocol<Derived>::appending(const FilePath::Component& component) const {
    auto copy = storage_;
    copy.append(component);
    return Derived(std::move(copy));
}

template <class Derived>
Derived FilePathProtocol<Derived>::appending(std::span<const FilePath::Component> components) const {
    auto copy = storage_;
    copy.append(components);
    return Derived(std::move(copy));
}

template <class Derived>
std::optional<Derived> FilePathProtocol<Derived>::withExtension(std::optional<std::string_view> extension) const {
    auto copy = storage_;
    if (!copy.setExtension(extension)) {
        return std::nullopt;
    }
    QUORVEL_PRECONDITION(Derived::isKind(copy), "a derived path keeps the kind of its path");
    return Derived(std::move(copy));
}

template <class Derived> Derived FilePathProtocol<Derived>::removingLastComponent() const {
    auto copy = storage_;
    copy.removeLastComponent();
    // The kind survives without a check: "/a" becomes "/", and "a" becomes the empty path.
    return Derived(std::move(copy));
}

// Walks both paths in step. With bytes, "a/b/c" after "a/b" gives the position of "c"; an equal
// prefix gives the end position, and an empty one the beginning. The iterator views this path's
// bytes, so it is valid only while this path lives unchanged. Roots are not compared, as both
// paths have the same type.
template <class Derived>
std::optional<FilePath::ComponentView::iterator>
FilePathProtocol<Derived>::componentsAfter(const Derived& prefix, FilePathCompareOptions options) const {
    auto mine = components().begin();
    const auto mineEnd = components().end();
    for (const auto theirs : prefix.components()) {
        // The end test comes first because a longer prefix runs this path out of components.
        if (mine == mineEnd || !options.componentsEqual(*mine, theirs)) {
            return std::nullopt;
        }
        ++mine;
    }
    return mine;
}

template <class Derived>
bool FilePathProtocol<Derived>::startsWith(const Derived& other, FilePathCompareOptions options) const {
    // Byte comparison can test the prefix in one piece. Equivalent spellings may differ in length,
    // so they have to be matched name by name.
    if (!options.contains(FilePathCompareOptions::unicodeEquality)) {
        return storage_.startsWith(other.storage());
    }
    return componentsAfter(other, options).has_value();
}

template <class Derived> bool FilePathProtocol<Derived>::describes(WellKnownFileType type) const noexcept {
    return matchesNameRule(type, storage_);
}

template <class Derived>
std::optional<WellKnownFileType> FilePathProtocol<Derived>::wellKnownFileType() const noexcept {
    // Qualified, because the plain name would find this member instead of the free function.
    return quorvel::wellKnownFileType(storage_);
}

// The member definitions above are visible only here, so these instantiations supply them to other
// sources. Another derived type would need its own line.
template class FilePathProtocol<AbsoluteFilePath>;
template class FilePathProtocol<RelativeFilePath>;

} // namespace quorvel
