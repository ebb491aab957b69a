/*
 * Works out which glyphs and layers of a font file a commit added or changed against its first
 * parent. compute picks one of three routes by the kind of the path; each collects what it needs
 * from the repository inside a single coordinator.read and compares afterwards, outside that read.
 * The two Glyphs routes carry file versions out as FileInfo, parse them with propertyList and
 * leave the comparison of layers to GlyphRecords; the UFO route goes by changed file names and the
 * package's lists. FileInfo and the batch functions share one process-wide map of parse caches,
 * guarded by a single mutex.
 */
#include "Quorvel/changesets/ChangesetComputation.hpp"

#include "Quorvel/changesets/ChangesetLogging.hpp"
#include "Quorvel/changesets/GlyphRecords.hpp"
#include "foundation/Mutex.hpp"
#include "foundation/TaggedCache.hpp"
#include "foundation/UFOLayerContents.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "foundation/XMLPropertyList.hpp"
#include "git/Blob.hpp"
#include "git/Commit.hpp"
#include "git/Diff.hpp"
#include "git/Tree.hpp"
#include "git/TreeEntry.hpp"
#include "host/GlyphFileName.hpp"
#include "plist/PropertyList.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <unistd.h>
#include <variant>

namespace quorvel::ChangesetComputation {

namespace {

using Parsed = std::shared_ptr<const PropertyList>;
using ParseCache = TaggedCache<git::OID, Parsed, std::string>;
using Glyphs = std::unordered_map<std::string, FontChangeset::Glyph>;

// A batch gets its entry when its first file is parsed, not when its id is first used, so hasBatch
// answers false until then. The cached values are shared pointers: a tree taken from a cache stays
// valid after its entry or the whole batch is gone.
Mutex<std::unordered_map<std::string, std::unique_ptr<ParseCache>>>& batchCaches() {
    static Mutex<std::unordered_map<std::string, std::unique_ptr<ParseCache>>> caches{std::in_place};
    return caches;
}

// sysconf answers -1 when a value is not available; the result is then 0, which
// parseCacheCostLimit raises to its minimum.
std::uint64_t physicalMemoryBytes() noexcept {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
}

/// One version of one file: its blob's bytes, or the value the batch's parse cache already holds.
struct FileInfo {
    git::OID fileOID;
    // Goes to the cache together with the blob id on lookup and on insert, so both must use the
    // same text. The callers pass the file's path in the repository.
    std::string cacheTag;
    // Bytes mean that the cache gave no value at load time. propertyList does not write the parsed
    // tree back here, so each further call on the same FileInfo parses again.
    std::variant<std::vector<std::byte>, Parsed> content;

    // Needs the repository and so runs inside the coordinator's read. The cache is asked first, so
    // a hit costs no blob read, and the lock is held for the lookup only.
    static FileInfo load(const git::OID& oid, std::string cacheTag, const git::Repository& repository,
                         const std::optional<std::string>& batch) {
        if (batch) {
            auto cached = batchCaches().withLock([&](auto& caches) -> std::optional<Parsed> {
                const auto found = caches.find(*batch);
                return found == caches.end() ? std::nullopt : found->second->value(oid, cacheTag);
            });
            if (cached) {
                return {oid, std::move(cacheTag), std::move(*cached)};
            }
        }
        // MissingBlobContent is a std::exception too, so the last handler wraps it like a failure
        // of git: callers get a FileError with the blob's id and reach the original through
        // nested(). The handler before it passes a FileError on as it is, so that none is wrapped
        // twice.
        try {
            auto blob = repository.blob(oid);
            if (!blob) {
                throw MissingBlobContent(oid);
            }
            return {oid, std::move(cacheTag), blob->data()};
        } catch (const FileError&) {
            throw;
        } catch (const std::exception& error) {
            throw FileError(oid, std::current_exception(), error.what());
        }
    }

    // Decoding happens outside the lock, so a long parse does not hold up other batches. Two
    // threads may therefore parse the same blob at once; each goes on with its own value and
    // offers it to the cache.
    Parsed propertyList(const std::optional<std::string>& batch) const {
        if (const auto* parsed = std::get_if<Parsed>(&content)) {
            return *parsed;
        }
        const auto& data = std::get<std::vector<std::byte>>(content);
        Parsed value;
        try {
            value = std::make_shared<const PropertyList>(PropertyList::decode(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
        } catch (const std::exception& error) {
            throw FileError(fileOID, std::current_exception(), error.what());
        }
        if (batch) {
            batchCaches().withLock([&](auto& caches) {
                // Creates an empty entry for a new batch, which is filled right below. The same
                // happens for a batch that was already dropped, so removeBatch belongs after the
                // last computation of its batch, or the cache comes back.
                auto& cache = caches[*batch];
                if (!cache) {
                    cache = std::make_unique<ParseCache>(parseCacheCostLimit(physicalMemoryBytes()));
                }
                // The cost is the length of the undecoded file, not the memory its tree takes, so
                // the limit counts source bytes.
                cache->insert(value, fileOID, cacheTag, static_cast<std::int64_t>(data.size()));
            });
        }
        return value;
    }
};

void logUnresolvedCommit(const git::OID& commit, const char* kind) {
    qCCritical(log::fontChangeset, "cannot resolve commit with id %s for %s changeset",
               log::hashed(commit.description()).c_str(), kind);
}

/// The files below the record's path that the commit added or changed against its first parent, as
/// (old file, new file); unmodified files are left out. A root commit lists every file as added.
std::vector<std::pair<std::optional<git::DiffFile>, git::DiffFile>>
changedFiles(const git::Repository& repository, const git::Commit& commit, const RelativeFilePath& path) {
    std::vector<std::pair<std::optional<git::DiffFile>, git::DiffFile>> files;
    auto tree = commit.tree();
    const auto parent = commit.parent(0);
    if (!parent) {
        const auto entry = tree.entry(path);
        if (!entry) {
            return files;
        }
        const auto folder = repository.tree(entry->oid());
        if (!folder) {
            return files;
        }
        // The first argument is the entry's folder relative to the walked tree, empty for files
        // directly in it. With the path Fonts/A.ufo, a.glif within glyphs becomes
        // Fonts/A.ufo/glyphs/a.glif.
        folder->walk([&](const RelativeFilePath& within, const git::TreeEntry& file) {
            if (file.contentType() == git::TreeEntry::ContentType::blob) {
                const auto folderPath = within.isEmpty() ? path : path.appending(within.bytes());
                files.emplace_back(std::nullopt, git::DiffFile{file.oid(), folderPath.appending(file.fileName())});
            }
            return git::Tree::WalkPolicy::continueWalk;
        });
        return files;
    }
    git::Diff::Options options({path}, {}, 0);
    const auto diff = repository.diff(git::Repository::DiffSubject::tree(parent->tree()),
                                      git::Repository::DiffSubject::tree(std::move(tree)), options);
    diff.forEachDelta([&](const git::Diff::Delta& delta) {
        using Status = git::Diff::Delta::Status;
        const auto status = delta.status();
        // Deletions end here, so a removed glyph file adds nothing to the changeset.
        if (status != Status::added && status != Status::modified && status != Status::renamed &&
            status != Status::copied) {
            return;
        }
        if (auto target = delta.targetFile()) {
            // An added file has no old side. The old side of a renamed or copied file can have
            // another path, so callers must take its path from the old file and not from the new
            // one.
            files.emplace_back(status == Status::added ? std::nullopt : delta.sourceFile(), std::move(*target));
        }
    });
    return files;
}

// Null stands for an absent value and for one of another kind, so callers need one check for both.
// The pointer is borrowed: the shared pointer must outlive it.
const PropertyList* dictionaryOrNull(const Parsed& value) {
    return value && value->isDictionary() ? value.get() : nullptr;
}

/// Same keys, and equal values for every key but "layers".
bool glyphKeysEqual(const PropertyList& source, const PropertyList& target) {
    // With equal counts, finding each target key in the source leaves no source key over, so one
    // loop is enough to prove the key sets equal. The values under "layers" are left to
    // layerChanges, which the caller runs first.
    if (source.count() != target.count()) {
        return false;
    }
    for (const auto& entry : target.entries()) {
        const auto* other = source.find(entry.key.text());
        if (!other) {
            return false;
        }
        if (entry.key.text() != "layers" && !entry.value.valueEquals(*other)) {
            return false;
        }
    }
    return true;
}

} // namespace

// message_ is built from fileOID_, which works because members are initialized in the order of
// their declaration and fileOID_ is declared before it. MissingBlobContent depends on the same
// order for oid_.
FileError::FileError(git::OID fileOID, std::exception_ptr nested, std::string message)
    : fileOID_(fileOID), nested_(std::move(nested)),
      message_("cannot read file version " + fileOID_.description() + ": " + message) {}

MissingBlobContent::MissingBlobContent(git::OID oid)
    : oid_(oid), message_("missing blob content " + oid_.description()) {}

std::int64_t parseCacheCostLimit(std::uint64_t physicalMemoryBytes) noexcept {
    // For 16 GiB this gives 16,000,000. For 4 GiB it gives 4,000,000, which is raised to
    // 8,000,000, as is the 0 of an unknown memory size.
    const auto limit =
        static_cast<std::int64_t>(static_cast<double>(physicalMemoryBytes) * (1'000'000.0 / 1073741824.0));
    return std::max<std::int64_t>(limit, 8'000'000);
}

void removeBatch(const std::string& batch) {
    batchCaches().withLock([&](auto& caches) { caches.erase(batch); });
}

bool hasBatch(const std::string& batch) {
    return batchCaches().withLock([&](auto& caches) { return caches.contains(batch); });
}

std::optional<FontChangeset> compute(const Record& record, ChangesetCoordinator& coordinator,
                                     const std::optional<std::string>& batch) {
    const auto& path = record.filePath.storage();
    if (matchesNameRule(WellKnownFileType::glyphspackage, path)) {
        return glyphsPackageChangeset(record, coordinator, batch);
    }
    if (matchesNameRule(WellKnownFileType::glyphs, path)) {
        return glyphsDocumentChangeset(record, coordinator, batch);
    }
    if (matchesNameRule(WellKnownFileType::ufo, path)) {
        // The batch is not passed on: this route does not use the parse cache.
        return ufoPackageChangeset(record, coordinator);
    }
    return std::nullopt;
}

std::optional<FontChangeset> glyphsPackageChangeset(const Record& record, ChangesetCoordinator& coordinator,
                                                    const std::optional<std::string>& batch) {
    struct Pair {
        std::optional<FileInfo> source;
        FileInfo target;
    };
    // The repository is used inside this read only. Each FileInfo owns its bytes or shares a
    // parsed tree, so the pairs can be parsed once the read has ended.
    auto pairs = coordinator.read([&](const git::Repository& repository) -> std::optional<std::vector<Pair>> {
        const auto commit = repository.commit(record.commit.id);
        if (!commit) {
            logUnresolvedCommit(record.commit.id, "Glyphs package");
            return std::nullopt;
        }
        std::vector<Pair> result;
        for (auto& [source, target] : changedFiles(repository, *commit, record.filePath)) {
            // Only the new path is tested, so a file renamed into a glyph file counts as well,
            // with its old version as the source.
            if (!matchesNameRule(WellKnownFileType::glyph, target.path.storage())) {
                continue;
            }
            auto targetInfo = FileInfo::load(target.oid, target.path.string(), repository, batch);
            std::optional<FileInfo> sourceInfo;
            if (source) {
                sourceInfo = FileInfo::load(source->oid, source->path.string(), repository, batch);
            }
            result.push_back({std::move(sourceInfo), std::move(targetInfo)});
        }
        return result;
    });
    if (!pairs) {
        return std::nullopt;
    }
    FontChangeset changeset;
    changeset.glyphs.reserve(pairs->size());
    for (const auto& pair : *pairs) {
        const auto target = pair.target.propertyList(batch);
        const auto* targetGlyph = dictionaryOrNull(target);
        // A changed file that is no dictionary, or has no glyph name, is passed over and the other
        // files still count. A file that cannot be decoded is different: propertyList throws and
        // the whole computation ends.
        if (!targetGlyph) {
            continue;
        }
        const auto name = GlyphRecords::glyphName(*targetGlyph);
        if (!name) {
            continue;
        }
        // Kept in a local because sourceGlyph points into it. An added file and an old version
        // that is no dictionary both leave sourceGlyph null and are treated alike.
        const auto source = pair.source ? pair.source->propertyList(batch) : nullptr;
        const auto* sourceGlyph = dictionaryOrNull(source);
        // The key is the name inside the file, not the file's own name, so of two files with the
        // same glyph name the later one replaces the earlier.
        changeset.glyphs.insert_or_assign(std::string(*name),
                                          FontChangeset::Glyph{GlyphRecords::info(sourceGlyph),
                                                               GlyphRecords::layerChanges(sourceGlyph, *targetGlyph)});
    }
    return changeset;
}

std::optional<FontChangeset> glyphsDocumentChangeset(const Record& record, ChangesetCoordinator& coordinator,
                                                     const std::optional<std::string>& batch) {
    struct Versions {
        std::optional<FileInfo> source;
        std::optional<FileInfo> target; // none: both versions are the same blob
    };
    auto versions = coordinator.read([&](const git::Repository& repository) -> std::optional<Versions> {
        const auto commit = repository.commit(record.commit.id);
        if (!commit) {
            logUnresolvedCommit(record.commit.id, "Glyphs document");
            return std::nullopt;
        }
        // Stays empty for a root commit and for a parent without the file; the document then
        // counts as new.
        std::optional<git::TreeEntry> older;
        if (const auto parent = commit->parent(0)) {
            older = parent->tree().entry(record.filePath);
        }
        const auto newer = commit->tree().entry(record.filePath);
        if (!newer) {
            return std::nullopt;
        }
        // Git ids follow from the content, so equal ids prove the document unchanged and spare
        // loading and parsing either version.
        if (older && older->oid() == newer->oid()) {
            return Versions{};
        }
        // Both versions share the path as their tag. The source loaded here is the target when the
        // parent commit is computed for the same path, so within a batch its tree can come from
        // the cache.
        const auto tag = record.filePath.string();
        Versions result{std::nullopt, FileInfo::load(newer->oid(), tag, repository, batch)};
        if (older) {
            result.source = FileInfo::load(older->oid(), tag, repository, batch);
        }
        return result;
    });
    FontChangeset changeset;
    // An unknown commit, an absent file and an unchanged one all end here with an empty changeset,
    // not with none.
    if (!versions || !versions->target) {
        return changeset;
    }
    const auto target = versions->target->propertyList(batch);
    const auto* targetGlyphs = target->find("glyphs");
    if (!target->isDictionary() || target->count() == 0 || !targetGlyphs || !targetGlyphs->isArray()) {
        return std::nullopt;
    }
    const auto source = versions->source ? versions->source->propertyList(batch) : nullptr;
    const auto* sourceGlyphs = source && source->isDictionary() ? source->find("glyphs") : nullptr;

    // Keys are views and values are pointers into the parsed list, so target and source must stay
    // alive while the indexes are used. Glyphs without a name are left out, and of several with
    // one name the last counts. Because glyphs are paired by name, moving one within the list is
    // no change.
    const auto index = [](const PropertyList& glyphs) {
        std::unordered_map<std::string_view, const PropertyList*> byName;
        byName.reserve(glyphs.count());
        for (const auto& glyph : glyphs.elements()) {
            if (const auto name = GlyphRecords::glyphName(glyph)) {
                byName.insert_or_assign(*name, &glyph);
            }
        }
        return byName;
    };
    const auto targetIndex = index(*targetGlyphs);
    // With no old list to compare with, each named glyph is reported, even one without layer
    // changes; the loop further down would skip such a glyph.
    if (!sourceGlyphs || !sourceGlyphs->isArray()) {
        for (const auto& [name, glyph] : targetIndex) {
            changeset.glyphs.emplace(
                std::string(name),
                FontChangeset::Glyph{GlyphRecords::info(nullptr), GlyphRecords::layerChanges(nullptr, *glyph)});
        }
        return changeset;
    }
    const auto sourceIndex = index(*sourceGlyphs);
    // Runs over the new version's glyphs, so one that exists only in the old version is not
    // reported.
    for (const auto& [name, glyph] : targetIndex) {
        const auto found = sourceIndex.find(name);
        const PropertyList* sourceGlyph = found == sourceIndex.end() ? nullptr : found->second;
        auto layers = GlyphRecords::layerChanges(sourceGlyph, *glyph);
        // No layer change does not yet mean no change. A glyph whose layers match but whose
        // "unicode" value, say, differs fails glyphKeysEqual and is reported with an empty set of
        // layers; one whose other values match too is skipped.
        if (layers.empty()) {
            if (!sourceGlyph || glyphKeysEqual(*sourceGlyph, *glyph)) {
                continue;
            }
        }
        changeset.glyphs.emplace(std::string(name),
                                 FontChangeset::Glyph{GlyphRecords::info(sourceGlyph), std::move(layers)});
    }
    return changeset;
}

std::optional<FontChangeset> ufoPackageChangeset(const Record& record, ChangesetCoordinator& coordinator) {
    struct RawGlyph {
        std::string folder;
        std::string fileName;
        FontChangeset::Status status;
    };
    // All that the later steps need, copied out of the read. glyphsContents leads from folder to
    // glyph name to file name, the direction contents.plist has; it is turned round after the
    // read.
    struct Payload {
        std::vector<RawGlyph> rawGlyphs;
        std::optional<UFO::LayerContents> layerContents;
        std::unordered_map<std::string, std::unordered_map<std::string, std::string>> glyphsContents;
    };
    auto payload = coordinator.read([&](const git::Repository& repository) -> std::optional<Payload> {
        const auto commit = repository.commit(record.commit.id);
        if (!commit) {
            logUnresolvedCommit(record.commit.id, "UFO package");
            return std::nullopt;
        }
        Payload result;
        for (const auto& [source, target] : changedFiles(repository, *commit, record.filePath)) {
            if (!matchesNameRule(WellKnownFileType::glif, target.path.storage())) {
                continue;
            }
            // lastComponent() views into its path: the parent must outlive the view.
            const auto parent = target.path.removingLastComponent();
            const auto folder = parent.lastComponent();
            const auto name = target.path.lastComponent();
            if (!folder || !name) {
                continue;
            }
            result.rawGlyphs.push_back({std::string(*folder), std::string(*name),
                                        source ? FontChangeset::Status::modified : FontChangeset::Status::added});
        }
        // Without changed glif files no list is needed. The result is an empty changeset, not
        // none.
        if (result.rawGlyphs.empty()) {
            return result;
        }
        // Only the lists of the commit's own version are read, and only for folders with changed files: the
        // unmodified rest of the package is never listed.
        const auto tree = commit->tree();
        const auto readList = [&](const RelativeFilePath& path) -> std::optional<nlohmann::ordered_json> {
            const auto entry = tree.entry(path);
            if (!entry) {
                return std::nullopt;
            }
            const auto blob = repository.blob(entry->oid());
            if (!blob) {
                // Unlike in FileInfo::load, a missing blob does not end the computation here: it
                // is logged and the list counts as absent.
                qCCritical(log::fontChangeset, "missing blob for %s",
                           log::hashed(git::DiffFile{entry->oid(), path}.description()).c_str());
                return std::nullopt;
            }
            const auto data = blob->data();
            return XMLPropertyList::decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        };
        if (auto list = readList(record.filePath.appending("layercontents.plist"))) {
            result.layerContents = UFO::LayerContents::decode(*list);
        }
        for (const auto& glyph : result.rawGlyphs) {
            if (result.glyphsContents.contains(glyph.folder)) {
                continue;
            }
            // The entry is made before the list is read, so a folder without a list keeps an empty
            // one and the check above does not look for the list again at the folder's next file.
            auto& contents = result.glyphsContents[glyph.folder];
            if (auto list = readList(record.filePath.appending(glyph.folder).appending("contents.plist"))) {
                contents = list->get<std::unordered_map<std::string, std::string>>();
            }
        }
        return result;
    });
    if (!payload) {
        return std::nullopt;
    }
    std::unordered_map<std::string, std::string> layerByFolder;
    if (payload->layerContents) {
        // Turned round, because a changed file tells its folder and the layer's name is wanted.
        for (const auto& [layer, folder] : payload->layerContents->definitions) {
            layerByFolder.insert_or_assign(folder, layer);
        }
    }
    // Per folder, file name to glyph name; when a list names one file for several glyphs, the first wins.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> namesByFile;
    for (const auto& [folder, contents] : payload->glyphsContents) {
        // An unordered_map has no fixed order; sorting by glyph name makes the same name win in
        // every run. If A and B both list x.glif, A comes first and emplace ignores B.
        std::map<std::string, std::string> ordered(contents.begin(), contents.end());
        auto& names = namesByFile[folder];
        for (const auto& [glyphName, fileName] : ordered) {
            names.emplace(fileName, glyphName);
        }
    }
    std::unordered_map<std::string, std::unordered_map<std::string, FontChangeset::Status>> layersByGlyph;
    for (const auto& raw : payload->rawGlyphs) {
        std::string name;
        const auto& names = namesByFile[raw.folder];
        if (const auto found = names.find(raw.fileName); found != names.end()) {
            name = found->second;
        } else {
            // Unlisted: the name the file's own name stands for, escapes and markers undone.
            const auto dot = raw.fileName.rfind('.');
            // Only the last suffix is cut: a.alt.glif leaves a.alt. Without a dot, rfind answers
            // npos and substr keeps the whole name.
            name = host::glyphNameForFileName(std::string_view(raw.fileName).substr(0, dot));
        }
        std::string layerKey;
        // Files in "glyphs" need no entry in layercontents.plist, so their changes are found even
        // when that list is absent. A file in another folder that the list does not name is
        // dropped, as there is no layer to report it under.
        if (raw.folder != "glyphs") {
            const auto layer = layerByFolder.find(raw.folder);
            if (layer == layerByFolder.end()) {
                continue;
            }
            layerKey = layer->second == "public.background" ? std::string() : layer->second;
        }
        // Files of one glyph from several folders meet here under its name, one status for each
        // layer key.
        layersByGlyph[name].insert_or_assign(layerKey, raw.status);
    }
    FontChangeset changeset;
    const FontChangeset::Color ufoColor(FontChangeset::Color::ufo);
    for (const auto& [name, layers] : layersByGlyph) {
        const auto defaultLayer = layers.find(std::string());
        // A glyph counts as added only when the file behind this one key was added. If the commit
        // merely adds a file for A in another layer, A is modified and that layer is added.
        const bool added = defaultLayer != layers.end() && defaultLayer->second == FontChangeset::Status::added;
        FontChangeset::Glyph glyph{{added ? FontChangeset::Status::added : FontChangeset::Status::modified, ufoColor},
                                   {}};
        for (const auto& [key, status] : layers) {
            glyph.layers.emplace(LayerID(key), FontChangeset::Info{status, ufoColor});
        }
        changeset.glyphs.emplace(name, std::move(glyph));
    }
    return changeset;
}

} // namespace quorvel::ChangesetComputation
