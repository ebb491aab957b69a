/*
 * Wraps libgit2's status list and copies an entry out on request, with one optional delta for each
 * of the two comparisons.
 */
#include "git/StatusList.hpp"

#include "foundation/Precondition.hpp"
#include "git/detail/DeltaSides.hpp"
#include "git/detail/Native.hpp"

namespace quorvel::git {

std::size_t StatusList::count() const {
    return git_status_list_entrycount(detail::native(handle_));
}

StatusList::Entry StatusList::operator[](std::size_t position) const {
    QUORVEL_PRECONDITION(position < count(), "a status entry outside the list");
    const git_status_entry* entry = git_status_byindex(detail::native(handle_), position);
    Entry result{{static_cast<std::uint32_t>(entry->status)}, std::nullopt, std::nullopt};
    // A null delta means that this comparison has nothing for the entry, so its side stays empty.
    if (entry->head_to_index) {
        // Both sides of HEAD-to-index are stored objects: nothing to hash.
        result.x = detail::fileDelta(*entry->head_to_index, {});
    }
    if (entry->index_to_workdir) {
        // This side may involve a file on disk, hence the working-tree access.
        result.y = detail::fileDelta(*entry->index_to_workdir, workingTree_);
    }
    return result;
}

} // namespace quorvel::git
