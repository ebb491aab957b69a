/*
 * Builds a settings pane on one grid and keeps it in step with two objects. User input is written
 * to UserDefaults by key, through bindings or, for resets and outline styles, through methods
 * here. What depends on the published values (which wells show, which buttons and outline controls
 * are enabled, which style is selected) is read from Preferences and refreshed by its change
 * signals. The rows, the key table and the Colour enum share one order, so an index names the same
 * colour in all three.
 */
#include "Quorvel/settings/ComparisonPreferencesViewController.hpp"

#include "Quorvel/comparison/PreferencesDefaultLayoutAlignmentPicker.hpp"
#include "Quorvel/model/AssetColors.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/settings/ColorWell.hpp"
#include "Quorvel/settings/Logging.hpp"
#include "Quorvel/settings/PopUpButton.hpp"
#include "Quorvel/settings/PreferenceBindings.hpp"
#include "Quorvel/settings/ResetButton.hpp"
#include "Quorvel/settings/SettingsStrings.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

using Colour = ComparisonPreferencesViewController::Colour;

// What one colour row needs: the defaults keys of its two variants, and the key of its label in
// the settings string table.
struct ColourKeys {
    std::string_view light;
    std::string_view dark;
    std::string_view labelKey;
};

// The order must be that of Colour. bindControls, setTexts and resetColor index this table by row
// number, while updateResetButtons casts the same number to Colour; swapping two entries would
// make a well edit one colour while its reset button watches another.
constexpr std::array<ColourKeys, 5> colourKeys{{
    {keys::addedSectionLightColor, keys::addedSectionDarkColor, "theme.options.added-area.label"},
    {keys::deletedSectionLightColor, keys::deletedSectionDarkColor, "theme.options.deleted-area.label"},
    {keys::unchangedSectionLightColor, keys::unchangedSectionDarkColor, "theme.options.common-area.label"},
    {keys::baseOutlineLightColor, keys::baseOutlineDarkColor, "theme.options.current-outline.label"},
    {keys::compOutlineLightColor, keys::compOutlineDarkColor, "theme.options.other-outline.label"},
}};

// The colour a reset button compares against. A value outside the enum ends in an invalid QColor.
QColor builtInDefault(Colour colour) {
    switch (colour) {
    case Colour::added:
        return AssetColors::addedSection();
    case Colour::deleted:
        return AssetColors::deletedSection();
    case Colour::common:
        return AssetColors::unchangedSection();
    case Colour::currentOutline:
        return AssetColors::baseOutline();
    case Colour::otherOutline:
        return AssetColors::compOutline();
    }
    return {};
}

// Reads the published colour from Preferences rather than from a well, so the reset buttons follow
// the settings and not the widgets.
QColor currentValue(const Preferences& preferences, Colour colour) {
    switch (colour) {
    case Colour::added:
        return preferences.addedSectionColor();
    case Colour::deleted:
        return preferences.deletedSectionColor();
    case Colour::common:
        return preferences.unchangedSectionColor();
    case Colour::currentOutline:
        return preferences.baseOutlineColor();
    case Colour::otherOutline:
        return preferences.compOutlineColor();
    }
    return {};
}

QLineEdit* thicknessField() {
    auto* field = new QLineEdit;
    field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The field owns the validator. doCommand reads the bounds back from it, so changing 0.5 or 20
    // here also changes where arrow-key stepping stops.
    field->setValidator(new QDoubleValidator(0.5, 20.0, 2, field));
    field->setFixedWidth(56);
    field->setAlignment(Qt::AlignRight);
    return field;
}

} // namespace

// The widgets are made without a parent; the layout calls below put them into the grid of this
// pane, which then owns them.
ComparisonPreferencesViewController::ComparisonPreferencesViewController(UserDefaults& defaults,
                                                                         Preferences& preferences, QWidget* parent)
    : QWidget(parent), defaults_(defaults), preferences_(preferences), grid_(new QGridLayout(this)),
      compareCurrentLayerOnlyToggle_(new QCheckBox), themeHeading_(new QLabel),
      baseOutlineThicknessField_(thicknessField()), baseOutlineStylePicker_(new PopUpButton),
      compOutlineThicknessField_(thicknessField()), compOutlineStylePicker_(new PopUpButton),
      defaultAlignmentHeading_(new QLabel), alignLayersToggle_(new QCheckBox),
      alignmentPicker_(new PreferencesDefaultLayoutAlignmentPicker(defaults, preferences)) {
    Q_ASSERT(isMainThread());
    // The initialiser list leaves out rows_, so its pointers hold nothing usable until this loop
    // has run. It must stay ahead of the layout and binding calls, which dereference them.
    for (auto& row : rows_) {
        row = {new QLabel, new ColorWell, new ColorWell, new ResetButton};
    }
    const auto& table = strings::settingsComparison();
    // Each item's tag equals its position. pickOutlineStyle stores the tag, while
    // observePreferences selects an item by using the style's number as an index, so reordering or
    // inserting items must keep the two equal.
    for (auto* picker : {baseOutlineStylePicker_, compOutlineStylePicker_}) {
        picker->addItem(strings::text(table, "theme.options.outline-style.solid"), 0);
        picker->addItem(strings::text(table, "theme.options.outline-style.dashed"), 1);
        picker->addItem(strings::text(table, "theme.options.outline-style.dotted"), 2);
    }
    layOutGeneralSection();
    layOutThemeSection();
    layOutDefaultAlignmentSection();
    bindControls();
    setTexts();
    observePreferences();
}

void ComparisonPreferencesViewController::layOutGeneralSection() {
    grid_->setContentsMargins(20, 20, 20, 20);
    grid_->addWidget(compareCurrentLayerOnlyToggle_, 0, 1);
}

void ComparisonPreferencesViewController::layOutThemeSection() {
    QFont heading = themeHeading_->font();
    heading.setBold(true);
    themeHeading_->setFont(heading);
    grid_->addWidget(themeHeading_, 1, 0, 1, 2);
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        const auto& row = rows_[n];
        // Row 0 holds the first checkbox and row 1 the heading, so the five colours fill rows 2 to
        // 6. The alignment section starts at a fixed row 7 and would have to move if a colour were
        // added.
        const int line = int(n) + 2;
        grid_->addWidget(row.label, line, 0, Qt::AlignRight);
        auto* controls = new QHBoxLayout;
        controls->addWidget(row.lightWell);
        // Both wells go into the row, but showAppearance hides one of them. A hidden widget takes
        // no room in the layout, so the two variants appear in the same place.
        controls->addWidget(row.darkWell);
        controls->addWidget(row.resetButton);
        // Only the two outline rows carry a thickness field and a style picker.
        if (n == std::size_t(Colour::currentOutline)) {
            controls->addWidget(baseOutlineThicknessField_);
            controls->addWidget(baseOutlineStylePicker_);
        } else if (n == std::size_t(Colour::otherOutline)) {
            controls->addWidget(compOutlineThicknessField_);
            controls->addWidget(compOutlineStylePicker_);
        }
        controls->addStretch();
        // Adding the nested layout to the grid is also what gives the row's controls this pane as
        // their parent.
        grid_->addLayout(controls, line, 1);
    }
}

void ComparisonPreferencesViewController::layOutDefaultAlignmentSection() {
    QFont heading = defaultAlignmentHeading_->font();
    heading.setBold(true);
    defaultAlignmentHeading_->setFont(heading);
    grid_->addWidget(defaultAlignmentHeading_, 7, 0, 1, 2);
    grid_->addWidget(alignLayersToggle_, 8, 0, Qt::AlignRight);
    grid_->addWidget(alignmentPicker_, 8, 1);
    // The empty row 9 takes up spare height, which keeps the sections together at the top.
    grid_->setRowStretch(9, 1);
}

void ComparisonPreferencesViewController::bindControls() {
    // The checkbox says "compare all layers"; the key says the opposite.
    bindChecked(compareCurrentLayerOnlyToggle_, defaults_, toQString(keys::comparisonActiveLayerOnly), true);
    bindChecked(alignLayersToggle_, defaults_, toQString(keys::comparisonDefaultLayerAlignmentEnabled));
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        bindColor(rows_[n].lightWell, defaults_, toQString(colourKeys[n].light));
        bindColor(rows_[n].darkWell, defaults_, toQString(colourKeys[n].dark));
        // The button is captured by pointer, and resetColor finds the row by comparing pointers,
        // so no row number has to be passed along.
        connect(rows_[n].resetButton, &QToolButton::clicked, this,
                [this, button = rows_[n].resetButton] { resetColor(button); });
    }
    // doCommand looks up the binding made here to learn which key to write; for a field without
    // one it leaves the key press unhandled.
    bindValue(baseOutlineThicknessField_, defaults_, toQString(keys::baseOutlineThickness));
    bindValue(compOutlineThicknessField_, defaults_, toQString(keys::compOutlineThickness));
    // The filter lets this pane see the arrow keys before the field does.
    baseOutlineThicknessField_->installEventFilter(this);
    compOutlineThicknessField_->installEventFilter(this);
    for (auto* picker : {baseOutlineStylePicker_, compOutlineStylePicker_}) {
        // The pickers have no binding: choices are stored by pickOutlineStyle, and changes come
        // back through the style signals connected in observePreferences.
        connect(picker, &PopUpButton::itemChosen, this, [this, picker] { pickOutlineStyle(picker); });
    }
}

void ComparisonPreferencesViewController::setTexts() {
    const auto& table = strings::settingsComparison();
    setWindowTitle(strings::text(table, "general.title"));
    compareCurrentLayerOnlyToggle_->setText(strings::text(table, "general.compare-all-layers.toggle.title"));
    themeHeading_->setText(strings::text(table, "theme.heading"));
    const QString resetTooltip = toQString(strings::standard().text("reset-button.tooltip", "Reset"));
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        rows_[n].label->setText(strings::text(table, colourKeys[n].labelKey));
        rows_[n].resetButton->setToolTip(resetTooltip);
    }
    defaultAlignmentHeading_->setText(strings::text(table, "default-alignment.heading"));
    alignLayersToggle_->setText(strings::text(table, "default-alignment.align-layers.toggle.title"));
}

void ComparisonPreferencesViewController::observePreferences() {
    // What the published settings show, now and after every change.
    const QPointer<ComparisonPreferencesViewController> self(this);
    // Wraps a refresh method as a slot that drops the signal's arguments. The methods reread what
    // they need from preferences_, so one wrapper fits signals that carry different values.
    const auto refresh = [self](auto member) {
        return [self, member](auto&&...) {
            if (self) {
                (self.data()->*member)();
            }
        };
    };
    showAppearance();
    updateResetButtons();
    updateOutlineControls();
    connect(&preferences_, &Preferences::editViewAppearanceDidChange, this,
            refresh(&ComparisonPreferencesViewController::showAppearance));
    // A change to one colour rechecks all five buttons.
    for (const auto signal : {&Preferences::addedSectionColorDidChange, &Preferences::deletedSectionColorDidChange,
                              &Preferences::unchangedSectionColorDidChange, &Preferences::baseOutlineColorDidChange,
                              &Preferences::compOutlineColorDidChange}) {
        connect(&preferences_, signal, this, refresh(&ComparisonPreferencesViewController::updateResetButtons));
    }
    // The outline colours are connected a second time because their opacity also decides whether
    // thickness and style can be edited.
    for (const auto signal : {&Preferences::baseOutlineColorDidChange, &Preferences::compOutlineColorDidChange}) {
        connect(&preferences_, signal, this, refresh(&ComparisonPreferencesViewController::updateOutlineControls));
    }
    // Takes a pointer to a picker member and returns a slot that selects the given style in it.
    // The slot is called once directly with the current style and then connected for later
    // changes.
    const auto showStyle = [self](PopUpButton* ComparisonPreferencesViewController::*picker) {
        return [self, picker](ComparisonTheme::Outline::Style style) {
            if (self) {
                (self.data()->*picker)->setCurrentIndex(int(style));
            }
        };
    };
    showStyle (&ComparisonPreferencesViewController::baseOutlineStylePicker_)(preferences_.baseOutlineStyle());
    showStyle (&ComparisonPreferencesViewController::compOutlineStylePicker_)(preferences_.compOutlineStyle());
    connect(&preferences_, &Preferences::baseOutlineStyleDidChange, this,
            showStyle(&ComparisonPreferencesViewController::baseOutlineStylePicker_));
    connect(&preferences_, &Preferences::compOutlineStyleDidChange, this,
            showStyle(&ComparisonPreferencesViewController::compOutlineStylePicker_));
}

// Appearances other than dark show the light wells. resetColor makes the same test, so a reset
// affects the variant on view; the two must stay in agreement.
void ComparisonPreferencesViewController::showAppearance() {
    const bool dark = preferences_.editViewAppearance() == Appearance::dark;
    for (const auto& row : rows_) {
        row.lightWell->setVisible(!dark);
        row.lightWell->setEnabled(!dark);
        row.darkWell->setVisible(dark);
        row.darkWell->setEnabled(dark);
    }
}

bool ComparisonPreferencesViewController::colourDiffersFromDefault(const QColor& value, const QColor& builtInDefault) {
    // Converting to RGB first makes colours with different specs comparable: pure red given as HSV
    // equals pure red given as RGB.
    const QColor a = value.isValid() ? value.toRgb() : QColor();
    const QColor b = builtInDefault.isValid() ? builtInDefault.toRgb() : QColor();
    if (a.isValid() != b.isValid()) {
        return true;
    }
    // Two invalid colours count as equal. The 64-bit value includes alpha, so a change of
    // transparency alone is enough to enable the reset.
    return a.isValid() && a.rgba64() != b.rgba64();
}

void ComparisonPreferencesViewController::updateResetButtons() {
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        const auto colour = Colour(n);
        rows_[n].resetButton->setEnabled(
            colourDiffersFromDefault(currentValue(preferences_, colour), builtInDefault(colour)));
    }
}

void ComparisonPreferencesViewController::updateOutlineControls() {
    // A fully transparent outline cannot be seen, so its thickness and style are disabled until
    // its alpha rises above zero.
    const bool base = preferences_.baseOutlineColor().alphaF() > 0;
    baseOutlineThicknessField_->setEnabled(base);
    baseOutlineStylePicker_->setEnabled(base);
    const bool comp = preferences_.compOutlineColor().alphaF() > 0;
    compOutlineThicknessField_->setEnabled(comp);
    compOutlineStylePicker_->setEnabled(comp);
}

void ComparisonPreferencesViewController::resetColor(QObject* sender) {
    Q_ASSERT(isMainThread());
    for (std::size_t n = 0; n < rows_.size(); ++n) {
        if (sender == rows_[n].resetButton) {
            const bool dark = preferences_.editViewAppearance() == Appearance::dark;
            // Removes the key instead of writing the built-in colour, so no value stays stored for
            // this variant. With the dark appearance, the first row's button removes
            // addedSectionDarkColor and leaves the light key alone.
            defaults_.remove(toQString(dark ? colourKeys[n].dark : colourKeys[n].light));
            return;
        }
    }
    qCCritical(log::comparisonPreferences, "unknown reset color sender: %s; skipping reset",
               sender ? sender->metaObject()->className() : "nil");
}

void ComparisonPreferencesViewController::pickOutlineStyle(QObject* sender) {
    Q_ASSERT(isMainThread());
    // A null sender or one of another class casts to null and ends in the logging branch, as does
    // a picker that is neither of the two.
    const auto* picker = qobject_cast<const PopUpButton*>(sender);
    std::string_view key;
    if (picker && picker == baseOutlineStylePicker_) {
        key = keys::baseOutlineStyle;
    } else if (picker && picker == compOutlineStylePicker_) {
        key = keys::compOutlineStyle;
    } else {
        qCCritical(log::comparisonPreferences, "unknown stroke style sender: %s; skipping setting style",
                   sender ? sender->metaObject()->className() : "nil");
        return;
    }
    // Without a selected tag nothing is written, and the stored style stays as it is.
    if (const auto tag = picker->selectedTag()) {
        defaults_.setValue(toQString(key), qint64(*tag));
    }
}

double ComparisonPreferencesViewController::steppedThickness(double value, bool up, std::optional<double> minimum,
                                                             std::optional<double> maximum) {
    // Rounding comes before the step, so the result lands on a half before clamping: 1.3 going up
    // becomes 1.5 and then 2.0, and 1.25 going down becomes 1.5 and then 1.0. With bounds of 0.5
    // and 20, stepping down from 0.5 gives 0 and is raised back to 0.5.
    double result = std::round(value * 2) / 2 + (up ? 0.5 : -0.5);
    if (minimum) {
        result = std::max(result, *minimum);
    }
    if (maximum) {
        result = std::min(result, *maximum);
    }
    return result;
}

// Returns false for other widgets, other commands and unbound fields, which lets eventFilter pass
// the key on as usual.
bool ComparisonPreferencesViewController::doCommand(QWidget* control, Command command) {
    Q_ASSERT(isMainThread());
    auto* field = qobject_cast<QLineEdit*>(control);
    if (!field || (field != baseOutlineThicknessField_ && field != compOutlineThicknessField_) ||
        command == Command::other) {
        return false;
    }
    const auto binding = valueBinding(field);
    if (!binding) {
        return false;
    }
    // The field's value is the number it shows; text that is no number counts as 0.
    bool ok = false;
    // Parsed with the default locale, so a decimal comma is read correctly where the locale uses
    // one.
    double value = QLocale().toDouble(field->text(), &ok);
    // With the bounds from thicknessField, unreadable text steps to 0.5 in both directions: up
    // gives 0.5, and down gives -0.5, which is raised to the minimum.
    if (!ok || !std::isfinite(value)) {
        value = 0;
    }
    std::optional<double> minimum;
    std::optional<double> maximum;
    if (const auto* validator = qobject_cast<const QDoubleValidator*>(field->validator())) {
        // An unbounded validator reports infinite bounds: those are not set.
        if (std::isfinite(validator->bottom())) {
            minimum = validator->bottom();
        }
        if (std::isfinite(validator->top())) {
            maximum = validator->top();
        }
    }
    // The new value goes to the bound key, not into the field's text.
    binding->defaults->setValue(binding->key, steppedThickness(value, command == Command::moveUp, minimum, maximum));
    return true;
}

bool ComparisonPreferencesViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Modifiers are not looked at, so Shift+Up steps as well, and a held key steps again with
        // each repeated press event.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const Command command = key == Qt::Key_Up     ? Command::moveUp
                                : key == Qt::Key_Down ? Command::moveDown
                                                      : Command::other;
        // Returning true stops a handled arrow key from reaching the field; other events take the
        // base class's path.
        if (command != Command::other && doCommand(qobject_cast<QWidget*>(watched), command)) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorvel
