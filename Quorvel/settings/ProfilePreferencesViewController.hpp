#pragma once

// The settings tab of the commit authors' pictures in the versions palette: whether and when they are shown,
// their style and size, and the sources of pictures. Contacts are a permission of the system (its state is shown,
// and asked for when it never was); GitHub and Gravatar are opt-in switches, each with what is sent and a link
// to the service's privacy page. A granted contacts request posts "QuorvelContactsAccessDidInvalidate", on which
// the plug-in empties its picture cache.

#include <QUrl>
#include <QWidget>

#include <functional>
#include <string_view>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace quorvel {

class ContactsAccess;
class PopUpButton;
class UserDefaults;

class ProfilePreferencesViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr std::string_view contactsAccessDidInvalidateNotification = "QuorvelContactsAccessDidInvalidate";
    static const QUrl gitHubPrivacyStatement;
    static const QUrl gravatarDataPrivacy;

    explicit ProfilePreferencesViewController(UserDefaults& defaults, QWidget* parent = nullptr);
    ProfilePreferencesViewController(UserDefaults& defaults, ContactsAccess& contacts, QWidget* parent = nullptr);

    QCheckBox* showProfilePicturesToggle() const { return showToggle_; }
    QCheckBox* showProfilePicturesOnlyInCaseOfMultipleCollaboratorsToggle() const { return onlyForMultipleToggle_; }
    QLabel* imageStyleLabel() const { return imageStyleLabel_; }
    PopUpButton* imageStylePicker() const { return imageStylePicker_; }
    QLabel* imageSizeLabel() const { return imageSizeLabel_; }
    PopUpButton* imageSizePicker() const { return imageSizePicker_; }
    QLabel* profilePictureSourcesLabel() const { return sourcesLabel_; }
    QLabel* contactsAccessLabel() const { return contactsLabel_; }
    QPushButton* allowContactsAccessButton() const { return allowContactsButton_; }
    QLabel* contactsAccessStatusImageView() const { return contactsStatusImage_; }
    QLabel* contactsAccessDescriptionField() const { return contactsDescription_; }
    /// The status image shown: "StatusNone", "StatusUnavailable", "StatusAvailable"; empty before any.
    const QString& contactsAccessStatusImageName() const { return statusImageName_; }
    QLabel* githubAccessLabel() const { return githubLabel_; }
    QCheckBox* githubAccessToggle() const { return githubToggle_; }
    QLabel* githubAccessDescription() const { return githubDescription_; }
    QPushButton* githubAccessInfoLink() const { return githubLink_; }
    QLabel* gravatarAccessLabel() const { return gravatarLabel_; }
    QCheckBox* gravatarAccessToggle() const { return gravatarToggle_; }
    QLabel* gravatarAccessDescription() const { return gravatarDescription_; }
    QPushButton* gravatarAccessInfoLink() const { return gravatarLink_; }

    /// Shows the contacts permission as it is now.
    void updateContactsAccessStatus();
    /// Asks for access when it was never asked for; otherwise explains where to change it.
    void requestContactsAccess();
    void openGitHubDataPrivacyDocument();
    void openGravatarDataPrivacyDocument();

    /// Opens a web page (the default browser by default; tests record instead).
    void setUrlOpener(std::function<void(const QUrl&)> open) { openUrl_ = std::move(open); }

private:
    // The parts of the pane, made in this order: one per section of the grid, then the controls' keys, their
    // actions, and their texts.
    void layOutPicturesSection(QGridLayout* grid);
    void layOutSourcesSection(QGridLayout* grid);
    void bindControls();
    void connectActions();
    void setTexts();

    UserDefaults& defaults_;
    ContactsAccess& contacts_;
    std::function<void(const QUrl&)> openUrl_;
    QCheckBox* showToggle_;
    QCheckBox* onlyForMultipleToggle_;
    QLabel* imageStyleLabel_;
    PopUpButton* imageStylePicker_;
    QLabel* imageSizeLabel_;
    PopUpButton* imageSizePicker_;
    QLabel* sourcesLabel_;
    QLabel* contactsLabel_;
    QPushButton* allowContactsButton_;
    QLabel* contactsStatusImage_;
    QLabel* contactsDescription_;
    QLabel* githubLabel_;
    QCheckBox* githubToggle_;
    QLabel* githubDescription_;
    QPushButton* githubLink_;
    QLabel* gravatarLabel_;
    QCheckBox* gravatarToggle_;
    QLabel* gravatarDescription_;
    QPushButton* gravatarLink_;
    QString statusImageName_;
};

} // namespace quorvel
