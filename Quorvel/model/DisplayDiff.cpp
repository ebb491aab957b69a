/*
 * Works out how a status row is identified, which half of its status a text diff shows, and what a
 * row without a diff contains. Identifiers pair a HEAD-side path with a working-tree path, and
 * their kind keeps real and virtual files apart.
 */
#include "Quorvel/model/DisplayDiff.hpp"

#include "git/StatusArea.hpp"

namespace quorvel {

DisplayDiff::Info::ID DisplayDiff::rowIdentifier(const StatusEntry& entry) {
    if (const auto* path = entry.view.asSystem()) {
        return {Info::ID::Kind::system,
                Delta<RelativeFilePath>::transition(path->handle(git::StatusArea::head),
                                                    path->handle(git::StatusArea::workingTree))};
    }
    // A view that is not a system path is taken to be virtual, hence the unchecked dereference.
    const auto& file = *entry.view.asVirtual();
    const std::string_view tag = file.tag.rawValue;
    // The tag goes onto both sides, so two parts of one base file get different identifiers.
    return {Info::ID::Kind::virtualFile,
            Delta<RelativeFilePath>::transition(file.baseFilePath.handle(git::StatusArea::head).appending(tag),
                                                file.baseFilePath.handle(git::StatusArea::workingTree).appending(tag))};
}

std::optional<DisplayDiff::Info::ID> DisplayDiff::textDiffIdentifier(std::optional<RelativeFilePath> oldPath,
                                                                     std::optional<RelativeFilePath> newPath) {
    auto paths = Delta<RelativeFilePath>::fromSides(std::move(oldPath), std::move(newPath));
    if (!paths) {
        return std::nullopt;
    }
    return Info::ID{Info::ID::Kind::system, std::move(*paths)};
}

git::StagingStatus::Side DisplayDiff::textDiffSide(const git::StagingStatus& status,
                                                   git::StagingStatus::Side favoring) {
    switch (status.kind()) {
    case git::StagingStatus::Case::x:
        return git::StagingStatus::Side::x;
    case git::StagingStatus::Case::y:
        return git::StagingStatus::Side::y;
    case git::StagingStatus::Case::xy:
        // Only here does `favoring` decide: a status of case x yields x even when y is favoured.
        break;
    }
    return favoring;
}

std::optional<DisplayDiff> DisplayDiff::withoutDiff(const StatusEntry& entry) {
    if (entry.role == StatusEntry::Role::leaf) {
        // None tells the caller that a leaf needs a real diff.
        return std::nullopt;
    }
    Content content =
        entry.role == StatusEntry::Role::virtualDirectory ? Content(VirtualizedFile{}) : Content(Directory{});
    // The empty digest equals that of any other row built here, so matchesCache holds between
    // them; the row is told apart by its identifier.
    return DisplayDiff{{entry, rowIdentifier(entry), std::nullopt, DiffDigest{}}, std::move(content)};
}

} // namespace quorvel
