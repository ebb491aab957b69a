#include "Quorvel/working-copy/WorkingCopyViewController.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QSplitter>

#include <QCoro/QCoroFuture>

#include "Quorvel/working-copy/WorkingCopyDetails.hpp"
#include "Quorvel/working-copy/WorkingCopyEditor.hpp"
#include "Quorvel/working-copy/WorkingCopyLogging.hpp"
#include "ui-kit/ActionErrorDisplay.hpp"

namespace quorvel {

namespace {

QCoro::Task<void> awaitUpdate(QFuture<void> future) {
    co_await qCoro(future).waitForFinished();
    future.waitForFinished(); // rethrows the update's error
}

} // namespace

WorkingCopyViewController::WorkingCopyViewController(std::shared_ptr<GitCoordinator> coordinator, QWidget* parent)
    : QWidget(parent), coordinator_(std::move(coordinator)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal);
    editor_ = new WorkingCopyEditor;
    details_ = new WorkingCopyDetails;
    splitter_->addWidget(editor_);
    splitter_->addWidget(details_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 2);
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

QCoro::Task<void> WorkingCopyViewController::updateStatus() {
    auto workingCopy = workingCopy_;
    if (!workingCopy) {
        co_return;
    }
    co_await performDisplayAction(
        window(), "updateStatus()",
        [](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                qCCritical(log::workingCopyViewController, "failed to update status: %s", e.what());
            } catch (...) {
            }
        },
        [workingCopy]() -> QCoro::Task<void> {
            try {
                co_await awaitUpdate(workingCopy->updateStatus(false));
            } catch (const WorkingCopy::StatusError&) {
                // A working tree that is no repository any more shows its placeholder, not an alert.
            }
        });
}

QCoro::Task<bool> WorkingCopyViewController::reveal(Scope scope) {
    if (editor_->selectPath(scope.path)) {
        co_return true;
    }
    auto workingCopy = workingCopy_;
    if (!workingCopy) {
        co_return false;
    }
    QPointer<WorkingCopyViewController> self(this);
    try {
        co_await awaitUpdate(workingCopy->updateStatus(true));
    } catch (...) {
        co_return false;
    }
    co_return self && self->editor_->selectPath(scope.path);
}

} // namespace quorvel
