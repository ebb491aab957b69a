#include "Quorvel/repository-window/GitUserConfigurationWindowController.hpp"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include "Quorvel/repository-window/RepositoryWindowStrings.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/ProductWindowTitle.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"

namespace quorvel {
namespace {

using strings::gitText;

QLabel* wrappingLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

QLabel* makeUnsignableValueNote(QWidget* parent) {
    auto* note = wrappingLabel(parent);
    const auto text = unsignableIdentityValueHint();
    note->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    note->setStyleSheet(QStringLiteral("color: #d0312d"));
    auto keepPlace = note->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    note->setSizePolicy(keepPlace);
    note->hide();
    return note;
}

GitUserConfigurationWindowController& GitUserConfigurationWindowController::shared() {
    Q_ASSERT(isMainThread());
    static QPointer<GitUserConfigurationWindowController> controller;
    if (!controller) {
        controller = new GitUserConfigurationWindowController();
    }
    return *controller;
}

GitUserConfigurationWindowController::GitUserConfigurationWindowController(QWidget* parent)
    : QDialog(parent), titleLabel_(new QLabel(this)), introductionLabel_(wrappingLabel(this)),
      userNameLabel_(new QLabel(this)), userNameField_(new QLineEdit(this)), emailAddressLabel_(new QLabel(this)),
      emailAddressField_(new QLineEdit(this)), emailAddressHintLabel_(wrappingLabel(this)),
      detailsLabel_(wrappingLabel(this)), submitButton_(new QPushButton(this)), cancelButton_(new QPushButton(this)),
      unsignableLabel_(makeUnsignableValueNote(this)) {
    setObjectName(QStringLiteral("GitUserConfigurationWindowController"));
    titleWithProductName(*this);
    auto* layout = new QVBoxLayout(this);
    QFont titleFont = titleLabel_->font();
    titleFont.setBold(true);
    titleLabel_->setFont(titleFont);
    layout->addWidget(titleLabel_);
    layout->addWidget(introductionLabel_);
    auto* form = new QFormLayout();
    form->addRow(userNameLabel_, userNameField_);
    form->addRow(emailAddressLabel_, emailAddressField_);
    form->addRow(QString(), emailAddressHintLabel_);
    layout->addLayout(form);
    layout->addWidget(unsignableLabel_); // not a form row: those drop a hidden widget's place
    layout->addWidget(detailsLabel_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(submitButton_);
    layout->addLayout(buttons);
    submitButton_->setDefault(true);
    // Return is Done, also after a click on Cancel, which would otherwise stay the default button.
    cancelButton_->setAutoDefault(false);
    connect(submitButton_, &QPushButton::clicked, this, [this] { submitUserConfiguration(); });
    // Escape and closing the sheet reject it as Cancel does.
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    for (auto* field : {userNameField_, emailAddressField_}) {
        connect(field, &QLineEdit::textChanged, this, [this] { showWhetherSignable(); });
    }
    setFixedWidth(460);

    titleLabel_->setText(gitText("configuration.prompt.title"));
    introductionLabel_->setText(gitText("configuration.prompt.introduction"));
    userNameLabel_->setText(gitText("configuration.user-name.label"));
    emailAddressLabel_->setText(gitText("configuration.email-address.label"));
    // The placeholder address goes into the global configuration: the sheet says so before Done writes it.
    const auto placeholder = QString::fromUtf8(placeholderIdentityEmailAddress.data(),
                                               static_cast<qsizetype>(placeholderIdentityEmailAddress.size()));
    emailAddressHintLabel_->setText(
        gitText("configuration.email-address.hint").replace(QStringLiteral("%@"), placeholder));
    emailAddressField_->setPlaceholderText(placeholder);
    detailsLabel_->setText(gitText("configuration.prompt.details"));
    const auto done = strings::standard().text("button.done", "Done");
    submitButton_->setText(QString::fromUtf8(done.data(), static_cast<qsizetype>(done.size())));
    const auto cancel = strings::standard().text("button.cancel", "Cancel");
    cancelButton_->setText(QString::fromUtf8(cancel.data(), static_cast<qsizetype>(cancel.size())));
}

void GitUserConfigurationWindowController::showWhetherSignable() {
    const bool signable = isSignableIdentityValue(userNameField_->text().toStdString()) &&
                          isSignableIdentityValue(emailAddressField_->text().toStdString());
    unsignableLabel_->setVisible(!signable);
    submitButton_->setEnabled(signable);
}

void GitUserConfigurationWindowController::submitUserConfiguration() {
    if (submitButton_->isEnabled()) {
        done(QDialog::Accepted);
    }
}

namespace {

/// Says once how the sheet ended: with Done, or unanswered because it was cancelled, its window closed or the sheet
/// went with it. While the sheet is open it keeps its window's input to itself. Qt's window modality would do that
/// too, but it also refuses the window's close button and Alt+F4 before any code of ours sees them.
class SheetEnding final : public QObject {
public:
    SheetEnding(GitUserConfigurationWindowController& sheet, QWidget* window) : sheet_(&sheet), window_(window) {
        promise_.start();
        connect(&sheet, &QDialog::finished, this, [this](int result) { end(result == QDialog::Accepted); });
        connect(&sheet, &QObject::destroyed, this, [this] { end(false); });
        if (window) {
            qApp->installEventFilter(this);
        }
    }
    ~SheetEnding() override { qApp->removeEventFilter(this); }

    QFuture<bool> ended() { return promise_.future(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (hasEnded_ || !window_ || !sheet_) {
            return false;
        }
        if (watched == window_ && event->type() == QEvent::Hide && !window_->isMinimized() && sheet_->isVisible()) {
            // Hidden, not minimised: the window closed (a refused close keeps it shown). The shared sheet must
            // outlive a window that deletes itself on closing.
            sheet_->hide();
            sheet_->setParent(nullptr, sheet_->windowFlags());
            end(false);
            return false;
        }
        if (watched == window_ && event->type() == QEvent::WindowActivate && sheet_->isVisible()) {
            sheet_->raise();
            sheet_->activateWindow();
            return false;
        }
        return isInputToWindow(watched, event->type());
    }

private:
    bool isInputToWindow(QObject* receiver, QEvent::Type type) const {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            break;
        default:
            return false;
        }
        // A shortcut or an action is the window's when the widget it belongs to is.
        for (QObject* object = receiver; object; object = object->parent()) {
            if (auto* widget = qobject_cast<QWidget*>(object)) {
                return widget->window() == window_ && !sheet_->isAncestorOf(widget) && widget != sheet_;
            }
        }
        return false;
    }

    void end(bool submitted) {
        if (!hasEnded_) {
            hasEnded_ = true;
            promise_.addResult(submitted);
            promise_.finish();
        }
    }

    QPointer<GitUserConfigurationWindowController> sheet_;
    QPointer<QWidget> window_;
    bool hasEnded_ = false;
    QPromise<bool> promise_;
};

} // namespace

QCoro::Task<std::optional<IdentityPrompt::Entry>> SheetIdentityPrompt::ask(Request request) {
    QPointer<GitUserConfigurationWindowController> sheet = &GitUserConfigurationWindowController::shared();
    sheet->userNameField()->setText(QString::fromStdString(request.userName));
    sheet->userNameField()->setPlaceholderText(QString::fromStdString(request.userNamePlaceholder));
    sheet->emailAddressField()->setText(QString::fromStdString(request.emailAddress));
    QWidget* window = window_ ? window_->window() : nullptr;
    // A sheet: it keeps its window's input (see SheetEnding), so the rest of the program keeps running and the window
    // can still be closed.
    sheet->setParent(window, Qt::Sheet);
    sheet->setWindowModality(window ? Qt::NonModal : Qt::ApplicationModal);
    SheetEnding ending(*sheet, window);
    if (window) {
        sheet->setResult(0);
        sheet->show(); // open() would make it window-modal
    } else {
        sheet->open();
    }
    // Typing goes into the first empty field, never onto a button that a space would press (Cancel, clicked last
    // time, would otherwise keep the focus), nor into the window the sheet blocks, where it would be lost.
    QLineEdit* first = sheet->userNameField();
    if (!first->text().isEmpty() && sheet->emailAddressField()->text().isEmpty()) {
        first = sheet->emailAddressField();
    }
    first->setFocus(Qt::OtherFocusReason);
    sheet->submitButton()->setDefault(true);
    sheet->activateWindow();
    const bool submitted = co_await ending.ended();
    if (!sheet) {
        co_return std::nullopt;
    }
    std::optional<Entry> entry;
    if (submitted) {
        entry = Entry{sheet->userNameField()->text().toStdString(), sheet->emailAddressField()->text().toStdString()};
    }
    // The shared sheet outlives the window it was shown on (a folder chooser deletes itself on closing).
    if (sheet->parentWidget()) {
        sheet->setParent(nullptr, sheet->windowFlags());
    }
    co_return entry;
}

} // namespace quorvel
