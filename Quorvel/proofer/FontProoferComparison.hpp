#pragma once

// Comparing a version in Font Proofer: a save panel with the export options asks where the .proof goes and what
// it compares; the version's font is loaded, its matching styles are exported as binary fonts, and the document
// that sets them beside the open font's styles is written (and opened when asked).
//
//     compareInFontProofer(session, action->data());     // the record action; shows what fails
//
// Main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include "Quorvel/model/DateFormat.hpp"
#include "Quorvel/model/Record.hpp"
#include "Quorvel/proofer/ProofFontExport.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/Hook.hpp"

class QWidget;

namespace quorvel::core {
class Session;
}

namespace quorvel::proofer {

class FontProoferOptions;

/// Asks where the proof goes, with the accessory beneath: the panel's message, its button, the proposed name.
/// Answers the chosen file, or none when cancelled.
using ProofSavePanel =
    std::function<std::optional<std::filesystem::path>(QWidget* window, const QString& message, const QString& prompt,
                                                       const QString& proposedName, FontProoferOptions& accessory)>;
/// Asks with `panel` instead of the file dialog while the installation lasts (tests).
[[nodiscard]] HookInstallation installProofSavePanel(ProofSavePanel panel);
/// Exports instances with `exporter` instead of the host while the installation lasts (tests).
[[nodiscard]] HookInstallation installProofInstanceExporter(InstanceExporter exporter);

/// The file's stem, "-", the short commit id and ".proof" ("Sans-1a2b3c4.proof").
[[nodiscard]] std::string proposedProofName(const Record& record);
/// The committer date in the user's locale (long date, standard time: "June 26, 2025 at 3:53:07 PM").
[[nodiscard]] std::string committerDateText(const Record& record, const DateFormatEnvironment& environment = {});
/// The file the save panel chose, with ".proof" added to a name typed without it ("Sans.v2" → "Sans.v2.proof").
[[nodiscard]] std::filesystem::path withProofExtension(std::filesystem::path chosen);
/// "<folder> Proof Fonts" beside the proof (the first free "… n" when taken); none for a proof in the root.
[[nodiscard]] std::optional<AbsoluteFilePath> plannedFontsFolder(const AbsoluteFilePath& proofPath);

/// The flow. A missing precondition beeps, a cancelled panel ends it quietly; failures are thrown.
QCoro::Task<void> runFontProoferComparison(Record record, std::shared_ptr<core::Session> session);

/// The record action "Compare in Font Proofer…": the item's data must be a Record (else nothing happens). A
/// host export's errors go to the host's errors window, other failures to an alert.
void compareInFontProofer(const std::shared_ptr<core::Session>& session, const QVariant& object);
/// The same, awaitable (tests).
QCoro::Task<void> compareRecordInFontProofer(std::shared_ptr<core::Session> session, Record record);

} // namespace quorvel::proofer
