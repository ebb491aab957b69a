#pragma once

// What AbsoluteFilePath and RelativeFilePath share. Each type admits only paths of its own kind, so one can
// never be handed where the other is expected. Equality, ordering and hashing go by the stored bytes; the
// precomposing constructors bring text into NFC first, and the comparisons with unicodeEquality treat
// canonically equivalent spellings as one.

#include <compare>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "foundation/FilePath.hpp"
#include "foundation/FilePathCompareOptions.hpp"

namespace quorvel {

enum class WellKnownFileType : std::uint8_t;

template <class Derived> class FilePathProtocol {
public:
    /// The kind test on the path, nothing else.
    static std::optional<Derived> fromStorage(FilePath storage);
    /// Text to path, then the kind test; no Unicode normalisation.
    static std::optional<Derived> raw(std::string_view text);
    /// The text in NFC, to path, then the kind test.
    static std::optional<Derived> precomposing(std::string_view text);
    /// The bytes up to the NUL, then the kind test.
    static std::optional<Derived> platformString(const char* nulTerminated);
    /// The bytes up to the first NUL, which the array must hold.
    static std::optional<Derived> platformString(std::span<const char> characters);

    const FilePath& storage() const noexcept { return storage_; }
    /// The stored bytes, for byte-exact use (libgit2, the file system).
    std::string_view bytes() const noexcept { return storage_.bytes(); }
    const char* c_str() const noexcept { return storage_.c_str(); }
    /// The path's text, ill-formed UTF-8 replaced by U+FFFD.
    std::string string() const { return storage_.string(); }
    std::string description() const { return storage_.string(); }

    FilePath::ComponentView components() const noexcept { return storage_.components(); }
    std::optional<std::string_view> lastComponent() const noexcept { return storage_.lastComponent(); }
    std::optional<std::string_view> stem() const noexcept { return storage_.stem(); }
    std::optional<std::string_view> extension() const noexcept { return storage_.extension(); }
    bool isEmpty() const noexcept { return storage_.isEmpty(); }

    /// Appends a name or a relative text. Appending a text that begins with "/" to the empty relative path
    /// is a programming error.
    Derived appending(std::string_view text) const;
    Derived appending(const FilePath::Component& component) const;
    Derived appending(std::span<const FilePath::Component> components) const;
    /// Replaces, adds or (for an absent value) removes the last component's extension; nothing for an
    /// extension holding "/" (it would add components).
    [[nodiscard]] std::optional<Derived> withExtension(std::optional<std::string_view> extension) const;
    /// The root alone stays the root; a relative path of one component becomes empty.
    Derived removingLastComponent() const;

    /// True when other is a leading part of this path, whole components only.
    bool startsWith(const Derived& other, FilePathCompareOptions options = {}) const;

    /// True when the path's name matches the kind's rule.
    bool describes(WellKnownFileType type) const noexcept;
    /// The first kind, in declaration order, that the path describes.
    std::optional<WellKnownFileType> wellKnownFileType() const noexcept;

    friend bool operator==(const Derived& a, const Derived& b) noexcept { return a.storage() == b.storage(); }
    friend std::strong_ordering operator<=>(const Derived& a, const Derived& b) noexcept {
        return a.bytes() <=> b.bytes();
    }
    friend std::ostream& operator<<(std::ostream& stream, const Derived& path) { return stream << path.string(); }

protected:
    explicit FilePathProtocol(FilePath storage) noexcept : storage_(std::move(storage)) {}
    static Derived checkedKind(FilePath storage);
    /// Where this path's components continue after those of prefix (whole components, compared under
    /// options); nothing when prefix does not lead this path.
    std::optional<FilePath::ComponentView::iterator> componentsAfter(const Derived& prefix,
                                                                     FilePathCompareOptions options) const;

    FilePath storage_;
};

} // namespace quorvel
