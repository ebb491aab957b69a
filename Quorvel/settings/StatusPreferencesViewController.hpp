#pragma once

// The settings tab that switches the Git status indicators of the font view and the edit view on or off, with
// an explanation and an added and a modified example.

#include <QWidget>

class QCheckBox;
class QLabel;

namespace quorvel {

class UserDefaults;

class StatusPreferencesViewController : public QWidget {
    Q_OBJECT

public:
    explicit StatusPreferencesViewController(UserDefaults& defaults, QWidget* parent = nullptr);

    QLabel* statusIndicatorsLabel() const { return statusIndicatorsLabel_; }
    QCheckBox* showStatusIndicatorsInFontViewToggle() const { return showInFontViewToggle_; }
    QCheckBox* showStatusIndicatorsInEditViewToggle() const { return showInEditViewToggle_; }
    QLabel* showStatusIndicatorsDescriptionLabel() const { return descriptionLabel_; }
    QLabel* statusIndicatorsExamplesHeadingLabel() const { return examplesHeadingLabel_; }
    QLabel* statusIndicatorsAddedExampleLabel() const { return addedExampleLabel_; }
    QLabel* statusIndicatorsModifiedExampleLabel() const { return modifiedExampleLabel_; }

private:
    QLabel* statusIndicatorsLabel_;
    QCheckBox* showInFontViewToggle_;
    QCheckBox* showInEditViewToggle_;
    QLabel* descriptionLabel_;
    QLabel* examplesHeadingLabel_;
    QLabel* addedExampleLabel_;
    QLabel* modifiedExampleLabel_;
};

} // namespace quorvel
