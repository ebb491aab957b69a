// The fonts of versions: a record's file read from its blob (a package or UFO exported), read as a host font,
// post-processed and cached.

#include "Quorvel/coordinator/GitCoordinator.hpp"

#include "Quorvel/coordinator/CoordinatorLogging.hpp"
#include "git/Blob.hpp"
#include "git/Commit.hpp"
#include "git/Tree.hpp"
#include "git/TreeEntry.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"

namespace quorvel {

using host::FontFileError;
using host::GSFont;

GitCoordinator::RecordFontCache& GitCoordinator::recordFontCache() {
    static RecordFontCache cache(135000);
    return cache;
}

namespace {

std::int64_t layerCount(const Immutable<GSFont>& font) {
    return font.withValue([](const GSFont& loaded) {
        std::int64_t layers = 0;
        for (const auto& glyph : loaded.glyphs()) {
            layers += static_cast<std::int64_t>(glyph->countOfLayers());
        }
        return layers;
    });
}

/// A reading error told by the file's place in the repository and the version.
std::string describingVersion(const std::string& message, const Record::ID& id) {
    return "The version " + id.commitOID.displayCode() + " of " + id.filePath.string() + " cannot be read: " + message;
}

/// A reading error of a version's exported copy: the temporary copy the reader saw means nothing to the user, and is
/// gone by the time the error is shown.
std::string describingExportedVersion(std::string message, const std::string& exportedPath, const Record::ID& id) {
    const std::string name = id.filePath.string();
    for (std::size_t at = message.find(exportedPath); at != std::string::npos;
         at = message.find(exportedPath, at + name.size())) {
        message.replace(at, exportedPath.size(), name);
    }
    if (message.starts_with(name + ": ")) {
        message.erase(0, name.size() + 2);
    }
    return describingVersion(message, id);
}

/// A single-file font from its blob's bytes, as GSFont::open reads the file exported from it.
std::shared_ptr<GSFont> fontOfBlob(git::Repository& repository, const git::OID& oid, const Record::ID& id) {
    const auto blob = repository.blob(oid);
    if (!blob) {
        throw GitCoordinator::Error(GitCoordinator::Error::UnreadableObject{oid, "subject blob"});
    }
    std::string bytes = blob->withBytes([&](std::span<const std::byte> data) {
        if (data.size() > GSFont::maximumFileSize) {
            throw FontFileError(
                describingVersion("larger than " + std::to_string(GSFont::maximumFileSize >> 20) + " MB", id));
        }
        return std::string(reinterpret_cast<const char*>(data.data()), data.size());
    });
    try {
        return GSFont::fromFileBytes(std::move(bytes));
    } catch (const FontFileError& error) {
        throw FontFileError(describingVersion(error.what(), id));
    }
}

} // namespace

Immutable<GSFont> GitCoordinator::cachedFont(const Record::ID& id) {
    return recordFontCache().value(id, [this](const Record::ID& key) {
        Immutable<GSFont> font = loadFont(key).result();
        const std::int64_t cost = layerCount(font);
        return std::pair(std::move(font), cost);
    });
}

std::shared_future<Immutable<GSFont>> GitCoordinator::cachedFontAsync(const Record::ID& id, std::stop_token stop) {
    // The loading may outlast the caller's interest: it keeps the coordinator until it ends.
    return recordFontCache().valueAsync(
        id,
        [self = shared_from_this()](const Record::ID& key) {
            Immutable<GSFont> font = self->loadFont(key).result();
            const std::int64_t cost = layerCount(font);
            return std::pair(std::move(font), cost);
        },
        std::move(stop));
}

QFuture<Immutable<GSFont>> GitCoordinator::loadFont(Record::ID id) {
    return read(
        [self = this, id = std::move(id)](git::Repository& repository) { return self->loadFont(repository, id); });
}

Immutable<GSFont> GitCoordinator::loadFont(git::Repository& repository, const Record::ID& id) const {
    const auto commit = repository.commit(id.commitOID);
    if (!commit) {
        throw LoadFontError(id.commitOID);
    }
    auto recorded = recordCommit(*commit);
    if (!recorded) {
        throw LoadFontError(id.commitOID);
    }
    const auto entry = commit->tree().entry(id.filePath);
    if (!entry) {
        throw LoadFontError(id.filePath);
    }
    std::shared_ptr<GSFont> font;
    if (entry->contentType() == git::TreeEntry::ContentType::blob) {
        // A single file needs no copy on disk: writing it out took most of the time of a first working diff.
        qCInfo(gitCoordinatorLog, "loading GSFont from Git object");
        font = fontOfBlob(repository, entry->oid(), id);
    } else {
        qCInfo(gitCoordinatorLog, "exporting Git object for font to file system");
        const Record record{std::move(*recorded), id.filePath, entry->oid()};
        // Run within this read: a second queue operation could wait behind a write added meanwhile.
        auto stage = loadFile(repository, record);
        qCInfo(gitCoordinatorLog, "loading GSFont from file");
        try {
            font = GSFont::open(stage->filePath().string());
        } catch (const FontFileError& error) {
            throw FontFileError(describingExportedVersion(error.what(), stage->filePath().string(), id));
        }
        stage->end();
    }
    Queue::checkCancellation();
    // The font names its place in the working tree, and is never written there (nor anywhere).
    font->setTempData(GSFont::GSFontFilePathKey, workingTree_.appending(id.filePath).string());
    font->markUnsaveable();
    font->stopUpdateInterface();
    (void)font->glyphForName(".notdef"); // builds the lookup tables before the font is shared
    font->enableUpdateInterface();
    Queue::checkCancellation();
    qCInfo(gitCoordinatorLog, "did load and post-process GSFont");
    return Immutable<GSFont>(std::shared_ptr<const GSFont>(std::move(font)));
}

} // namespace quorvel
