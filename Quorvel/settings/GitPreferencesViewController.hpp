#pragma once

// The settings tab of the user's global Git identity ("user.name" and "user.email" of the default
// configuration). The fields are read again each time the tab appears, and an edit is written once it ends
// (Return, the focus leaving the field, or the tab going away), not on every keystroke; a field left blank writes
// its fallback (the login name, or the placeholder address), so this tab never gives
// Git an empty identity. Failures are shown as an alert on the settings window; a value that Git cannot sign
// with ("<" or ">") is not written, and a note under the fields says so while it stays.

#include <QWidget>

#include "Quorvel/repository-window/RepositoryInitialization.hpp"

#include <string>
#include <string_view>

class QLabel;
class QLineEdit;

namespace quorvel {

class GitPreferencesViewController : public QWidget {
    Q_OBJECT

public:
    /// The e-mail field's placeholder and fallback: a generic user at the local host.
    static constexpr std::string_view placeholderEmailAddress = placeholderIdentityEmailAddress;

    explicit GitPreferencesViewController(QWidget* parent = nullptr);

    QLabel* configurationTitleLabel() const { return titleLabel_; }
    QLabel* configurationUserNameLabel() const { return userNameLabel_; }
    QLineEdit* configurationUserNameField() const { return userNameField_; }
    QLabel* configurationEmailAddressLabel() const { return emailAddressLabel_; }
    QLineEdit* configurationEmailAddressField() const { return emailAddressField_; }
    QLabel* configurationDetailsLabel() const { return detailsLabel_; }
    /// Shown while a field holds a value that is not written.
    QLabel* unsignableValueLabel() const { return unsignableLabel_; }

    /// Reads both entries into the fields; throws git::Error when the configuration cannot be opened.
    void loadGlobalConfiguration();
    /// Writes one entry; throws git::Error. Nothing is printed: the address is the user's own.
    static void writeGlobalConfiguration(const std::string& value, std::string_view name);
    /// The user ended an edit of a field: writes its entry (or the fallback for a blank field), showing a failure.
    void controlTextDidEndEditing(QLineEdit* field);

    /// The name field's placeholder and fallback: the login name of the account.
    static std::string accountUserName();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showWhetherSignable();
    void endEditing(QLineEdit* field, bool& edited);

    QLabel* titleLabel_;
    QLabel* userNameLabel_;
    QLineEdit* userNameField_;
    QLabel* emailAddressLabel_;
    QLineEdit* emailAddressField_;
    QLabel* detailsLabel_;
    QLabel* unsignableLabel_;
    bool userNameEdited_ = false;
    bool emailAddressEdited_ = false;
};

} // namespace quorvel
