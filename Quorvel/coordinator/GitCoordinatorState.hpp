#pragma once

// The coordinator's private state and the types its staging passes around: only the coordinator's own sources
// and its tests include this, so a change here rebuilds none of its clients.

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "foundation/Cache.hpp"
#include "foundation/Mutex.hpp"
#include "foundation/ValidatingCache.hpp"

namespace quorvel {

struct GitCoordinator::TreeSource {
    std::weak_ptr<const DiffItem> root;
    std::shared_ptr<const PropertyList::Diff> diff;
    DiffItem::Context context;
    /// The copy: built at the first write, touched only inside writes (which run one at a time).
    std::shared_ptr<DiffItem> writer;
};

struct GitCoordinator::PartialStagingDetails {
    RelativeFilePath handleFilePath;
    git::OID headOID;
    SHA1Hash workingTreeSHA1;
    std::string stagedFileContents;
    std::vector<Path> stagedPaths;
    /// Set where every change or none is staged: the file is then staged or reset whole, bytes as they are.
    std::optional<git::Index::Action> wholeFile;
    /// Set where the staged contents are encoded by the write, from a private copy of the tree.
    std::shared_ptr<TreeSource> source;
};

struct GitCoordinator::ResolvedPartial {
    RelativeFilePath path;
    std::shared_ptr<DiffItem> root;
    git::OID headOID;
    SHA1Hash workingTreeSHA1;
};

struct GitCoordinator::IndexChanges {
    PropertyList::Diff diff;
    PropertyList index;
};

struct GitCoordinator::State {
    Cache<BlobDigest, PropertyList> fontInfoCache{50};
    Cache<BlobDigest, FontInfoSummary> fontInfoSummaryCache{50};
    Cache<DiffDigest, PropertyList::Diff> fontInfoDiffCache{10};
    ValidatingCache<RelativeFilePath, std::shared_ptr<DiffItem>, DiffDigest> rootDiffItemCache{5};
    Cache<StagingDigest, std::vector<Path>> diffItemStagingCache{150000};
    /// The newest trees' sources, oldest first.
    Mutex<std::vector<std::shared_ptr<TreeSource>>> treeSources{{}};
    /// Trees being built, by working-tree path, with the digest they are built for (main thread).
    std::unordered_map<RelativeFilePath, std::pair<DiffDigest, QFuture<std::shared_ptr<DiffItem>>>> pendingTrees;
    /// States whose index blob no staging of the working tree's changes writes, so they are not tried again on
    /// every presentation (main thread).
    std::unordered_set<StagingDigest> unpickableStaging;
    /// Index entries this coordinator wrote, per path: the id before and after each write (zero for none), the
    /// latest last; so a row read before them is not taken for one another program outdated.
    Mutex<std::unordered_map<RelativeFilePath, std::vector<std::pair<git::OID, git::OID>>>> ownIndexWrites{{}};
};

} // namespace quorvel
