#include "Quorvel/core/Session.hpp"

#include <QCoreApplication>
#include <QGuiApplication>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <limits>
#include <stop_token>

#include "Quorvel/changesets/ChangesetLogging.hpp"
#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/core/FontExtensions.hpp"
#include "Quorvel/core/GlyphIcons.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/core/Logging.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/TaskFailure.hpp"
#include "Quorvel/platform/BackgroundThreads.hpp"
#include "Quorvel/ui-kit/ActionErrorDisplay.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/CancellationError.hpp"
#include "foundation/Precondition.hpp"
#include "foundation/ThreadHandOver.hpp"
#include "host/GSGlyphsInfo.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSFontViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel::core {

namespace {

std::atomic<std::uint64_t> sessionCounter{0};

std::uint64_t nextSessionID() {
    const auto id = sessionCounter.fetch_add(1);
    QUORVEL_PRECONDITION(id != std::numeric_limits<std::uint64_t>::max(), "the session counter does not overflow");
    return id;
}

// The font slot holds the session weakly: the session names the font through its comparison information.
const std::string& sessionSlotKey() {
    static const std::string key = quorvelKey("session");
    return key;
}

Hook<const Session::RepositoryOpener>& repositoryOpener() {
    static Hook<const Session::RepositoryOpener> hook;
    return hook;
}

Hook<const ComparisonToolRecognizer>& comparisonToolRecognizer() {
    static Hook<const ComparisonToolRecognizer> hook;
    return hook;
}

// "<id>:", the start of the session's messages.
QString idText(std::uint64_t id) {
    return QString("%1:").arg(id);
}

// Paths and documents appear in the log hashed: lines about one file can be matched without showing its name.
QString privateText(std::string_view text) {
    return toQString(log::hashed(text));
}

// A document by its file: two files of one name in different folders share a display name.
QString documentText(const std::shared_ptr<host::GSDocument>& document) {
    if (!document) {
        return QStringLiteral("(none)");
    }
    return privateText(document->fileURL() ? document->fileURL()->string() : document->displayName());
}

} // namespace

std::shared_ptr<Session> sessionOfFont(const host::GSFont& font) {
    if (auto slot = font.tempDataForKey<std::weak_ptr<Session>>(sessionSlotKey())) {
        return slot->lock();
    }
    return nullptr;
}

const char* Session::NoRepositoryError::what() const noexcept {
    return "Cannot perform Git operations when the document is not saved in a Git repository.";
}

std::string Session::DocumentState::description() const {
    switch (kind) {
    case Kind::unknown:
        return "unknown";
    case Kind::noFile:
        return "noFile";
    case Kind::noRepository:
        return "noRepository";
    case Kind::operational:
        return "operational";
    case Kind::error:
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const std::exception& thrown) {
            return std::string("error(") + thrown.what() + ")";
        } catch (...) {
        }
        return "error";
    }
    return "unknown";
}

struct Session::Reevaluation {
    std::stop_source stop;
};

// MARK: Creation

std::shared_ptr<Session> Session::make() {
    QUORVEL_ASSERT_MAIN_THREAD();
    auto session = std::shared_ptr<Session>(new Session());
    const std::weak_ptr<Session> weak = session;
    auto& center = host::NotificationCenter::defaultCenter();
    session->notificationObservers_.push_back(
        center.addObserver(std::string(headArchiveDidChangeNotification), session.get(), [weak](const auto&) {
            if (auto alive = weak.lock()) {
                alive->redisplayFontView();
            }
        }));
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, session.get(),
                [weak](Qt::ApplicationState state) {
                    if (auto alive = weak.lock(); alive && state == Qt::ApplicationActive) {
                        alive->reevaluateHeadState();
                    }
                });
    }
    connect(&Preferences::shared(), &Preferences::showStatusIndicatorsInFontViewDidChange, session.get(), [weak](bool) {
        if (auto alive = weak.lock()) {
            alive->redisplayFontView();
        }
    });
    return session;
}

Session::Session() : id_(nextSessionID()), status_(Status::make()), workingDiff_(WorkingDiff::make()) {
    batchTimer_.setSingleShot(true);
    batchTimer_.setInterval(100);
    connect(&batchTimer_, &QTimer::timeout, this, [this] { deliverBatch(); });
}

Session::~Session() {
    for (const auto observer : notificationObservers_) {
        host::NotificationCenter::defaultCenter().removeObserver(observer);
    }
    if (reevaluation_) {
        reevaluation_->stop.request_stop();
    }
}

std::shared_ptr<GitCoordinator> Session::requireCoordinator() const {
    if (!coordinator_) {
        throw NoRepositoryError();
    }
    return coordinator_;
}

// MARK: Document link

void Session::link(const std::shared_ptr<host::GSDocument>& document) {
    QUORVEL_ASSERT_MAIN_THREAD();
    document_ = document;
    setDocumentState({});
    const bool hadCoordinator = coordinator_ != nullptr;
    coordinator_.reset();
    if (hadCoordinator) {
        Q_EMIT coordinatorDidChange();
    }
    activeVersion_ = std::nullopt;
    ++loadGeneration_;
    latestDocumentFont_ = nullptr;
    // Ends the previous document's observations, the edited state's among them.
    documentObservation_ = std::make_unique<QObject>();
    if (!document) {
        qCInfo(log::session).noquote() << idText(id_) << "unlinking from document";
        documentObservation_.reset();
        QCoro::connect(setDocumentFileURL(std::nullopt), this, [] {});
        return;
    }
    // An open of the previous document's repository still on its way must not configure this one.
    ++configurationGeneration_;
    qCInfo(log::session).noquote() << idText(id_) << "linking to document" << documentText(document);
    fileApplyPending_ = true;
    QPointer<QObject> context = documentObservation_.get();
    const std::weak_ptr<Session> weak = weak_from_this();
    // The file and the font are applied on a later turn of the event loop, as the host delivers them.
    auto lastURL = std::make_shared<std::optional<std::optional<std::filesystem::path>>>();
    document->observeFileURL(context, [weak, context, lastURL](const std::optional<std::filesystem::path>& url) {
        if (*lastURL && **lastURL == url) {
            return;
        }
        *lastURL = url;
        QMetaObject::invokeMethod(
            context.data(),
            [weak, url] {
                if (auto alive = weak.lock()) {
                    QCoro::connect(alive->setDocumentFileURL(url), alive.get(), [] {});
                }
            },
            Qt::QueuedConnection);
    });
    document->observeFont(context, [weak, context](const std::shared_ptr<host::GSFont>& font) {
        QMetaObject::invokeMethod(
            context.data(),
            [weak, font] {
                if (auto alive = weak.lock()) {
                    alive->documentFontDidChange(font);
                }
            },
            Qt::QueuedConnection);
    });
    document->observeDocumentEdited(context, [weak, context](bool) {
        QMetaObject::invokeMethod(
            context.data(),
            [weak] {
                if (auto alive = weak.lock()) {
                    alive->documentEditedDidChange();
                }
            },
            Qt::QueuedConnection);
    });
}

void Session::documentFontDidChange(const std::shared_ptr<host::GSFont>& font) {
    QUORVEL_ASSERT_MAIN_THREAD();
    qCInfo(log::session).noquote() << idText(id_) << "document" << documentText(document_.lock()) << "font did change";
    if (font) {
        font->setTempData(sessionSlotKey(), std::weak_ptr<Session>(weak_from_this()));
    }
    // Another font of the same document: its file was read again, most often after another program (a pull, a
    // checkout) moved HEAD too. Compared with the old HEAD, the collaborator's glyphs would show as edits.
    const void* previous = std::exchange(latestDocumentFont_, font.get());
    if (previous && previous != font.get()) {
        reevaluateHeadState();
        redisplayFontView();
    }
}

void Session::documentEditedDidChange() {
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto document = document_.lock();
    if (!document) {
        return;
    }
    const bool edited = document->isDocumentEdited();
    if (latestIsDocumentEdited_ == edited) {
        return;
    }
    latestIsDocumentEdited_ = edited;
    host::NotificationCenter::defaultCenter().post(documentEditingStateDidChangeNotification, document.get());
}

void Session::setDocumentState(DocumentState state) {
    Q_EMIT documentStateWillChange(state);
    documentState_ = std::move(state);
}

// MARK: Repository

/// What opening a document's folder found: the repository (null for none) and the failure of the open or of its
/// validation (the repository is kept then only to tell that it was opened).
struct Session::RepositoryOpening {
    std::shared_ptr<git::Repository> repository;
    std::exception_ptr error;
};

// An open can block for long (a slow or network file system): the window must not.
QFuture<std::shared_ptr<const Session::RepositoryOpening>> Session::openInBackground(AbsoluteFilePath folder) {
    return qt::runInBackground(BackgroundPool::git, [folder = std::move(folder)] {
        auto opening = std::make_shared<Session::RepositoryOpening>();
        try {
            const auto opener = repositoryOpener().get();
            opening->repository = opener ? opener->open(folder) : git::Repository::open(folder);
            if (opening->repository) {
                opening->repository->validate();
            }
        } catch (...) {
            opening->error = std::current_exception();
        }
        return std::shared_ptr<const Session::RepositoryOpening>(std::move(opening));
    });
}

namespace {

QCoro::Task<void> nothingToConfigure() {
    co_return;
}

} // namespace

QCoro::Task<void> Session::setDocumentFileURL(std::optional<std::filesystem::path> url) {
    QUORVEL_ASSERT_MAIN_THREAD();
    fileApplyPending_ = false;
    documentFileURL_ = url;
    workingDiff_->setDocumentFileURL(url);
    const auto generation = ++configurationGeneration_;
    auto folder = configuredFolder(url);
    if (!folder) {
        return nothingToConfigure();
    }
    return finishConfiguring(weak_from_this(), generation, openInBackground(std::move(*folder)));
}

// Static, with only a weak pointer, the generation and a future in its frame: the session may end while the
// repository opens (and GCC 12 mishandles class-type locals of coroutines).
QCoro::Task<void> Session::finishConfiguring(std::weak_ptr<Session> weak, std::uint64_t generation,
                                             QFuture<std::shared_ptr<const RepositoryOpening>> opening) {
    const auto opened = co_await opening;
    const auto self = weak.lock();
    if (!self || !opened) {
        co_return;
    }
    // A later apply (another file, a relink, a reconfiguration) has taken over: its answer stands.
    if (generation != self->configurationGeneration_) {
        qCInfo(log::session).noquote() << idText(self->id_) << "repository opening overtaken by a later configuration";
        co_return;
    }
    self->applyConfiguration(self->configured(*opened));
}

void Session::applyConfiguration(std::pair<std::shared_ptr<git::Repository>, DocumentState> configuration) {
    auto [repository, state] = std::move(configuration);
    const bool hadCoordinator = coordinator_ != nullptr;
    forgetRepositoryState();
    if (repository) {
        coordinator_ = GitCoordinator::make(std::move(repository));
        Q_EMIT eventDidOccur({Event::Kind::didOpenRepository, {}});
        subscribeToCoordinator();
        reevaluateHeadState();
    } else {
        coordinator_.reset();
        disconnect(repositoryStateChangeSubscription_);
        pendingScopes_.clear();
        // Nothing re-reads HEAD without a repository: the previous one's snapshot must not answer for the file.
        if (reevaluation_) {
            reevaluation_->stop.request_stop();
            reevaluation_.reset();
        }
        workingDiff_->settleHeadSnapshotState({FontSnapshotState::Unavailable{}});
    }
    setDocumentState(std::move(state));
    if (hadCoordinator || coordinator_) {
        Q_EMIT coordinatorDidChange();
    }
}

void Session::forgetRepositoryState() {
    // The versions, the compared one and a load still on its way all belong to the repository being left.
    records_.clear();
    ++loadGeneration_;
    if (activeVersion_.value()) {
        activeVersion_ = std::nullopt;
    }
}

std::optional<AbsoluteFilePath> Session::configuredFolder(const std::optional<std::filesystem::path>& url) {
    using Kind = DocumentState::Kind;
    if (!url) {
        qCInfo(log::session).noquote() << idText(id_) << "configuring for document" << documentText(document_.lock())
                                       << "without file";
        applyConfiguration({nullptr, {Kind::noFile, nullptr}});
        return std::nullopt;
    }
    qCInfo(log::session).noquote() << idText(id_) << "configuring for document" << documentText(document_.lock())
                                   << "with file at" << privateText(url->string());
    const auto path = AbsoluteFilePath::raw(url->string());
    auto folder = path ? AbsoluteFilePath::raw(url->parent_path().string()) : std::nullopt;
    if (!folder) {
        const std::invalid_argument error("the document's path is not an absolute file path");
        qCCritical(log::session).noquote()
            << idText(id_) << "document did fail to open Git repository:" << error.what();
        applyConfiguration({nullptr, {Kind::error, std::make_exception_ptr(error)}});
    }
    return folder;
}

std::pair<std::shared_ptr<git::Repository>, Session::DocumentState>
Session::configured(const RepositoryOpening& opening) const {
    using Kind = DocumentState::Kind;
    if (!opening.repository && !opening.error) {
        qCInfo(log::session).noquote() << idText(id_) << "document is not stored in a Git repository";
        return {nullptr, {Kind::noRepository, nullptr}};
    }
    if (opening.repository) {
        qCInfo(log::session).noquote() << idText(id_) << "did open Git repository at"
                                       << privateText(opening.repository->workingTree().bytes());
    }
    if (opening.error) {
        qCCritical(log::session).noquote()
            << idText(id_)
            << "document did fail to open Git repository:" << TaskFailure::message(opening.error).c_str();
        return {nullptr, {Kind::error, opening.error}};
    }
    return {opening.repository, {Kind::operational, nullptr}};
}

QCoro::Task<void> Session::reconfigure() {
    QUORVEL_ASSERT_MAIN_THREAD();
    // The link's own apply of the document's file is still on its way (the application becoming active as the
    // document's window opens asks at once): that apply reads the file, configuring twice would be waste.
    if (fileApplyPending_) {
        co_return;
    }
    if (auto coordinator = coordinator_) {
        auto check = coordinator->read([](git::Repository& repository) { return repository.isValid(); });
        // A repository whose folder went away fails to open a handle: that is no repository either.
        bool valid = false;
        try {
            valid = co_await check;
        } catch (const std::exception&) {
            // Its message names the missing folder: not for an info line.
            qCInfo(log::session).noquote() << idText(id_) << "repository can no longer be read";
        }
        // Another reconfiguration (or a new link) replaced the coordinator meanwhile: its answer stands.
        if (valid || coordinator != coordinator_) {
            co_return;
        }
    }
    // Named, not a temporary of the awaited expression: GCC 12 destroys such temporaries twice in coroutines.
    auto applying = applyDocumentFile();
    co_await applying;
}

QCoro::Task<void> Session::applyDocumentFile() {
    const auto document = document_.lock();
    return setDocumentFileURL(document ? document->fileURL() : std::nullopt);
}

// MARK: Change signals

void Session::subscribeToCoordinator() {
    disconnect(repositoryStateChangeSubscription_);
    pendingScopes_.clear();
    repositoryStateChangeSubscription_ =
        connect(coordinator_.get(), &GitCoordinator::stateDidChange, this, [this](UpdateScope scope) {
            pendingScopes_.push_back(scope);
            // A fixed grouping: the first signal of an interval opens it, later ones join it.
            if (!batchTimer_.isActive()) {
                batchTimer_.start();
            }
        });
}

void Session::deliverBatch() {
    QUORVEL_ASSERT_MAIN_THREAD();
    UpdateScope united;
    for (const auto scope : pendingScopes_) {
        united = united.united(scope);
    }
    pendingScopes_.clear();
    if (!united.intersection(UpdateScope(1)).isEmpty()) {
        reevaluateHeadState();
    }
    Q_EMIT eventDidOccur({Event::Kind::repositoryStateDidChange, united});
}

void Session::reevaluateHeadState() {
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto coordinator = coordinator_;
    if (!coordinator) {
        return;
    }
    qCInfo(log::session).noquote() << idText(id_) << "reevaluating HEAD state";
    if (reevaluation_) {
        qCInfo(log::session).noquote() << idText(id_) << "canceling existing reevaluation of HEAD state";
        reevaluation_->stop.request_stop();
    }
    auto reevaluation = std::make_shared<Reevaluation>();
    reevaluation_ = reevaluation;
    auto future = qt::runInBackground(BackgroundPool::git,
                                      [diff = workingDiff_, coordinator, stop = reevaluation->stop.get_token()] {
                                          if (!stop.stop_requested()) {
                                              diff->updateHeadSnapshot(coordinator, stop);
                                          }
                                      });
    const std::weak_ptr<Session> weak = weak_from_this();
    // The application as context: the session may end before the re-read (Qt 6.4 asserts on a destroyed context).
    future.then(QCoreApplication::instance(), [weak, reevaluation](QFuture<void> finished) {
        auto alive = weak.lock();
        if (!alive) {
            return;
        }
        try {
            finished.waitForFinished();
        } catch (...) {
            qCCritical(log::session).noquote()
                << idText(alive->id_)
                << "reevaluating HEAD state failed:" << TaskFailure::message(std::current_exception()).c_str();
        }
        // Only its own handle: a newer re-read keeps its handle when an older one ends after it started.
        if (alive->reevaluation_ == reevaluation) {
            alive->reevaluation_.reset();
        }
    });
}

void Session::redisplayFontView() {
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto document = document_.lock();
    auto* controller = document ? document->windowController() : nullptr;
    auto* fontView = controller ? controller->fontViewController() : nullptr;
    if (fontView && fontView->fontIconView()) {
        fontView->fontIconView()->setNeedsDisplay();
    }
}

// MARK: Versions

QCoro::Task<bool> Session::loadAndRepresentRecord(Record record) {
    QUORVEL_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    const auto handle = status_->beginOperation();
    const auto document = document_.lock();
    QWidget* window = document ? document->windowController() : nullptr;
    // Named, not a temporary of the awaited expression: GCC 12 destroys such temporaries twice in coroutines.
    // A later request, or a new link, supersedes this one: its font must not replace what came after it.
    const auto generation = ++loadGeneration_;
    std::function<QCoro::Task<void>()> operation = [self, record, generation] {
        return self->loadRecordFont(record, generation);
    };
    auto action = performDisplayAction(window, "loadAndRepresentRecord(_:)", {}, std::move(operation));
    const auto error = co_await std::move(action);
    handle->status->endOperation(handle->id);
    co_return !error;
}

QCoro::Task<void> Session::loadRecordFont(Record record, std::uint64_t generation) {
    const auto coordinator = requireCoordinator();
    const auto id = record.id();
    // The font comes back through a slot of our own, not as the future's result: awaiting a future leaves a
    // watcher holding it until the event loop deletes the watcher later, which keeps the font (and its parse arena)
    // alive long after it was replaced, and for good when no outer event loop runs.
    struct Loaded {
        std::optional<Immutable<host::GSFont>> font;
        std::exception_ptr error;
    };
    auto loaded = std::make_shared<Loaded>();
    // A named future, not a temporary of the awaited expression (see loadAndRepresentRecord).
    QFuture<void> loading = qt::runInBackground(BackgroundPool::git, [coordinator, id, loaded] {
        try {
            loaded->font = coordinator->cachedFont(id);
        } catch (...) {
            loaded->error = std::current_exception();
        }
        // A void future carries no value whose hand-over ThreadSanitizer sees: told here.
        announceHandOver(loaded.get());
    });
    co_await loading;
    receiveHandOver(loaded.get());
    if (loaded->error) {
        std::rethrow_exception(loaded->error);
    }
    if (generation != loadGeneration_) {
        qCInfo(log::session).noquote() << idText(id_) << "dropping the version of a superseded load";
        throw CancellationError();
    }
    activeVersion_ = Version{std::move(record), *std::move(loaded->font)};
    loaded.reset();
    const auto document = document_.lock();
    auto* controller = document ? document->windowController() : nullptr;
    auto* editView = controller ? controller->activeEditViewController() : nullptr;
    if (editView && editView->graphicView()) {
        editView->graphicView()->update();
    }
}

// MARK: Comparison support

std::pair<std::shared_ptr<ComparisonInfo>, bool> Session::comparisonInfo(const std::shared_ptr<host::GSLayer>& layer) {
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto glyph = layer ? layer->glyph() : nullptr;
    const auto font = glyph ? glyph->font() : nullptr;
    const auto session = font ? sessionOfFont(*font) : nullptr;
    const auto version = session ? session->activeVersion_.value() : std::nullopt;
    if (!version) {
        comparisonInfoCache_.erase(layer.get());
        return {nullptr, false};
    }
    const auto& compFont = version->font;
    const bool changed = latestCompFont_ != compFont.identity();
    latestCompFont_ = compFont.identity();
    if (const auto cached = comparisonInfoCache_.find(layer.get()); cached != comparisonInfoCache_.end()) {
        const auto& info = *cached->second;
        if (info.baseFont.lock() != font || info.compFont.identity() != compFont.identity()) {
            qCInfo(log::session) << "comparison fonts changed; clearing comparison info cache";
            comparisonInfoCache_.clear();
        } else if (info.baseLayer == layer) {
            return {cached->second, changed};
        }
    }
    auto info = std::make_shared<ComparisonInfo>(
        ComparisonInfo{session, version->record, font, glyph, layer, compFont, nullptr, nullptr});
    compFont.withValue([&](const host::GSFont& comp) {
        info->compGlyph = matchingGlyph(comp, *glyph);
        if (info->compGlyph) {
            info->compLayer = matchingLayer(*info->compGlyph, *layer);
        }
    });
    comparisonInfoCache_.insert_or_assign(layer.get(), info);
    return {info, changed};
}

namespace {
std::optional<std::string> alignmentKey(const host::GSLayer& layer) {
    const auto glyph = layer.glyph();
    return glyph ? glyph->name() : std::nullopt;
}
} // namespace

LayerAlignment Session::layerAlignment(const host::GSLayer& layer) const {
    if (const auto key = alignmentKey(layer)) {
        for (const auto* table : {&temporaryGlyphLayerAlignments_, &glyphLayerAlignments_}) {
            if (const auto found = table->find(*key); found != table->end()) {
                return found->second;
            }
        }
    }
    return LayerAlignment::layout(Preferences::shared().defaultLayoutAlignment());
}

void Session::setLayerAlignment(std::optional<LayerAlignment> alignment, const host::GSLayer& layer, bool isTemporary) {
    const auto key = alignmentKey(layer);
    if (!key) {
        return;
    }
    auto& table = isTemporary ? temporaryGlyphLayerAlignments_ : glyphLayerAlignments_;
    if (alignment) {
        table.insert_or_assign(*key, *alignment);
    } else {
        table.erase(*key);
    }
}

HookInstallation Session::installRepositoryOpener(std::shared_ptr<const RepositoryOpener> opener) {
    return repositoryOpener().install(std::move(opener));
}

HookInstallation Session::installComparisonToolRecognizer(std::shared_ptr<const ComparisonToolRecognizer> recognizer) {
    return comparisonToolRecognizer().install(std::move(recognizer));
}

host::GlyphsPathPlugin* Session::selectedToolInstance() const {
    const auto document = document_.lock();
    const auto* controller = document ? document->windowController() : nullptr;
    if (!controller) {
        return nullptr;
    }
    const auto tools = controller->toolInstances();
    const int index = controller->selectedToolIndex();
    QUORVEL_PRECONDITION(index >= 0, "a selected tool index is not negative");
    return static_cast<std::size_t>(index) < tools.size() ? tools[static_cast<std::size_t>(index)] : nullptr;
}

host::GlyphsPathPlugin* Session::comparisonTool() const {
    const auto document = document_.lock();
    const auto* controller = document ? document->windowController() : nullptr;
    const auto recognizer = comparisonToolRecognizer().get();
    if (!controller || !recognizer) {
        return nullptr;
    }
    for (auto* tool : controller->toolInstances()) {
        if (tool && recognizer->isComparisonTool(*tool)) {
            return tool;
        }
    }
    return nullptr;
}

void Session::activateComparisonTool() {
    const auto document = document_.lock();
    auto* controller = document ? document->windowController() : nullptr;
    const auto recognizer = comparisonToolRecognizer().get();
    if (controller && recognizer) {
        const auto tools = controller->toolInstances();
        for (std::size_t index = 0; index < tools.size(); ++index) {
            if (tools[index] && recognizer->isComparisonTool(*tools[index])) {
                controller->setSelectedToolIndex(static_cast<int>(index));
                return;
            }
        }
    }
    qCCritical(log::session).noquote() << idText(id_) << "failed to make Comparison tool the active tool";
}

// MARK: Colour labels

std::pair<std::optional<QColor>, std::optional<QColor>> Session::colorLabel(const std::string& glyphName,
                                                                            const std::optional<std::string>& layerKey,
                                                                            const Record& record) const {
    constexpr std::uint8_t unknown = 14;
    std::uint8_t glyphIndex = unknown;
    std::uint8_t layerIndex = unknown;
    const auto isSettled = [&] { return glyphIndex != unknown && (!layerKey || layerIndex != unknown); };

    // The versions after the given one, walked from the oldest of them towards the newest: the first later change
    // of the glyph carries the colour it had before, which is its colour in the given version.
    auto given = std::find(records_.begin(), records_.end(), record);
    for (auto newer = given; newer != records_.begin() && !isSettled();) {
        --newer;
        const auto changeset = ChangesetStore::memoryCache().value(ChangesetStore::key(*newer));
        if (!changeset) {
            continue;
        }
        const auto entry = changeset->glyphs.find(glyphName);
        if (entry == changeset->glyphs.end()) {
            continue;
        }
        if (glyphIndex == unknown) {
            glyphIndex = entry->second.info.sourceColor.rawValue;
        }
        if (layerKey && layerIndex == unknown) {
            if (const auto layer = entry->second.layers.find(LayerID(*layerKey)); layer != entry->second.layers.end()) {
                layerIndex = layer->second.sourceColor.rawValue;
            }
        }
    }

    std::optional<QColor> headGlyphColor;
    std::optional<QColor> headLayerColor;
    if (!isSettled()) {
        const auto state = workingDiff_->headSnapshotState();
        const auto* available = std::get_if<FontSnapshotState::Available>(&state.value);
        if (!available || !available->snapshot) {
            qCCritical(log::session).noquote()
                << "cannot assess color label: no HEAD snapshot available; HEAD snapshot state:"
                << toQString(state.description())
                << QString("; HEAD snapshot required because walking commits yielded unknown (%1) glyph/layer color "
                           "index: %2/%3; returning `nil` for unknown glyph/layer color label")
                       .arg(unknown)
                       .arg(glyphIndex)
                       .arg(layerIndex);
        } else {
            const auto document = document_.lock();
            const auto file = document ? document->fileURL() : std::nullopt;
            available->snapshot->font->withValue([&](const host::GSFont& head) {
                const auto glyph = head.glyphForName(glyphName);
                if (!glyph) {
                    return;
                }
                if (glyphIndex == unknown) {
                    headGlyphColor = glyph->color();
                }
                if (layerKey && layerIndex == unknown) {
                    if (const auto layer = layerForStorageName(*glyph, *layerKey, file)) {
                        headLayerColor = layer->color();
                    }
                }
            });
        }
    }
    const auto& labels = host::GSGlyphsInfo::labelColors();
    const auto colour = [&](const std::optional<QColor>& head, std::uint8_t index) -> std::optional<QColor> {
        if (head) {
            return head;
        }
        if (index <= 11 && index < labels.size()) {
            return labels[index];
        }
        return std::nullopt;
    };
    return {colour(headGlyphColor, glyphIndex), colour(headLayerColor, layerIndex)};
}

} // namespace quorvel::core
