#pragma once

// The per-window object that ties one open font document to the Git repository that holds its file. The versions
// palette makes one per document window and links the window's document; every other part finds it through the
// document font's temporary data (sessionOfFont).
//
//     auto session = Session::make();
//     session->link(document);                          // state unknown; the file is applied on a later turn
//     connect(session.get(), &Session::eventDidOccur, palette, onEvent);
//     ... session->documentState().kind == Session::DocumentState::Kind::operational
//     auto difference = session->workingDiff()->headDifference(*glyph);
//
// Main thread only (every entry point asserts it). The session holds its document weakly, and the font's slot
// holds the session weakly, so that a session, its comparison information and the fonts they name never keep
// each other alive; the palette owns the session.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "Quorvel/coordinator/UpdateScope.hpp"
#include "Quorvel/core/Status.hpp"
#include "Quorvel/core/Version.hpp"
#include "Quorvel/core/WorkingDiff.hpp"
#include "Quorvel/model/LayerAlignment.hpp"
#include "Quorvel/model/Record.hpp"
#include "Quorvel/ui-kit/PostPublished.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/Hook.hpp"
#include "foundation/Immutable.hpp"
#include "host/GSFont.hpp"
#include "host/GSLayer.hpp"

namespace quorvel {
class GitCoordinator;
namespace git {
class Repository;
}
} // namespace quorvel

namespace quorvel::host {
class GSDocument;
class GlyphsPathPlugin;
} // namespace quorvel::host

namespace quorvel::core {

class Session;

/// How the comparison tool (a layer above the sessions) is told apart from a window's other tools.
class ComparisonToolRecognizer {
public:
    virtual ~ComparisonToolRecognizer() = default;
    virtual bool isComparisonTool(const host::GlyphsPathPlugin& tool) const = 0;
};

/// The layer being edited with its glyph and font, and the corresponding glyph and layer of the active version's
/// font. The session and the edited font are held weakly: the session's cache holds this information.
struct ComparisonInfo {
    std::weak_ptr<Session> session;
    Record record;
    std::weak_ptr<host::GSFont> baseFont;
    std::shared_ptr<host::GSGlyph> baseGlyph;
    std::shared_ptr<host::GSLayer> baseLayer;
    Immutable<host::GSFont> compFont;
    std::shared_ptr<host::GSGlyph> compGlyph;
    std::shared_ptr<host::GSLayer> compLayer;
};

class Session : public QObject, public std::enable_shared_from_this<Session> {
    Q_OBJECT

public:
    /// What follows from the document's file. Scripts read the kinds as the numbers 0 to 4.
    struct DocumentState {
        enum class Kind { unknown = 0, noFile = 1, noRepository = 2, error = 3, operational = 4 };
        Kind kind = Kind::unknown;
        /// The opening or validation error of the `error` kind.
        std::exception_ptr error;
        /// "unknown", "noFile", "noRepository", "error(<message>)" or "operational".
        std::string description() const;
    };

    struct Event {
        enum class Kind { repositoryStateDidChange, didOpenRepository };
        Kind kind = Kind::didOpenRepository;
        /// The union of one batch's scopes (repositoryStateDidChange only).
        UpdateScope scope;
    };

    /// Thrown by operations that need the coordinator while no repository is open.
    class NoRepositoryError : public std::exception {
    public:
        const char* what() const noexcept override;
    };

    /// The notification posted when the document's edited state differs from the one last announced, with the
    /// document (a `host::GSDocument*`) as object.
    static constexpr std::string_view documentEditingStateDidChangeNotification =
        "QuorvelDocumentEditingStateDidChange";

    /// A new unlinked session with the next id (0, 1, 2 … in creation order).
    [[nodiscard]] static std::shared_ptr<Session> make();
    ~Session() override;

    std::uint64_t id() const { return id_; }
    const std::shared_ptr<Status>& status() const { return status_; }
    /// The linked document while it lives; null otherwise.
    std::shared_ptr<host::GSDocument> document() const { return document_.lock(); }
    const std::optional<std::filesystem::path>& documentFileURL() const { return documentFileURL_; }
    const DocumentState& documentState() const { return documentState_; }
    /// Set while a repository is open.
    const std::shared_ptr<GitCoordinator>& coordinator() const { return coordinator_; }
    /// The coordinator; throws NoRepositoryError without one.
    std::shared_ptr<GitCoordinator> requireCoordinator() const;
    const std::shared_ptr<WorkingDiff>& workingDiff() const { return workingDiff_; }

    // MARK: Document link and repository

    /// Links the document (null unlinks): state unknown, no coordinator, no active version at once; the document's
    /// file and font are applied on a later turn of the event loop.
    void link(const std::shared_ptr<host::GSDocument>& document);
    /// Opens the repository again when it is gone or none was open; nothing while it is still valid, nor while the
    /// file of a new link has yet to be applied (that apply evaluates it).
    QCoro::Task<void> reconfigure();

    // MARK: Change signals

    /// Starts a fresh HEAD re-read when a repository is open (a running one is cancelled).
    void reevaluateHeadState();
    /// Asks the window's font view to redraw (its status badges).
    void redisplayFontView();
    /// Whether a HEAD re-read started by this session is still running.
    bool isReevaluatingHeadState() const { return bool(reevaluation_); }

    // MARK: Records and versions

    const std::vector<Record>& records() const { return records_; }
    void setRecords(std::vector<Record> records) { records_ = std::move(records); }
    /// The compared version; subscribers are told after it is stored.
    PostPublished<std::optional<Version>>& activeVersion() { return activeVersion_; }
    /// Loads the record's font (once per process through the shared cache) and makes it the active version; true
    /// on success, false when the failure was shown (or, for a cancellation, logged). A load superseded by a later
    /// one (or by a relink) before it finished changes nothing and answers false, as a cancellation.
    QCoro::Task<bool> loadAndRepresentRecord(Record record);

    // MARK: Comparison support

    /// The comparison information of a layer of the open font, cached per layer, and whether the compared font
    /// differs from the one seen at the previous call.
    std::pair<std::shared_ptr<ComparisonInfo>, bool> comparisonInfo(const std::shared_ptr<host::GSLayer>& layer);
    /// The glyph's temporary alignment, else its stored one, else the default preference.
    LayerAlignment layerAlignment(const host::GSLayer& layer) const;
    /// Stores (none removes) the alignment of the layer's glyph, temporary or stored.
    void setLayerAlignment(std::optional<LayerAlignment> alignment, const host::GSLayer& layer, bool isTemporary);
    /// The window's selected tool, or null.
    host::GlyphsPathPlugin* selectedToolInstance() const;
    /// The window's comparison tool (a tool whose trigger names it, see isComparisonTool), or null.
    host::GlyphsPathPlugin* comparisonTool() const;
    void activateComparisonTool();
    /// Recognises the comparison tool among the window's tools while the answer lasts (the plug-in's composition
    /// root hands in the comparison tool's; without one no tool is the comparison tool).
    [[nodiscard]] static HookInstallation
    installComparisonToolRecognizer(std::shared_ptr<const ComparisonToolRecognizer> recognizer);

    /// Opens the repository of a document's folder, none outside any repository; runs off the main thread.
    class RepositoryOpener {
    public:
        virtual ~RepositoryOpener() = default;
        virtual std::shared_ptr<git::Repository> open(const AbsoluteFilePath& folder) const = 0;
    };
    /// Opens repositories through `opener` while the installation lasts (a test holds an open back); without one,
    /// git::Repository::open.
    [[nodiscard]] static HookInstallation installRepositoryOpener(std::shared_ptr<const RepositoryOpener> opener);

    /// The label colours of a glyph and, with a layer key, of its layer, in the given record.
    std::pair<std::optional<QColor>, std::optional<QColor>>
    colorLabel(const std::string& glyphName, const std::optional<std::string>& layerKey, const Record& record) const;

Q_SIGNALS:
    /// Sent on the main thread; subscribers are told synchronously.
    void eventDidOccur(const quorvel::core::Session::Event& event);
    /// Told before the document state changes (also to an equal value); documentState() still answers the old one.
    void documentStateWillChange(const quorvel::core::Session::DocumentState& next);
    /// Told once coordinator() answers another coordinator (or none) and the document state is set.
    void coordinatorDidChange();

private:
    Session();
    struct RepositoryOpening;
    /// setDocumentFileURL with the linked document's file.
    QCoro::Task<void> applyDocumentFile();
    /// Opens and validates the repository of a folder on the thread pool.
    static QFuture<std::shared_ptr<const RepositoryOpening>> openInBackground(AbsoluteFilePath folder);
    /// Stores the file at once; the repository is opened off the main thread and applied unless a later apply
    /// or link came first. Finishes once applied (or dropped).
    QCoro::Task<void> setDocumentFileURL(std::optional<std::filesystem::path> url);
    static QCoro::Task<void> finishConfiguring(std::weak_ptr<Session> weak, std::uint64_t generation,
                                               QFuture<std::shared_ptr<const RepositoryOpening>> opening);
    /// Logs the start of a configuration; the folder to open, or none when the state was settled at once (no file,
    /// a path that is no absolute file path).
    std::optional<AbsoluteFilePath> configuredFolder(const std::optional<std::filesystem::path>& url);
    /// The repository and state an opening gives, logged as it is told.
    std::pair<std::shared_ptr<git::Repository>, DocumentState> configured(const RepositoryOpening& opening) const;
    void applyConfiguration(std::pair<std::shared_ptr<git::Repository>, DocumentState> configuration);
    /// Drops the records, the active version and any load in flight.
    void forgetRepositoryState();
    void documentFontDidChange(const std::shared_ptr<host::GSFont>& font);
    void documentEditedDidChange();
    void setDocumentState(DocumentState state);
    void subscribeToCoordinator();
    void deliverBatch();
    QCoro::Task<void> loadRecordFont(Record record, std::uint64_t generation);

    const std::uint64_t id_;
    const std::shared_ptr<Status> status_;
    std::weak_ptr<host::GSDocument> document_;
    std::optional<std::filesystem::path> documentFileURL_;
    DocumentState documentState_;
    std::shared_ptr<GitCoordinator> coordinator_;
    const std::shared_ptr<WorkingDiff> workingDiff_;
    std::vector<Record> records_;
    PostPublished<std::optional<Version>> activeVersion_{std::nullopt};
    /// Counts the version loads and relinks: only the newest load may set the active version.
    std::uint64_t loadGeneration_ = 0;
    /// Ends every observation of the linked document (file, font, edited state) when destroyed.
    std::unique_ptr<QObject> documentObservation_;
    std::optional<bool> latestIsDocumentEdited_;
    /// From a link until its first apply of the document's file.
    bool fileApplyPending_ = false;
    /// Counts applies of a file and links: only the newest opening of a repository is applied.
    std::uint64_t configurationGeneration_ = 0;
    QMetaObject::Connection repositoryStateChangeSubscription_;
    std::vector<UpdateScope> pendingScopes_;
    QTimer batchTimer_;
    struct Reevaluation;
    std::shared_ptr<Reevaluation> reevaluation_;
    std::map<std::string, LayerAlignment> glyphLayerAlignments_;
    std::map<std::string, LayerAlignment> temporaryGlyphLayerAlignments_;
    std::map<const host::GSLayer*, std::shared_ptr<ComparisonInfo>> comparisonInfoCache_;
    const void* latestCompFont_ = nullptr;     // identity only
    const void* latestDocumentFont_ = nullptr; // identity only
    std::vector<std::uint64_t> notificationObservers_;
    std::vector<Cancellable> subscriptions_;
};

/// The session stored in the font's temporary data; null when none is or it has ended.
std::shared_ptr<Session> sessionOfFont(const host::GSFont& font);

} // namespace quorvel::core

Q_DECLARE_METATYPE(quorvel::core::Session::Event)
