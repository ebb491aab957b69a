#pragma once

// The settings tab of how the comparison tool draws a compared version: whether only the active layer is
// compared, the five theme colours (each in a light and a dark variant, of which only the edit view's current
// one is shown and reset), the thickness and stroke style of both outlines, and the default layer alignment.
// A colour's reset button is enabled only while the colour differs from its built-in default; the arrow keys
// step a thickness field in halves.

#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace quorvel {

class ColorWell;
class PreferencesDefaultLayoutAlignmentPicker;
class PopUpButton;
class Preferences;
class ResetButton;
class UserDefaults;

class ComparisonPreferencesViewController : public QWidget {
    Q_OBJECT

public:
    /// The five colours in the order the pane handles them.
    enum class Colour { added, deleted, common, currentOutline, otherOutline };
    struct ColourRow {
        QLabel* label;
        ColorWell* lightWell;
        ColorWell* darkWell;
        ResetButton* resetButton;
    };
    enum class Command { moveUp, moveDown, other };

    ComparisonPreferencesViewController(UserDefaults& defaults, Preferences& preferences, QWidget* parent = nullptr);

    QGridLayout* gridView() const { return grid_; }
    QCheckBox* compareCurrentLayerOnlyToggle() const { return compareCurrentLayerOnlyToggle_; }
    QLabel* themeHeading() const { return themeHeading_; }
    const ColourRow& row(Colour colour) const { return rows_[std::size_t(colour)]; }
    QLineEdit* baseOutlineThicknessField() const { return baseOutlineThicknessField_; }
    PopUpButton* baseOutlineStylePicker() const { return baseOutlineStylePicker_; }
    QLineEdit* compOutlineThicknessField() const { return compOutlineThicknessField_; }
    PopUpButton* compOutlineStylePicker() const { return compOutlineStylePicker_; }
    QLabel* defaultAlignmentHeading() const { return defaultAlignmentHeading_; }
    QCheckBox* alignLayersToggle() const { return alignLayersToggle_; }
    PreferencesDefaultLayoutAlignmentPicker* defaultAlignmentPicker() const { return alignmentPicker_; }

    /// Arrow-key stepping of a thickness field; answers whether the command was handled.
    bool doCommand(QWidget* control, Command command);
    /// Removes the stored colour of the current appearance's variant; an unknown sender is logged and ignored.
    void resetColor(QObject* sender);
    /// Stores the picker's selected tag as its outline's style; an unknown sender is logged and ignored.
    void pickOutlineStyle(QObject* sender);

    /// The thickness stepped by half a point: rounded to the nearest half (halves away from zero), moved up or
    /// down, and kept within the field's bounds where they are set.
    [[nodiscard]] static double steppedThickness(double value, bool up, std::optional<double> minimum,
                                                 std::optional<double> maximum);
    /// A reset applies when exactly one colour is invalid, or both are valid and differ in device RGB.
    [[nodiscard]] static bool colourDiffersFromDefault(const QColor& value, const QColor& builtInDefault);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The parts of the pane, made in this order: one per section of the grid, then the controls' keys and
    // actions, their texts, and what the published settings show.
    void layOutGeneralSection();
    void layOutThemeSection();
    void layOutDefaultAlignmentSection();
    void bindControls();
    void setTexts();
    void observePreferences();
    void showAppearance();
    void updateResetButtons();
    void updateOutlineControls();

    UserDefaults& defaults_;
    Preferences& preferences_;
    QGridLayout* grid_;
    QCheckBox* compareCurrentLayerOnlyToggle_;
    QLabel* themeHeading_;
    std::array<ColourRow, 5> rows_;
    QLineEdit* baseOutlineThicknessField_;
    PopUpButton* baseOutlineStylePicker_;
    QLineEdit* compOutlineThicknessField_;
    PopUpButton* compOutlineStylePicker_;
    QLabel* defaultAlignmentHeading_;
    QCheckBox* alignLayersToggle_;
    PreferencesDefaultLayoutAlignmentPicker* alignmentPicker_;
};

} // namespace quorvel
