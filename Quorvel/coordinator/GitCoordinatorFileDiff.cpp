// The display diffs of status rows: structural for glyph files, font-info and order files and .glyphs
// documents, text through Git for everything else and whenever a structural diff shows nothing.

#include <atomic>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QThread>

#include "Quorvel/coordinator/GitCoordinator.hpp"

#include "Quorvel/coordinator/CoordinatorLogging.hpp"
#include "Quorvel/coordinator/GitCoordinatorState.hpp"
#include "foundation/BackgroundWork.hpp"
#include "foundation/CancellationError.hpp"
#include "foundation/Digest.hpp"
#include "foundation/LineBreaks.hpp"
#include "foundation/Mutex.hpp"
#include "foundation/RegularFile.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "git/Blob.hpp"
#include "git/Diff.hpp"
#include "git/Error.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "glyphs-format/DiffUserInfo.hpp"
#include "glyphs-format/DisplayKeyNames.hpp"
#include "glyphs-format/DisplayMetricNames.hpp"
#include "plist/PropertyListDiff.hpp"

namespace quorvel {

using Resources = std::unordered_map<DiffDigest::Address, BlobDigest, DiffDigest::AddressHash>;
using git::StatusArea;

namespace {

/// The bytes of a working-tree file; none when it cannot be read (missing, a folder or a pipe, unreadable). With
/// `hashing`, each block read is hashed while it is in the processor's cache: hashed afterwards, a large font is read
/// from memory a second time.
std::optional<std::string> readWorkingTreeData(const AbsoluteFilePath& path, Digest* hashing = nullptr,
                                               std::optional<std::size_t> maximumBytes = std::nullopt) {
    RegularFile::Options options;
    options.maximumBytes = maximumBytes;
    // The callback borrows the caller's digest and only feeds it: the caller keeps it alive for
    // the read and calls finish() itself afterwards.
    if (hashing) {
        options.eachBlock = [hashing](std::string_view block) { hashing->update(block); };
    }
    return RegularFile::read(path.string(), nullptr, options);
}

/// Whether the file (a link followed) is a regular file of more than `threshold` bytes.
bool isBigFile(const AbsoluteFilePath& path, std::uint64_t threshold) {
    // A failed stat answers false, so a missing file is not big and goes on to the reads below,
    // which treat it as an absent side. The regular-file test comes before the cast, so a folder's
    // or device's size is never compared. The bound is exclusive: with a threshold of 1000, a file
    // of 1000 bytes is still diffed and one of 1001 is big.
    struct stat info {};
    return ::stat(path.string().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<std::uint64_t>(info.st_size) > threshold;
}

/// A working-tree file's bytes with their SHA-1, read in one pass.
struct HashedWorkingTreeData {
    // Owns the buffer that plistBranch takes string views into, so it has to outlive the parse of
    // those views.
    RegularFile::Bytes bytes;
    // The hash of the raw file, before Git's filters. It keys the caches and the digest, although
    // the value parsed for it comes from the filtered text.
    SHA1Hash sha1;
};

// Answers none when the file cannot be read, so a caller never sees a hash without its bytes. It
// touches no repository, which is what lets plistBranch run it on a pool thread.
std::optional<HashedWorkingTreeData> readHashedWorkingTreeData(const AbsoluteFilePath& path) {
    Digest hashing(Digest::Algorithm::sha1);
    RegularFile::Options options;
    options.eachBlock = [&hashing](std::string_view block) { hashing.update(block); };
    auto bytes = RegularFile::readBytes(path.string(), nullptr, options);
    if (!bytes) {
        return std::nullopt;
    }
    HashedWorkingTreeData read{std::move(*bytes), {}};
    const auto digest = hashing.finish();
    // The length is the smaller of the two buffers, so neither is overrun. SHA-1 gives 20 bytes;
    // anything the copy did not reach would stay zero from the initialization above.
    std::copy_n(digest.begin(), std::min(digest.size(), read.sha1.bytes.size()), read.sha1.bytes.begin());
    return read;
}

// The path that decides how a row is diffed: for a virtual file that of the real file it is based
// on, else the row's own. The reference points into the entry, so the entry must stay alive and
// unmoved while it is used. A view that is neither virtual nor system would be dereferenced as
// null here.
const git::StatusPath& statusPath(const StatusEntry& entry) {
    if (const auto* file = entry.view.asVirtual()) {
        return file->baseFilePath;
    }
    return *entry.view.asSystem();
}

/// The user info every structural diff starts from: the display names, built once.
const DiffUserInfo& localizedDiffUserInfo() {
    // A function-local static is initialized once even when several reads get here at the same
    // time. It stays const: each diff copies it and adds its own documents and summaries to the
    // copy.
    static const DiffUserInfo info = [] {
        DiffUserInfo made;
        made.setDisplayKeyNames(DisplayKeyNames::shared());
        made.setDisplayMetricNames(DisplayMetricNames::shared());
        return made;
    }();
    return info;
}

// The glyph's name on each side, for the diff's base location. A side that is absent has no name
// and that is fine, as for an added or deleted glyph. A side that is present but is no dictionary,
// or has no string under "glyphname", makes the whole answer none, and the caller then falls back
// to the text diff.
std::optional<Delta<std::string>> glyphNames(const Delta<PropertyList>& sides) {
    const auto name = [](const std::optional<PropertyList>& side) -> std::optional<std::string> {
        if (!side) {
            return std::nullopt;
        }
        const PropertyList* value = side->isDictionary() ? side->find("glyphname") : nullptr;
        const auto text = value ? value->asString() : std::nullopt;
        return text ? std::optional(std::string(text->value())) : std::nullopt;
    };
    const auto source = name(sides.source());
    const auto target = name(sides.target());
    // Tells an absent side from a nameless one: both give an empty name, but only the nameless one
    // is refused.
    if ((sides.source() && !source) || (sides.target() && !target)) {
        return std::nullopt;
    }
    return Delta<std::string>::fromSides(source, target);
}

/// A side's value; a text on CRLF lines is read with line feeds, so that its layout is kept where it is written
/// (addStagedContents gives the CRLF back).
PropertyList parse(std::string_view bytes) {
    if (lineBreaks::areCRLF(bytes)) {
        return PropertyList::decode(std::string_view(lineBreaks::toLineFeeds(bytes)));
    }
    return PropertyList::decode(bytes);
}

// A view, not a copy: it is valid only while the blob's bytes are, so it is taken inside withBytes
// and must not leave that callback.
std::string_view blobTextView(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// From this size of the smaller side on, the two sides are parsed at once: below it, handing one to a pool thread
/// costs about what it saves.
constexpr std::size_t concurrentSideParseBytes = 128 * 1024;

/// `first()` and `second()` at once: `first` on the parsing pool while this thread runs `second`, which may use
/// what only this thread may (the repository). When the pool has not started `first` by the time `second` is done,
/// `first` runs here: a busy pool never holds the caller back, nor waits a pool thread that calls this for its own
/// pool. `first` has ended when this returns or throws, so it may use the caller's values.
template <class First, class Second> auto atOnce(First&& first, Second&& second) {
    using FirstResult = std::invoke_result_t<First&>;
    using SecondResult = std::invoke_result_t<Second&>;
    using Results = std::pair<FirstResult, SecondResult>;
    // Whichever thread claims `first` runs it.
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    // The flag is captured by value because the task may start after atOnce has returned. It then
    // finds the flag set and leaves without touching `first`, whose reference is dangling by that
    // time. Reading the flag and setting it must stay one atomic exchange, or both threads could
    // run `first`.
    auto pending = runInBackground(BackgroundPool::parsing, [&first, claimed]() -> std::optional<FirstResult> {
        if (claimed->exchange(true)) {
            return std::nullopt;
        }
        // Wrapped in an outer optional, so an empty result of `first` (an unreadable file, say)
        // stays distinct from a task that found the work already claimed.
        return first();
    });
    // True for the one caller that gets the flag first. After a true answer the pool can no longer
    // start `first`; after a false one the pool has started it and its future must be waited for.
    const auto claimHere = [&claimed] { return !claimed->exchange(true); };
    std::optional<SecondResult> secondResult;
    try {
        secondResult.emplace(second());
    } catch (...) {
        // Claiming here also cancels a task that has not started. If the pool already runs
        // `first`, it still uses the caller's locals, so the exception may not leave before that
        // run ends. An exception of `first` itself is dropped in favour of the one from `second`.
        if (!claimHere()) {
            pending.wait();
        }
        throw;
    }
    if (claimHere()) {
        return Results(first(), std::move(*secondResult));
    }
    // The pool claimed the work, so the outer optional is filled and may be dereferenced. get()
    // waits for the end of `first` and rethrows what it threw.
    return Results(std::move(*pending.get()), std::move(*secondResult));
}

/// The values of both sides' texts. Large sides are parsed at once, HEAD's beside the working tree's: a font's diff
/// otherwise waits for two parses one after the other.
std::pair<std::optional<PropertyList>, std::optional<PropertyList>>
parseBothSides(std::optional<std::string_view> head, std::optional<std::string_view> workingTree) {
    // The smaller side decides, since the gain can be no more than its parse. With 3 MiB in HEAD
    // and 100 KiB in the working tree the minimum is 102400, below 131072, so the two are parsed
    // one after the other here; from 131072 bytes on both sides they run at once. An absent side
    // stays empty and is not parsed.
    if (!head || !workingTree || std::min(head->size(), workingTree->size()) < concurrentSideParseBytes) {
        return {head ? std::optional(parse(*head)) : std::nullopt,
                workingTree ? std::optional(parse(*workingTree)) : std::nullopt};
    }
    // Both lambdas only read the callers' views and use no repository, so either may run on the
    // pool. The views must stay valid until atOnce returns.
    return atOnce([&] { return std::optional(parse(*head)); }, [&] { return std::optional(parse(*workingTree)); });
}

// A text that does not parse throws from here rather than counting as an absent side.
// glyphFileDiff turns that into a log line and no structural diff.
std::optional<Delta<PropertyList>> parseSides(std::optional<std::string_view> head,
                                              std::optional<std::string_view> workingTree) {
    auto [source, target] = parseBothSides(head, workingTree);
    return Delta<PropertyList>::fromSides(std::move(source), std::move(target));
}

} // namespace

// The diff builders below dereference the answer without a check, so it must not be null even when
// no schema is installed.
std::shared_ptr<const GitCoordinator::DiffSchema> currentDiffSchema();

namespace {

// One hook behind both installSessionDirectory and openDocumentSession, made on first use so that
// it does not depend on the order in which static objects are initialized.
Hook<const GitCoordinator::SessionDirectory>& sessionDirectoryHook() {
    static Hook<const GitCoordinator::SessionDirectory> hook;
    return hook;
}

// Open documents are main-thread objects: elsewhere (a caller waiting on the queue) no session is found.
std::shared_ptr<core::Session> openDocumentSession(const AbsoluteFilePath& file) {
    // Without an application object there is no main thread to compare with, so no session is
    // looked up. The diff is still built, just without one.
    const auto* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        return nullptr;
    }
    // Kept in a local so that the directory which was checked is the one that is asked.
    const auto directory = sessionDirectoryHook().get();
    return directory ? directory->sessionHolding(file) : nullptr;
}

} // namespace

HookInstallation GitCoordinator::installSessionDirectory(std::shared_ptr<const SessionDirectory> directory) {
    return sessionDirectoryHook().install(std::move(directory));
}

// MARK: Entry

QFuture<std::optional<DisplayDiffResult>> GitCoordinator::displayDiff(StatusEntry entry,
                                                                      git::StagingStatus::Side favoring,
                                                                      std::optional<DiffDigest> cachedDigest) {
    // A row that is not a leaf needs no repository, so it skips the queue: the promise is started,
    // filled and finished here, and the caller gets a future that is already done.
    if (entry.role != StatusEntry::Role::leaf) {
        QPromise<std::optional<DisplayDiffResult>> promise;
        promise.start();
        const auto diff = DisplayDiff::withoutDiff(entry);
        promise.addResult(diff ? std::optional(DisplayDiffResult{*diff}) : std::nullopt);
        promise.finish();
        return promise.future();
    }
    // A glyph file, a package's other files and a document all lie in (or are) the document's path. Held weakly
    // while the diff runs: a session is the main thread's to end.
    std::weak_ptr<core::Session> session =
        openDocumentSession(workingTree_.appending(statusPath(entry).handle(StatusArea::workingTree)));
    // The session was looked up above, on the calling thread, because the body runs on the queue,
    // where openDocumentSession finds none. The entry is moved into the body only after that
    // lookup has used its path. The body holds a plain pointer to the coordinator, which the
    // destructor covers by waiting for the queue.
    return read([self = this, entry = std::move(entry), favoring, cachedDigest = std::move(cachedDigest),
                 session = std::move(session)](git::Repository& repository) {
        return self->dispatchFileDiff(repository, entry, favoring, cachedDigest, session);
    });
}

// Picks the structural diff by the kind of the working-tree path and falls back to Git's text
// diff. The branches answer none for anything they cannot read, parse or accept, so a broken glyph
// file still shows as text. A cancellation and errors thrown outside their try blocks pass through
// instead.
std::optional<DisplayDiffResult> GitCoordinator::dispatchFileDiff(git::Repository& repository, const StatusEntry& entry,
                                                                  git::StagingStatus::Side favoring,
                                                                  const std::optional<DiffDigest>& cachedDigest,
                                                                  const std::weak_ptr<core::Session>& session) {
    const git::StatusPath& path = statusPath(entry);
    const RelativeFilePath& headPath = path.handle(StatusArea::head);
    const RelativeFilePath& workingTreePath = path.handle(StatusArea::workingTree);
    std::optional<DisplayDiffResult> structural;
    // Tested before the kinds, so that a huge document is not read or parsed. Leaving `structural`
    // empty is what sends it to textDiff.
    if (isBigFile(workingTree_.appending(workingTreePath), repository.bigFileThreshold())) {
        // As Git does, shown as binary (the text diff), with none of it read.
    } else if (workingTreePath.describes(WellKnownFileType::glyph)) {
        structural = glyphFileDiff(repository, entry, cachedDigest, session);
    } else if (workingTreePath.describes(WellKnownFileType::glyphspackageFontInfo)) {
        structural =
            plistBranch(repository, PlistKind::fontInfo, entry, cachedDigest, headPath, workingTreePath, session);
    } else if (workingTreePath.describes(WellKnownFileType::glyphs)) {
        structural =
            plistBranch(repository, PlistKind::document, entry, cachedDigest, headPath, workingTreePath, session);
    } else if (workingTreePath.describes(WellKnownFileType::glyphspackageOrder)) {
        structural = plistBranch(repository, PlistKind::order, entry, cachedDigest, headPath, workingTreePath, session);
    }
    // A match with the cached digest counts as showing changes, so it returns here without a text
    // diff. An outline whose sides are equal, as when only the layout of the file changed, goes on
    // to the text diff, which can show that.
    if (structural && showsChanges(*structural)) {
        return structural;
    }
    return textDiff(repository, entry, favoring, cachedDigest);
}

// MARK: What an index blob holds

std::optional<GitCoordinator::IndexChanges> GitCoordinator::indexChanges(git::Repository& repository,
                                                                         const StatusEntry& entry) {
    // Without object ids there is no index blob to name.
    if (!entry.oid) {
        return std::nullopt;
    }
    const git::StatusPath& path = statusPath(entry);
    const RelativeFilePath& workingTreePath = path.handle(StatusArea::workingTree);
    // Must pick the same array handlers as the display diffs do: glyph handlers for a glyph file,
    // font handlers for font info and documents, none for an order file. The changes found here
    // are matched with a tree built from such a diff, and other handlers could pair the array
    // elements differently.
    std::optional<PropertyList::Diff::Context> context;
    if (workingTreePath.describes(WellKnownFileType::glyph)) {
        context.emplace(ArrayDiffHandlers::glyph());
    } else if (workingTreePath.describes(WellKnownFileType::glyphspackageFontInfo) ||
               workingTreePath.describes(WellKnownFileType::glyphs)) {
        context.emplace(ArrayDiffHandlers::font());
    } else if (workingTreePath.describes(WellKnownFileType::glyphspackageOrder)) {
        context.emplace(PropertyList::Diff::Context::ArrayDiffHandlers{});
    } else {
        return std::nullopt;
    }
    const auto blob = repository.blob(entry.oid->handle(StatusArea::index));
    if (!blob) {
        return std::nullopt;
    }
    PropertyList index = blob->withBytes([](std::span<const std::byte> bytes) { return parse(blobTextView(bytes)); });
    std::optional<PropertyList> head;
    // A file that HEAD lacks leaves the source side empty, so the diff describes the index value
    // as a whole as new.
    if (auto data = headData(repository, path.handle(StatusArea::head))) {
        head = parse(data->data);
    }
    // The diff is computed before `index` is moved into the answer below.
    auto diff = PropertyList::Diff::compute(Delta<PropertyList>::withOptionalSource(std::move(head), index), *context);
    return IndexChanges{std::move(diff), std::move(index)};
}

// MARK: Text diffs

std::optional<DisplayDiffResult> GitCoordinator::textDiff(git::Repository& repository, const StatusEntry& entry,
                                                          git::StagingStatus::Side favoring,
                                                          const std::optional<DiffDigest>& cachedDigest) {
    using Subject = git::Repository::DiffSubject;
    const git::StatusPath& path = statusPath(entry);
    const RelativeFilePath& workingTreePath = path.handle(StatusArea::workingTree);
    const auto side = DisplayDiff::textDiffSide(entry.status, favoring);
    // Staged compares HEAD with the index, otherwise the index is compared with the working tree.
    // The favoured side comes into it through textDiffSide, together with the row's status.
    const bool staged = side == git::StagingStatus::Side::x;
    const AbsoluteFilePath file = workingTree_.appending(workingTreePath);
    // The answer for a path that is a folder. It carries an empty digest, since no contents were
    // read to make one from.
    const auto directoryAnswer = [&] {
        DisplayDiff::Info info{entry,
                               {DisplayDiff::Info::ID::Kind::system,
                                Delta<RelativeFilePath>::transition(path.handle(StatusArea::head), workingTreePath)},
                               side,
                               DiffDigest{}};
        return DisplayDiffResult{DisplayDiff{std::move(info), DisplayDiff::Directory{}}};
    };
    std::error_code error;
    // The error code overload does not throw: a deleted file gives false and goes on to the diff,
    // which shows the deletion.
    if (std::filesystem::is_directory(file.string(), error)) {
        return directoryAnswer();
    }
    auto diff = staged ? repository.diff(Subject::head(), Subject::index(repository.index()), workingTreePath)
                       : repository.diff(Subject::index(repository.index()), Subject::workingTree(), workingTreePath);
    std::optional<git::FileDiff> fileDiff;
    try {
        fileDiff = diff.blobDiff();
    } catch (const git::Error& failure) {
        // An entry that is no blob is shown like a folder. Other Git errors are passed on to the
        // caller's future, as there is no further fallback after the text diff.
        if (std::holds_alternative<git::Error::UnexpectedNonBlobDiff>(failure.value())) {
            return directoryAnswer();
        }
        throw;
    }
    if (!fileDiff) {
        return std::nullopt;
    }
    const auto& delta = fileDiff->file.delta;
    const auto oldOID = delta.source() ? std::optional(delta.source()->oid) : std::nullopt;
    const auto newOID = delta.target() ? std::optional(delta.target()->oid) : std::nullopt;
    // Unlike in the structural diffs, the digest can only be made after Git has diffed, because
    // the object ids come from its delta. Contents of the working tree matter only for the
    // unstaged comparison, hence the flag.
    DiffDigest digest = DiffDigest::textDiff(workingTreePath, oldOID, newOID, !staged, [&] {
        // A file above core.bigFileThreshold is not read, as the diff did not read it.
        return readWorkingTreeData(file, nullptr, repository.bigFileThreshold());
    });
    auto id = DisplayDiff::textDiffIdentifier(delta.source() ? std::optional(delta.source()->path) : std::nullopt,
                                              delta.target() ? std::optional(delta.target()->path) : std::nullopt);
    DisplayDiff::Info info{entry, id ? *id : DisplayDiff::rowIdentifier(entry), side, std::move(digest)};
    // A match saves the caller from showing the same diff again: the answer then holds the info
    // alone, and the diff just made is dropped.
    if (DisplayDiffResult::matchesCache(cachedDigest, info.digest)) {
        return DisplayDiffResult{std::move(info)};
    }
    return DisplayDiffResult{DisplayDiff{std::move(info), std::move(*fileDiff)}};
}

// MARK: Font-info summaries

std::optional<PropertyList> GitCoordinator::fontInfo(const BlobDigest& digest, const std::string& bytes) {
    // The cache can hold values that are no dictionary, stored below or by plistBranch. Such a hit
    // is not returned: the bytes are parsed again and end in the same log line and answer none.
    if (auto cached = state_->fontInfoCache.value(digest); cached && cached->isDictionary()) {
        return cached;
    }
    PropertyList parsed = parse(bytes);
    state_->fontInfoCache.insert(parsed, digest, 1);
    if (!parsed.isDictionary()) {
        qCCritical(gitCoordinatorLog, "load font info: non-dictionary value; ");
        return std::nullopt;
    }
    return parsed;
}

// Looks for the summary first, then for the parsed font info, and calls `load` only when the
// summary is not cached. That keeps reading a blob or running Git's filters out of the usual case.
// Failures become none, so a glyph diff goes on without summaries instead of failing with them.
std::optional<std::pair<BlobDigest, FontInfoSummary>>
GitCoordinator::fontInfoSummary(const BlobDigest& digest, const std::function<std::optional<std::string>()>& load) {
    try {
        if (auto cached = state_->fontInfoSummaryCache.value(digest)) {
            return std::pair(digest, std::move(*cached));
        }
        const auto bytes = load();
        if (!bytes) {
            return std::nullopt;
        }
        const auto dictionary = fontInfo(digest, *bytes);
        if (!dictionary) {
            return std::nullopt;
        }
        FontInfoSummary summary(*dictionary);
        state_->fontInfoSummaryCache.insert(summary, digest, 1);
        return std::pair(digest, std::move(summary));
    } catch (const CancellationError&) {
        // Caught before std::exception so that a cancelled read ends as cancelled and is not
        // logged as unreadable font info.
        throw;
    } catch (const std::exception& error) {
        qCWarning(gitCoordinatorLog, "font info summary: cannot read font info summary: %s", error.what());
        return std::nullopt;
    }
}

// Takes the working-tree path before the HEAD path, the reverse of most calls here; both have the
// same type, so swapped arguments would compile. A side that is missing or gives no summary is
// left out of both the answer and `resources`.
std::optional<Delta<FontInfoSummary>> GitCoordinator::fontInfoSummaries(git::Repository& repository,
                                                                        const RelativeFilePath& workingTreePath,
                                                                        const RelativeFilePath& headPath,
                                                                        Resources& resources) {
    std::optional<std::pair<BlobDigest, FontInfoSummary>> head;
    if (const auto oid = headOID(repository, headPath)) {
        head = fontInfoSummary(BlobDigest::oid(*oid), [&]() -> std::optional<std::string> {
            const auto blob = repository.blob(*oid);
            if (!blob) {
                return std::nullopt;
            }
            return blobText(*blob);
        });
    }
    const AbsoluteFilePath file = workingTree_.appending(workingTreePath);
    std::optional<std::pair<BlobDigest, FontInfoSummary>> working;
    if (auto bytes = readWorkingTreeData(file)) {
        // The hash is taken from the raw bytes, while the filtered form is made only if the
        // summary is not cached. `bytes` is captured by reference, which holds because `load` is
        // called, if at all, before fontInfoSummary returns.
        working = fontInfoSummary(BlobDigest::sha1(SHA1Hash::of(*bytes)),
                                  [&] { return std::optional(repository.storedForm(workingTreePath, *bytes)); });
    }
    if (head) {
        // These entries become part of the caller's digest, so a changed font info also ends the
        // match of a cached glyph diff whose own file is unchanged.
        resources.insert_or_assign(DiffDigest::Address::head(headPath), head->first);
    }
    if (working) {
        resources.insert_or_assign(DiffDigest::Address::workingTree(file), working->first);
    }
    return Delta<FontInfoSummary>::fromSides(head ? std::optional(head->second) : std::nullopt,
                                             working ? std::optional(working->second) : std::nullopt);
}

// MARK: Structural diffs

std::optional<DisplayDiffResult> GitCoordinator::glyphFileDiff(git::Repository& repository, const StatusEntry& entry,
                                                               const std::optional<DiffDigest>& cachedDigest,
                                                               const std::weak_ptr<core::Session>& session) {
    // A glyph row must name a real file. None sends the row to the text diff.
    if (entry.view.asVirtual()) {
        qCCritical(gitCoordinatorLog, "glyph file without file path");
        return std::nullopt;
    }
    const git::StatusPath& path = *entry.view.asSystem();
    const RelativeFilePath& headPath = path.handle(StatusArea::head);
    const RelativeFilePath& workingTreePath = path.handle(StatusArea::workingTree);
    const AbsoluteFilePath file = workingTree_.appending(workingTreePath);
    Resources resources;
    const auto workingBytes = readWorkingTreeData(file);
    if (workingBytes) {
        resources.insert_or_assign(DiffDigest::Address::workingTree(file),
                                   BlobDigest::sha1(SHA1Hash::of(*workingBytes)));
    }
    // The id alone makes the digest: the blob is read only when the cached diff does not match.
    const auto headID = headOID(repository, headPath);
    if (headID) {
        resources.insert_or_assign(DiffDigest::Address::head(headPath), BlobDigest::oid(*headID));
    }
    const auto fontInfoPath = [](const RelativeFilePath& glyphFile) {
        // Goes up from the glyph file to its package: "Font.glyphspackage/glyphs/A_.glyph" loses
        // two components and gives "Font.glyphspackage/fontinfo.plist".
        return glyphFile.removingLastComponent().removingLastComponent().appending("fontinfo.plist");
    };
    const auto summaries =
        fontInfoSummaries(repository, fontInfoPath(workingTreePath), fontInfoPath(headPath), resources);
    // A function because the info may be needed twice: its digest is made from a copy of
    // `resources` as they are at the call.
    const auto makeInfo = [&] {
        return DisplayDiff::Info{
            entry,
            {DisplayDiff::Info::ID::Kind::system, Delta<RelativeFilePath>::transition(headPath, workingTreePath)},
            std::nullopt,
            DiffDigest{resources}};
    };
    DisplayDiff::Info info = makeInfo();
    if (DisplayDiffResult::matchesCache(cachedDigest, info.digest)) {
        return DisplayDiffResult{std::move(info)};
    }
    std::optional<std::string> head;
    if (headID) {
        if (const auto blob = repository.blob(*headID)) {
            head = blobText(*blob);
        } else {
            // Read as a file HEAD does not hold, as before; the digest must then not name the blob either.
            resources.erase(DiffDigest::Address::head(headPath));
            info = makeInfo();
        }
    }
    // With one side at least, parseSides has a value to pair, which is why its answer is
    // dereferenced without a check below.
    if (!head && !workingBytes) {
        qCCritical(gitCoordinatorLog, "empty glyph data delta");
        return std::nullopt;
    }
    try {
        // The working tree's side in the form Git stores, as HEAD's and the index's sides are: a checkout with
        // CRLF lines is then staged in the stored form, as `git add` would.
        auto sides = parseSides(
            head, workingBytes ? std::optional(repository.storedForm(workingTreePath, *workingBytes)) : std::nullopt);
        const auto names = glyphNames(*sides);
        if (!names) {
            return std::nullopt;
        }
        const auto package = [&](const RelativeFilePath& glyphFile) {
            return workingTree_.appending(glyphFile).removingLastComponent().removingLastComponent();
        };
        auto outline = glyphOutlineDiff(
            *sides, *names, Delta<AbsoluteFilePath>::transition(package(headPath), package(workingTreePath)),
            summaries);
        // The outline is built without a session, so it is added here. lock() gives null when the
        // document was closed while the diff ran.
        outline.environment.session = session.lock();
        return DisplayDiffResult{DisplayDiff{std::move(info), std::move(outline)}};
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        qCCritical(gitCoordinatorLog, "something failed when creating glyph file plist diff: %s", error.what());
        return std::nullopt;
    }
}

OutlineDiff GitCoordinator::glyphOutlineDiff(const Delta<PropertyList>& sides, Delta<std::string> glyphNames,
                                             std::optional<Delta<AbsoluteFilePath>> fontDocuments,
                                             std::optional<Delta<FontInfoSummary>> summaries) {
    PropertyList::Diff::Context context(ArrayDiffHandlers::glyph());
    auto diff = PropertyList::Diff::compute(sides, context);
    // A copy of the shared names, so that the documents and summaries set here do not reach other
    // diffs.
    DiffUserInfo userInfo = localizedDiffUserInfo();
    userInfo.setFontDocumentFileURL(std::move(fontDocuments));
    if (summaries) {
        userInfo.setFontInfoSummary(std::move(*summaries));
    }
    const auto schema = currentDiffSchema();
    return OutlineDiff{std::move(diff),
                       {DiffBaseLocation::glyph(std::move(glyphNames)), nullptr, std::nullopt, std::nullopt,
                        DiffItem::Context(schema->glyphItemTransformers, true, std::move(userInfo)),
                        schema->glyphMappings}};
}

std::optional<DisplayDiffResult>
GitCoordinator::plistBranch(git::Repository& repository, PlistKind kind, const StatusEntry& entry,
                            const std::optional<DiffDigest>& cachedDigest, const RelativeFilePath& headPath,
                            const RelativeFilePath& workingTreePath, const std::weak_ptr<core::Session>& session) {
    const AbsoluteFilePath file = workingTree_.appending(workingTreePath);
    // Both sides are checked by size alone before anything is read: the file by stat, the blob by
    // its recorded size. A blob whose size cannot be told counts as 0 and passes. A side of
    // exactly the bound is still accepted.
    if (kind == PlistKind::order) {
        // An order file beyond its bound is not parsed (nor HEAD's inflated): Git's text diff shows it instead.
        const auto refuse = [](const std::string& where) {
            qCCritical(gitCoordinatorLog, "cannot read glyph order data: %s%s",
                       std::string(RegularFile::description(RegularFile::Failure::tooLarge)).c_str(), where.c_str());
            return std::nullopt;
        };
        if (isBigFile(file, maximumGlyphOrderBytes)) {
            return refuse(": " + file.string());
        }
        if (const auto head = headOID(repository, headPath);
            head && repository.blobSize(*head).value_or(0) > maximumGlyphOrderBytes) {
            return refuse(" in HEAD: " + headPath.string());
        }
    }
    DiffUserInfo userInfo = localizedDiffUserInfo();
    if (kind == PlistKind::document) {
        userInfo.setFontDocumentFileURL(Delta<AbsoluteFilePath>::transition(workingTree_.appending(headPath), file));
    } else {
        // Font-info and order files lie directly in the package, so one component is removed:
        // "Font.glyphspackage/order.plist" gives "Font.glyphspackage". A .glyphs document above is
        // its own font file.
        userInfo.setFontDocumentFileURL(Delta<AbsoluteFilePath>::transition(
            workingTree_.appending(headPath).removingLastComponent(), file.removingLastComponent()));
    }
    Resources resources;
    if (kind == PlistKind::fontInfo) {
        if (auto summaries = fontInfoSummaries(repository, workingTreePath, headPath, resources)) {
            userInfo.setFontInfoSummary(std::move(*summaries));
        }
    }
    // The digest needs only the HEAD blob's id and the working-tree bytes.
    const auto headID = headOID(repository, headPath);
    // Without a cached digest to match, the HEAD blob is needed: it is read while the working-tree file is.
    std::optional<git::Blob> blob;
    std::optional<HashedWorkingTreeData> working;
    // With a cached digest the blob read is put off, as a match would make it needless. A HEAD
    // value already parsed needs no blob either; for font info the summaries above may just have
    // stored it.
    if (!cachedDigest && headID && !state_->fontInfoCache.value(BlobDigest::oid(*headID))) {
        // The file read goes first, to the pool, and the blob read second, since the repository
        // handle belongs to this thread.
        std::tie(working, blob) = atOnce([&] { return readHashedWorkingTreeData(file); },
                                         [&]() -> std::optional<git::Blob> {
                                             // A failure is met again below, where it is reported.
                                             try {
                                                 return repository.blob(*headID);
                                             } catch (const std::exception&) {
                                                 return std::nullopt;
                                             }
                                         });
    } else {
        working = readHashedWorkingTreeData(file);
    }
    auto workingBytes = working ? std::optional(std::move(working->bytes)) : std::nullopt;
    const auto workingSHA1 = working ? std::optional(working->sha1) : std::nullopt;
    if (headID) {
        resources.insert_or_assign(DiffDigest::Address::head(headPath), BlobDigest::oid(*headID));
    }
    // The hash stands for the bytes that are diffed below, so it replaces the entry
    // fontInfoSummaries may have made for the same file.
    if (workingSHA1) {
        resources.insert_or_assign(DiffDigest::Address::workingTree(file), BlobDigest::sha1(*workingSHA1));
    }
    // `resources` is used up here. The digest is kept beside its copy in `info` because it also
    // keys the diff cache below.
    DiffDigest digest{std::move(resources)};
    DisplayDiff::Info info{entry, DisplayDiff::rowIdentifier(entry), std::nullopt, digest};
    if (DisplayDiffResult::matchesCache(cachedDigest, info.digest)) {
        return DisplayDiffResult{std::move(info)};
    }
    try {
        const auto headDigest = headID ? std::optional(BlobDigest::oid(*headID)) : std::nullopt;
        const auto workingDigest = workingSHA1 ? std::optional(BlobDigest::sha1(*workingSHA1)) : std::nullopt;
        // Sides found here are not parsed again. This function stores values for font info only,
        // so a document's sides are normally parsed whenever its digest has changed.
        std::optional<PropertyList> source = headDigest ? state_->fontInfoCache.value(*headDigest) : std::nullopt;
        std::optional<PropertyList> target = workingDigest ? state_->fontInfoCache.value(*workingDigest) : std::nullopt;
        // The working side's text: the bytes read where Git stores them as they are, else their filtered copy.
        std::optional<std::string> filteredText;
        std::optional<std::string_view> workingText;
        if (workingBytes && !target) {
            const std::string_view bytes(workingBytes->data(), workingBytes->size());
            if (repository.storesAsIs(workingTreePath)) {
                // A view into workingBytes, which therefore stays untouched until both sides are
                // parsed.
                workingText = bytes;
            } else {
                filteredText = repository.storedForm(workingTreePath, bytes);
                // Frees the raw bytes before the parse, so that a large font is not held twice.
                // `bytes` dangles from here on; the text is taken from filteredText instead.
                workingBytes.reset();
                workingText = *filteredText;
            }
        }
        if (headID && !source) {
            if (!blob) {
                blob = repository.blob(*headID);
            }
            if (!blob) {
                // Thrown to the handler at the end of this function, which logs it and answers
                // none. Going on without the blob would show the whole file as added.
                throw Error(Error::UnreadableObject{*headID, "HEAD blob"});
            }
        }
        // The HEAD side is parsed from the blob's bytes in place: a copy of a font costs as much as its hash.
        auto parsed = blob ? blob->withBytes([&](std::span<const std::byte> bytes) {
            return parseBothSides(blobTextView(bytes), workingText);
        })
                           : parseBothSides(std::nullopt, workingText);
        // An empty result means that the side was absent or came from the cache, so a cached value
        // is not overwritten. A parsed HEAD side implies a blob and with it an object id, so
        // headDigest is set where it is dereferenced; the same holds for workingDigest and the
        // working text.
        if (parsed.first) {
            source = std::move(parsed.first);
            if (kind == PlistKind::fontInfo) {
                state_->fontInfoCache.insert(*source, *headDigest, 1);
            }
        }
        if (parsed.second) {
            target = std::move(parsed.second);
            if (kind == PlistKind::fontInfo) {
                state_->fontInfoCache.insert(*target, *workingDigest, 1);
            }
        }
        auto sides = Delta<PropertyList>::fromSides(std::move(source), std::move(target));
        if (!sides) {
            qCCritical(gitCoordinatorLog, "empty plist data delta");
            return std::nullopt;
        }
        if (kind == PlistKind::document) {
            // Summaries of a document come from the sides parsed here; a side that gives none leaves both out.
            try {
                // map builds both summaries before the setter is called, so a throw from either
                // side leaves the user info without any. The diff itself does not need them.
                userInfo.setFontInfoSummary(sides->map([](const PropertyList& side) { return FontInfoSummary(side); }));
            } catch (const std::exception&) {
            }
        }
        std::optional<PropertyList::Diff> diff;
        if (kind == PlistKind::fontInfo) {
            // Keyed by the whole digest, which covers both sides and their paths, so a hit is the
            // diff of exactly these inputs.
            diff = state_->fontInfoDiffCache.value(digest);
        }
        if (!diff) {
            PropertyList::Diff::Context context(kind == PlistKind::order
                                                    ? PropertyList::Diff::Context::ArrayDiffHandlers{}
                                                    : ArrayDiffHandlers::font());
            diff = PropertyList::Diff::compute(*sides, context);
            if (kind == PlistKind::fontInfo) {
                // Stored before *diff is moved into the outline below.
                state_->fontInfoDiffCache.insert(*diff, digest, 1);
            }
        }
        const auto schema = currentDiffSchema();
        // Order files have neither transformers nor array handlers, and get the empty mappings:
        // the font schema describes keys of a font, not a list of glyph names.
        auto transformers = kind == PlistKind::order ? PathMapping<DiffItem::PathComponent, DiffItem::Transformer>{}
                                                     : schema->fontItemTransformers;
        std::optional<VirtualFile> virtualFile;
        if (const auto* file = entry.view.asVirtual()) {
            virtualFile = *file;
        }
        // The session may have ended while the diff ran; lock() then gives null and the outline
        // goes without one.
        OutlineDiff outline{std::move(*diff),
                            {kind == PlistKind::order ? DiffBaseLocation::fontOrder() : DiffBaseLocation::font(),
                             session.lock(), std::nullopt, std::move(virtualFile),
                             DiffItem::Context(std::move(transformers), true, std::move(userInfo)),
                             kind == PlistKind::order ? schema->emptyMappings : schema->fontMappings}};
        return DisplayDiffResult{DisplayDiff{std::move(info), std::move(outline)}};
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        qCCritical(gitCoordinatorLog, "something failed when creating plist file plist diff: %s", error.what());
        return std::nullopt;
    }
}

} // namespace quorvel
