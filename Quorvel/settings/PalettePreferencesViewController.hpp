#pragma once

// The settings tab of the versions palette: font size and width of the entries (each with a reset), row
// spacing (three named spacings; a custom factor only the stored settings can hold is shown while it is set),
// single-line subjects, grouping by year, month, week or day, and the date and time of the entries.

#include "Quorvel/ui-kit/ValueTransformer.hpp"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace quorvel {

class PopUpButton;
class Preferences;
class ResetButton;
class UserDefaults;

/// Whether the font-size reset applies: true for a number (or its text) other than 12; false otherwise.
class AvailableResetRecordFontSizeTransformer final : public ValueTransformer {
public:
    std::optional<QVariant> transformedValue(const QVariant& value) const override;
    std::optional<QVariant> reverseTransformedValue(const QVariant&) const override { return std::nullopt; }
};

/// Whether the font-width reset applies: true for a whole number other than 90; false otherwise.
class AvailableResetRecordFontWidthTransformer final : public ValueTransformer {
public:
    std::optional<QVariant> transformedValue(const QVariant& value) const override;
    std::optional<QVariant> reverseTransformedValue(const QVariant&) const override { return std::nullopt; }
};

class PalettePreferencesViewController : public QWidget {
    Q_OBJECT

public:
    enum RowSpacingTag { tight = 1, normal = 2, relaxed = 3, custom = 4 };

    PalettePreferencesViewController(UserDefaults& defaults, Preferences& preferences, QWidget* parent = nullptr);

    QLabel* fontSizeLabel() const { return fontSizeLabel_; }
    QDoubleSpinBox* fontSizeField() const { return fontSizeField_; }
    ResetButton* fontSizeResetButton() const { return fontSizeResetButton_; }
    QLabel* fontWidthLabel() const { return fontWidthLabel_; }
    QSpinBox* fontWidthField() const { return fontWidthField_; }
    ResetButton* fontWidthResetButton() const { return fontWidthResetButton_; }
    QLabel* rowSpacingLabel() const { return rowSpacingLabel_; }
    PopUpButton* rowSpacingButton() const { return rowSpacingButton_; }
    QCheckBox* singleLineSubjectCheckbox() const { return singleLineSubjectCheckbox_; }
    QLabel* dateAndTimeLabel() const { return dateAndTimeLabel_; }
    QCheckBox* groupingToggle() const { return groupingToggle_; }
    QRadioButton* groupByYearButton() const { return groupByButtons_[0]; }
    QRadioButton* groupByMonthButton() const { return groupByButtons_[1]; }
    QRadioButton* groupByWeekButton() const { return groupByButtons_[2]; }
    QRadioButton* groupByDayButton() const { return groupByButtons_[3]; }
    QLabel* entryFormatLabel() const { return entryFormatLabel_; }
    QCheckBox* showDateToggle() const { return showDateToggle_; }
    QCheckBox* showTimeToggle() const { return showTimeToggle_; }
    QCheckBox* enforce24HourTimeToggle() const { return enforce24HourTimeToggle_; }

    // Actions of the controls.
    void setRowSpacing(int selectedTag);
    void setGrouping(int senderTag);
    void updateSingleLineSubject();
    void resetFontSize();
    void resetFontWidth();

private:
    // The parts of the pane, made in this order: one per section of the grid, then the controls' keys, their
    // actions, their texts, and what the published settings show.
    void layOutEntrySection(QGridLayout* grid);
    QButtonGroup* layOutDateAndTimeSection(QGridLayout* grid);
    void bindControls();
    void connectActions(QButtonGroup* groupingButtons);
    void setTexts();
    void observePreferences(Preferences& preferences);

    UserDefaults& defaults_;
    QLabel* fontSizeLabel_;
    QDoubleSpinBox* fontSizeField_;
    ResetButton* fontSizeResetButton_;
    QLabel* fontWidthLabel_;
    QSpinBox* fontWidthField_;
    ResetButton* fontWidthResetButton_;
    QLabel* rowSpacingLabel_;
    PopUpButton* rowSpacingButton_;
    QCheckBox* singleLineSubjectCheckbox_;
    QLabel* dateAndTimeLabel_;
    QCheckBox* groupingToggle_;
    QRadioButton* groupByButtons_[4];
    QLabel* entryFormatLabel_;
    QCheckBox* showDateToggle_;
    QCheckBox* showTimeToggle_;
    QCheckBox* enforce24HourTimeToggle_;
};

} // namespace quorvel
