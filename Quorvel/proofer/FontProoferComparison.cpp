/*
 * Runs the comparison of a recorded version with the open font, from the record action to the
 * written proof document. The action starts a coroutine that checks the open document, asks for a
 * destination and choices, loads the version's font in the background, exports the fonts and
 * writes the proof; an outer coroutine turns what it throws into a log line and an alert. Cleanup
 * hangs on local objects, so the status operation and the temporary folders are dealt with on
 * return and on failure alike. The save dialog and the instance exporter can each be replaced
 * through a process-wide hook.
 */
#include "Quorvel/proofer/FontProoferComparison.hpp"

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/model/DateFormat.hpp"
#include "Quorvel/model/QtText.hpp"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>

#include <QCoro/QCoroFuture>

#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/core/Status.hpp"
#include "Quorvel/platform/BackgroundThreads.hpp"
#include "Quorvel/proofer/FontProoferOptions.hpp"
#include "Quorvel/proofer/ProofWriter.hpp"
#include "Quorvel/proofer/ProoferLogging.hpp"
#include "Quorvel/proofer/ProoferStrings.hpp"
#include "Quorvel/ui-kit/ActionErrorDisplay.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/FileSystem.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSInstance.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel::proofer {

namespace {

// A static inside a function is constructed at first use, so a panel can be installed during
// start-up without depending on the order in which globals are initialized.
Hook<const ProofSavePanel>& installedProofSavePanel() {
    static Hook<const ProofSavePanel> hook;
    return hook;
}

Hook<const InstanceExporter>& installedInstanceExporter() {
    static Hook<const InstanceExporter> hook;
    return hook;
}

/// The proof's save dialog, which asks before replacing the file the proof is written to: the dialog adds its
/// default suffix only to a name without a dot, so for "Lexend-v1.2" it would ask about that name while the proof
/// replaces "Lexend-v1.2.proof".
class ProofFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    /// The file the proof is written to, once accepted.
    const std::filesystem::path& chosenFile() const { return chosen_; }

    // Settles chosen_ before the dialog closes. Without exactly one file, or with a folder, the
    // base class decides what happens, such as opening that folder, and chosen_ is not touched.
    void accept() override {
        const auto files = selectedFiles();
        if (files.size() != 1 || QFileInfo(files.front()).isDir()) {
            QFileDialog::accept();
            return;
        }
        const std::filesystem::path typed = files.front().toStdString();
        chosen_ = withProofExtension(typed);
        if (chosen_ == typed) {
            QFileDialog::accept(); // asks itself
            return;
        }
        std::error_code ec;
        // symlink_status does not follow links, so a link whose target is gone still counts as an
        // existing file and brings up the question.
        if (std::filesystem::exists(std::filesystem::symlink_status(chosen_, ec)) &&
            QMessageBox::warning(this, windowTitle(),
                                 QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                     .arg(QString::fromStdString(chosen_.filename().string())),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
            // Returning without accepting keeps the dialog open, so the user can pick another
            // name.
            return;
        }
        // Goes past QFileDialog::accept(), which would check the typed name again instead of the
        // one just confirmed.
        QDialog::accept();
    }

private:
    std::filesystem::path chosen_;
};

std::optional<std::filesystem::path> fileDialog(QWidget* window, const QString& message, const QString& prompt,
                                                const QString& proposedName, FontProoferOptions& accessory) {
    ProofFileDialog dialog(window, message);
    // The accessory goes into the grid layout of Qt's own dialog, which a native dialog does not
    // offer.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setDefaultSuffix(QStringLiteral("proof"));
    dialog.selectFile(proposedName);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        // Rows count from 0, so rowCount() is the first free one: in a grid of four rows the
        // accessory lands in row 4, across all columns.
        grid->addWidget(&accessory, grid->rowCount(), 0, 1, grid->columnCount());
    }
    const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.chosenFile().empty();
    // Adding the accessory to the grid made the dialog its parent, and a parent deletes its
    // children when it is destroyed. The caller owns the accessory, so it must be detached before
    // either return.
    accessory.setParent(nullptr); // the flow reads the choices after the dialog is gone
    if (!accepted) {
        return std::nullopt;
    }
    return dialog.chosenFile();
}

/// Ends the status operation however the run ends.
struct StatusOperation {
    std::shared_ptr<core::Status::ProgressHandle> handle;
    ~StatusOperation() { handle->status->endOperation(handle->id); }
};

/// Removes the run's temporary folders lazily however the run ends.
struct TemporaryFolders {
    std::vector<AbsoluteFilePath> folders;
    ~TemporaryFolders() {
        for (const auto& folder : folders) {
            removeTemporaryFolderLazily(folder);
        }
    }
};

// The message is a printf format and needs exactly one %s, which takes the error's text.
// Rethrowing is the way to reach the exception behind the pointer; one not derived from
// std::exception is logged as unknown.
void logFailure(const std::exception_ptr& error, const char* message) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qCCritical(log::fontProofer, message, e.what());
    } catch (...) {
        qCCritical(log::fontProofer, message, "unknown error");
    }
}

} // namespace

HookInstallation installProofSavePanel(ProofSavePanel panel) {
    return installedProofSavePanel().install(std::make_shared<const ProofSavePanel>(std::move(panel)));
}

HookInstallation installProofInstanceExporter(InstanceExporter exporter) {
    return installedInstanceExporter().install(std::make_shared<const InstanceExporter>(std::move(exporter)));
}

// For "Lexend.glyphs" and the display code "1a2b3c4" this gives "Lexend-1a2b3c4.proof". If no stem
// can be had, the name starts with the hyphen.
std::string proposedProofName(const Record& record) {
    const auto withoutExtension = record.filePath.withExtension(std::nullopt);
    const auto stem = withoutExtension ? withoutExtension->lastComponent().value_or("") : std::string_view();
    return std::string(stem) + "-" + record.commit.id.displayCode() + ".proof";
}

std::string committerDateText(const Record& record, const DateFormatEnvironment& environment) {
    return formatLongDateAndTime(record.commit.committer.time, environment);
}

// Appends instead of replacing the extension, since replacing would turn "Lexend-v1.2" into
// "Lexend-v1.proof". A name already ending in ".proof" comes back unchanged, which ProofFileDialog
// uses to tell whether it must ask itself.
std::filesystem::path withProofExtension(std::filesystem::path chosen) {
    if (chosen.extension() != ".proof") {
        chosen += ".proof";
    }
    return chosen;
}

// Plans a folder beside the proof, named after the folder that holds it: for
// "/work/Lexend/a.proof" the name is formatted from "Lexend". Nothing is created here. The result
// is nullopt if the holder has no name to use, or if the formatted name contains a slash and would
// mean a nested path.
std::optional<AbsoluteFilePath> plannedFontsFolder(const AbsoluteFilePath& proofPath) {
    const auto holder = proofPath.removingLastComponent();
    const auto folderName = holder.lastComponent();
    if (!folderName || holder == proofPath) {
        return std::nullopt;
    }
    const auto name = quorvel::strings::formatted(strings::text("proof-fonts-directory.name"), *folderName);
    const auto wanted = holder.appendingChecked(name);
    if (!wanted || name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    return FileSystem::availableFilePath(*wanted);
}

// Both parameters are taken by value so that the coroutine frame owns them across its suspensions.
// A missing prerequisite beeps, cancelling ends quietly, and later failures are thrown to
// compareRecordInFontProofer.
QCoro::Task<void> runFontProoferComparison(Record record, std::shared_ptr<core::Session> session) {
    QUORVEL_PRECONDITION(isMainThread(), "the Font Proofer comparison runs on the main thread");
    // 1. Preconditions.
    const auto document = session ? session->document() : nullptr;
    const auto fileURL = document ? document->fileURL() : std::nullopt;
    QPointer<host::GSWindowController> controller = document ? document->windowController() : nullptr;
    const auto font = document ? document->font() : nullptr;
    // The clamp comes before the cast: an index of -1 becomes 0, whereas casting it first would
    // give a huge unsigned number.
    const auto currentMaster =
        (font && controller) ? font->fontMasterAtIndex(std::size_t(std::max(0, controller->masterIndex()))) : nullptr;
    const bool hasExportOperation = host::GSApplication::shared().classNamed("GSExportInstanceOperation").has_value();
    if (!fileURL || !controller || !font || !currentMaster || !hasExportOperation) {
        systemBeep();
        co_return;
    }
    qCInfo(log::fontProofer, "preparing comparison for Font Proofer");

    // 3–5. The panel, the menus and the accessory.
    auto options = std::make_unique<FontProoferOptions>();
    options->setStyleMenu(makeStyleMenu(*font, currentMaster));
    options->setContentMenu(makeContentMenu(editViewText(controller), hostSampleTexts(), *font));
    const auto shortCommitID = record.commit.id.displayCode();
    const auto commitDate = committerDateText(record);
    const auto installedPanel = installedProofSavePanel().get();
    // An installed panel takes the place of fileDialog and has to keep its contract: nullopt means
    // cancelled, and the accessory must still be alive and readable afterwards.
    const ProofSavePanel panel = installedPanel ? *installedPanel : ProofSavePanel(fileDialog);
    const auto chosen =
        panel(controller, toQString(strings::text("save-panel.title")),
              toQString(strings::text("save-panel.confirm-button")), toQString(proposedProofName(record)), *options);
    if (!chosen) {
        qCDebug(log::fontProofer, "user cancelled Font Proofer comparison");
        co_return;
    }

    // 10. Destination and choices.
    const auto proofPath = AbsoluteFilePath::raw(chosen->string());
    const auto destinationFolder = proofPath ? plannedFontsFolder(*proofPath) : std::nullopt;
    const auto profile = options->exportProfile();
    if (!proofPath || !destinationFolder || !profile) {
        qCCritical(log::fontProofer, "error retrieving destination path or export profile");
        co_return;
    }
    // Tag and content are fixed here, before the first suspension; the check box alone is asked
    // later.
    const auto arrangementTag = options->arrangementTag();
    const auto content = options->proofContent();

    // 11. The status operation, ended however the run ends.
    StatusOperation operation{session->status()->beginOperation()};
    qCInfo(log::fontProofer, "loading font for comparison");
    const auto coordinator = session->coordinator();
    if (!coordinator) {
        throw core::Session::NoRepositoryError();
    }
    // 14. The version's font, through the shared cache.
    QFuture<Immutable<GSFont>> loading = qt::runInBackground(
        BackgroundPool::git, [coordinator, id = record.id()] { return coordinator->cachedFontAsync(id).get(); });
    const Immutable<GSFont> versionFont = co_await loading;

    // 15. The definitions; the window may have changed since the panel opened, the master handed in did not.
    auto definitions = profile->definitions(*font, currentMaster);

    // 16–17. The temporary folders.
    qCInfo(log::fontProofer, "creating directories for Font Proofer export");
    // Each folder is recorded right after its creation, so a failure while making the second still
    // removes the first. Both must outlast the export and the writing of the document, hence the
    // scope of the whole function.
    TemporaryFolders temporary;
    const auto exportFolder = FileSystem::makeTransitDirectoryPath();
    FileSystem::createDirectory(exportFolder, true);
    temporary.folders.push_back(exportFolder);
    const auto stagingFolder = FileSystem::makeTransitDirectoryPath();
    FileSystem::createDirectory(stagingFolder, true);
    temporary.folders.push_back(stagingFolder);

    // 18. The index tables: every instance of the open font needs its Font Proofer ID.
    std::vector<std::pair<std::string, int>> masterPairs;
    for (std::size_t i = 0; i < font->fontMasters().size(); ++i) {
        masterPairs.emplace_back(font->fontMasters()[i]->id(), int(i));
    }
    // Maps each ID to its instance's position in the font. The check covers instances outside the
    // chosen definitions too, and a missing ID stops the run before anything is exported.
    std::vector<std::pair<std::string, int>> instancePairs;
    for (std::size_t i = 0; i < font->instances().size(); ++i) {
        const auto& instance = font->instances()[i];
        const auto id = core::fontProoferID(*instance, false);
        if (!id) {
            throw FontProoferExportError::missingInstanceId(instance->name());
        }
        instancePairs.emplace_back(*id, int(i));
    }

    // 19–21. The export.
    qCInfo(log::fontProofer, "exporting binary comparison fonts");
    ExportRun run{
        .definitions = std::move(definitions),
        .versionFont = versionFont,
        .masterIndices = makeIndexTable(masterPairs),
        .instanceIndices = makeIndexTable(instancePairs),
        .commitDate = commitDate,
        .shortCommitID = shortCommitID,
        .exporter =
            [] {
                const auto installed = installedInstanceExporter().get();
                return installed ? *installed : hostInstanceExporter();
            }(),
        .exportFolder = exportFolder,
        .stagingFolder = stagingFolder,
        .destinationFolder = *destinationFolder,
    };
    auto items = co_await exportComparisonFonts(std::move(run));

    // 22. The document; the check box is read once everything is in place.
    FontProoferOptions* accessory = options.get();
    writeProofDocument({std::move(items), *font, *fileURL, *proofPath, *destinationFolder, content, arrangementTag,
                        [accessory] { return accessory->openInFontProofer(); }});
}

QCoro::Task<void> compareRecordInFontProofer(std::shared_ptr<core::Session> session, Record record) {
    const auto document = session ? session->document() : nullptr;
    // Turns null if the window is destroyed during the run; the alert then opens without a parent.
    QPointer<QWidget> window = document ? document->windowController() : nullptr;
    std::exception_ptr failure;
    try {
        co_await runFontProoferComparison(std::move(record), session);
    } catch (...) {
        // The error is kept and shown after the try block. By then the run's locals are gone, so
        // its status operation has ended before an alert appears.
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const FontExportError& error) {
        logFailure(failure, "failed to export with error: %s");
        std::vector<host::GSErrorEntry> entries;
        // Flattens the errors of all instances into one list: two errors for one instance and one
        // for another give three entries.
        for (const auto& [instance, errors] : error.errorDicts()) {
            for (const auto& [name, text] : errors) {
                entries.push_back({name, text});
            }
        }
        host::GSApplication::shared().presentErrors(entries);
    } catch (...) {
        logFailure(failure, "failed to compare in Font Proofer: %s");
        auto alert = makeErrorAlert(failure);
        if (window) {
            // The flags are passed along because setParent() with a parent alone would clear them
            // and embed the alert in the window as a plain child.
            alert->setParent(window, alert->windowFlags());
            alert->setWindowModality(Qt::WindowModal);
        }
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the alert must outlive this function; ownership passes to Qt,
        // which deletes it on closing.
        alert.release()->open();
    }
}

void compareInFontProofer(const std::shared_ptr<core::Session>& session, const QVariant& object) {
    QUORVEL_PRECONDITION(isMainThread(), "record actions run on the main thread");
    // The type must match exactly; a variant that could merely be converted to a Record is
    // ignored.
    if (!object.isValid() || object.metaType() != QMetaType::fromType<Record>()) {
        return;
    }
    // The continuation is empty because the coroutine reports its own failures.
    QCoro::connect(compareRecordInFontProofer(session, object.value<Record>()), qApp, [] {});
}

} // namespace quorvel::proofer
