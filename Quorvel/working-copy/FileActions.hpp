#pragma once

// The rules of the file list's context menu and of its actions on files: which items a selection gets, the text
// of copied paths, the grouping of files by their default application, dotted versions and rename labels.
//
//     auto menu = FileActions::contextMenu(elements);        // the items, their titles and whether they act
//     QString text = FileActions::copiedPaths(paths);        // one path per line; a path with a line feed quoted

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Quorvel/model/StatusEntry.hpp"
#include "foundation/AbsoluteFilePath.hpp"

namespace quorvel {

namespace FileActions {

/// One row the menu acts on.
struct ContextElement {
    StatusEntry entry;
    /// The path that stands for the row in the working tree; none for a virtual file.
    std::optional<RelativeFilePath> handleFilePath;
    /// The row's file on disk; none for a virtual file or a row deleted on its working-tree side.
    std::optional<AbsoluteFilePath> workingTreeFile;
    /// Whether the row resolves to a glyph of an open font.
    bool resolvesToGlyph = false;
    /// Whether the row is the font-info file of an open package.
    bool isOpenFontInfo = false;
    /// Whether a folder row is a package that opens as one file.
    bool isFilePackage = false;

    /// The element of a row below the working tree.
    static ContextElement make(const StatusEntry& entry, const AbsoluteFilePath& workingTree);
};

enum class Action {
    openGlyphsInNewTab,
    openGlyphInFontView,
    openFontInfoWindow,
    openFiles,
    openWith,
    showInFinder,
    copyPath
};

/// One item of the context menu; `enabled` false: it is listed without action.
struct MenuItem {
    Action action;
    QString title;
    bool enabled;
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

/// The items for the elements, in three sections (none of a section is empty).
std::vector<std::vector<MenuItem>> contextMenu(const std::vector<ContextElement>& elements);

/// One absolute path per line, no line feed after the last; a path holding a line feed is quoted so that the
/// pasted list stays unambiguous.
QString copiedPaths(const std::vector<AbsoluteFilePath>& paths);

/// Files grouped by their default application, each group in the given order; none when a file has none.
std::optional<std::map<QString, QStringList>>
groupByDefaultApplication(const QStringList& files, const std::function<std::optional<QString>(const QString&)>& app);

/// Whether dotted version `a` comes before `b` ("1.2" before "1.10" and before "1.2.0").
bool isVersionString(std::string_view a, std::string_view orderedBefore);

/// A renamed row's label: the new and the old name after their shared folders, joined by an arrow; none when the
/// row is not renamed (or both paths are equal).
std::optional<QString> renameLabel(const StatusEntry& entry);

} // namespace FileActions

} // namespace quorvel
