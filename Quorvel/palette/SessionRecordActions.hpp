#pragma once

// The actions on one version of a document's file, and the menu that offers them: open the version in a new
// window, save its file somewhere, restore its glyph or layer into the open font, open tabs with the glyphs or
// layers it changed, copy its commit hash.
//
//     for (QAction* item : makeRecordActionsMenu(session, record, menu)) { menu->addAction(item); }
//
// Each item carries what its action works on as data: the Record, or the full commit hash for copying. An action
// whose item carries the wrong kind of value beeps. Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include "Quorvel/changesets/FontChangeset.hpp"
#include "Quorvel/model/Record.hpp"
#include "Quorvel/palette/PaletteTableModel.hpp"
#include "foundation/Hook.hpp"

class QAction;
class QObject;

namespace quorvel {
class RestoreMenuActions;
struct RestorationInfo;
class UserNotificationCenter;
} // namespace quorvel
namespace quorvel::core {
class Session;
}
namespace quorvel::host {
class GSDocument;
class GSFont;
} // namespace quorvel::host

namespace quorvel::palette {

/// The counts shown beside the tab entries: changed, added and modified glyphs or layers.
struct ChangeCounts {
    int total = 0;
    int added = 0;
    int modified = 0;
    friend bool operator==(const ChangeCounts&, const ChangeCounts&) = default;
};
/// The changed glyphs and layers of a changeset that the open font still has.
std::pair<ChangeCounts, ChangeCounts> changeCounts(const FontChangeset& changeset, const host::GSFont& font,
                                                   const std::optional<std::filesystem::path>& fileURL);

/// The items of the actions menu of a version, made anew (owned by `parent`). The tab entries are disabled for
/// kinds the version did not change in the open font, as far as its changeset is already in memory. The restore
/// items (a "Restoration" submenu whose items go to `restorationHandler`) appear only with a restoration info of
/// this same version and a handler.
std::vector<QAction*> makeRecordActionsMenu(const std::shared_ptr<core::Session>& session, const Record& record,
                                            QObject* parent,
                                            const std::shared_ptr<RestorationInfo>& restorationInfo = nullptr,
                                            RestoreMenuActions* restorationHandler = nullptr);

namespace RecordActions {

enum class TabKind { changedGlyphs, addedGlyphs, modifiedGlyphs, changedLayers, addedLayers, modifiedLayers };

/// The proposed name of a saved version: stem, "-", the short hash, ".", the extension (or "txt").
QString proposedFileName(const Record& record);
/// "Save “Font.glyphs” from commit 1a2b3c4 (<committer date>)".
QString savePanelTitle(const Record& record);

/// Asks where to save: the panel's title, its button and the proposed name; none when cancelled.
using SavePanel = std::function<std::optional<std::filesystem::path>(const QString& title, const QString& prompt,
                                                                     const QString& proposedName)>;
/// Asks with `panel` instead of the file dialog while the installation lasts (tests).
[[nodiscard]] HookInstallation installSavePanel(SavePanel panel);
/// Announces saves in `center` instead of the desktop's while the installation lasts (tests).
[[nodiscard]] HookInstallation installNotificationCenter(std::shared_ptr<UserNotificationCenter> center);

/// The actions, each taking the chosen item's data.
void openFileAtVersionInNewWindow(const std::shared_ptr<core::Session>& session, const QVariant& object);
void saveFileAtVersionTo(const std::shared_ptr<core::Session>& session, const QVariant& object);
void openTab(const std::shared_ptr<core::Session>& session, const QVariant& object, TabKind kind);
void copyCommitHash(const QVariant& object);

/// The bodies, awaitable (tests). The new window's document, or none after a shown error.
QCoro::Task<std::shared_ptr<host::GSDocument>> openInNewWindow(std::shared_ptr<core::Session> session, Record record);
QCoro::Task<void> saveToFile(std::shared_ptr<core::Session> session, Record record);
/// Whether a tab was opened.
QCoro::Task<bool> openTabWith(std::shared_ptr<core::Session> session, Record record, TabKind kind);

} // namespace RecordActions

} // namespace quorvel::palette
