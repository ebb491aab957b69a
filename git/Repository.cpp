#include "git/Repository.hpp"

#include "foundation/CancellationError.hpp"
#include "foundation/Precondition.hpp"
#include "git/detail/BigFiles.hpp"
#include "git/detail/DamageGuards.hpp"
#include "git/detail/DeltaSides.hpp"
#include "git/detail/FilterDrivers.hpp"
#include "git/detail/IndexCache.hpp"
#include "git/detail/IndexLockMessage.hpp"
#include "git/detail/Native.hpp"
#include "git/detail/Paths.hpp"
#include "git/detail/WholeIndex.hpp"
#include "git/detail/WholeIndexReader.hpp"
#include "git/detail/WorkingTreeHashes.hpp"
#include "git/detail/WorkingTreeStatus.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace quorvel::git {

namespace {

/// The object of `oid`, or none; `lookup` is a QUORVEL_GIT_CALL of a libgit2 lookup into its argument.
template <class Tag, class Lookup> std::optional<detail::Owned<Tag>> lookup(Lookup lookupCall) {
    detail::NativeType<Tag>* object = nullptr;
    const detail::Call call = lookupCall(&object);
    if (call.code == GIT_ENOTFOUND) {
        return std::nullopt;
    }
    call.check();
    return detail::own<Tag>(object);
}

} // namespace

Repository::Repository(Private, detail::Owned<detail::RepositoryTag> handle, AbsoluteFilePath workingTree)
    : handle_(std::move(handle)), workingTree_(std::move(workingTree)),
      hashes_(std::make_unique<detail::WorkingTreeHashes>()), indexCache_(std::make_unique<detail::IndexCache>()),
      wholeIndex_(std::make_unique<detail::WholeIndexReader>(*indexCache_)) {}

Repository::~Repository() = default;

detail::WorkingTreeAccess Repository::workingTreeAccess() const {
    return {handle_.get(), hashes_.get()};
}

std::shared_ptr<Repository> Repository::open(const AbsoluteFilePath& path) {
    // Found first without reading its configuration, which is checked before libgit2 reads it and its includes.
    detail::checkGitFileAbove(detail::pathString(path));
    git_buf found = GIT_BUF_INIT;
    const auto discovered = QUORVEL_GIT_CALL(git_repository_discover(&found, detail::pathString(path), 0, nullptr));
    const std::string gitDirectory = discovered.code == 0 ? std::string(found.ptr, found.size) : std::string();
    git_buf_dispose(&found);
    if (discovered.code == GIT_ENOTFOUND) {
        return nullptr;
    }
    if (!gitDirectory.empty()) {
        detail::checkFilesReadOnOpen(gitDirectory);
    }
    git_repository* repository = nullptr;
    const auto call = QUORVEL_GIT_CALL(git_repository_open_ext(&repository, detail::pathString(path), 0, nullptr));
    if (call.code == GIT_ENOTFOUND) {
        return nullptr;
    }
    if (call.code == GIT_ERROR) {
        call.fail(ErrorKind::CannotOpenRepositoryAtPath{path});
    }
    call.check();
    auto owned = detail::own<detail::RepositoryTag>(repository);
    detail::guardObjectDatabase(repository);
    const char* workdir = git_repository_workdir(repository);
    if (!workdir) {
        throw Error(Error::NoWorkingTreeAtPath{path});
    }
    auto workingTree = AbsoluteFilePath::platformString(workdir);
    if (!workingTree) {
        // libgit2 takes an empty or relative working tree from a linked tree's gitdir or from core.worktree.
        throw Error(Error::DamagedRepository{git_repository_is_worktree(repository) == 1 ? "gitdir" : "config",
                                             "it names the working tree \"" + std::string(workdir) +
                                                 "\", which is not an absolute path"});
    }
    return std::make_shared<Repository>(Private{}, std::move(owned), std::move(*workingTree));
}

std::shared_ptr<Repository> Repository::initialize(const AbsoluteFilePath& path) {
    git_repository_init_options options;
    QUORVEL_GIT_CHECK(git_repository_init_options_init(&options, GIT_REPOSITORY_INIT_OPTIONS_VERSION));
    options.initial_head = "main";
    git_repository* repository = nullptr;
    QUORVEL_GIT_CHECK(git_repository_init_ext(&repository, detail::pathString(path), &options));
    auto owned = detail::own<detail::RepositoryTag>(repository);
    detail::guardObjectDatabase(repository);
    return std::make_shared<Repository>(Private{}, std::move(owned), path);
}

std::optional<Reference> Repository::head() const {
    detail::checkReferenceFiles(detail::native(handle_));
    git_reference* reference = nullptr;
    const auto call = QUORVEL_GIT_CALL(git_repository_head(&reference, detail::native(handle_)));
    if (call.code == GIT_EUNBORNBRANCH) {
        return std::nullopt;
    }
    call.check();
    return Reference(detail::own<detail::ReferenceTag>(reference));
}

std::optional<Commit> Repository::headCommit() const {
    detail::checkReferenceFiles(detail::native(handle_));
    git_object* object = nullptr;
    const auto call = QUORVEL_GIT_CALL(git_revparse_single(&object, detail::native(handle_), "HEAD"));
    if (call.code == GIT_ENOTFOUND) {
        return std::nullopt;
    }
    call.check();
    auto owned = detail::own<detail::ObjectTag>(object);
    if (git_object_type(object) != GIT_OBJECT_COMMIT) {
        // HEAD naming a tag or a tree: peel it to the commit it stands for.
        git_object* commit = nullptr;
        QUORVEL_GIT_CHECK(git_object_peel(&commit, object, GIT_OBJECT_COMMIT));
        owned = detail::own<detail::ObjectTag>(commit);
    }
    return Commit(detail::own<detail::CommitTag>(reinterpret_cast<git_commit*>(detail::native(owned.release()))));
}

void Repository::validate() const {
    (void)head();
}

bool Repository::isValid() const {
    try {
        (void)head();
        return true;
    } catch (const Error& error) {
        const auto* failure = error.as<Error::Libgit2>();
        return !(failure && failure->kind == ErrorKind() && failure->code == GIT_ENOTFOUND &&
                 failure->errorClass == GIT_ERROR_REFERENCE);
    }
}

bool Repository::isShallow() const {
    const auto call = QUORVEL_GIT_CALL(git_repository_is_shallow(detail::native(handle_)));
    if (call.code < 0) {
        call.check();
    }
    return call.code == 1;
}

void Repository::iterateReferenceNames(const std::function<void(std::string_view)>& body) const {
    git_reference_iterator* iterator = nullptr;
    QUORVEL_GIT_CHECK(git_reference_iterator_new(&iterator, detail::native(handle_)));
    const std::unique_ptr<git_reference_iterator, decltype(&git_reference_iterator_free)> owned(
        iterator, git_reference_iterator_free);
    while (true) {
        const char* name = nullptr;
        const auto call = QUORVEL_GIT_CALL(git_reference_next_name(&name, iterator));
        if (call.code == GIT_ITEROVER) {
            return;
        }
        call.check();
        body(name);
    }
}

std::optional<Tree> Repository::tree(const OID& oid) const {
    auto owned = lookup<detail::TreeTag>([&](auto** out) {
        return QUORVEL_GIT_CALL(git_tree_lookup(out, detail::native(handle_), detail::native(oid)));
    });
    return owned ? std::optional<Tree>(Tree(std::move(*owned))) : std::nullopt;
}

std::optional<Commit> Repository::commit(const OID& oid) const {
    auto owned = lookup<detail::CommitTag>([&](auto** out) {
        return QUORVEL_GIT_CALL(git_commit_lookup(out, detail::native(handle_), detail::native(oid)));
    });
    return owned ? std::optional<Commit>(Commit(std::move(*owned))) : std::nullopt;
}

std::optional<Blob> Repository::blob(const OID& oid) const {
    auto owned = lookup<detail::BlobTag>([&](auto** out) {
        return QUORVEL_GIT_CALL(git_blob_lookup(out, detail::native(handle_), detail::native(oid)));
    });
    return owned ? std::optional<Blob>(Blob(std::move(*owned))) : std::nullopt;
}

std::optional<std::string> Repository::blobPrefix(const OID& oid, std::size_t length) const {
    // A stream inflates only what is read; the object database streams loose objects only, so a packed one (or a
    // stream that ends early) is read whole.
    git_odb* odb = nullptr;
    if (git_repository_odb(&odb, detail::native(handle_)) == 0) {
        const std::unique_ptr<git_odb, decltype(&git_odb_free)> ownedOdb(odb, &git_odb_free);
        git_odb_stream* stream = nullptr;
        std::size_t size = 0;
        git_object_t type = GIT_OBJECT_INVALID;
        if (git_odb_open_rstream(&stream, &size, &type, odb, detail::native(oid)) == 0) {
            const std::unique_ptr<git_odb_stream, decltype(&git_odb_stream_free)> ownedStream(stream,
                                                                                              &git_odb_stream_free);
            if (type != GIT_OBJECT_BLOB) {
                return std::nullopt;
            }
            std::string bytes(std::min(length, size), '\0');
            std::size_t filled = 0;
            while (filled < bytes.size()) {
                const int read = git_odb_stream_read(stream, bytes.data() + filled, bytes.size() - filled);
                if (read <= 0) {
                    break;
                }
                filled += static_cast<std::size_t>(read);
            }
            if (filled == bytes.size()) {
                return bytes;
            }
        }
        git_error_clear();
    }
    const auto whole = blob(oid);
    if (!whole) {
        return std::nullopt;
    }
    return whole->withBytes([length](std::span<const std::byte> bytes) {
        return std::string(reinterpret_cast<const char*>(bytes.data()), std::min(length, bytes.size()));
    });
}

std::optional<std::uint64_t> Repository::blobSize(const OID& oid) const {
    git_odb* odb = nullptr;
    if (git_repository_odb(&odb, detail::native(handle_)) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const std::unique_ptr<git_odb, decltype(&git_odb_free)> ownedOdb(odb, &git_odb_free);
    std::size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    if (git_odb_read_header(&size, &type, odb, detail::native(oid)) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    return type == GIT_OBJECT_BLOB ? std::optional<std::uint64_t>(size) : std::nullopt;
}

std::optional<Object> Repository::object(const OID& oid) const {
    auto owned = lookup<detail::ObjectTag>([&](git_object** out) {
        return QUORVEL_GIT_CALL(git_object_lookup(out, detail::native(handle_), detail::native(oid), GIT_OBJECT_ANY));
    });
    return owned ? std::optional<Object>(Object(std::move(*owned))) : std::nullopt;
}

bool Repository::isDescendant(const OID& commit, const OID& ancestor) const {
    const auto call = QUORVEL_GIT_CALL(
        git_graph_descendant_of(detail::native(handle_), detail::native(commit), detail::native(ancestor)));
    if (call.code < 0) {
        call.check();
    }
    return call.code == 1;
}

RevisionWalker Repository::revisionWalker(const OID& push) const {
    git_revwalk* walker = nullptr;
    QUORVEL_GIT_CHECK(git_revwalk_new(&walker, detail::native(handle_)));
    RevisionWalker result(detail::own<detail::RevisionWalkerTag>(walker));
    result.push(push);
    return result;
}

Configuration<ConfigurationAccess::Live> Repository::configuration() const {
    git_config* config = nullptr;
    QUORVEL_GIT_CHECK(git_repository_config(&config, detail::native(handle_)));
    return Configuration<ConfigurationAccess::Live>(detail::own<detail::ConfigurationTag>(config));
}

std::uint64_t Repository::bigFileThreshold() const {
    return detail::bigFileThreshold(detail::native(handle_));
}

std::string Repository::storedForm(const RelativeFilePath& path, std::string_view bytes) const {
    (void)wholeIndex_->update(detail::native(handle_)); // the attributes load the index
    if (auto driver = detail::externalFilterDriver(detail::native(handle_), detail::pathString(path))) {
        throw Error(Error::ExternalFilter{path.string(), *std::move(driver)});
    }
    return detail::storedBytes(detail::native(handle_), detail::pathString(path), std::string(bytes));
}

bool Repository::storesAsIs(const RelativeFilePath& path) const {
    (void)wholeIndex_->update(detail::native(handle_)); // the attributes load the index
    if (auto driver = detail::externalFilterDriver(detail::native(handle_), detail::pathString(path))) {
        throw Error(Error::ExternalFilter{path.string(), *std::move(driver)});
    }
    return !detail::hasCleanFilters(detail::native(handle_), detail::pathString(path));
}

void Repository::addInternalIgnoreRules(std::string_view rules) {
    QUORVEL_GIT_CHECK(git_ignore_add_rule(detail::native(handle_), std::string(rules).c_str()));
    internalIgnoreRules_.append(rules);
    internalIgnoreRules_.push_back('\n');
}

void Repository::clearInternalIgnoreRules() {
    QUORVEL_GIT_CHECK(git_ignore_clear_internal_rules(detail::native(handle_)));
    internalIgnoreRules_.clear();
}

void Repository::reset(ResetType type, const Object& target, const std::unordered_set<RelativeFilePath>& paths) {
    detail::StringArray array(paths);
    auto pathspec = array.view();
    auto* object = detail::native<detail::ObjectTag>(target.handle());
    detail::checkIndexFile(detail::native(handle_));
    if (const auto& form = wholeIndex_->update(detail::native(handle_))) {
        throw Error(*form);
    }
    const std::string indexPath = std::string(git_repository_path(detail::native(handle_))) + "index";
    if (type == ResetType::mixed && !paths.empty()) {
        // libgit2's mixed reset ignores the checkout paths and resets the whole index; only these paths were
        // asked for.
        detail::namingIndexLock(QUORVEL_GIT_CALL(git_reset_default(detail::native(handle_), object, &pathspec)),
                                indexPath)
            .check();
        return;
    }
    git_checkout_options options;
    QUORVEL_GIT_CHECK(git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION));
    options.checkout_strategy |= GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
    options.paths = pathspec;
    detail::namingIndexLock(
        QUORVEL_GIT_CALL(git_reset(detail::native(handle_), object, static_cast<git_reset_t>(type), &options)),
        indexPath)
        .check();
}

// Index and commits

namespace {

/// Gives the index the configuration as it is now (core.ignorecase, core.filemode, core.symlinks), as the status
/// reads it: libgit2 keeps the values it read first, and a link held as a file would be staged as a file after
/// `git config core.symlinks false`.
void takeCurrentCapabilities(git_repository* repository, git_index* index) {
    git_config* config = nullptr;
    if (git_repository_config_snapshot(&config, repository) != 0) {
        git_error_clear();
        return;
    }
    const std::unique_ptr<git_config, decltype(&git_config_free)> owned(config, git_config_free);
    const auto setting = [config](const char* name, bool fallback) {
        int value = 0;
        const bool found = git_config_get_bool(&value, config, name) == 0;
        git_error_clear();
        return found ? value != 0 : fallback;
    };
    int capabilities = 0;
    capabilities |= setting("core.ignorecase", false) ? GIT_INDEX_CAPABILITY_IGNORE_CASE : 0;
    capabilities |= setting("core.filemode", true) ? 0 : GIT_INDEX_CAPABILITY_NO_FILEMODE;
    capabilities |= setting("core.symlinks", true) ? 0 : GIT_INDEX_CAPABILITY_NO_SYMLINKS;
    if (git_index_caps(index) != capabilities) {
        QUORVEL_GIT_CHECK(git_index_set_caps(index, capabilities));
    }
}

} // namespace

Index Repository::index() const {
    git_index* index = nullptr;
    detail::checkIndexFile(detail::native(handle_));
    if (const auto& form = wholeIndex_->update(detail::native(handle_))) {
        QUORVEL_GIT_CHECK(git_repository_index(&index, detail::native(handle_)));
        return Index(detail::own<detail::IndexTag>(index), *form);
    }
    if (const auto call = QUORVEL_GIT_CALL(git_repository_index(&index, detail::native(handle_))); call.code != 0) {
        detail::refuseUnsupportedIndex(detail::native(handle_));
        call.check();
    }
    Index result(detail::own<detail::IndexTag>(index));
    // The repository keeps one index in memory: what git wrote in a terminal since is read first.
    if (const auto call = QUORVEL_GIT_CALL(git_index_read(index, 0)); call.code != 0) {
        detail::refuseUnsupportedIndex(detail::native(handle_));
        call.check();
    }
    takeCurrentCapabilities(detail::native(handle_), index);
    return result;
}

void Repository::indexResetAll() {
    auto index = this->index();
    if (const auto head = headCommit()) {
        index.add(head->tree());
    } else {
        index.removeAll();
    }
    index.write();
}

namespace {

constexpr int unchangedCode = -38; // libgit2's code for a commit that would record no change

/// The commits a merge in progress brings in (MERGE_HEAD), after HEAD, as `git commit` takes them.
detail::Call mergeHeads(git_repository* repository, std::vector<git_oid>& heads) {
    if (git_repository_state(repository) != GIT_REPOSITORY_STATE_MERGE) {
        return detail::Call{0, "git_repository_state"};
    }
    const auto call = QUORVEL_GIT_CALL(git_repository_mergehead_foreach(
        repository,
        [](const git_oid* id, void* payload) {
            static_cast<std::vector<git_oid>*>(payload)->push_back(*id);
            return 0;
        },
        &heads));
    return call.code == GIT_ENOTFOUND ? detail::Call{0, "git_repository_mergehead_foreach"} : call;
}

/// Git's lock file beside the index, held while a commit reads the index and records it, as `git commit` holds
/// it: libgit2's commit takes no lock, and another process could otherwise rewrite the index under it. A lock
/// file that exists already belongs to someone else and is left alone.
class IndexLock {
public:
    explicit IndexLock(std::string path) : path_(std::move(path)) {
        const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            failure_ = errno;
            return;
        }
        ::close(descriptor);
    }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;
    ~IndexLock() {
        if (failure_ == 0) {
            ::unlink(path_.c_str());
        }
    }

    /// Code 0 when held; otherwise GIT_ELOCKED with an error record that names the lock file, as Git words it.
    detail::Call call() const {
        return failure_ == 0 ? detail::Call{0, "open"} : detail::lockFileRefusal(path_, failure_, "open");
    }

private:
    std::string path_;
    int failure_ = 0;
};

/// The tree of the index as `git commit` records it: without the entries only intended to be added, which
/// libgit2 would record as empty files.
detail::Call writeCommittedTree(git_oid* out, git_repository* repository, git_index* index) {
    const auto intended = [](const git_index_entry* entry) {
        return (entry->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD) != 0;
    };
    bool any = false;
    for (std::size_t i = 0; i < git_index_entrycount(index) && !any; ++i) {
        any = intended(git_index_get_byindex(index, i));
    }
    if (!any) {
        return QUORVEL_GIT_CALL(git_index_write_tree(out, index));
    }
    git_index* rawCopy = nullptr;
    if (const auto call = QUORVEL_GIT_CALL(git_index_new(&rawCopy)); call.code != 0) {
        return call;
    }
    const auto copy = detail::own<detail::IndexTag>(rawCopy);
    for (std::size_t i = 0; i < git_index_entrycount(index); ++i) {
        const git_index_entry* entry = git_index_get_byindex(index, i);
        if (intended(entry)) {
            continue;
        }
        if (const auto call = QUORVEL_GIT_CALL(git_index_add(rawCopy, entry)); call.code != 0) {
            return call;
        }
    }
    return QUORVEL_GIT_CALL(git_index_write_tree_to(out, rawCopy, repository));
}

/// libgit2's commit of the staged changes, for the libgit2 versions that lack it: a commit of the repository's
/// index by the default signature on top of HEAD, and of the commits being merged while a merge is in progress.
/// Answers the last call: code 0, `unchangedCode` when nothing is staged, or the failing step with its error
/// record set.
detail::Call commitCreateFromStage(git_oid* out, git_repository* repository, const char* message,
                                   const std::optional<Commit>& parent) {
    git_signature* rawSignature = nullptr;
    if (const auto call = QUORVEL_GIT_CALL(git_signature_default(&rawSignature, repository)); call.code != 0) {
        return call;
    }
    const std::unique_ptr<git_signature, decltype(&git_signature_free)> signature(rawSignature, git_signature_free);

    git_index* rawIndex = nullptr;
    if (const auto call = QUORVEL_GIT_CALL(git_repository_index(&rawIndex, repository)); call.code != 0) {
        return call;
    }
    const auto index = detail::own<detail::IndexTag>(rawIndex);
    const char* indexPath = git_index_path(rawIndex); // none only for an index in memory
    const IndexLock lock(indexPath ? std::string(indexPath) + ".lock"
                                   : std::string(git_repository_path(repository)) + "index.lock");
    if (const auto call = lock.call(); call.code != 0) {
        return call;
    }
    if (const auto call = QUORVEL_GIT_CALL(git_index_read(rawIndex, false)); call.code != 0) {
        return call;
    }
    if (git_index_has_conflicts(rawIndex)) {
        git_error_set_str(GIT_ERROR_INDEX, "cannot create a commit from an index with conflicts");
        return detail::Call{GIT_EUNMERGED, "git_index_has_conflicts"};
    }

    git_tree* rawParentTree = nullptr;
    if (parent) {
        if (const auto call =
                QUORVEL_GIT_CALL(git_commit_tree(&rawParentTree, detail::native<detail::CommitTag>(parent->handle())));
            call.code != 0) {
            return call;
        }
    }
    const auto parentTree = detail::own<detail::TreeTag>(rawParentTree);
    // Nothing is staged when the tree is the parent's: libgit2's diff of the index would pass over entries
    // marked assume-unchanged, which Git commits.
    git_oid treeID;
    if (const auto call = writeCommittedTree(&treeID, repository, rawIndex); call.code != 0) {
        return call;
    }
    git_oid emptyTree;
    git_oid_fromstr(&emptyTree, "4b825dc642cb6eb9a060e54bf8d69288fbee4904");
    if (git_oid_equal(&treeID, rawParentTree ? git_tree_id(rawParentTree) : &emptyTree)) {
        git_error_set_str(GIT_ERROR_NONE, "no changes are staged");
        return detail::Call{unchangedCode, "git_index_write_tree"};
    }
    git_tree* rawTree = nullptr;
    if (const auto call = QUORVEL_GIT_CALL(git_tree_lookup(&rawTree, repository, &treeID)); call.code != 0) {
        return call;
    }
    const auto tree = detail::own<detail::TreeTag>(rawTree);

    std::vector<git_oid> merged;
    if (const auto call = mergeHeads(repository, merged); call.code != 0) {
        return call;
    }
    std::vector<std::unique_ptr<git_commit, decltype(&git_commit_free)>> mergedCommits;
    std::vector<const git_commit*> parents;
    if (parent) {
        parents.push_back(detail::native<detail::CommitTag>(parent->handle()));
    }
    for (const auto& id : merged) {
        git_commit* commit = nullptr;
        if (const auto call = QUORVEL_GIT_CALL(git_commit_lookup(&commit, repository, &id)); call.code != 0) {
            return call;
        }
        mergedCommits.emplace_back(commit, git_commit_free);
        parents.push_back(commit);
    }
    const auto call = QUORVEL_GIT_CALL(git_commit_create(out, repository, "HEAD", signature.get(), signature.get(),
                                                         nullptr, message, rawTree, parents.size(), parents.data()));
    if (call.code != 0 || merged.empty()) {
        return call;
    }
    // The merge is concluded: left behind, MERGE_HEAD would make every later commit a merge again. Only the
    // merge's own files go, as `git commit` removes them (libgit2's state cleanup would also end a bisection).
    const std::filesystem::path gitFolder(git_repository_path(repository));
    for (const char* name : {"MERGE_HEAD", "MERGE_MODE", "MERGE_MSG"}) {
        std::error_code ignored;
        std::filesystem::remove(gitFolder / name, ignored);
    }
    return call;
}

} // namespace

std::optional<OID> Repository::commitStagedChanges(std::string_view message) {
    const auto parent = headCommit();
    detail::checkIndexFile(detail::native(handle_));
    if (const auto& form = wholeIndex_->update(detail::native(handle_))) {
        throw Error(*form); // the commit would need the cached tree written to the index
    }
    detail::checkFilesWrittenByCommit(detail::native(handle_));
    git_oid commitID;
    const auto call = commitCreateFromStage(&commitID, detail::native(handle_), std::string(message).c_str(), parent);
    if (call.code == unchangedCode) {
        return std::nullopt;
    }
    if (call.code != 0) {
        detail::refuseUnsupportedIndex(detail::native(handle_));
    }
    call.check();
    return detail::makeOID(&commitID);
}

// Status

StatusList Repository::statusList(const StatusList::Options& options) const {
    git_status_options raw;
    QUORVEL_GIT_CHECK(git_status_options_init(&raw, GIT_STATUS_OPTIONS_VERSION));
    raw.show = static_cast<git_status_show_t>(options.scope);
    raw.flags = options.flags.rawValue;
    std::vector<char*> paths;
    for (const auto& path : options.paths) {
        paths.push_back(const_cast<char*>(path.c_str()));
    }
    raw.pathspec = {paths.data(), paths.size()};
    git_status_list* list = nullptr;
    detail::checkIndexFile(detail::native(handle_));
    // Read whole, the index is libgit2's in memory: a failure then is not the form's, and says its own cause.
    const bool readWhole = wholeIndex_->update(detail::native(handle_)).has_value();
    if (const auto call = QUORVEL_GIT_CALL(git_status_list_new(&list, detail::native(handle_), &raw)); call.code != 0) {
        if (!readWhole) {
            detail::refuseUnsupportedIndex(detail::native(handle_));
        }
        call.check();
    }
    return StatusList(detail::own<detail::StatusListTag>(list), workingTreeAccess());
}

namespace {

using Flags = StatusList::EntryFlags;

/// Git's two letters for an unmerged path, from which stages the index holds.
std::optional<StagingStatus> conflictCode(git_index* index, const char* path) {
    const git_index_entry* ancestor = nullptr;
    const git_index_entry* ours = nullptr;
    const git_index_entry* theirs = nullptr;
    if (git_index_conflict_get(&ancestor, &ours, &theirs, index, path) != 0) {
        return StagingStatus::both(FileStatus::unmerged, FileStatus::unmerged);
    }
    const auto side = [ancestor](const git_index_entry* entry) {
        return entry ? (ancestor ? FileStatus::unmerged : FileStatus::added) : FileStatus::deleted;
    };
    if (!ancestor && ours && theirs) {
        return StagingStatus::both(FileStatus::added, FileStatus::added);
    }
    if (ancestor && !ours && !theirs) {
        return StagingStatus::both(FileStatus::deleted, FileStatus::deleted);
    }
    return StagingStatus::both(side(ours), side(theirs));
}

struct Letters {
    std::optional<FileStatus> x;
    std::optional<FileStatus> y;
};

Letters letters(const StatusList::Entry& entry) {
    const Flags flags = entry.status;
    if (flags.contains(Flags::ignored)) {
        return {FileStatus::ignored, FileStatus::ignored};
    }
    Letters result;
    const auto test = [&](std::uint32_t bit, std::optional<FileStatus>& side, FileStatus letter) {
        if (flags.contains(bit)) {
            side = letter;
        }
    };
    test(Flags::indexNew, result.x, FileStatus::added);
    test(Flags::indexModified, result.x, FileStatus::modified);
    test(Flags::indexDeleted, result.x, FileStatus::deleted);
    test(Flags::indexRenamed, result.x, FileStatus::renamed);
    test(Flags::indexTypeChanged, result.x, FileStatus::typeChanged);
    if (flags.contains(Flags::workingTreeNew) && entry.y && entry.y->status == Diff::Delta::Status::added) {
        result.y = FileStatus::added; // only intended to be added: new in the working tree alone
    } else if (flags.contains(Flags::workingTreeNew)) {
        result.y = FileStatus::untracked;
        if (!result.x) {
            result.x = FileStatus::untracked;
        }
    }
    test(Flags::workingTreeModified, result.y, FileStatus::modified);
    test(Flags::workingTreeDeleted, result.y, FileStatus::deleted);
    test(Flags::workingTreeRenamed, result.y, FileStatus::renamed);
    test(Flags::workingTreeTypeChanged, result.y, FileStatus::typeChanged);
    return result;
}

std::optional<StatusFile> row(const StatusList::Entry& entry, git_index* index) {
    QUORVEL_PRECONDITION(entry.x || entry.y, "a status entry with neither delta");
    const auto& x = entry.x;
    const auto& y = entry.y;
    const DiffFile& indexFile = x ? x->fileY : y->fileX;
    const DiffFile& firstFile = x ? x->fileX : y->fileX;

    std::optional<StagingStatus> code;
    if (entry.status.contains(Flags::conflicted)) {
        // An unmerged path keeps its row, coded as Git codes it, so a conflict is never hidden.
        code = conflictCode(index, detail::pathString(indexFile.path));
    } else {
        const auto [xLetter, yLetter] = letters(entry);
        if (xLetter == FileStatus::untracked && yLetter == FileStatus::untracked) {
            code = StagingStatus::onlyY(FileStatus::untracked);
        } else if (xLetter == FileStatus::ignored && yLetter == FileStatus::ignored) {
            code = StagingStatus::onlyY(FileStatus::ignored);
        } else {
            code = StagingStatus::make(xLetter, yLetter);
        }
    }
    if (!code) {
        return std::nullopt;
    }

    const auto xLetter = code->x();
    const auto yLetter = code->y();
    std::optional<StatusPath> path;
    if (xLetter == FileStatus::renamed && yLetter == FileStatus::renamed) {
        if (!y) {
            return std::nullopt;
        }
        path = StatusPath::renamedXY(x->fileX.path, x->fileY.path, y->fileY.path);
    } else if (xLetter == FileStatus::renamed) {
        path = StatusPath::renamedX(x->fileX.path, x->fileY.path);
    } else if (!xLetter && (yLetter == FileStatus::untracked || yLetter == FileStatus::ignored)) {
        path = StatusPath::common(y ? y->fileY.path : indexFile.path);
    } else if (yLetter == FileStatus::renamed) {
        if (!y) {
            return std::nullopt;
        }
        path = StatusPath::renamedY(firstFile.path, y->fileY.path);
    } else {
        path = StatusPath::common(firstFile.path);
    }

    // Each place present by the deltas; a place whose side does not exist carries the zero id (no object).
    auto subject = StatusSubject<OID>::make(x ? std::optional(x->fileX.oid) : std::nullopt, indexFile.oid,
                                            y ? std::optional(y->fileY.oid) : std::nullopt);
    QUORVEL_PRECONDITION(subject.has_value(), "a status entry without an index side");
    return StatusFile{std::move(*path), *code, std::move(*subject)};
}

/// Whether something other than a folder, file or link stands at `path` in the working tree `root`, reached
/// through folders only (Git looks at a link, not through it).
bool holdsNoFile(const std::string& root, std::string_view path) {
    for (auto slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
        struct stat folder {};
        if (lstat((root + std::string(path.substr(0, slash))).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
            return false;
        }
    }
    struct stat info {};
    return lstat((root + std::string(path)).c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode) &&
           !S_ISLNK(info.st_mode);
}

/// libgit2's entry, its working-tree side hashed unless it is an untracked file whose id nobody asked for.
StatusList::Entry libgit2Entry(const git_status_entry& entry, const detail::WorkingTreeAccess& workingTree,
                               bool hashUntracked) {
    StatusList::Entry result{{static_cast<std::uint32_t>(entry.status)}, std::nullopt, std::nullopt};
    if (entry.head_to_index) {
        result.x = detail::fileDelta(*entry.head_to_index, {});
    }
    if (const auto* y = entry.index_to_workdir) {
        const bool untracked = y->status == GIT_DELTA_UNTRACKED;
        result.y = detail::fileDelta(*y, untracked && !hashUntracked ? detail::WorkingTreeAccess{} : workingTree);
        const char* root =
            workingTree.repository ? git_repository_workdir(detail::native(workingTree.repository)) : nullptr;
        if (y->status == GIT_DELTA_DELETED && root && holdsNoFile(root, y->old_file.path)) {
            // libgit2 passes over a pipe, socket or device; Git takes it for the file, changed and never read.
            const bool link = y->old_file.mode == GIT_FILEMODE_LINK;
            result.status.rawValue = (result.status.rawValue & ~Flags::workingTreeDeleted) |
                                     (link ? Flags::workingTreeTypeChanged : Flags::workingTreeModified);
            result.y->status = link ? Diff::Delta::Status::typeChange : Diff::Delta::Status::modified;
            result.y->hasNewSide = true;
        }
    }
    return result;
}

/// The path an entry sorts by: its index path, or its working-tree path for a file only there.
const RelativeFilePath& sortingPath(const StatusList::Entry& entry) {
    return entry.x ? entry.x->fileY.path : entry.y->fileX.path;
}

bool deletedInWorkingTree(const StatusList::Entry& entry) {
    return entry.y && entry.y->status == Diff::Delta::Status::deleted;
}

bool onlyUntracked(const StatusList::Entry& entry) {
    return !entry.x && entry.y && entry.y->status == Diff::Delta::Status::untracked;
}

/// Whether the pass's rows hold a file deleted in the working tree and an untracked one: a rename libgit2 may
/// pair.
bool mayPairInWorkingTree(const std::vector<StatusList::Entry>& entries) {
    return std::any_of(entries.begin(), entries.end(), deletedInWorkingTree) &&
           std::any_of(entries.begin(), entries.end(), onlyUntracked);
}

/// Whether libgit2's entry pairs a file the pass found deleted in the working tree with one it found untracked
/// (both by the pass's rules, so that its pairs never bring back a file the pass ignores or leaves alone).
bool pairsOwnRows(const git_status_entry& raw, const std::vector<StatusList::Entry>& entries) {
    if ((raw.status & GIT_STATUS_WT_RENAMED) == 0 || !raw.index_to_workdir) {
        return false;
    }
    const std::string_view from(raw.index_to_workdir->old_file.path);
    const std::string_view to(raw.index_to_workdir->new_file.path);
    bool deleted = false;
    bool untracked = false;
    for (const auto& entry : entries) {
        const auto path = sortingPath(entry).string();
        deleted = deleted || (path == from && deletedInWorkingTree(entry));
        untracked = untracked || (path == to && onlyUntracked(entry));
    }
    return deleted && untracked;
}

} // namespace

Status Repository::status(StatusOptions options, std::stop_token stop) const {
    detail::checkIndexFile(detail::native(handle_));
    // A split or sparse index: libgit2 reads it whole for attributes, renames, conflicts and submodules.
    (void)wholeIndex_->update(detail::native(handle_));
    detail::checkFilesReadByStatus(detail::native(handle_), internalIgnoreRules_);
    // The working tree is compared with the index on several threads (git/detail/STATUS.md). This is the one place
    // libgit2's status answers: the paths the pass leaves to it (conflicted paths, submodules), the pairing of
    // working-tree renames when asked for, and everything only when the pass declines the repository.
    auto own = detail::workingTreeStatus(detail::native(handle_), *hashes_,
                                         {options.hashUntracked, internalIgnoreRules_, indexCache_.get()});
    const auto rows = [&stop](const std::vector<StatusList::Entry>& entries, git_index* index) {
        Status status;
        status.files.reserve(entries.size());
        for (const auto& entry : entries) {
            if (stop.stop_requested()) {
                throw CancellationError();
            }
            if (auto file = row(entry, index)) {
                status.files.push_back(std::move(*file));
            }
        }
        return status;
    };
    const bool pairing = options.renamesIndexToWorkingTree && own && mayPairInWorkingTree(own->entries);
    if (own && own->complete() && !pairing) {
        return rows(own->entries, nullptr);
    }
    StatusList::Options::Flags flags{StatusList::Options::Flags::excludeSubmodules |
                                     StatusList::Options::Flags::disablePathspecMatch |
                                     StatusList::Options::Flags::renamesHeadToIndex};
    if (!own || pairing) {
        // The untracked files too, judged by libgit2's ignore rules.
        flags.rawValue |=
            StatusList::Options::Flags::includeUntracked | StatusList::Options::Flags::recurseUntrackedDirectories;
    }
    if (options.renamesIndexToWorkingTree) {
        flags.rawValue |= StatusList::Options::Flags::renamesIndexToWorkingTree;
    }
    StatusList::Options asked(StatusList::Options::Scope::indexAndWorkingTree, flags);
    if (own) {
        // Only the paths the pass leaves to libgit2, and those a working-tree rename may pair: its status would open
        // every other changed file too, and fail on one the user may not read.
        asked.paths.assign(own->libgit2Paths.begin(), own->libgit2Paths.end());
        for (const auto& entry : own->entries) {
            if (pairing && (deletedInWorkingTree(entry) || onlyUntracked(entry))) {
                asked.paths.push_back(sortingPath(entry).string());
            }
        }
    }
    const auto list = statusList(asked);
    auto* rawList = detail::native<detail::StatusListTag>(list.handle());
    const auto count = list.count();
    git_index* index = nullptr;
    for (std::size_t i = 0; i < count && !index; ++i) {
        if (git_status_byindex(rawList, i)->status & GIT_STATUS_CONFLICTED) {
            QUORVEL_GIT_CHECK(git_repository_index(&index, detail::native(handle_)));
        }
    }
    const auto ownedIndex = detail::own<detail::IndexTag>(index);
    std::vector<StatusList::Entry> entries;
    entries.reserve(count + (own ? own->entries.size() : 0));
    // The pass's rows that libgit2's pairs of a working-tree rename replace: its deleted file and untracked one.
    std::unordered_set<std::string> paired;
    for (std::size_t i = 0; i < count; ++i) {
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        // Only the paths left to libgit2 are hashed: under core.ignorecase it names a tracked file by the index's
        // case, which the working tree may not hold.
        const auto& raw = *git_status_byindex(rawList, i);
        const char* path = raw.head_to_index ? raw.head_to_index->new_file.path : raw.index_to_workdir->old_file.path;
        if (!own || own->libgit2Paths.contains(path)) {
            entries.push_back(libgit2Entry(raw, workingTreeAccess(), options.hashUntracked));
        } else if (pairing && pairsOwnRows(raw, own->entries)) {
            paired.insert(raw.index_to_workdir->old_file.path);
            paired.insert(raw.index_to_workdir->new_file.path);
            entries.push_back(libgit2Entry(raw, workingTreeAccess(), options.hashUntracked));
        }
    }
    if (own) {
        for (auto& entry : own->entries) {
            if (!paired.contains(sortingPath(entry).string())) {
                entries.push_back(std::move(entry));
            }
        }
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return sortingPath(a).string() < sortingPath(b).string();
        });
    }
    return rows(entries, index);
}

Status Repository::status() const {
    return status(StatusOptions{});
}

// Diffs

Repository::EffectiveSubject Repository::resolve(DiffSubject subject) const {
    if (auto* tree = std::get_if<Tree>(&subject.value)) {
        return {std::optional<Tree>(std::move(*tree))};
    }
    if (auto* index = std::get_if<Index>(&subject.value)) {
        return {std::move(*index)};
    }
    if (std::holds_alternative<DiffSubject::WorkingTree>(subject.value)) {
        return {DiffSubject::WorkingTree{}};
    }
    const auto head = headCommit();
    if (!head) {
        return {std::optional<Tree>()};
    }
    return {std::optional<Tree>(head->tree())};
}

namespace {

git_tree* rawTree(const std::optional<Tree>& tree) {
    return tree ? detail::native<detail::TreeTag>(tree->handle()) : nullptr;
}

git_index* rawIndex(const Index& index) {
    return detail::native<detail::IndexTag>(index.handle());
}

/// Runs a diff call with the reverse bit of `options` toggled, restoring it however the call ends.
template <class Run> detail::Call reversed(Diff::Options& options, Run run) {
    options.reverse();
    const detail::Call call = run();
    options.reverse();
    return call;
}

} // namespace

Diff Repository::diff(DiffSubject from, DiffSubject to, Diff::Options& options) const {
    // Even two trees: their patches look up attributes, which load the index (a split or sparse one whole).
    detail::checkIndexFile(detail::native(handle_));
    (void)wholeIndex_->update(detail::native(handle_));
    auto source = resolve(std::move(from));
    auto target = resolve(std::move(to));
    git_repository* repository = detail::native(handle_);
    auto* record = static_cast<git_diff_options*>(options.record());
    git_diff* diff = nullptr;
    detail::Call call{0, {}};
    bool workingTree = false;
    bool workingTreeIsOld = false; // the diff is made from the working tree, with libgit2's reverse bit toggled

    using WorkingTree = DiffSubject::WorkingTree;
    auto* fromTree = std::get_if<std::optional<Tree>>(&source.value);
    auto* fromIndex = std::get_if<Index>(&source.value);
    auto* toTree = std::get_if<std::optional<Tree>>(&target.value);
    auto* toIndex = std::get_if<Index>(&target.value);
    const bool toWorkingTree = std::holds_alternative<WorkingTree>(target.value);

    if (fromTree && toTree) {
        call = QUORVEL_GIT_CALL(git_diff_tree_to_tree(&diff, repository, rawTree(*fromTree), rawTree(*toTree), record));
    } else if (fromTree && toIndex) {
        call =
            QUORVEL_GIT_CALL(git_diff_tree_to_index(&diff, repository, rawTree(*fromTree), rawIndex(*toIndex), record));
    } else if (fromTree && toWorkingTree) {
        workingTree = true;
        call = QUORVEL_GIT_CALL(git_diff_tree_to_workdir(&diff, repository, rawTree(*fromTree), record));
    } else if (fromIndex && toTree) {
        call = reversed(options, [&] {
            return QUORVEL_GIT_CALL(
                git_diff_tree_to_index(&diff, repository, rawTree(*toTree), rawIndex(*fromIndex), record));
        });
    } else if (fromIndex && toIndex) {
        call = QUORVEL_GIT_CALL(
            git_diff_index_to_index(&diff, repository, rawIndex(*fromIndex), rawIndex(*toIndex), record));
    } else if (fromIndex && toWorkingTree) {
        workingTree = true;
        call = QUORVEL_GIT_CALL(git_diff_index_to_workdir(&diff, repository, rawIndex(*fromIndex), record));
    } else if (toTree) {
        workingTree = true;
        workingTreeIsOld = true;
        call = reversed(options, [&] {
            return QUORVEL_GIT_CALL(git_diff_tree_to_workdir(&diff, repository, rawTree(*toTree), record));
        });
    } else if (toIndex) {
        workingTree = true;
        workingTreeIsOld = true;
        call = reversed(options, [&] {
            return QUORVEL_GIT_CALL(git_diff_index_to_workdir(&diff, repository, rawIndex(*toIndex), record));
        });
    } else {
        call = QUORVEL_GIT_CALL(git_diff_tree_to_tree(&diff, repository, nullptr, nullptr, record));
    }
    call.check();
    if (!workingTree) {
        return Diff(detail::own<detail::DiffTag>(diff), detail::WorkingTreeAccess{});
    }
    // Only a diff that reads the working tree may have sides libgit2 did not hash, or files it would map.
    auto kept = std::make_shared<detail::WorkingTreeDiffOptions>(detail::WorkingTreeDiffOptions{*record});
    kept->options.pathspec = git_strarray{nullptr, 0};
    if (workingTreeIsOld) {
        kept->options.flags ^= GIT_DIFF_REVERSE;
    }
    return Diff(detail::own<detail::DiffTag>(diff), workingTreeAccess(), std::move(kept));
}

Diff Repository::diff(DiffSubject from, DiffSubject to, const RelativeFilePath& path, FileDiffOptions options) const {
    using WorkingTree = DiffSubject::WorkingTree;
    const char* root = git_repository_workdir(detail::native(handle_));
    if (root && (std::holds_alternative<WorkingTree>(from.value) || std::holds_alternative<WorkingTree>(to.value)) &&
        holdsNoFile(root, path.string())) {
        // libgit2 would show it deleted; Git cannot hash it.
        throw Error(
            Error::DamagedRepository{path.string(), "not a regular file, symbolic link or folder: Git cannot read it"});
    }
    Diff::Options diffOptions({path},
                              {Diff::Options::Flags::includeUntracked |
                               Diff::Options::Flags::recurseUntrackedDirectories |
                               Diff::Options::Flags::includeUnmodified | Diff::Options::Flags::untrackedContent},
                              options.contextLinesCount);
    return diff(std::move(from), std::move(to), diffOptions);
}

Diff Repository::diff(DiffSubject from, DiffSubject to, const RelativeFilePath& path) const {
    return diff(std::move(from), std::move(to), path, FileDiffOptions::standard());
}

} // namespace quorvel::git
