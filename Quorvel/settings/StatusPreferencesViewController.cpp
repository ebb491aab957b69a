/*
 * Builds the settings pane for the status indicators, entirely in its constructor: two check boxes
 * bound to the defaults store, a description, and two example rows that pair a picture with its
 * caption. After that the bindings do the work, and the class needs no slots or refresh of its
 * own.
 */
#include "Quorvel/settings/StatusPreferencesViewController.hpp"

#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/settings/PreferenceBindings.hpp"
#include "Quorvel/settings/SettingsStrings.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

namespace quorvel {

namespace {

// Wraps the caller's label in a row behind its picture. The row becomes the label's parent, while
// the caller keeps the pointer to set the text later.
QWidget* example(QLabel* label, Assets::ImageName image) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picture = new QLabel;
    // Requested at size 16 with a scale of 2.0, then converted, because a label displays pixmaps
    // and not images.
    picture->setPixmap(QPixmap::fromImage(Assets::image(image, 16, 2.0)));
    layout->addWidget(picture);
    layout->addWidget(label);
    // Keeps the picture and caption together at the left when the column is wider than both.
    layout->addStretch();
    return row;
}

} // namespace

// The store is passed on to the bindings and not kept in a member here.
StatusPreferencesViewController::StatusPreferencesViewController(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), statusIndicatorsLabel_(new QLabel), showInFontViewToggle_(new QCheckBox),
      showInEditViewToggle_(new QCheckBox), descriptionLabel_(new QLabel), examplesHeadingLabel_(new QLabel),
      addedExampleLabel_(new QLabel), modifiedExampleLabel_(new QLabel) {
    Q_ASSERT(isMainThread());
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->addWidget(statusIndicatorsLabel_, 0, 0, Qt::AlignRight);
    grid->addWidget(showInFontViewToggle_, 0, 1);
    grid->addWidget(showInEditViewToggle_, 1, 1);
    descriptionLabel_->setWordWrap(true);
    descriptionLabel_->setEnabled(false); // drawn as secondary text
    grid->addWidget(descriptionLabel_, 2, 1);
    // Aligned to the top as well, so that the heading stays level with the first example if its
    // row grows.
    grid->addWidget(examplesHeadingLabel_, 3, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(example(addedExampleLabel_, Assets::ImageName::addedStatus), 3, 1);
    grid->addWidget(example(modifiedExampleLabel_, Assets::ImageName::modifiedStatus), 4, 1);
    // The empty row 5 takes the spare height, so the rows above do not spread apart.
    grid->setRowStretch(5, 1);

    // Each check box has its own key, so the two views are switched independently.
    bindChecked(showInFontViewToggle_, defaults, toQString(keys::showStatusIndicatorsInFontView));
    bindChecked(showInEditViewToggle_, defaults, toQString(keys::showStatusIndicatorsInEditView));

    const auto& table = strings::settingsStatus();
    setWindowTitle(strings::text(table, "general.title"));
    statusIndicatorsLabel_->setText(strings::text(table, "status-indicators.label"));
    showInFontViewToggle_->setText(strings::text(table, "status-indicators.show-in-font-view.toggle.title"));
    showInEditViewToggle_->setText(strings::text(table, "status-indicators.show-in-edit-view.toggle.title"));
    descriptionLabel_->setText(strings::text(table, "status-indicators.description"));
    examplesHeadingLabel_->setText(strings::text(table, "status-indicators.examples.label"));
    addedExampleLabel_->setText(strings::text(table, "status-indicators.examples.option.added.title"));
    modifiedExampleLabel_->setText(strings::text(table, "status-indicators.examples.option.modified.title"));
}

} // namespace quorvel
