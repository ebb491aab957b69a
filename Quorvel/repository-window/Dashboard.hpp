#pragma once

// The repository window of one working tree: a sidebar and, in the details, the working-copy page. There is one
// window per working-tree path while it is open; every document of that tree shares it. The window tells its
// coordinator that the working copy may have changed (scope 2) each time it becomes active, and when a document
// inside its working tree is saved while it is visible (shown and not minimised).
//
//     Dashboard::dashboard(session->coordinator())->show();
//
// A closed window is forgotten (the next request makes a new one), and a window whose coordinator's session
// ended follows the coordinator of another live session of the same tree.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <variant>

#include <QMainWindow>

#include "foundation/Hook.hpp"
#include "foundation/RelativeFilePath.hpp"

class QListWidget;
class QTabWidget;

namespace quorvel {

class GitCoordinator;

namespace host {
class GSDocument;
class GSGlyph;
class GSLayer;
} // namespace host

/// What the working-copy list is to select: a path of the working tree, a document's file, or the file of the
/// document that holds a glyph or a layer.
struct WorkingCopyScope {
    std::variant<RelativeFilePath, std::weak_ptr<host::GSDocument>, std::weak_ptr<host::GSGlyph>,
                 std::weak_ptr<host::GSLayer>>
        value;

    static WorkingCopyScope filePath(RelativeFilePath path) { return {std::move(path)}; }
    static WorkingCopyScope document(std::weak_ptr<host::GSDocument> document) { return {std::move(document)}; }
    static WorkingCopyScope glyph(std::weak_ptr<host::GSGlyph> glyph) { return {std::move(glyph)}; }
    static WorkingCopyScope layer(std::weak_ptr<host::GSLayer> layer) { return {std::move(layer)}; }
};

class Dashboard : public QMainWindow {
    Q_OBJECT

public:
    /// The window of the coordinator's working tree, made on first request (not shown).
    static Dashboard* dashboard(const std::shared_ptr<GitCoordinator>& coordinator);
    /// The same, shown, raised and made key.
    static Dashboard* present(const std::shared_ptr<GitCoordinator>& coordinator);
    /// The open windows (tests, menus).
    static std::vector<Dashboard*> openDashboards();
    /// Called when a session lets go of its coordinator: a window holding it follows another live coordinator of
    /// the same tree that asked for it, else it lets go too (its title becomes the product name).
    static void coordinatorDidClose(const GitCoordinator& coordinator);

    /// Makes the working-copy page of a window (by default the working copy of the coordinator).
    class WorkingCopyPages {
    public:
        virtual ~WorkingCopyPages() = default;
        virtual QWidget* makePage(Dashboard& window) const = 0;
    };
    /// Replaces how the working-copy page is made while the answer lasts (tests).
    [[nodiscard]] static HookInstallation installWorkingCopyPages(std::shared_ptr<const WorkingCopyPages> pages);

    const std::shared_ptr<GitCoordinator>& coordinator() const { return coordinator_; }
    /// Sets the coordinator; the title and the represented folder follow it.
    void setCoordinator(std::shared_ptr<GitCoordinator> coordinator);

    /// Selects the working-copy tab and answers its page.
    QWidget* showWorkingCopy();
    /// Selects the working-copy tab and has its page select the scope's row, after a status update when the row is
    /// not listed yet; `done` receives whether it was found (false for a scope outside the working tree, a gone
    /// document, glyph or layer, or a document without a file).
    void showWorkingCopy(const WorkingCopyScope& scope, std::function<void(bool)> done);
    /// The working-tree path a scope names; none when it names nothing inside the tree.
    std::optional<RelativeFilePath> pathOf(const WorkingCopyScope& scope) const;
    QTabWidget* details() const { return details_; }
    QListWidget* sidebar() const { return sidebar_; }
    /// The font of a sidebar row's description under its title: the smaller secondary text.
    static QFont subtitleFont(const QFont& base);
    /// Whether the window listens for saved documents (while visible).
    bool isListeningForSavedDocuments() const { return savedObserver_.has_value(); }

    ~Dashboard() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    explicit Dashboard(QWidget* parent = nullptr);
    void updateSavedDocumentListening();
    void documentWasSaved(const std::any& object);
    void signalWorkingCopyChange();
    /// The working-copy page, asking for the Git identity on this window before a commit that needs one.
    QWidget* makeWorkingCopyPage();
    void fitSidebarWidth();

    std::shared_ptr<GitCoordinator> coordinator_;
    /// Coordinators of other sessions of the same tree that asked for this window.
    std::vector<std::weak_ptr<GitCoordinator>> candidates_;
    std::optional<std::uint64_t> savedObserver_;
    QListWidget* sidebar_;
    QTabWidget* details_;
};

} // namespace quorvel
