#pragma once

// The binary export of a proof's fonts: for every definition the best-matching style of the version's font is
// copied into an instance named after the version, exported by the host as a binary font into the export folder
// and staged under a name that tells version and style apart. At most six host exports run at once; the result
// is in definition order whatever the order of completion.
//
//     auto items = co_await exportComparisonFonts(std::move(run));    // main thread
//
// Font and instance names come from outside: they never become path components. The only file names used are
// those the host's export wrote into the export folder, checked to lie there, and the program's own suffixes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "Quorvel/proofer/ExportProfile.hpp"
#include "Quorvel/ui-kit/LocalizedError.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/Immutable.hpp"

namespace quorvel::host {
class GSFont;
class GSFontMaster;
class GSInstance;
} // namespace quorvel::host

namespace quorvel::proofer {

/// One exported style.
struct ExportItem {
    ExportDefinition definition;
    std::int64_t index = 0;
    /// Where the exported font lies now, in the staging folder.
    AbsoluteFilePath stageFilePath;
    /// Where it is to go, in the proof's fonts folder; same last component as stageFilePath.
    AbsoluteFilePath destinationFilePath;
};

/// instance name → (instance text → error text): what one failed host export reported.
using ExportErrorDicts = std::map<std::string, std::map<std::string, std::string>>;

/// A host export that reported errors.
class FontExportError : public std::exception, public LocalizedError {
public:
    explicit FontExportError(ExportErrorDicts errorDicts);
    const ExportErrorDicts& errorDicts() const { return errorDicts_; }
    const char* what() const noexcept override { return description_.c_str(); }
    std::string errorDescription() const override { return description_; }

private:
    ExportErrorDicts errorDicts_;
    std::string description_;
};

/// Collects the errors one host export reports; keeps the last one under the instance's name.
class FontProoferExportDelegate {
public:
    explicit FontProoferExportDelegate(std::string instanceName) : instanceName_(std::move(instanceName)) {}
    void collectResult(const std::string& error, const std::string& instance);
    const ExportErrorDicts& exportErrors() const { return exportErrors_; }

private:
    std::string instanceName_;
    ExportErrorDicts exportErrors_;
};

using IndexTable = std::map<std::string, int, std::less<>>;
/// The table of (key, position) pairs; a repeated key keeps its first position.
[[nodiscard]] IndexTable makeIndexTable(const std::vector<std::pair<std::string, int>>& pairs);

/// This font's master that best matches `master` of another font (name, then axes within 0.1, then id; the
/// earliest of equal scores); none without masters.
[[nodiscard]] std::shared_ptr<host::GSFontMaster> bestMatchingMaster(const host::GSFont& font,
                                                                     const host::GSFontMaster& master);
/// This font's instance that best matches `instance` of another font (name, then axes within 0.1, then bold and
/// italic, then the export flag; the earliest of equal scores); none without instances.
[[nodiscard]] std::shared_ptr<host::GSInstance> bestMatchingInstance(const host::GSFont& font,
                                                                     const host::GSInstance& instance);
/// Whether the instance lies at the master's location on every axis of the font (within 0.1).
[[nodiscard]] bool hasSameAxisLocation(const host::GSFont& font, const host::GSInstance& instance,
                                       const host::GSFontMaster& master);

/// The version font's style for an open master, as a detached instance: a copy of the instance at the matching
/// master's location (the one named like that master, else the first), else a new instance there. With its
/// export tag "M<position>".
struct PreparedInstance {
    std::shared_ptr<host::GSInstance> instance;
    std::string tag;
};
[[nodiscard]] PreparedInstance makeInstance(const host::GSFontMaster& openMaster, const host::GSFont& versionFont,
                                            const IndexTable& masterIndices);

/// The outline format's name as the host's export knows it: 1 "otf", 3 "variable".
[[nodiscard]] std::string outlineFormatName(std::uint8_t outlineFormat);
/// The file the host would write an instance of the family to (spaces removed, "Family-Style.otf"); none when
/// the names give no file name.
[[nodiscard]] std::optional<std::string>
instanceFileName(const std::string& familyName, const std::string& instanceName, const std::string& formatName);
/// The version font's file text with `instance` added to its instances: what a host export of it reads.
[[nodiscard]] std::string fontTextWithInstance(const host::GSFont& font, const host::GSInstance& instance);

/// What one host export is given. Runs off the main thread: it holds only values.
struct InstanceExportJob {
    std::string tag;
    /// The instance's new name, which it has in sourceText.
    std::string instanceName;
    std::string sourceText;
    std::uint8_t outlineFormat = 1;
    AbsoluteFilePath exportFolder;
};
/// Runs one host export synchronously: answers the path text of the written file (empty when the host names
/// none) or throws FontExportError with what the host reported.
using InstanceExporter = std::function<std::string(const InstanceExportJob&)>;
/// The host's own instance export (fontmake behind the host stand-in).
[[nodiscard]] InstanceExporter hostInstanceExporter();

/// Everything one export run is handed; fixed for the run.
struct ExportRun {
    std::vector<ExportDefinition> definitions;
    Immutable<host::GSFont> versionFont;
    IndexTable masterIndices;
    IndexTable instanceIndices;
    std::string commitDate;
    std::string shortCommitID;
    InstanceExporter exporter = hostInstanceExporter();
    AbsoluteFilePath exportFolder;
    AbsoluteFilePath stagingFolder;
    AbsoluteFilePath destinationFolder;
    int maximumConcurrentExports = 6;
};

/// The exported and staged fonts, sorted by index. Main thread. Throws the first failure (after cancelling the
/// others and waiting for them): FontProoferExportError, FontExportError, the host's error for a missing file
/// name, CancellationError, or the file system's error of a failed move.
QCoro::Task<std::vector<ExportItem>> exportComparisonFonts(ExportRun run);

/// Removes the folder on a background thread and returns at once; a failure is only logged.
void removeTemporaryFolderLazily(const AbsoluteFilePath& folder);

} // namespace quorvel::proofer
