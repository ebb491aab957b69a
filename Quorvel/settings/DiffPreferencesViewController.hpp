#pragma once

// The settings tab of the structural diff view's rows: row spacing (five named heights), indentation size with a
// reset to 12 points, and how far values are indented relative to their keys.

#include <QWidget>

class QDoubleSpinBox;
class QLabel;

namespace quorvel {

class PopUpButton;
class Preferences;
class ResetButton;
class UserDefaults;

class DiffPreferencesViewController : public QWidget {
    Q_OBJECT

public:
    static constexpr double defaultIndentSize = 12.0;

    DiffPreferencesViewController(UserDefaults& defaults, Preferences& preferences, QWidget* parent = nullptr);

    QLabel* outlineDiffTitle() const { return title_; }
    QLabel* outlineDiffRowSpacingLabel() const { return rowSpacingLabel_; }
    PopUpButton* outlineDiffRowSpacingPicker() const { return rowSpacingPicker_; }
    QLabel* outlineDiffIndentationLabel() const { return indentationLabel_; }
    QDoubleSpinBox* outlineDiffIndentationField() const { return indentationField_; }
    ResetButton* outlineDiffIndentationResetButton() const { return indentationResetButton_; }
    QLabel* outlineDiffValueIndentationLabel() const { return valueIndentationLabel_; }
    PopUpButton* outlineDiffValueIndentationPicker() const { return valueIndentationPicker_; }

    /// Stores 12 points as the indentation size (the key keeps a value).
    void resetIndentationSize();

private:
    UserDefaults& defaults_;
    QLabel* title_;
    QLabel* rowSpacingLabel_;
    PopUpButton* rowSpacingPicker_;
    QLabel* indentationLabel_;
    QDoubleSpinBox* indentationField_;
    ResetButton* indentationResetButton_;
    QLabel* valueIndentationLabel_;
    PopUpButton* valueIndentationPicker_;
};

} // namespace quorvel
