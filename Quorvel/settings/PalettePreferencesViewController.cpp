/*
 * Presents the palette's font, spacing, subject, grouping and time settings and keeps them in step
 * with the user defaults. The simple fields and checkboxes are bound straight to their keys. Row
 * spacing, grouping mode and the subject line limit need translating between a stored value and a
 * control, so they take two paths: a click goes through a setter that writes to the defaults, and
 * the preferences' change signals go through a function that updates the control. The constructor
 * runs its steps in order, since later ones rely on the items, ranges and button group made
 * earlier.
 */
#include "Quorvel/settings/PalettePreferencesViewController.hpp"

#include "Quorvel/model/PaletteSettings.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/settings/Logging.hpp"
#include "Quorvel/settings/PopUpButton.hpp"
#include "Quorvel/settings/PreferenceBindings.hpp"
#include "Quorvel/settings/ResetButton.hpp"
#include "Quorvel/settings/SettingsStrings.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/StringTables.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

#include <array>
#include <cmath>

namespace quorvel {

namespace {

// Turns a transformer into the yes-or-no function that bindEnabled takes. An absent stored value,
// or no answer from the transformer, gives false. The closure shares ownership, which keeps the
// transformer alive as long as the binding holds it.
std::function<bool(const std::optional<QVariant>&)> through(std::shared_ptr<const ValueTransformer> transformer) {
    return [transformer](const std::optional<QVariant>& value) {
        const auto answer = value ? transformer->transformedValue(*value) : std::nullopt;
        return answer && answer->toBool();
    };
}

// The position links three things: the radio button at the same place in groupByButtons_, its id
// in the button group, which is one higher, and the mode that is stored. Year is position 0 with
// id 1, day is position 3 with id 4.
constexpr std::array<Grouping, 4> groupings{Grouping::year, Grouping::month, Grouping::week, Grouping::day};

} // namespace

// Answers 1 when a reset would change the size: 13 gives 1, while 12 and a value that is not a
// number give 0.
std::optional<QVariant> AvailableResetRecordFontSizeTransformer::transformedValue(const QVariant& value) const {
    const auto number = UserDefaults::numberValue(value);
    return QVariant(number && *number != 12.0 ? 1 : 0);
}

std::optional<QVariant> AvailableResetRecordFontWidthTransformer::transformedValue(const QVariant& value) const {
    const auto number = UserDefaults::numberValue(value);
    return QVariant(number && std::floor(*number) == *number && *number != 90.0 ? 1 : 0);
}

PalettePreferencesViewController::PalettePreferencesViewController(UserDefaults& defaults, Preferences& preferences,
                                                                   QWidget* parent)
    : QWidget(parent), defaults_(defaults), fontSizeLabel_(new QLabel), fontSizeField_(new QDoubleSpinBox),
      fontSizeResetButton_(new ResetButton), fontWidthLabel_(new QLabel), fontWidthField_(new QSpinBox),
      fontWidthResetButton_(new ResetButton), rowSpacingLabel_(new QLabel), rowSpacingButton_(new PopUpButton),
      singleLineSubjectCheckbox_(new QCheckBox), dateAndTimeLabel_(new QLabel),
      groupingToggle_(new QCheckBox), groupByButtons_{new QRadioButton, new QRadioButton, new QRadioButton,
                                                      new QRadioButton},
      entryFormatLabel_(new QLabel), showDateToggle_(new QCheckBox), showTimeToggle_(new QCheckBox),
      enforce24HourTimeToggle_(new QCheckBox) {
    Q_ASSERT(isMainThread());
    // The ranges are set before bindControls fills the fields, because a spin box clamps what it
    // is given to its current range; the upper limit of 99 that a QSpinBox starts with would cut a
    // width of 120.
    fontSizeField_->setRange(8, 24);
    fontSizeField_->setSingleStep(0.5);
    fontSizeField_->setDecimals(1);
    fontSizeField_->setSuffix(QStringLiteral(" pt"));
    fontWidthField_->setRange(50, 150);
    fontWidthField_->setSuffix(QStringLiteral(" %"));
    // The items start without titles. setTexts names the first three, and observePreferences names
    // the custom one, whose title depends on the stored factor.
    for (const int tag : {tight, normal, relaxed, custom}) {
        rowSpacingButton_->addItem(QString(), tag);
    }

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    layOutEntrySection(grid);
    auto* group = layOutDateAndTimeSection(grid);
    bindControls();
    connectActions(group);
    setTexts();
    observePreferences(preferences);
}

// This section fills grid rows 0 to 3 and the date section rows 4 to 9, so a row added here means
// renumbering the later ones.
void PalettePreferencesViewController::layOutEntrySection(QGridLayout* grid) {
    const auto withReset = [](QWidget* field, QWidget* reset) {
        auto* row = new QHBoxLayout;
        row->addWidget(field);
        row->addWidget(reset);
        row->addStretch();
        return row;
    };
    grid->addWidget(fontSizeLabel_, 0, 0, Qt::AlignRight);
    grid->addLayout(withReset(fontSizeField_, fontSizeResetButton_), 0, 1);
    grid->addWidget(fontWidthLabel_, 1, 0, Qt::AlignRight);
    grid->addLayout(withReset(fontWidthField_, fontWidthResetButton_), 1, 1);
    grid->addWidget(rowSpacingLabel_, 2, 0, Qt::AlignRight);
    grid->addWidget(rowSpacingButton_, 2, 1, Qt::AlignLeft);
    grid->addWidget(singleLineSubjectCheckbox_, 3, 1);
}

QButtonGroup* PalettePreferencesViewController::layOutDateAndTimeSection(QGridLayout* grid) {
    QFont heading = dateAndTimeLabel_->font();
    heading.setBold(true);
    dateAndTimeLabel_->setFont(heading);
    grid->addWidget(dateAndTimeLabel_, 4, 0, 1, 2);
    grid->addWidget(groupingToggle_, 5, 1);
    auto* radios = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    for (int n = 0; n < 4; ++n) {
        // The ids start at 1, which is what setGrouping expects; it subtracts 1 again to find the
        // mode.
        group->addButton(groupByButtons_[n], n + 1);
        radios->addWidget(groupByButtons_[n]);
    }
    radios->addStretch();
    grid->addLayout(radios, 6, 1);
    grid->addWidget(entryFormatLabel_, 7, 0, Qt::AlignRight);
    grid->addWidget(showDateToggle_, 7, 1);
    grid->addWidget(showTimeToggle_, 8, 1);
    grid->addWidget(enforce24HourTimeToggle_, 9, 1);
    grid->setRowStretch(10, 1);
    return group;
}

void PalettePreferencesViewController::bindControls() {
    // Controls tied to their keys directly.
    bindValue(fontSizeField_, defaults_, toQString(keys::paletteFontSize));
    bindValue(fontWidthField_, defaults_, toQString(keys::paletteFontWidth));
    bindEnabled(fontSizeResetButton_, defaults_, toQString(keys::paletteFontSize),
                through(std::make_shared<AvailableResetRecordFontSizeTransformer>()));
    bindEnabled(fontWidthResetButton_, defaults_, toQString(keys::paletteFontWidth),
                through(std::make_shared<AvailableResetRecordFontWidthTransformer>()));
    const QString groupingEnabled = toQString(keys::paletteGroupingEnabled);
    bindChecked(groupingToggle_, defaults_, groupingEnabled);
    for (auto* button : groupByButtons_) {
        // The value handed in is ignored and read again through boolValue, so all four buttons
        // follow that conversion to a bool. The defaults are held by reference and must outlive
        // the bindings.
        bindEnabled(button, defaults_, groupingEnabled, [&defaults = defaults_, groupingEnabled](const auto&) {
            return defaults.boolValue(groupingEnabled);
        });
    }
    bindChecked(showDateToggle_, defaults_, toQString(keys::paletteShowDate));
    bindChecked(showTimeToggle_, defaults_, toQString(keys::paletteShowTime));
    bindChecked(enforce24HourTimeToggle_, defaults_, toQString(keys::paletteEnforce24HourTime));
}

void PalettePreferencesViewController::connectActions(QButtonGroup* groupingButtons) {
    connect(rowSpacingButton_, &PopUpButton::itemChosen, this,
            [this] { setRowSpacing(rowSpacingButton_->selectedTag().value_or(0)); });
    // idClicked, like the checkbox's clicked signal below, comes from a user's click only. When
    // observePreferences sets these controls from code, no setter runs, so showing a value does
    // not write it back.
    connect(groupingButtons, &QButtonGroup::idClicked, this, &PalettePreferencesViewController::setGrouping);
    connect(singleLineSubjectCheckbox_, &QCheckBox::clicked, this,
            &PalettePreferencesViewController::updateSingleLineSubject);
    connect(fontSizeResetButton_, &QToolButton::clicked, this, &PalettePreferencesViewController::resetFontSize);
    connect(fontWidthResetButton_, &QToolButton::clicked, this, &PalettePreferencesViewController::resetFontWidth);
}

void PalettePreferencesViewController::setTexts() {
    const auto& table = strings::settingsPalette();
    const QString resetTooltip = toQString(strings::standard().text("reset-button.tooltip", "Reset"));
    setWindowTitle(strings::text(table, "general.title"));
    fontSizeLabel_->setText(strings::text(table, "font-size.label"));
    fontSizeResetButton_->setToolTip(resetTooltip);
    rowSpacingLabel_->setText(strings::text(table, "row-spacing.label"));
    rowSpacingButton_->setTitleOfItemWithTag(tight, strings::text(table, "row-spacing.option.tight"));
    rowSpacingButton_->setTitleOfItemWithTag(normal, strings::text(table, "row-spacing.option.normal"));
    rowSpacingButton_->setTitleOfItemWithTag(relaxed, strings::text(table, "row-spacing.option.relaxed"));
    singleLineSubjectCheckbox_->setText(strings::text(table, "subject.single-line-toggle.label"));
    fontWidthLabel_->setText(strings::text(table, "font-width.label"));
    fontWidthResetButton_->setToolTip(resetTooltip);
    dateAndTimeLabel_->setText(strings::text(table, "date-and-time.label"));
    groupingToggle_->setText(strings::text(table, "grouping.toggle.label"));
    groupByButtons_[0]->setText(strings::text(table, "grouping.by-year.button.label"));
    groupByButtons_[1]->setText(strings::text(table, "grouping.by-month.button.label"));
    groupByButtons_[2]->setText(strings::text(table, "grouping.by-week.button.label"));
    groupByButtons_[3]->setText(strings::text(table, "grouping.by-day.button.label"));
    entryFormatLabel_->setText(strings::text(table, "entry-format.label"));
    showDateToggle_->setText(strings::text(table, "entry-format.show-date.toggle"));
    showTimeToggle_->setText(strings::text(table, "entry-format.show-time.toggle"));
    enforce24HourTimeToggle_->setText(strings::text(table, "entry-format.enforce-24-hour-time.toggle"));
    enforce24HourTimeToggle_->setToolTip(strings::text(table, "entry-format.enforce-24-hour-time.tooltip"));
}

// Each of the three functions runs once with the current value and is then connected, as the
// signals report later changes only. All hold a guarded pointer and do nothing once this object is
// gone.
void PalettePreferencesViewController::observePreferences(Preferences& preferences) {
    // What the published settings show.
    const QPointer<PalettePreferencesViewController> self(this);
    const auto showGrouping = [self](Grouping mode) {
        if (!self) {
            return;
        }
        for (std::size_t n = 0; n < groupings.size(); ++n) {
            if (groupings[n] == mode) {
                self->groupByButtons_[n]->setChecked(true);
            }
        }
    };
    const auto showRowSpacing = [self](const RowSpacing& spacing) {
        if (!self) {
            return;
        }
        auto* button = self->rowSpacingButton_;
        const int tag = spacing.kind == RowSpacing::Kind::tight     ? tight
                        : spacing.kind == RowSpacing::Kind::normal  ? normal
                        : spacing.kind == RowSpacing::Kind::relaxed ? relaxed
                                                                    : custom;
        button->selectItemWithTag(tag);
        // The custom item is visible only while a custom factor is in force, so a user can leave
        // it but not choose it anew.
        if (const auto index = button->indexOfItemWithTag(custom)) {
            if (spacing.kind == RowSpacing::Kind::custom) {
                QLocale locale;
                // Two decimals are printed, then trailing zeros and a bare decimal point are
                // removed: 1.50 becomes 1.5, 2.00 becomes 2, and 1.25 stays. The backslash makes
                // the separator literal; a plain dot in the pattern matches any character, and
                // 1.50 would end up as "1.".
                const QString factor =
                    locale.toString(spacing.custom, 'f', 2)
                        .remove(QRegularExpression(QStringLiteral("\\%1?0+$").arg(locale.decimalPoint())));
                button->setItemText(
                    *index, toQString(strings::formatted(toStdString(strings::text(strings::settingsPalette(),
                                                                                   "row-spacing.option.custom-value")),
                                                         toStdString(factor))));
                button->setItemHidden(*index, false);
            } else {
                button->setItemText(*index, QString());
                button->setItemHidden(*index, true);
            }
        }
    };
    const auto showSubjectLineLimit = [self](std::int64_t limit) {
        if (!self) {
            return;
        }
        auto* checkbox = self->singleLineSubjectCheckbox_;
        // 0 and 1 map to off and on. Any other limit, such as 3, does not fit a two-state box and
        // is shown as the mixed state.
        if (limit == 0 || limit == 1) {
            checkbox->setCheckState(limit == 1 ? Qt::Checked : Qt::Unchecked);
        } else {
            checkbox->setTristate(true);
            checkbox->setCheckState(Qt::PartiallyChecked);
        }
    };
    showGrouping(preferences.paletteGroupingMode());
    showRowSpacing(preferences.paletteRowSpacing());
    showSubjectLineLimit(preferences.paletteSubjectLineLimit());
    connect(&preferences, &Preferences::paletteGroupingModeDidChange, this, showGrouping);
    connect(&preferences, &Preferences::paletteRowSpacingDidChange, this, showRowSpacing);
    connect(&preferences, &Preferences::paletteSubjectLineLimitDidChange, this, showSubjectLineLimit);
}

// Translates the tag to the stored text form of the spacing. A tag outside the four is logged and
// nothing is written.
void PalettePreferencesViewController::setRowSpacing(int selectedTag) {
    Q_ASSERT(isMainThread());
    const QString key = toQString(keys::paletteRowSpacing);
    switch (selectedTag) {
    case tight:
        defaults_.setValue(key, toQString(RowSpacing::tight().rawValue()));
        return;
    case normal:
        defaults_.setValue(key, toQString(RowSpacing::normal().rawValue()));
        return;
    case relaxed:
        defaults_.setValue(key, toQString(RowSpacing::relaxed().rawValue()));
        return;
    case custom:
        return; // the custom factor is only ever set in the stored settings
    default:
        qCCritical(log::palettePreferences, "unknown row spacing selected tag %ld", long(selectedTag));
        return;
    }
}

void PalettePreferencesViewController::setGrouping(int senderTag) {
    Q_ASSERT(isMainThread());
    // The check keeps the index below within the array: id 3 stores groupings[2], week, while 0 or
    // 5 is logged and dropped.
    if (senderTag < 1 || senderTag > int(groupings.size())) {
        qCCritical(log::palettePreferences, "unknown grouping sender tag %ld", long(senderTag));
        return;
    }
    defaults_.setValue(toQString(keys::paletteGroupingMode),
                       toQString(rawValue(groupings[std::size_t(senderTag - 1)])));
}

// With three states a click moves the box from off to mixed, from mixed to on and from on to off.
// Everything but off counts as on, so a click on an off or mixed box turns the setting on.
void PalettePreferencesViewController::updateSingleLineSubject() {
    Q_ASSERT(isMainThread());
    // A click leaves the mixed state behind for good: from now on the checkbox is on or off.
    const bool on = singleLineSubjectCheckbox_->checkState() != Qt::Unchecked;
    singleLineSubjectCheckbox_->setTristate(false);
    singleLineSubjectCheckbox_->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    // This replaces any other stored limit: a 3 shown as mixed becomes 1 with the first click.
    defaults_.setValue(toQString(keys::paletteSubjectLineLimit), qint64(on ? 1 : 0));
}

void PalettePreferencesViewController::resetFontSize() {
    Q_ASSERT(isMainThread());
    // Removing the key leaves the size to its default instead of storing one. If the value that
    // then applies were not 12, the size transformer would still report that a reset is available.
    defaults_.remove(toQString(keys::paletteFontSize));
}

void PalettePreferencesViewController::resetFontWidth() {
    Q_ASSERT(isMainThread());
    // The counterpart here is the 90 in the width transformer; it has to match the default width
    // in the same way.
    defaults_.remove(toQString(keys::paletteFontWidth));
}

} // namespace quorvel
