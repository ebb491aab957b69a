#pragma once

// The last step of a proof export: the .proof document is written, the staged fonts are moved into the proof's
// fonts folder, and the document is opened in Font Proofer when the user asked for it.
//
//     writeProofDocument({items, openFont, documentFile, proofPath, destinationFolder, content, tag,
//                         [&] { return options->openInFontProofer(); }});
//
// Main thread. The document replaces an earlier one whole or not at all (a temporary beside it, flushed, renamed
// over it, keeping its permissions), so a failed or interrupted write leaves the earlier proof as it was. Nothing
// done is undone on a later failure: a written document stays when a move fails.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/proofer/ProofDocument.hpp"
#include "Quorvel/proofer/ProofFontExport.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/Hook.hpp"

namespace quorvel::host {
class GSFont;
}

namespace quorvel::proofer {

/// The identifier Font Proofer is found by.
inline constexpr std::string_view fontProoferBundleIdentifier = "com.fontproofer.FontProofer";

/// How Font Proofer is found and given a document. Only the program's own identifier and the proof's own path
/// are used: nothing from the document or a font becomes a program or an argument.
struct FontProoferLauncher {
    /// The application found by its identifier; none when it is not installed.
    std::function<std::optional<std::filesystem::path>()> locateApplication;
    /// Opens the document with that application; failures are not reported.
    std::function<void(const std::filesystem::path& application, const std::filesystem::path& document)> open;
};
/// The desktop's: the application registry's entry named after the identifier (none when hidden or its program is
/// not installed), started as the desktop starts it; a failed start is only logged.
[[nodiscard]] FontProoferLauncher desktopFontProoferLauncher();
/// Finds and opens Font Proofer with `launcher` instead of the desktop's while the installation lasts (tests).
[[nodiscard]] HookInstallation installFontProoferLauncher(FontProoferLauncher launcher);
/// The oldest build of Font Proofer that reads the proofs written here.
inline constexpr long long minimumFontProoferBuild = 104;
/// The desktop entry key that carries the application's build number.
inline constexpr const char* fontProoferBuildKey = "X-BundleVersion";
/// The build number a desktop entry gives: a whole decimal number (an optional sign, then digits only); none when
/// the entry has no such key or the value is anything else.
[[nodiscard]] std::optional<long long> fontProoferBuild(const std::filesystem::path& desktopEntry);
/// Whether a comparison can be offered: the host has the Font Proofer companion plug-in loaded, the application
/// is found, and its build is at least minimumFontProoferBuild. Main thread.
[[nodiscard]] bool isFontProoferAvailable();

/// One current style per item: a master as the open font's source style (with the family name), an instance by
/// its Font Proofer ID (moved into its user data). Throws FontProoferExportError::missingInstanceId at the first
/// instance without one.
[[nodiscard]] std::vector<FontProofer::Fonts::Style>
makeProjectStyles(const std::vector<ExportItem>& items, const host::GSFont& openFont, const std::string& documentPath);

struct ProofDocumentRequest {
    std::vector<ExportItem> items; ///< by ascending index
    const host::GSFont& openFont;
    std::filesystem::path documentFile;
    AbsoluteFilePath proofPath;
    AbsoluteFilePath destinationFolder;
    std::string proofContent;
    long long arrangementTag = 0;
    /// Read once, after the document and the fonts are in place.
    std::function<bool()> openInFontProofer;
};

/// The document of a request (the project's id is a new UUID each time).
[[nodiscard]] FontProofer::Proof makeProof(const ProofDocumentRequest& request);

/// Builds and writes the document, creates the fonts folder, moves every staged font into it and opens the
/// document when asked. Throws FontProoferExportError (before anything is written), host::FontFileError naming the
/// document and the system's reason when it cannot be written, or the file system's error of a move.
void writeProofDocument(const ProofDocumentRequest& request);

} // namespace quorvel::proofer
