#pragma once

// The file-path value under AbsoluteFilePath and RelativeFilePath: the path's bytes with separators normalised
// (runs of "/" become one, a trailing "/" is dropped, the root "/" alone stays). "." and ".." are ordinary
// components; nothing here touches the file system or changes the spelling of a name.

#include <compare>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>

namespace quorvel {

class FilePath {
public:
    /// One name of a path: never empty, never holding "/". Compared by its bytes.
    class Component {
    public:
        /// Nothing for an empty text, the root, or a text of more than one component.
        static std::optional<Component> make(std::string_view text);

        std::string_view bytes() const noexcept { return bytes_; }
        /// The name decoded as UTF-8, ill-formed sequences replaced by U+FFFD.
        std::string string() const;

        friend bool operator==(const Component&, const Component&) = default;
        friend auto operator<=>(const Component&, const Component&) = default;

    private:
        explicit Component(std::string bytes) : bytes_(std::move(bytes)) {}
        std::string bytes_;
    };

    /// The components of a path after its root, as views into the path's bytes (valid while the path lives).
    class ComponentView {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = std::string_view;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = std::string_view;

            iterator() = default;
            std::string_view operator*() const noexcept { return rest_.substr(0, rest_.find('/')); }
            iterator& operator++() noexcept;
            iterator operator++(int) noexcept {
                auto copy = *this;
                ++*this;
                return copy;
            }
            friend bool operator==(const iterator& a, const iterator& b) noexcept {
                return a.rest_.data() == b.rest_.data() && a.rest_.size() == b.rest_.size();
            }
            /// Where this component starts in the path's bytes.
            const char* position() const noexcept { return rest_.data(); }

        private:
            friend class ComponentView;
            explicit iterator(std::string_view rest) : rest_(rest) {}
            std::string_view rest_;
        };

        explicit ComponentView(std::string_view componentBytes) noexcept : bytes_(componentBytes) {}
        iterator begin() const noexcept { return iterator(bytes_); }
        iterator end() const noexcept { return iterator(bytes_.substr(bytes_.size())); }
        bool empty() const noexcept { return bytes_.empty(); }
        /// Counts the components (one pass over the bytes).
        std::size_t size() const noexcept;

    private:
        std::string_view bytes_;
    };

    /// The empty path.
    FilePath() = default;
    /// The text's bytes with separators normalised.
    explicit FilePath(std::string_view text);

    bool isAbsolute() const noexcept { return !bytes_.empty() && bytes_.front() == '/'; }
    bool isRelative() const noexcept { return !isAbsolute(); }
    bool isEmpty() const noexcept { return bytes_.empty(); }

    /// The normalised bytes, exactly as stored.
    std::string_view bytes() const noexcept { return bytes_; }
    /// The bytes, NUL-terminated (a path built from text may itself hold a NUL byte).
    const char* c_str() const noexcept { return bytes_.c_str(); }
    /// The text decoded as UTF-8, ill-formed sequences replaced by U+FFFD.
    std::string string() const;

    ComponentView components() const noexcept;
    std::optional<std::string_view> lastComponent() const noexcept;
    std::optional<std::string_view> extension() const noexcept;
    std::optional<std::string_view> stem() const noexcept;
    /// The extension of one name by the same rule: nothing without a dot, with only a leading one, or for
    /// "." and "..".
    static std::optional<std::string_view> extension(std::string_view component) noexcept;

    /// Replaces the extension, adds one, or removes it (with its dot) for an absent value. No change when
    /// there is no last component or it is "." or "..". False, and no change, for an extension holding "/",
    /// which would add components.
    [[nodiscard]] bool setExtension(std::optional<std::string_view> extension);
    /// Joins the text with one separator (a text beginning with "/" is joined like any other unless this
    /// path is empty).
    void append(std::string_view text);
    void append(const Component& component);
    void append(std::span<const Component> components);
    /// Appends the components of a relative path.
    void push(const FilePath& relative);
    void removeLastComponent() noexcept;

    /// Same root and the other's components lead this path's, whole components only, compared by bytes.
    bool startsWith(const FilePath& other) const noexcept;

    friend bool operator==(const FilePath&, const FilePath&) = default;
    friend auto operator<=>(const FilePath&, const FilePath&) = default;

private:
    std::string bytes_;
};

} // namespace quorvel

template <> struct std::hash<quorvel::FilePath> {
    std::size_t operator()(const quorvel::FilePath& path) const noexcept {
        return std::hash<std::string_view>{}(path.bytes());
    }
};

template <> struct std::hash<quorvel::FilePath::Component> {
    std::size_t operator()(const quorvel::FilePath::Component& component) const noexcept {
        return std::hash<std::string_view>{}(component.bytes());
    }
};

static_assert(std::ranges::forward_range<quorvel::FilePath::ComponentView>);
