/*
 * Turns a set of exported fonts into a proof document on disk and, when asked, opens it in Font
 * Proofer. writeProofDocument drives the path: makeProof pairs the open font's styles from
 * makeProjectStyles with the exported files, the encoded bytes replace the earlier proof, and then
 * the staged fonts move to the destinations that the proof already names. Finding and starting the
 * application goes through a launcher, either an installed one or the desktop's, held in a
 * process-wide hook.
 */
#include "Quorvel/proofer/ProofWriter.hpp"

#include <charconv>
#include <string_view>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/proofer/ProoferLogging.hpp"
#include "Quorvel/proofer/ProoferStrings.hpp"
#include "Quorvel/ui-kit/DesktopApplications.hpp"
#include "Quorvel/ui-kit/DesktopEntry.hpp"
#include "Quorvel/ui-kit/FileSystem.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "host/FileSaving.hpp"
#include "host/FileTransaction.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSInstance.hpp"
#include "host/shell/GSApplication.hpp"

namespace quorvel::proofer {

namespace {

Hook<const FontProoferLauncher>& installedLauncher() {
    static Hook<const FontProoferLauncher> hook;
    return hook;
}

// Returns a copy, so a caller locates and opens with the same launcher even if another one is
// installed in between.
FontProoferLauncher launcherInForce() {
    const auto installed = installedLauncher().get();
    return installed ? *installed : desktopFontProoferLauncher();
}

// The earlier proof is replaced whole or not at all: a crash, a kill or a full disk during the write leaves it as
// it was. What an interrupted write left beside it goes first.
void writeProofFile(const AbsoluteFilePath& path, const std::string& bytes) {
    const std::filesystem::path target = host::FileTransaction::resolvedPath(std::string(path.bytes()));
    host::saving::removeSaveLeftovers(target);
    host::FileTransaction transaction;
    transaction.stage(target, bytes);
    transaction.commit();
}

} // namespace

// The located path is that of the desktop entry, not of an executable; fontProoferBuild and the
// open function both read it as such.
FontProoferLauncher desktopFontProoferLauncher() {
    return {
        [] {
            const auto application = DesktopApplications::find(
                QString::fromUtf8(fontProoferBundleIdentifier.data(), qsizetype(fontProoferBundleIdentifier.size())) +
                QStringLiteral(".desktop"));
            return application
                       ? std::optional(std::filesystem::path(QFile::encodeName(application->desktopFile).toStdString()))
                       : std::nullopt;
        },
        [](const std::filesystem::path& application, const std::filesystem::path& document) {
            // As the desktop starts it: its Exec line with the document, never a shell line.
            const auto found = DesktopApplications::atFile(QFile::decodeName(application.c_str()));
            // A failed start ends in this warning and is not reported to the caller, for whom the
            // proof is already written.
            if (!found || !DesktopApplications::launch(*found, {QFile::decodeName(document.c_str())})) {
                qCWarning(log::fontProofer, "could not start Font Proofer with the proof");
            }
        },
    };
}

// A launcher without locateApplication counts as finding no application. Its open function is
// called unchecked, so a launcher that can locate must also have one.
HookInstallation installFontProoferLauncher(FontProoferLauncher launcher) {
    return installedLauncher().install(std::make_shared<const FontProoferLauncher>(std::move(launcher)));
}

// Accepts one optional sign followed by decimal digits and nothing else: "1200" gives 1200 and
// "-5" gives -5, while "", "+" and "12.3" give none.
std::optional<long long> fontProoferBuild(const std::filesystem::path& desktopEntry) {
    const auto text =
        desktopEntryValue(readDesktopFile(QString::fromStdString(desktopEntry.string())), fontProoferBuildKey)
            .toStdString();
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    // from_chars takes no leading plus, so the sign is removed here and a minus is kept in
    // `negative`.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    // Without this check from_chars would read "12a" as 12 and accept the second minus of "--5".
    // With digits only, `stop` needs no look.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    long long value = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc()) {
        return std::nullopt; // too large
    }
    // The value is never negative here, so negating it cannot overflow.
    return negative ? -value : value;
}

bool isFontProoferAvailable() {
    if (!host::GSApplication::shared().classNamed("FontProoferCompanionPlugin")) {
        return false;
    }
    const auto launcher = launcherInForce();
    const auto application = launcher.locateApplication ? launcher.locateApplication() : std::nullopt;
    if (!application) {
        return false;
    }
    // An older build cannot read the proofs written here.
    const auto build = fontProoferBuild(*application);
    // A build that cannot be read counts as unavailable; one equal to the minimum passes.
    return build && *build >= minimumFontProoferBuild;
}

// Gives one style per item in the order of the items, which makeProof relies on when it pairs by
// position.
std::vector<FontProofer::Fonts::Style>
makeProjectStyles(const std::vector<ExportItem>& items, const host::GSFont& openFont, const std::string& documentPath) {
    QUORVEL_PRECONDITION(isMainThread(), "the proof's styles are made on the main thread");
    using Style = FontProofer::Fonts::Style;
    std::vector<Style> styles;
    styles.reserve(items.size());
    for (const auto& item : items) {
        Style style;
        if (const auto* instance = std::get_if<std::shared_ptr<host::GSInstance>>(&item.definition.style)) {
            const auto id = core::fontProoferID(**instance, true);
            // One instance without an id gives up the whole proof. That happens while the proof is
            // still being built, so the earlier file stays untouched.
            if (!id) {
                throw FontProoferExportError::missingInstanceId((*instance)->name());
            }
            style.fontProjectStyle = Style::FontProjectStyle{true, *id, documentPath, (*instance)->name(),
                                                             Style::FontProjectStyle::StyleType::staticInstance};
        } else {
            const auto& master = std::get<std::shared_ptr<host::GSFontMaster>>(item.definition.style);
            style.familyName = openFont.fontName();
            style.fontProjectStyle = Style::FontProjectStyle{true, master->id(), documentPath, master->name(),
                                                             Style::FontProjectStyle::StyleType::source};
        }
        styles.push_back(std::move(style));
    }
    return styles;
}

FontProofer::Proof makeProof(const ProofDocumentRequest& request) {
    using namespace FontProofer;
    const auto documentPath = abbreviatingWithTilde(request.documentFile.string());
    std::vector<Fonts::Style> exported;
    for (const auto& item : request.items) {
        Fonts::Style style;
        style.familyName = item.definition.familyName;
        style.styleName = item.definition.styleName;
        // The destination, not the staging path: the font is moved there only after the proof is
        // written.
        style.filePath = abbreviatingWithTilde(item.destinationFilePath.string());
        exported.push_back(std::move(style));
    }
    const auto current = makeProjectStyles(request.items, request.openFont, documentPath);
    Proof proof;
    // Each current style is followed directly by its exported counterpart: items A and B give A
    // current, A exported, B current, B exported.
    for (std::size_t i = 0; i < std::min(current.size(), exported.size()); ++i) {
        proof.fonts.styles.push_back(current[i]);
        proof.fonts.styles.push_back(exported[i]);
    }
    // Carries the same documentPath text as the project styles above. The identifier is new on
    // each call, so the same request never encodes to the same proof twice.
    proof.fonts.fontProjects.push_back({request.openFont.fontName(), documentPath,
                                        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(),
                                        Fonts::FontProject::ProjectType::glyphsFormat3});
    Section section;
    section.name = strings::text("proof.title");
    section.content = request.proofContent;
    section.layout = Section::Layout::styleComparison;
    section.design.styleArrangement = styleArrangement(request.arrangementTag);
    proof.sections.push_back(std::move(section));
    return proof;
}

void writeProofDocument(const ProofDocumentRequest& request) {
    QUORVEL_PRECONDITION(isMainThread(), "the proof is written on the main thread");
    // Building and encoding come before any change on disk, so an exception from either leaves the
    // earlier proof and the staged fonts as they were.
    const auto proof = makeProof(request);
    qCInfo(log::fontProofer, "encode proof");
    const auto bytes = FontProofer::encode(proof);
    qCInfo(log::fontProofer, "writing proof");
    writeProofFile(request.proofPath, bytes);
    FileSystem::createDirectory(request.destinationFolder, true);
    for (const auto& item : request.items) {
        FileSystem::moveItemReplacingExisting(item.stageFilePath, item.destinationFilePath);
    }
    qCInfo(log::fontProofer, "did write proof and did move files to comparison font file bundle");
    // Asked only once the fonts are in place, so the application finds the files the proof names.
    // An empty callback means no.
    if (!request.openInFontProofer || !request.openInFontProofer()) {
        return;
    }
    const auto launcher = launcherInForce();
    // With no application found the function simply returns; the written proof stays.
    if (const auto application = launcher.locateApplication ? launcher.locateApplication() : std::nullopt) {
        launcher.open(*application, std::filesystem::path(std::string(request.proofPath.bytes())));
    }
}

} // namespace quorvel::proofer
