/*
 * Collects errors in one reusable dialog. Presenting appends to both errors_ and the visible list,
 * and clearing empties both, so the two stay in the same order. Close merely hides the window, so
 * entries remain until cleared.
 */
#include "host/shell/GSPresentErrorsWindowController.hpp"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel::host {

GSPresentErrorsWindowController& GSPresentErrorsWindowController::shared() {
    // QPointer turns null if the window is deleted, so the next call makes a new one with no
    // entries.
    static QPointer<GSPresentErrorsWindowController> window;
    if (!window) {
        window = new GSPresentErrorsWindowController();
    }
    return *window;
}

GSPresentErrorsWindowController::GSPresentErrorsWindowController() : list_(new QListWidget(this)) {
    setWindowTitle(tr("Errors"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    list_->setWordWrap(true);
    layout->addWidget(list_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // ResetRole triggers neither accepted nor rejected, so clearing leaves the window open.
    auto* clearButton = buttons->addButton(tr("Clear"), QDialogButtonBox::ResetRole);
    connect(clearButton, &QPushButton::clicked, this, &GSPresentErrorsWindowController::clear);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
    layout->addWidget(buttons);
    resize(520, 320);
}

void GSPresentErrorsWindowController::presentErrors(const std::vector<GSErrorEntry>& errors, bool show) {
    for (const auto& error : errors) {
        errors_.push_back(error);
        list_->addItem(QString::fromStdString(error.title + "\n" + error.message));
    }
    if (show && !errors.empty()) {
        this->show();
        raise();
    }
}

void GSPresentErrorsWindowController::clear() {
    errors_.clear();
    list_->clear();
}

} // namespace quorvel::host
