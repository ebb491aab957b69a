#pragma once

// A location below a base folder (a working-tree root): the form in which Git, the status tree and the diff
// tools name files. Possibly empty: the empty path names the base itself.

#include <concepts>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <span>
#include <string_view>
#include <utility>

#include "foundation/FilePathProtocol.hpp"

namespace quorvel {

class RelativeFilePath : public FilePathProtocol<RelativeFilePath> {
public:
    struct CommonPrefix;

    /// The empty path.
    RelativeFilePath() noexcept : FilePathProtocol(FilePath()) {}

    /// The components joined without a root; an empty list gives the empty path.
    static RelativeFilePath fromComponents(std::span<const FilePath::Component> components);

    /// Each text becomes one component; nothing when a text is empty, a root, or more than one name.
    template <std::ranges::input_range Texts>
    requires std::convertible_to<std::ranges::range_reference_t<Texts>, std::string_view>
    static std::optional<RelativeFilePath> fromRelativeComponents(Texts&& texts) {
        FilePath path;
        for (std::string_view text : texts) {
            if (!isOneComponent(text)) {
                return std::nullopt;
            }
            path.append(text);
        }
        return RelativeFilePath(std::move(path));
    }
    static std::optional<RelativeFilePath> fromRelativeComponents(std::initializer_list<std::string_view> texts) {
        return fromRelativeComponents(std::span<const std::string_view>(texts.begin(), texts.size()));
    }

    /// A relative path taken from outside (a repository tree, a cache file) that cannot leave its base:
    /// nothing when the text is empty, begins or ends with "/", or holds an empty, ".", ".." or NUL-bearing
    /// component. The bytes are kept as given.
    static std::optional<RelativeFilePath> checked(std::string_view outsideText);

    /// True when no component is "." or ".." or holds a NUL byte, and the path is not empty.
    bool staysInsideBase() const noexcept;

    /// The common leading components of a and b (compared by bytes) and what follows in each.
    static CommonPrefix dropCommonPrefix(const RelativeFilePath& a, const RelativeFilePath& b);

private:
    friend class FilePathProtocol<RelativeFilePath>;
    friend class AbsoluteFilePath;
    explicit RelativeFilePath(FilePath storage) noexcept : FilePathProtocol(std::move(storage)) {}
    static bool isKind(const FilePath& path) noexcept { return path.isRelative(); }
    static bool isOneComponent(std::string_view text) noexcept {
        return !text.empty() && text.find('/') == std::string_view::npos;
    }
};

/// What two paths share at their start, and the two remainders in the order of the arguments.
struct RelativeFilePath::CommonPrefix {
    RelativeFilePath base;
    std::pair<RelativeFilePath, RelativeFilePath> paths;
    friend bool operator==(const CommonPrefix&, const CommonPrefix&) = default;
};

extern template class FilePathProtocol<RelativeFilePath>;

inline namespace path_literals {
/// A relative path written in code; the literal must spell a relative path.
RelativeFilePath operator""_rel(const char* text, std::size_t length);
} // namespace path_literals

} // namespace quorvel

template <> struct std::hash<quorvel::RelativeFilePath> {
    std::size_t operator()(const quorvel::RelativeFilePath& path) const noexcept {
        return std::hash<std::string_view>{}(path.bytes());
    }
};
