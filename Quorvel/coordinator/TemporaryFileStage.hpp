#pragma once

// A committed file exported into a folder of its own below the user's private temporary folder. Exactly one
// owner ends it: end() or dropping the stage removes the folder in the background.

#include <filesystem>
#include <string_view>

#include "foundation/AbsoluteFilePath.hpp"

namespace quorvel {

class TemporaryFileStage {
public:
    TemporaryFileStage(AbsoluteFilePath filePath, AbsoluteFilePath container)
        : filePath_(std::move(filePath)), container_(std::move(container)) {}
    TemporaryFileStage(TemporaryFileStage&& other) noexcept;
    TemporaryFileStage& operator=(TemporaryFileStage&& other) noexcept;
    TemporaryFileStage(const TemporaryFileStage&) = delete;
    TemporaryFileStage& operator=(const TemporaryFileStage&) = delete;
    ~TemporaryFileStage() { end(); }

    /// The exported file or folder inside the stage.
    const AbsoluteFilePath& filePath() const { return filePath_; }
    /// The stage's own folder.
    const AbsoluteFilePath& container() const { return container_; }

    /// Removes the stage's folder on a background thread; the second call does nothing.
    void end();

    /// Waits until the background removals started so far have run (for tests and orderly shutdown).
    static void waitForRemovals();

private:
    AbsoluteFilePath filePath_;
    AbsoluteFilePath container_;
    bool ended_ = false;
};

/// The user's private folder for the plug-in's temporary files: <temporary folder>/<bundle id>-<uid>, created
/// with mode 0700. Throws std::system_error when it exists as anything but a folder of the user's own with that
/// mode (another user's folder or a symbolic link).
std::filesystem::path privateTemporaryFolder();

/// A new empty folder <private folder>/<components…>/<UUID>, mode 0700.
AbsoluteFilePath makeStageFolder(std::initializer_list<std::string_view> components);

/// Writes the bytes to a new file; fails when anything exists at the path, a symbolic link included.
void writeNewFile(const std::filesystem::path& path, std::string_view bytes);

/// Moves an item to a place where nothing exists; fails (std::system_error) instead of replacing anything.
void moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace quorvel
