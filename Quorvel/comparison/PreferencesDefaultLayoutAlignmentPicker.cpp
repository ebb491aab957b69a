/*
 * Keeps an anchor picker and the settings in step, in both directions. The constructor takes the
 * stored anchor, the enabled state and the theme once, then follows the preferences' change
 * signals. A click travels from the picker into the user defaults, and the preferences answer with
 * the anchor to ring. The connections hold the defaults and the preferences by reference, so both
 * must outlive this widget.
 */
#include "Quorvel/comparison/PreferencesDefaultLayoutAlignmentPicker.hpp"

#include <QVBoxLayout>

#include "Quorvel/comparison/LayoutAlignmentAnchorPicker.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/Precondition.hpp"

namespace quorvel {
namespace {

// Stands until the preferences deliver their values, which they do as the view is made.
DisplayTheme placeholderTheme() {
    // One outline value serves both sides: zero thickness and a transparent colour leave nothing
    // to paint.
    const QColor clear(Qt::transparent);
    const ComparisonTheme::Outline none{clear, 0, ComparisonTheme::Outline::Style::solid};
    return {{clear, clear, clear, none, none}, {clear, ColorScheme::light}};
}

} // namespace

PreferencesDefaultLayoutAlignmentPicker::PreferencesDefaultLayoutAlignmentPicker(QWidget* parent)
    : PreferencesDefaultLayoutAlignmentPicker(UserDefaults::standard(), Preferences::shared(), parent) {}

// The stored anchor goes in through the picker's constructor, before the store is connected, so
// opening the view writes nothing. The picker is a child of this widget and is deleted with it.
PreferencesDefaultLayoutAlignmentPicker::PreferencesDefaultLayoutAlignmentPicker(UserDefaults& defaults,
                                                                                 Preferences& preferences,
                                                                                 QWidget* parent)
    : QWidget(parent),
      picker_(new LayoutAlignmentAnchorPicker({LayoutAnchor::leading, LayoutAnchor::center, LayoutAnchor::trailing},
                                              preferences.defaultLayoutAlignmentAnchor(), placeholderTheme(), this)) {
    QUORVEL_ASSERT_MAIN_THREAD();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picker_);

    // Every change of the choice, whatever its cause, is stored.
    connect(picker_, &LayoutAlignmentAnchorPicker::selectedAnchorDidChange, this, [&defaults](LayoutAnchor anchor) {
        QUORVEL_ASSERT_MAIN_THREAD();
        // The anchor is stored as its raw text, so picking the last tile writes "trailing".
        defaults.setValue(toQString(keys::comparisonDefaultLayoutAlignmentAnchor), toQString(rawValue(anchor)));
    });

    // Without an alignment by default (coordinates) the anchor has no effect, so the row is
    // locked. The selection itself is left alone and still marks the stored anchor.
    const auto enable = [this](const LayoutAlignment& alignment) {
        QUORVEL_ASSERT_MAIN_THREAD();
        picker_->setEnabled(!alignment.isCoordinates());
    };
    // The signal reports later changes only, so the present state is applied by hand first.
    enable(preferences.defaultLayoutAlignment());
    connect(&preferences, &Preferences::defaultLayoutAlignmentDidChange, this, enable);
    connect(&preferences, &Preferences::defaultLayoutAlignmentAnchorDidChange, this, [this](LayoutAnchor anchor) {
        QUORVEL_ASSERT_MAIN_THREAD();
        picker_->setSelectedAnchor(anchor);
    });

    showTheme(preferences);
    // The whole theme is read again whichever part changed. A new preference that feeds either
    // theme needs its own connection here, or the previews keep the old look until another signal
    // arrives.
    const auto theme = [this, &preferences] { showTheme(preferences); };
    connect(&preferences, &Preferences::addedSectionColorDidChange, this, theme);
    connect(&preferences, &Preferences::deletedSectionColorDidChange, this, theme);
    connect(&preferences, &Preferences::unchangedSectionColorDidChange, this, theme);
    connect(&preferences, &Preferences::baseOutlineColorDidChange, this, theme);
    connect(&preferences, &Preferences::baseOutlineThicknessDidChange, this, theme);
    connect(&preferences, &Preferences::baseOutlineStyleDidChange, this, theme);
    connect(&preferences, &Preferences::compOutlineColorDidChange, this, theme);
    connect(&preferences, &Preferences::compOutlineThicknessDidChange, this, theme);
    connect(&preferences, &Preferences::compOutlineStyleDidChange, this, theme);
    connect(&preferences, &Preferences::editViewAppearanceDidChange, this, theme);
    connect(&preferences, &Preferences::canvasColorDidChange, this, theme);
}

void PreferencesDefaultLayoutAlignmentPicker::showTheme(const Preferences& preferences) {
    QUORVEL_ASSERT_MAIN_THREAD();
    picker_->setTheme({preferences.comparisonTheme(), preferences.editorTheme()});
}

} // namespace quorvel
