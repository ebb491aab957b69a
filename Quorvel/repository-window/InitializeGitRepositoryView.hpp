#pragma once

// The folder chooser for a new repository: the folders that hold the document, nearest first, one preselected
// by its name, the designer confirming one or cancelling. The document itself, the home folder (the last one
// listed) and every file-system root ("/", a mount point) are listed but cannot be chosen: a repository there
// would take in every file of the disk or of the home folder.
//
//     auto segments = FilePathSegment::segments(documentPath, UserAccount::current().home);
//     auto* view = new InitializeGitRepositoryView(segments, [](auto folder) { … }, [] { … });

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QWidget>

class QListWidget;
class QPushButton;

namespace quorvel {

struct FilePathSegment {
    std::filesystem::path url;
    std::string displayName;
    bool isSelectable = false;

    friend bool operator==(const FilePathSegment&, const FilePathSegment&) = default;

    /// Whether a path is the root of a file system (by default: "/" or a mount point).
    using RootTest = std::function<bool(const std::filesystem::path&)>;
    [[nodiscard]] static bool isFileSystemRoot(const std::filesystem::path& path);

    /// The document and its folders up to the home folder (or the root), nearest first; empty for a path that
    /// is not absolute.
    [[nodiscard]] static std::vector<FilePathSegment> segments(const std::filesystem::path& document,
                                                               const std::filesystem::path& home,
                                                               const RootTest& isRoot = isFileSystemRoot);
};

/// The segment chosen at first: the first selectable folder whose name holds the document's name (both without
/// blanks, hyphens, underscores and dots, case ignored); else, past a first folder named "src" or "source",
/// the folder above it; else the first selectable folder; none without one.
[[nodiscard]] std::optional<std::size_t> initialSelection(const std::vector<FilePathSegment>& segments);

/// The list's height for a number of rows: 32 each and 20 more, at most 550.
[[nodiscard]] int segmentListHeight(std::size_t count);

/// The submit button's title for the selected folder (or none).
[[nodiscard]] QString submitTitle(const FilePathSegment* selection);

/// The title split at "<" and ">": the logos by name, every other piece as it stands.
enum class TitleLogo { quorvel, git };
using TitlePiece = std::variant<TitleLogo, QString>;
[[nodiscard]] std::vector<TitlePiece> titlePieces(const QString& title);

class InitializeGitRepositoryView : public QWidget {
    Q_OBJECT

public:
    InitializeGitRepositoryView(std::vector<FilePathSegment> segments,
                                std::function<void(const std::filesystem::path&)> submit, std::function<void()> cancel,
                                QWidget* parent = nullptr);

    const std::vector<FilePathSegment>& segments() const { return segments_; }
    /// The selected segment's index; none while nothing is selected.
    std::optional<std::size_t> selection() const { return selection_; }
    /// Selects a segment (none clears); a segment that cannot be chosen clears the selection.
    void select(std::optional<std::size_t> index);

    QListWidget* list() const { return list_; }
    QPushButton* submitButton() const { return submitButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    void selectionDidChange();

    std::vector<FilePathSegment> segments_;
    std::function<void(const std::filesystem::path&)> submit_;
    std::function<void()> cancel_;
    std::optional<std::size_t> selection_;
    QListWidget* list_;
    QPushButton* submitButton_;
    QPushButton* cancelButton_;
};

} // namespace quorvel
