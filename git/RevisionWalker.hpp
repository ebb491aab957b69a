#pragma once

#include <cstddef>
#include <iterator>
#include <optional>

#include "git/Handle.hpp"
#include "git/OID.hpp"

namespace quorvel::git {

/// Walks commit ids from the pushed commits in libgit2's default order; must not outlive its repository.
class RevisionWalker {
public:
    /// Takes over a walker; it must not outlive its repository.
    explicit RevisionWalker(detail::Owned<detail::RevisionWalkerTag> handle) : handle_(std::move(handle)) {}

    /// Makes `oid` a starting point of the walk. Throws git::Error when it names no commit.
    void push(const OID& oid);
    /// Leaves `oid` and every commit it reaches out of the walk. Throws git::Error when it names no commit.
    void hide(const OID& oid);
    /// The next commit id; none at the end of the history. A failing step throws: a broken history never
    /// looks like a short one.
    [[nodiscard]] std::optional<OID> next();

    /// A single-pass range over the remaining ids; iterating again continues where the last iteration stopped.
    class Revisions;
    [[nodiscard]] Revisions revisions() &;

private:
    detail::Owned<detail::RevisionWalkerTag> handle_;
};

class RevisionWalker::Revisions {
public:
    class iterator {
    public:
        using value_type = OID;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::input_iterator_tag;

        iterator() = default;
        const OID& operator*() const { return *current_; }
        iterator& operator++() {
            current_ = walker_->next();
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& it, std::default_sentinel_t) { return !it.current_; }

    private:
        friend class Revisions;
        explicit iterator(RevisionWalker* walker) : walker_(walker), current_(walker->next()) {}

        RevisionWalker* walker_ = nullptr;
        std::optional<OID> current_;
    };

    /// Reads the first id (nothing is read before this).
    iterator begin() { return iterator(walker_); }
    std::default_sentinel_t end() const { return {}; }

private:
    friend class RevisionWalker;
    explicit Revisions(RevisionWalker* walker) : walker_(walker) {}
    RevisionWalker* walker_;
};

inline RevisionWalker::Revisions RevisionWalker::revisions() & {
    return Revisions(this);
}

} // namespace quorvel::git
