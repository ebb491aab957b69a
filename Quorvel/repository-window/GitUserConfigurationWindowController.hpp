#pragma once

// The sheet that asks for the name and e-mail address Git records with each version. It only shows texts and two
// fields and ends itself with Done, or unanswered with Cancel (also Escape and closing it), after which nothing is
// written; the repository creation fills it beforehand and reads it afterwards. One shared instance serves the
// process. Done waits while a field holds a value Git cannot sign with ("<" or ">"),
// and a note says why: written to the global configuration, it would make every commit fail.

#include <QDialog>
#include <QPointer>

#include "Quorvel/repository-window/RepositoryInitialization.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

/// The hidden red note about values Git cannot sign with; its place is kept while hidden, since the window is
/// fitted once and would clip a note that appears later.
QLabel* makeUnsignableValueNote(QWidget* parent = nullptr);

class GitUserConfigurationWindowController : public QDialog {
    Q_OBJECT

public:
    /// The one sheet (main thread), made on first use.
    static GitUserConfigurationWindowController& shared();

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* introductionLabel() const { return introductionLabel_; }
    QLabel* userNameLabel() const { return userNameLabel_; }
    QLineEdit* userNameField() const { return userNameField_; }
    QLabel* emailAddressLabel() const { return emailAddressLabel_; }
    QLineEdit* emailAddressField() const { return emailAddressField_; }
    QLabel* emailAddressHintLabel() const { return emailAddressHintLabel_; }
    QLabel* detailsLabel() const { return detailsLabel_; }
    QPushButton* submitButton() const { return submitButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* unsignableValueLabel() const { return unsignableLabel_; }

    /// Done: ends the sheet; the fields are not checked.
    void submitUserConfiguration();

    explicit GitUserConfigurationWindowController(QWidget* parent = nullptr);

private:
    void showWhetherSignable();

    QLabel* titleLabel_;
    QLabel* introductionLabel_;
    QLabel* userNameLabel_;
    QLineEdit* userNameField_;
    QLabel* emailAddressLabel_;
    QLineEdit* emailAddressField_;
    QLabel* emailAddressHintLabel_;
    QLabel* detailsLabel_;
    QPushButton* submitButton_;
    QPushButton* cancelButton_;
    QLabel* unsignableLabel_;
};

/// Shows the shared sheet on a window and waits for Done or Cancel.
class SheetIdentityPrompt final : public IdentityPrompt {
public:
    explicit SheetIdentityPrompt(QWidget* window) : window_(window) {}
    /// None when the sheet is cancelled, or its window closes (or goes) while it is open: it ends unanswered.
    QCoro::Task<std::optional<Entry>> ask(Request request) override;

private:
    QPointer<QWidget> window_;
};

} // namespace quorvel
