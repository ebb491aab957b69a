/*
 * Lays out three settings for the rows of the structural diff and binds each control to its key in
 * the user defaults. The controls are filled and limited first, then bound, and only then given
 * their titles from the string table. The reset button takes a path of its own: its click stores
 * the default size, while its enabled state follows the change signal of the preferences.
 */
#include "Quorvel/settings/DiffPreferencesViewController.hpp"

#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/settings/PopUpButton.hpp"
#include "Quorvel/settings/PreferenceBindings.hpp"
#include "Quorvel/settings/ResetButton.hpp"
#include "Quorvel/settings/SettingsStrings.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"

#include <QDoubleSpinBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include <array>
#include <utility>

namespace quorvel {

DiffPreferencesViewController::DiffPreferencesViewController(UserDefaults& defaults, Preferences& preferences,
                                                             QWidget* parent)
    : QWidget(parent), defaults_(defaults), title_(new QLabel), rowSpacingLabel_(new QLabel),
      rowSpacingPicker_(new PopUpButton), indentationLabel_(new QLabel), indentationField_(new QDoubleSpinBox),
      indentationResetButton_(new ResetButton), valueIndentationLabel_(new QLabel),
      valueIndentationPicker_(new PopUpButton) {
    Q_ASSERT(isMainThread());
    // The number is both the tag that the binding works with and a temporary title; the loop over
    // rowSpacings below replaces each title by tag, so both lists must hold the same heights.
    for (const int height : {18, 20, 22, 24, 26}) {
        rowSpacingPicker_->addItem(QString::number(height), height);
    }
    for (const int raw : {0, 1, 2, 3}) {
        valueIndentationPicker_->addItem(QString::number(raw), raw);
    }
    // The limits are set before the binding fills the field. A spin box clamps and rounds what it
    // is given: 50 would become 48.0.
    indentationField_->setRange(0, 48);
    indentationField_->setSingleStep(0.5);
    indentationField_->setDecimals(1);
    indentationField_->setSuffix(QStringLiteral(" pt"));

    QFont heading = title_->font();
    heading.setBold(true);
    title_->setFont(heading);
    // The grid is installed on this widget, so the labels and controls created without a parent
    // become its children and are deleted with it.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->addWidget(title_, 0, 0, 1, 2);
    grid->addWidget(rowSpacingLabel_, 1, 0, Qt::AlignRight);
    grid->addWidget(rowSpacingPicker_, 1, 1, Qt::AlignLeft);
    grid->addWidget(indentationLabel_, 2, 0, Qt::AlignRight);
    auto* indentation = new QHBoxLayout;
    indentation->addWidget(indentationField_);
    indentation->addWidget(indentationResetButton_);
    indentation->addStretch();
    grid->addLayout(indentation, 2, 1);
    grid->addWidget(valueIndentationLabel_, 3, 0, Qt::AlignRight);
    grid->addWidget(valueIndentationPicker_, 3, 1, Qt::AlignLeft);
    grid->setRowStretch(4, 1);

    // The items must exist by now, since a tag can only be selected if an item carries it. The
    // height is stored as a real number, the value indentation further down as an integer.
    bindSelectedTag(rowSpacingPicker_, defaults, toQString(keys::outlineDiffRowHeight), StoredNumber::real);
    bindValue(indentationField_, defaults, toQString(keys::outlineDiffIndentSize));
    bindSelectedTag(valueIndentationPicker_, defaults, toQString(keys::outlineDiffIndentValue), StoredNumber::integer);
    connect(indentationResetButton_, &QToolButton::clicked, this, &DiffPreferencesViewController::resetIndentationSize);

    // A reset is offered only when it would change something: 12.0 disables the button, 12.5
    // enables it. The guarded pointer covers a button that is already gone.
    const auto showResetState = [button = QPointer(indentationResetButton_)](double size) {
        if (button) {
            button->setEnabled(size != defaultIndentSize);
        }
    };
    showResetState(preferences.outlineDiffIndentSize());
    connect(&preferences, &Preferences::outlineDiffIndentSizeDidChange, this, showResetState);

    const auto& table = strings::settingsDiff();
    setWindowTitle(strings::text(table, "general.title"));
    title_->setText(strings::text(table, "structured-diff.title"));
    rowSpacingLabel_->setText(strings::text(table, "structured-diff.row-spacing.label"));
    static constexpr std::array<std::pair<int, std::string_view>, 5> rowSpacings{{
        {18, "structured-diff.row-spacing.option.tight.very.label"},
        {20, "structured-diff.row-spacing.option.tight.label"},
        {22, "structured-diff.row-spacing.option.normal.label"},
        {24, "structured-diff.row-spacing.option.relaxed.label"},
        {26, "structured-diff.row-spacing.option.relaxed.very.label"},
    }};
    for (const auto& [tag, key] : rowSpacings) {
        rowSpacingPicker_->setTitleOfItemWithTag(tag, strings::text(table, key));
    }
    indentationLabel_->setText(strings::text(table, "structured-diff.indentation.label"));
    indentationResetButton_->setToolTip(toQString(strings::standard().text("reset-button.tooltip", "Reset")));
    valueIndentationLabel_->setText(strings::text(table, "structured-diff.value-indentation.label"));
    static constexpr std::array<std::pair<int, std::string_view>, 4> valueIndentations{{
        {0, "structured-diff.value-indentation.option.none.label"},
        {1, "structured-diff.value-indentation.option.reduced.label"},
        {2, "structured-diff.value-indentation.option.equal.label"},
        {3, "structured-diff.value-indentation.option.increased.label"},
    }};
    for (const auto& [tag, key] : valueIndentations) {
        valueIndentationPicker_->setTitleOfItemWithTag(tag, strings::text(table, key));
    }
}

void DiffPreferencesViewController::resetIndentationSize() {
    Q_ASSERT(isMainThread());
    // Neither the field nor the button is touched here; they follow the stored value through the
    // binding and the change signal.
    defaults_.setValue(toQString(keys::outlineDiffIndentSize), defaultIndentSize);
}

} // namespace quorvel
