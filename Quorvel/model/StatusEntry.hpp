#pragma once

// One row of the working copy's tree as a plain value, and what hangs below a row.

#include "Quorvel/model/VirtualFile.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "git/OID.hpp"
#include "git/StagingStatus.hpp"
#include "git/StatusFile.hpp"
#include "git/StatusPath.hpp"
#include "git/StatusSubject.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvel {

struct StatusEntry {
    /// What a row stands for: a real path of the Git status, or a virtual file.
    class View {
    public:
        /// The identity of a row across status updates: its handle file path.
        struct ID {
            RelativeFilePath path;
            friend bool operator==(const ID&, const ID&) = default;
        };

        static View system(git::StatusPath path) { return View(std::move(path)); }
        static View virtualFile(VirtualFile file) { return View(std::move(file)); }

        const git::StatusPath* asSystem() const { return std::get_if<git::StatusPath>(&value_); }
        const VirtualFile* asVirtual() const { return std::get_if<VirtualFile>(&value_); }

        /// "system(…)" or "virtual(base path, tag)".
        std::string description() const;
        friend bool operator==(const View&, const View&) = default;
        std::size_t hash() const noexcept;

    private:
        explicit View(std::variant<git::StatusPath, VirtualFile> value) : value_(std::move(value)) {}
        std::variant<git::StatusPath, VirtualFile> value_;
    };

    enum class Role : std::uint8_t { leaf, virtualDirectory, directory };

    View view;
    std::string displayName;
    std::int64_t sortIndex = 0;
    git::StagingStatus status;
    Role role = Role::leaf;
    std::optional<git::StatusSubject<git::OID>> oid;

    /// The working-tree path of the row; for a virtual file, its base file's with the tag as one more component.
    RelativeFilePath handleFilePath() const;
    View::ID id() const { return {handleFilePath()}; }

    /// "StatusEntry(view “name”, status)"; a virtual row shows its part's own status.
    std::string description() const;

    friend bool operator==(const StatusEntry&, const StatusEntry&) = default;
    std::size_t hash() const noexcept;
};

/// A file's Git status row, or the child rows in display order.
template <typename Child> struct StatusContent {
    std::variant<git::StatusFile, std::vector<Child>> value;

    static StatusContent diff(git::StatusFile file) { return {std::move(file)}; }
    static StatusContent listing(std::vector<Child> children) { return {std::move(children)}; }

    const git::StatusFile* asDiff() const { return std::get_if<git::StatusFile>(&value); }
    const std::vector<Child>* asListing() const { return std::get_if<std::vector<Child>>(&value); }

    friend bool operator==(const StatusContent&, const StatusContent&) = default;
};

/// A debug text of a status path: its case and its paths.
std::string debugDescription(const git::StatusPath& path);

} // namespace quorvel

template <> struct std::hash<quorvel::StatusEntry::View::ID> {
    std::size_t operator()(const quorvel::StatusEntry::View::ID& id) const noexcept {
        return std::hash<quorvel::RelativeFilePath>{}(id.path);
    }
};
template <> struct std::hash<quorvel::StatusEntry::View> {
    std::size_t operator()(const quorvel::StatusEntry::View& view) const noexcept { return view.hash(); }
};
template <> struct std::hash<quorvel::StatusEntry> {
    std::size_t operator()(const quorvel::StatusEntry& entry) const noexcept { return entry.hash(); }
};
