/*
 * Shows the global Git name and e-mail address in two fields and writes them back when an edit
 * ends. Showing the tab loads both entries; typing sets a flag for that field, and the end of the
 * edit, or hiding the tab, clears the flag and passes the field on to be checked and written. The
 * flags keep values that were merely loaded from being written again. Loading on show and writing
 * after an edit both run inside performDisplayAction, which is given the window.
 */
#include "Quorvel/settings/GitPreferencesViewController.hpp"

#include "Quorvel/model/QtText.hpp"
#include "Quorvel/repository-window/GitUserConfigurationWindowController.hpp"
#include "Quorvel/repository-window/RepositoryInitialization.hpp"
#include "Quorvel/ui-kit/ActionErrorDisplay.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"
#include "Quorvel/working-copy/UserAccount.hpp"
#include "git/Configuration.hpp"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <utility>

namespace quorvel {

namespace {

QString gitText(std::string_view key, std::string_view fallback) {
    return toQString(strings::git().text(key, fallback));
}

} // namespace

GitPreferencesViewController::GitPreferencesViewController(QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel), userNameLabel_(new QLabel), userNameField_(new QLineEdit),
      emailAddressLabel_(new QLabel), emailAddressField_(new QLineEdit), detailsLabel_(new QLabel),
      unsignableLabel_(makeUnsignableValueNote()) {
    Q_ASSERT(isMainThread());
    QFont heading = titleLabel_->font();
    heading.setBold(true);
    titleLabel_->setFont(heading);
    userNameField_->setMinimumWidth(260);
    emailAddressField_->setMinimumWidth(260);
    detailsLabel_->setWordWrap(true);
    detailsLabel_->setEnabled(false); // drawn as secondary text
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->addWidget(titleLabel_, 0, 0, 1, 2);
    grid->addWidget(userNameLabel_, 1, 0, Qt::AlignRight);
    grid->addWidget(userNameField_, 1, 1);
    grid->addWidget(emailAddressLabel_, 2, 0, Qt::AlignRight);
    grid->addWidget(emailAddressField_, 2, 1);
    grid->addWidget(unsignableLabel_, 3, 1);
    grid->addWidget(detailsLabel_, 4, 1);
    grid->setRowStretch(5, 1);

    // Only the user's own edits write, once each edit ends: text set while loading does not.
    for (const auto& [field, edited] :
         {std::pair{userNameField_, &userNameEdited_}, std::pair{emailAddressField_, &emailAddressEdited_}}) {
        connect(field, &QLineEdit::textEdited, this, [this, edited = edited] {
            *edited = true;
            showWhetherSignable();
        });
        // editingFinished can come without a new edit, for example when Return is pressed twice;
        // endEditing then finds the flag false and does nothing.
        connect(field, &QLineEdit::editingFinished, this,
                [this, field = field, edited = edited] { endEditing(field, *edited); });
    }

    setWindowTitle(gitText("configuration.general.title", "Git"));
    titleLabel_->setText(gitText("configuration.prompt-global.title", "Global Configuration"));
    userNameLabel_->setText(gitText("configuration.user-name.label", "Name:"));
    emailAddressLabel_->setText(gitText("configuration.email-address.label", "Email address:"));
    detailsLabel_->setText(gitText("configuration.prompt-global.details", "")
                               .replace(QStringLiteral("%@"), toQString(placeholderEmailAddress)));
}

std::string GitPreferencesViewController::accountUserName() {
    return UserAccount::current().loginName;
}

void GitPreferencesViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    Q_ASSERT(isMainThread());
    userNameField_->setPlaceholderText(toQString(accountUserName()));
    emailAddressField_->setPlaceholderText(toQString(placeholderEmailAddress));
    performDisplayAction(window(), "viewDidAppear()", {}, [this] { loadGlobalConfiguration(); });
}

void GitPreferencesViewController::hideEvent(QHideEvent* event) {
    // The window may close while a field still has the focus.
    endEditing(userNameField_, userNameEdited_);
    endEditing(emailAddressField_, emailAddressEdited_);
    QWidget::hideEvent(event);
}

// The flag is cleared before the write, so a second end of the same edit, such as the tab being
// hidden after Return, writes nothing, even if it arrives while the first is still at work.
void GitPreferencesViewController::endEditing(QLineEdit* field, bool& edited) {
    if (std::exchange(edited, false)) {
        controlTextDidEndEditing(field);
    }
}

void GitPreferencesViewController::loadGlobalConfiguration() {
    Q_ASSERT(isMainThread());
    std::optional<std::string> name;
    std::optional<std::string> email;
    {
        // Both entries are read before either field changes, so a failure here leaves the fields
        // as they were. The snapshot is released at the end of this block.
        const auto snapshot = git::configuration().snapshot();
        name = snapshot.readString("user.name");
        email = snapshot.readString("user.email");
    }
    // A missing value leaves the field empty, so its placeholder shows. The check must be true for
    // an absent entry, because the optional is dereferenced otherwise.
    userNameField_->setText(isMissingIdentityValue(name) ? QString() : toQString(*name));
    emailAddressField_->setText(isMissingIdentityValue(email) ? QString() : toQString(*email));
    showWhetherSignable();
}

void GitPreferencesViewController::showWhetherSignable() {
    // One note serves both fields, so it stays until both texts pass.
    const bool signable = isSignableIdentityValue(toStdString(userNameField_->text())) &&
                          isSignableIdentityValue(toStdString(emailAddressField_->text()));
    unsignableLabel_->setVisible(!signable);
}

void GitPreferencesViewController::writeGlobalConfiguration(const std::string& value, std::string_view name) {
    Q_ASSERT(isMainThread());
    git::configuration().writeString(value, name);
}

void GitPreferencesViewController::controlTextDidEndEditing(QLineEdit* field) {
    Q_ASSERT(isMainThread());
    const bool isName = field == userNameField_;
    std::string value = toStdString(field->text());
    showWhetherSignable();
    if (!isSignableIdentityValue(value)) {
        return; // kept out of the configuration: every later commit would fail with it
    }
    // A text that is empty once trimmed is replaced by the fallback for writing only; the field
    // itself keeps what was typed.
    if (trimmedIdentityValue(value).empty()) {
        value = isName ? accountUserName() : std::string(placeholderEmailAddress);
    }
    if (trimmedIdentityValue(value).empty()) {
        return; // an account without a login name has no fallback, and Git gets no empty identity
    }
    const std::string_view entry = isName ? "user.name" : "user.email";
    // The lambda refers to value and entry on this stack frame, so the action has to run before
    // the call returns.
    performDisplayAction(window(), "controlTextDidEndEditing(_:)", {}, [&] { writeGlobalConfiguration(value, entry); });
}

} // namespace quorvel
