#pragma once

// The "Working Copy" page of the repository window: the editor (file list and commit area) beside the details
// pane. The page makes its model when it is first shown, refreshes it on every change of the index or the history
// while it is visible, and selects a file when the window asks it to.
//
//     auto* page = new WorkingCopyViewController(coordinator);   // the page widget, a tab of the window
//     page->reveal(WorkingCopyViewController::Scope::filePath("Font.glyphs"_rel), [](bool selected) { … });

#include "Quorvel/working-copy/WorkingCopy.hpp"
#include "Quorvel/working-copy/WorkingCopyEditor.hpp"

#include <QMetaObject>
#include <QWidget>

#include <functional>
#include <memory>

class QSplitter;

namespace quorvel {

class WorkingCopyDetails;

class WorkingCopyViewController final : public QWidget {
    Q_OBJECT

public:
    /// What the repository window asks to select: a path of the working tree, a document, a glyph or a layer.
    using Scope = WorkingCopyEditor::Scope;

    explicit WorkingCopyViewController(std::shared_ptr<GitCoordinator> coordinator, QWidget* parent = nullptr);
    ~WorkingCopyViewController() override;

    /// None until the page was first shown.
    const std::shared_ptr<WorkingCopy>& workingCopy() const { return workingCopy_; }
    WorkingCopyEditor* editor() const { return editor_; }
    WorkingCopyDetails* details() const { return details_; }

    /// Refreshes the model; a running update starts afresh. Failures other than a lost repository are shown.
    void updateStatus();
    /// Selects the scope's row, after joining (or running) a status update when it is not listed yet (a glyph whose
    /// file is still not listed then selects its document's row); `done` receives whether a row was selected (at
    /// once when it is listed already).
    void reveal(Scope scope, std::function<void(bool)> done);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void makeWorkingCopy();

    std::shared_ptr<GitCoordinator> coordinator_;
    std::shared_ptr<WorkingCopy> workingCopy_;
    QSplitter* splitter_;
    WorkingCopyEditor* editor_;
    WorkingCopyDetails* details_;
    QMetaObject::Connection repositoryStateDidChangeSubscription_;
};

} // namespace quorvel
