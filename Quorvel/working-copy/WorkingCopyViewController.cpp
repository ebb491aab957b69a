/*
 * Joins the two panes of the page to a single shared model and keeps that model current while the
 * page is visible. Showing the page makes the model if there is none, subscribes to the
 * coordinator's state changes and starts a status update; hiding it drops the subscription but
 * keeps the model. Both refreshing and revealing a row work on futures whose continuations may
 * outlive the widgets, so they hold guarded pointers.
 */
#include "Quorvel/working-copy/WorkingCopyViewController.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QSplitter>

#include "Quorvel/coordinator/FutureCallback.hpp"
#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/ui-kit/ActionErrorDisplay.hpp"
#include "Quorvel/working-copy/WorkingCopyDetails.hpp"
#include "Quorvel/working-copy/WorkingCopyEditor.hpp"
#include "Quorvel/working-copy/WorkingCopyLogging.hpp"

namespace quorvel {

WorkingCopyViewController::WorkingCopyViewController(std::shared_ptr<GitCoordinator> coordinator, QWidget* parent)
    : QWidget(parent), coordinator_(std::move(coordinator)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal);
    editor_ = new WorkingCopyEditor;
    details_ = new WorkingCopyDetails;
    splitter_->addWidget(editor_);
    splitter_->addWidget(details_);
    splitter_->setStretchFactor(0, 2);
    splitter_->setStretchFactor(1, 5);
    layout->addWidget(splitter_);
}

WorkingCopyViewController::~WorkingCopyViewController() {
    disconnect(repositoryStateDidChangeSubscription_);
}

void WorkingCopyViewController::makeWorkingCopy() {
    if (workingCopy_) {
        return;
    }
    workingCopy_ = WorkingCopy::make(coordinator_);
    editor_->setWorkingCopy(workingCopy_);
    details_->setWorkingCopy(workingCopy_);
    editor_->setDetails(details_);
}

void WorkingCopyViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    makeWorkingCopy();
    // Dropping the old connection first keeps a single subscription when a show event arrives
    // without a hide event before it; otherwise one change would start several updates.
    disconnect(repositoryStateDidChangeSubscription_);
    QPointer<WorkingCopyViewController> self(this);
    repositoryStateDidChangeSubscription_ =
        connect(coordinator_.get(), &GitCoordinator::stateDidChange, this, [self](UpdateScope scope) {
            if (self && (scope.rawValue & 2) != 0) {
                self->updateStatus();
            }
        });
    updateStatus();
}

void WorkingCopyViewController::hideEvent(QHideEvent* event) {
    disconnect(repositoryStateDidChangeSubscription_);
    QWidget::hideEvent(event);
}

void WorkingCopyViewController::updateStatus() {
    if (!workingCopy_) {
        return;
    }
    // The window may be destroyed before the future finishes, so the continuation holds a guarded
    // pointer that then reads as null.
    QPointer<QWidget> window = this->window();
    whenFinished<void>(this, workingCopy_->updateStatus(false), [window](QFuture<void>& done) {
        performDisplayAction(
            window, "updateStatus()",
            [](const std::exception_ptr& error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    qCCritical(log::workingCopyViewController, "failed to update status: %s", e.what());
                } catch (...) {
                }
            },
            [&] {
                try {
                    // Waiting on the finished future rethrows what the update stored. StatusError
                    // ends here, while other exceptions leave this lambda for the display helper.
                    done.waitForFinished();
                } catch (const WorkingCopy::StatusError&) {
                    // A working tree that is no repository any more shows its placeholder, not an alert.
                }
            });
    });
}

void WorkingCopyViewController::reveal(Scope scope, std::function<void(bool)> done) {
    // A row listed already is selected without a model update, and `done` then runs before this
    // method returns.
    if (editor_->select(scope, false)) {
        done(true);
        return;
    }
    if (!workingCopy_) {
        done(false);
        return;
    }
    QPointer<WorkingCopyViewController> self(this);
    whenFinished<void>(this, workingCopy_->updateStatus(true),
                       [self, scope = std::move(scope), done = std::move(done)](QFuture<void>& update) {
                           try {
                               update.waitForFinished();
                           } catch (...) {
                               done(false);
                               return;
                           }
                           // Only this second attempt passes true to select. A page destroyed
                           // meanwhile reports false instead of touching its editor.
                           done(self && self->editor_->select(scope, true));
                       });
}

} // namespace quorvel
