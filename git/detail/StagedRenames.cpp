/*
 * Turns staged additions and deletions that share an object id into single rename entries.
 * Deletions are first indexed by id, each addition then claims at most one of them, and the list
 * is finally rebuilt from the unclaimed entries and the renames. Claims are kept as positions in
 * the incoming list, so that list stays untouched until the pairing is over.
 */
#include "git/detail/StagedRenames.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace quorvel::git::detail {

namespace {

std::string_view baseNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool stagedAs(const StatusList::Entry& entry, Diff::Delta::Status status) {
    return entry.x && entry.x->status == status;
}

} // namespace

bool pairIdenticalRenames(StagedEntries& staged) {
    // Positions are appended in ascending order, so in a path-sorted list the candidates of one id
    // are tried in path order.
    std::unordered_map<OID, std::vector<std::size_t>> deletedByID;
    for (std::size_t k = 0; k < staged.size(); ++k) {
        if (stagedAs(staged[k].second, Diff::Delta::Status::deleted)) {
            deletedByID[staged[k].second.x->fileX.oid].push_back(k);
        }
    }
    std::vector<bool> dropped(staged.size(), false);
    StagedEntries renames;
    for (std::size_t k = 0; k < staged.size() && !deletedByID.empty(); ++k) {
        auto& added = staged[k];
        if (!stagedAs(added.second, Diff::Delta::Status::added)) {
            continue;
        }
        const auto found = deletedByID.find(added.second.x->fileY.oid);
        if (found == deletedByID.end()) {
            continue;
        }
        // As Git: an unused source of the same base name first, else the first unused one.
        std::optional<std::size_t> chosen;
        for (const auto source : found->second) {
            if (dropped[source]) {
                continue;
            }
            // With a/x.txt and b/y.txt deleted and c/y.txt added, all of one id, a/x.txt is taken
            // first and then gives way to b/y.txt; a further y.txt no longer replaces it, as the
            // chosen name already matches.
            if (!chosen || (baseNameOf(staged[source].first) == baseNameOf(added.first) &&
                            baseNameOf(staged[*chosen].first) != baseNameOf(added.first))) {
                chosen = source;
            }
        }
        if (!chosen) {
            continue;
        }
        // A claimed deletion serves one rename only: a second addition of the same content finds
        // it dropped and stays an addition.
        dropped[*chosen] = true;
        dropped[k] = true;
        const auto& source = *staged[*chosen].second.x;
        const auto& target = *added.second.x;
        renames.emplace_back(added.first, StatusList::Entry{{StatusList::EntryFlags::indexRenamed},
                                                            Diff::FileDelta{Diff::Delta::Status::renamed, 0,
                                                                            source.fileX, target.fileY, true, true},
                                                            std::nullopt});
    }
    if (renames.empty()) {
        return true;
    }
    StagedEntries result;
    bool added = false;
    bool deleted = false;
    for (std::size_t k = 0; k < staged.size(); ++k) {
        if (!dropped[k]) {
            added = added || stagedAs(staged[k].second, Diff::Delta::Status::added);
            deleted = deleted || stagedAs(staged[k].second, Diff::Delta::Status::deleted);
            result.push_back(std::move(staged[k]));
        }
    }
    for (auto& rename : renames) {
        result.push_back(std::move(rename));
    }
    // A rename is filed under its new path, so those appended at the end must move to their
    // places.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    staged = std::move(result);
    return added && deleted;
}

} // namespace quorvel::git::detail
