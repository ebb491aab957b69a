#pragma once

// Test support: text diffs read by Git from a temporary repository, outline diffs of small property lists, and
// the info of a status row.

#include "Quorvel/model/DisplayDiff.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "diff-tree/DiffItem.hpp"
#include "git/Repository.hpp"
#include "testing/TemporaryRepository.hpp"
#include "plist/PropertyList.hpp"

#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <string_view>

namespace quorvel::testing {

/// Git's text diff of a file committed with `before` and changed to `after` in the working tree.
inline git::FileDiff textDiff(std::string_view before, std::string_view after, std::uint32_t context = 3) {
    git::testing::TemporaryRepository repository;
    repository.write("file.txt", before);
    repository.commitAll();
    repository.write("file.txt", after);
    auto opened = git::Repository::open(repository.path());
    const auto path = *RelativeFilePath::checked("file.txt");
    auto diff = opened->diff(git::Repository::DiffSubject::head(), git::Repository::DiffSubject::workingTree(), path,
                             git::Repository::FileDiffOptions{context});
    return *diff.blobDiff();
}

/// The structural difference of two property-list texts.
inline PropertyList::Diff outlineDiffOf(std::string_view source, std::string_view target) {
    return PropertyList::Diff::compute(
        Delta<PropertyList>::transition(PropertyList::decode(source), PropertyList::decode(target)),
        *PropertyList::Diff::Context::empty());
}

/// An environment of a whole file that is not about a glyph.
inline OutlineDiff::Environment environment() {
    return OutlineDiff::Environment{DiffBaseLocation::font(),   nullptr, std::nullopt, std::nullopt,
                                    DiffItem::Context::empty(), nullptr};
}

inline OutlineDiff outline(std::string_view source, std::string_view target) {
    return OutlineDiff{outlineDiffOf(source, target), environment()};
}

/// The info of a row of `path` with that status code, and a digest naming `digestPath` (to tell digests apart).
inline DisplayDiff::Info infoOf(std::string_view path, std::string_view code = " M",
                                std::string_view digestPath = "digest") {
    const auto relative = *RelativeFilePath::checked(std::string(path));
    StatusEntry entry{StatusEntry::View::system(git::StatusPath::common(relative)),
                      std::string(path),
                      0,
                      *git::StagingStatus::fromRawValue(code),
                      StatusEntry::Role::leaf,
                      std::nullopt};
    DiffDigest digest;
    digest.resources.emplace(DiffDigest::Address::head(*RelativeFilePath::checked(std::string(digestPath))),
                             BlobDigest::sha1(SHA1Hash{}));
    return DisplayDiff::Info{entry, DisplayDiff::rowIdentifier(entry), std::nullopt, std::move(digest)};
}

/// A settings store in a temporary folder, for views that keep their layout.
struct TemporaryDefaults {
    QTemporaryDir folder;
    UserDefaults defaults{
        std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)};
};

} // namespace quorvel::testing
