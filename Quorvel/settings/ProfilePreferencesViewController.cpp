/*
 * Builds the settings pane for profile pictures: the controls are created empty, placed in a grid,
 * bound to the defaults store and given their texts last. The check boxes and pop-ups are tied to
 * their keys by the binding helpers, so no method here reads or writes those values itself. The
 * contacts permission is instead read from ContactsAccess and drawn by updateContactsAccessStatus.
 * A click on the contacts button either starts a coroutine that asks for access or opens an alert
 * that explains where to change it, depending on the current state.
 */
#include "Quorvel/settings/ProfilePreferencesViewController.hpp"

#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/settings/ContactsAccess.hpp"
#include "Quorvel/settings/Logging.hpp"
#include "Quorvel/settings/PopUpButton.hpp"
#include "Quorvel/settings/PreferenceBindings.hpp"
#include "Quorvel/settings/SettingsStrings.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/ProductWindowTitle.hpp"
#include "host/NotificationCenter.hpp"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <exception>

namespace quorvel {

// QUrl cannot be a compile-time constant, so both pages are defined here and built during static
// initialization. Static initializers in other files must not rely on them.
const QUrl ProfilePreferencesViewController::gitHubPrivacyStatement(
    QStringLiteral("https://docs.github.com/site-policy/privacy-policies/github-general-privacy-statement"));
const QUrl ProfilePreferencesViewController::gravatarDataPrivacy(QStringLiteral("https://automattic.com/privacy/"));

namespace {

// Paints the round permission light. The 28 pixels at ratio 2 make 14 logical units, and the
// circle covers 1.5 to 12.5, which leaves room for the outline on all sides.
QPixmap statusDot(const QColor& fill) {
    QPixmap pixmap(28, 28);
    // Has to come before the painter is opened, so that the coordinates below count in logical
    // units. At ratio 1 the dot would sit in the upper left quarter.
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(fill.darker(130), 0.5));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    return pixmap;
}

// The label is made without a parent; the pane becomes its owner when the grid takes it in.
QLabel* secondaryText() {
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setEnabled(false); // drawn as secondary text
    return label;
}

// Makes a push button look like a web link while keeping its click signal and keyboard handling.
// The colour comes from the palette, so it follows the theme.
QPushButton* link() {
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); text-align: left; padding: 0; }"));
    return button;
}

// A task of the main thread that keeps running after the caller returns.
QCoro::Task<void> requestAccess(QPointer<ProfilePreferencesViewController> pane, ContactsAccess& contacts) {
    // The caller drops the task, so an exception leaving this coroutine would reach nobody. It is
    // caught and logged here instead.
    try {
        const bool granted = co_await contacts.requestAccess();
        // The pane can be destroyed while the request is suspended, so the pointer is tested after
        // the await and not before. The contacts object is held by plain reference and must
        // outlive the request.
        if (granted && pane) {
            pane->updateContactsAccessStatus();
            host::NotificationCenter::defaultCenter().post(
                ProfilePreferencesViewController::contactsAccessDidInvalidateNotification);
        }
    } catch (const std::exception& error) {
        qCCritical(log::profilePreferences, "failed to request contacts access: %s", error.what());
    }
}

} // namespace

// Uses the contacts access of the system; the other constructor takes any ContactsAccess, which
// lets a caller supply its own states.
ProfilePreferencesViewController::ProfilePreferencesViewController(UserDefaults& defaults, QWidget* parent)
    : ProfilePreferencesViewController(defaults, ContactsAccess::system(), parent) {}

// Keeps references to the store and the contacts access, so both must outlive the pane. The
// widgets start without a parent and pass to the pane as the two layout methods place them; one
// that is created but not placed would have no owner.
ProfilePreferencesViewController::ProfilePreferencesViewController(UserDefaults& defaults, ContactsAccess& contacts,
                                                                   QWidget* parent)
    : QWidget(parent), defaults_(defaults), contacts_(contacts),
      openUrl_([](const QUrl& url) { QDesktopServices::openUrl(url); }), showToggle_(new QCheckBox),
      onlyForMultipleToggle_(new QCheckBox), imageStyleLabel_(new QLabel), imageStylePicker_(new PopUpButton),
      imageSizeLabel_(new QLabel), imageSizePicker_(new PopUpButton), sourcesLabel_(new QLabel),
      contactsLabel_(new QLabel), allowContactsButton_(new QPushButton), contactsStatusImage_(new QLabel),
      contactsDescription_(new QLabel), githubLabel_(new QLabel), githubToggle_(new QCheckBox),
      githubDescription_(secondaryText()), githubLink_(link()), gravatarLabel_(new QLabel),
      gravatarToggle_(new QCheckBox), gravatarDescription_(secondaryText()), gravatarLink_(link()) {
    Q_ASSERT(isMainThread());
    // The items must exist before bindControls ties the pop-up to its key and before setTexts
    // looks them up by tag. Their titles stay empty until then.
    for (const int tag : {0, 1, 2}) {
        imageStylePicker_->addItem(QString(), tag);
    }
    // The tag is not the row: small is -1 in row 0, medium is 0 in row 1 and large is 1 in row 2.
    for (const int tag : {-1, 0, 1}) {
        imageSizePicker_->addItem(QString(), tag);
    }

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    layOutPicturesSection(grid);
    layOutSourcesSection(grid);
    bindControls();
    connectActions();
    setTexts();
}

// Fills rows 0 to 3. Column 0 holds the right-aligned labels and column 1 the controls, a scheme
// the sources section continues.
void ProfilePreferencesViewController::layOutPicturesSection(QGridLayout* grid) {
    grid->addWidget(showToggle_, 0, 1);
    // The spacing sets the second check box in under the first, to show that it refines it. Its
    // parent is set once this row joins the grid.
    auto* indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(onlyForMultipleToggle_);
    grid->addLayout(indented, 1, 1);
    grid->addWidget(imageStyleLabel_, 2, 0, Qt::AlignRight);
    grid->addWidget(imageStylePicker_, 2, 1, Qt::AlignLeft);
    grid->addWidget(imageSizeLabel_, 3, 0, Qt::AlignRight);
    grid->addWidget(imageSizePicker_, 3, 1, Qt::AlignLeft);
}

// Continues at row 4, directly after the pictures section. The row numbers are fixed, so a row
// added above means shifting the ones here, including the stretch row.
void ProfilePreferencesViewController::layOutSourcesSection(QGridLayout* grid) {
    QFont heading = sourcesLabel_->font();
    heading.setBold(true);
    sourcesLabel_->setFont(heading);
    grid->addWidget(sourcesLabel_, 4, 0, 1, 2);
    grid->addWidget(contactsLabel_, 5, 0, Qt::AlignRight);
    auto* contactsRow = new QHBoxLayout;
    contactsRow->addWidget(allowContactsButton_);
    contactsRow->addWidget(contactsStatusImage_);
    contactsRow->addWidget(contactsDescription_);
    // Takes the spare width, which keeps the button, the dot and the status text together on the
    // left.
    contactsRow->addStretch();
    grid->addLayout(contactsRow, 5, 1);
    grid->addWidget(githubLabel_, 6, 0, Qt::AlignRight);
    grid->addWidget(githubToggle_, 6, 1);
    grid->addWidget(githubDescription_, 7, 1);
    grid->addWidget(githubLink_, 8, 1, Qt::AlignLeft);
    grid->addWidget(gravatarLabel_, 9, 0, Qt::AlignRight);
    grid->addWidget(gravatarToggle_, 9, 1);
    grid->addWidget(gravatarDescription_, 10, 1);
    grid->addWidget(gravatarLink_, 11, 1, Qt::AlignLeft);
    // Row 12 holds no widget and takes the spare height, so the rows above stay packed at the top
    // when the window is taller.
    grid->setRowStretch(12, 1);
}

// Each control gets its own key. Both pop-ups ask for integer storage, which suits their
// whole-number tags, including the -1 of the small size.
void ProfilePreferencesViewController::bindControls() {
    bindChecked(showToggle_, defaults_, toQString(keys::paletteIsShowingProfilePictures));
    bindChecked(onlyForMultipleToggle_, defaults_,
                toQString(keys::paletteIsShowingProfilePicturesOnlyInCaseOfMultipleCollaborators));
    bindSelectedTag(imageStylePicker_, defaults_, toQString(keys::paletteProfilePicturesImageStyle),
                    StoredNumber::integer);
    bindSelectedTag(imageSizePicker_, defaults_, toQString(keys::paletteProfilePicturesSize), StoredNumber::integer);
    bindChecked(githubToggle_, defaults_, toQString(keys::allowAccessingGitHub));
    bindChecked(gravatarToggle_, defaults_, toQString(keys::allowAccessingGravatar));
}

// With the pane as receiver, the connections end when it is destroyed. The link slots read
// openUrl_ at the click, so an opener set after construction is used.
void ProfilePreferencesViewController::connectActions() {
    connect(allowContactsButton_, &QPushButton::clicked, this,
            &ProfilePreferencesViewController::requestContactsAccess);
    connect(githubLink_, &QPushButton::clicked, this, &ProfilePreferencesViewController::openGitHubDataPrivacyDocument);
    connect(gravatarLink_, &QPushButton::clicked, this,
            &ProfilePreferencesViewController::openGravatarDataPrivacyDocument);
}

void ProfilePreferencesViewController::setTexts() {
    const auto& table = strings::settingsProfile();
    const auto text = [&](std::string_view key) { return strings::text(table, key); };
    setWindowTitle(text("general.title"));
    showToggle_->setText(text("show-profile-pictures.general.toggle.title"));
    onlyForMultipleToggle_->setText(text("show-profile-pictures.only-in-case-of-multiple-collaborators.toggle.title"));
    imageStyleLabel_->setText(text("image-style.label"));
    imageStylePicker_->setTitleOfItemWithTag(0, text("image-style.option.normal.title"));
    imageStylePicker_->setTitleOfItemWithTag(1, text("image-style.option.monochrome.title"));
    imageStylePicker_->setTitleOfItemWithTag(2, text("image-style.option.color-coded.title"));
    // A tooltip is item data and needs a row, while titles are set by tag. The lookup may find
    // none, so the result is tested before use.
    if (const auto index = imageStylePicker_->indexOfItemWithTag(2)) {
        imageStylePicker_->setItemData(*index, text("image-style.option.color-coded.tooltip"), Qt::ToolTipRole);
    }
    imageSizeLabel_->setText(text("image-size.label"));
    imageSizePicker_->setTitleOfItemWithTag(-1, text("image-size.option.small.title"));
    imageSizePicker_->setTitleOfItemWithTag(0, text("image-size.option.medium.title"));
    imageSizePicker_->setTitleOfItemWithTag(1, text("image-size.option.large.title"));
    sourcesLabel_->setText(text("profile-picture.sources.heading"));
    contactsLabel_->setText(text("access.contacts.label"));
    allowContactsButton_->setText(text("access.contacts.toggle.title"));
    // The status text depends on the permission and not on a fixed key, so it is filled by the
    // same method that later refreshes it.
    updateContactsAccessStatus();
    githubLabel_->setText(text("access.github.label"));
    githubToggle_->setText(text("access.github.toggle.title"));
    githubDescription_->setText(text("access.github.description"));
    githubLink_->setText(text("access.github.info-link.title"));
    gravatarLabel_->setText(text("access.gravatar.label"));
    gravatarToggle_->setText(text("access.gravatar.toggle.title"));
    gravatarDescription_->setText(text("access.gravatar.description"));
    gravatarLink_->setText(text("access.gravatar.info-link.title"));
}

// Turns the permission into a dot, a button state and a text, collected first and applied together
// so that they cannot disagree. Denied, for example, gives a red dot, an enabled button and
// "Access denied".
void ProfilePreferencesViewController::updateContactsAccessStatus() {
    Q_ASSERT(isMainThread());
    struct Shown {
        const char* image;
        QColor color;
        bool buttonEnabled;
        std::string_view textKey;
    };
    std::optional<Shown> shown;
    switch (contacts_.authorizationStatus()) {
    case ContactsAccess::Status::notDetermined:
        shown = Shown{"StatusNone", QColor(190, 190, 190), true, "access.status.awaiting-permission"};
        break;
    // Restricted and denied share the red dot, but here the button is disabled. Denied keeps it
    // enabled, because a click then opens the alert that tells where to grant access.
    case ContactsAccess::Status::restricted:
        shown = Shown{"StatusUnavailable", QColor(230, 70, 60), false, "access.status.restricted-access"};
        break;
    case ContactsAccess::Status::denied:
        shown = Shown{"StatusUnavailable", QColor(230, 70, 60), true, "access.status.access-denied"};
        break;
    case ContactsAccess::Status::authorized:
        shown = Shown{"StatusAvailable", QColor(80, 200, 90), false, "access.status.access-granted"};
        break;
    // Leaves the optional empty, so the method returns below and whatever was shown before stays
    // as it is.
    case ContactsAccess::Status::unknown:
        break;
    }
    if (!shown) {
        return;
    }
    // The name does not load a picture, since the dot is painted from the colour. It is kept for
    // contactsAccessStatusImageName.
    statusImageName_ = QString::fromLatin1(shown->image);
    contactsStatusImage_->setPixmap(statusDot(shown->color));
    allowContactsButton_->setEnabled(shown->buttonEnabled);
    contactsDescription_->setText(strings::text(strings::settingsProfile(), shown->textKey));
}

void ProfilePreferencesViewController::requestContactsAccess() {
    Q_ASSERT(isMainThread());
    if (contacts_.authorizationStatus() == ContactsAccess::Status::notDetermined) {
        // The coroutine starts running at once and returns here when it first suspends. Dropping
        // the returned task does not cancel it.
        requestAccess(QPointer(this), contacts_);
        return;
    }
    const auto& table = strings::settingsProfile();
    auto* alert = new QMessageBox(QMessageBox::Information, productName(), strings::text(table, "access-prompt.title"),
                                  QMessageBox::Ok, window());
    alert->setInformativeText(strings::text(table, "access-prompt.description"));
    // Loaded on the first alert and kept for later ones. If the resource is missing, the alert
    // keeps its standard information icon.
    static const QPixmap icon(QStringLiteral(":/quorvel/images/QuorvelAppIcon.png"));
    if (!icon.isNull()) {
        alert->setIconPixmap(icon);
    }
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // A pane inside a window gets an alert that blocks just that window, and this method returns
    // while it is open. A pane that is itself the top-level window, for which window() returns the
    // pane, runs the alert with exec and waits for the answer.
    if (window() && window() != this) {
        alert->setWindowModality(Qt::WindowModal);
        // The permission may have been changed while the alert was open, so the status is read
        // again when it closes. The pointer is tested inside the posted block, since the pane may
        // be gone by the time it runs.
        connect(alert, &QMessageBox::finished, this, [pane = QPointer(this)] {
            runOnMainActor([pane] {
                if (pane) {
                    pane->updateContactsAccessStatus();
                }
            });
        });
        alert->open();
    } else {
        alert->exec();
    }
}

void ProfilePreferencesViewController::openGitHubDataPrivacyDocument() {
    Q_ASSERT(isMainThread());
    // setUrlOpener accepts an empty function, and calling one would throw, so a click without an
    // opener does nothing.
    if (gitHubPrivacyStatement.isValid() && openUrl_) {
        openUrl_(gitHubPrivacyStatement);
    }
}

void ProfilePreferencesViewController::openGravatarDataPrivacyDocument() {
    Q_ASSERT(isMainThread());
    if (gravatarDataPrivacy.isValid() && openUrl_) {
        openUrl_(gravatarDataPrivacy);
    }
}

} // namespace quorvel
