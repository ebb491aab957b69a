// The settings panes over a store of their own: what each control shows of the stored settings, what the
// user's changes store, the reset buttons, and the contacts permission with a fake in place of the system's.

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Quorvel/comparison/LayoutAlignmentAnchorPicker.hpp"
#include "Quorvel/comparison/PreferencesDefaultLayoutAlignmentPicker.hpp"
#include "Quorvel/model/AssetColors.hpp"
#include "Quorvel/settings/ColorWell.hpp"
#include "Quorvel/settings/ComparisonPreferencesViewController.hpp"
#include "Quorvel/settings/ContactsAccess.hpp"
#include "Quorvel/settings/DiffPreferencesViewController.hpp"
#include "Quorvel/settings/PalettePreferencesViewController.hpp"
#include "Quorvel/settings/PopUpButton.hpp"
#include "Quorvel/settings/ProfilePreferencesViewController.hpp"
#include "Quorvel/settings/ResetButton.hpp"
#include "Quorvel/settings/StatusPreferencesViewController.hpp"
#include "Quorvel/settings/tests/SettingsFixture.hpp"
#include "host/NotificationCenter.hpp"

namespace quorvel {
namespace {

using Colour = ComparisonPreferencesViewController::Colour;
using Command = ComparisonPreferencesViewController::Command;

// The user picks the item with the tag, as a click in the menu does.
void choose(PopUpButton* picker, int tag) {
    // The ASSERT returns from this helper but not from the calling test, which goes on with the
    // old selection after a missing tag.
    const auto index = picker->indexOfItemWithTag(tag);
    ASSERT_TRUE(index) << "no item with tag " << tag;
    picker->setCurrentIndex(*index);
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so it is emitted
    // by hand; otherwise handlers of a user's choice would not run.
    Q_EMIT picker->activated(*index);
}

// ---- Comparison --------------------------------------------------------------------------------------------

class ComparisonPane : public testing::SettingsFixture {
protected:
    // The fixture's store and preferences belong to the base class, so they exist before the pane
    // and outlive it.
    ComparisonPreferencesViewController pane{defaults, preferences};
};

TEST_F(ComparisonPane, ShowsAndResetsTheVariantOfTheEditViewsAppearance) {
    const auto& added = pane.row(Colour::added);
    EXPECT_FALSE(added.lightWell->isHidden());
    EXPECT_TRUE(added.darkWell->isHidden());

    const QColor custom(10, 20, 30);
    // Both variants get a custom colour, so that the reset below can be seen to remove one and
    // leave the other.
    defaults.setColor(key(keys::addedSectionLightColor), custom);
    defaults.setColor(key(keys::addedSectionDarkColor), custom);
    // The pane already exists, so it has to follow the change of appearance by swapping its wells,
    // not just pick them when it is built.
    setDarkEditView(true);
    for (const auto colour :
         {Colour::added, Colour::deleted, Colour::common, Colour::currentOutline, Colour::otherOutline}) {
        EXPECT_TRUE(pane.row(colour).lightWell->isHidden());
        EXPECT_FALSE(pane.row(colour).lightWell->isEnabled());
        EXPECT_FALSE(pane.row(colour).darkWell->isHidden());
        EXPECT_TRUE(pane.row(colour).darkWell->isEnabled());
    }
    EXPECT_EQ(added.darkWell->color(), custom);
    EXPECT_TRUE(added.resetButton->isEnabled());

    // Reset works on the visible variant. It removes the stored value instead of storing the
    // default, and the well then shows the asset colour.
    added.resetButton->click();
    EXPECT_FALSE(defaults.holdsStoredValue(key(keys::addedSectionDarkColor)));
    EXPECT_TRUE(defaults.holdsStoredValue(key(keys::addedSectionLightColor)));
    EXPECT_EQ(added.darkWell->color(), AssetColors::addedSection());
    EXPECT_FALSE(added.resetButton->isEnabled());

    // Anything else is logged and ignored.
    QObject stranger;
    // A sender that is not one of the pane's reset buttons must not remove a colour; the light one
    // is still stored from above.
    pane.resetColor(&stranger);
    EXPECT_TRUE(defaults.holdsStoredValue(key(keys::addedSectionLightColor)));
}

TEST_F(ComparisonPane, ResetIsEnabledOnlyWhileTheColourDiffersFromItsDefault) {
    const auto& deleted = pane.row(Colour::deleted);
    EXPECT_FALSE(deleted.resetButton->isEnabled());
    // The alpha of 200 checks that transparency is stored along with the colour.
    deleted.lightWell->chooseColor(QColor(1, 2, 3, 200));
    EXPECT_TRUE(deleted.resetButton->isEnabled());
    EXPECT_EQ(preferences.deletedSectionColor(), QColor(1, 2, 3, 200));
    // Choosing the default by hand disables the reset too, so the button depends on comparing
    // colours and not on whether a value is stored.
    deleted.lightWell->chooseColor(AssetColors::deletedSection());
    EXPECT_FALSE(deleted.resetButton->isEnabled());

    struct Case {
        const char* name;
        QColor value;
        QColor fallback;
        bool differs;
    };
    const Case cases[] = {
        {"equal", QColor(1, 2, 3), QColor(1, 2, 3), false},
        {"same colour in another colour space", QColor::fromHsv(0, 255, 255), QColor(255, 0, 0), false},
        {"other alpha", QColor(1, 2, 3, 10), QColor(1, 2, 3), true},
        {"only one invalid", QColor(), QColor(1, 2, 3), true},
        {"both invalid", QColor(), QColor(), false},
    };
    // QColor's own comparison also looks at the colour space and would call HSV (0, 255, 255) and
    // RGB (255, 0, 0) different, although both are pure red. The helper must treat them as equal,
    // yet still tell alpha 10 from alpha 255.
    for (const auto& c : cases) {
        EXPECT_EQ(ComparisonPreferencesViewController::colourDiffersFromDefault(c.value, c.fallback), c.differs)
            << c.name;
    }
}

TEST_F(ComparisonPane, ATransparentOutlineDisablesOnlyItsOwnControls) {
    EXPECT_TRUE(pane.baseOutlineThicknessField()->isEnabled());
    // Alpha 0 makes the current outline invisible, so its thickness and style have no effect and
    // are disabled. The other outline keeps its own controls.
    pane.row(Colour::currentOutline).lightWell->chooseColor(QColor(0, 0, 0, 0));
    EXPECT_FALSE(pane.baseOutlineThicknessField()->isEnabled());
    EXPECT_FALSE(pane.baseOutlineStylePicker()->isEnabled());
    EXPECT_TRUE(pane.compOutlineThicknessField()->isEnabled());
    EXPECT_TRUE(pane.compOutlineStylePicker()->isEnabled());
}

TEST_F(ComparisonPane, TheDefaultAnchorIsPickedFromPreviewsAndLockedWhileLayersAreNotAligned) {
    auto* picker = pane.defaultAlignmentPicker()->picker();
    // An ASSERT, because the third cell is taken by index right after it.
    ASSERT_EQ(picker->cells().size(), 3u);
    EXPECT_EQ(picker->selectedAnchor(), preferences.defaultLayoutAlignmentAnchor());
    auto* trailing = picker->cells()[2];
    // Sends a mouse event to the middle of the tile instead of calling a slot, so a disabled
    // picker gets the chance to ignore it.
    const auto click = [&] {
        QTest::mouseClick(trailing, Qt::LeftButton, {}, trailing->tileRect().center().toPoint());
    };
    const QString anchorKey = key(keys::comparisonDefaultLayoutAlignmentAnchor);

    // Switching alignment off makes the preference report coordinates and locks the picker. The
    // click that follows must leave the anchor key without a stored value.
    pane.alignLayersToggle()->setChecked(false);
    EXPECT_TRUE(preferences.defaultLayoutAlignment().isCoordinates());
    EXPECT_FALSE(picker->isEnabled());
    click();
    EXPECT_FALSE(defaults.holdsStoredValue(anchorKey)) << "locked";

    pane.alignLayersToggle()->setChecked(true);
    EXPECT_TRUE(picker->isEnabled());
    // The same click as before now takes effect, which shows that the lock and not the position of
    // the click stopped the first one.
    click();
    EXPECT_EQ(defaults.stringValue(anchorKey), QStringLiteral("trailing"));
    EXPECT_EQ(preferences.defaultLayoutAlignment(), LayoutAlignment::anchor(LayoutAnchor::trailing));
}

TEST_F(ComparisonPane, ArrowKeysStepTheThicknessInHalves) {
    struct Case {
        double value;
        bool up;
        std::optional<double> minimum;
        std::optional<double> maximum;
        double expected;
    };
    // The expected values fit rounding to the nearest half, then stepping by 0.5, then clamping.
    // 0.74 rounds to 0.5 and goes up to 1.0, while 0.75 rounds to 1.0 and goes up to 1.5. 19.8
    // rounds to 20.0, and 20.5 is cut to the maximum of 20.0. -0.25 rounds away from zero to -0.5
    // and goes up to 0.0.
    const Case cases[] = {
        {0.74, true, {}, {}, 1.0},  {0.75, true, {}, {}, 1.5},  {0.75, false, {}, {}, 0.5},
        {1.25, false, {}, {}, 1.0}, {0.5, false, 0.5, {}, 0.5}, {19.8, true, {}, 20.0, 20.0},
        {-0.25, true, {}, {}, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ComparisonPreferencesViewController::steppedThickness(c.value, c.up, c.minimum, c.maximum),
                         c.expected)
            << c.value << (c.up ? " up" : " down");
    }

    auto* field = pane.baseOutlineThicknessField();
    // The text is set without ending an edit, so the step has to start from what the field shows
    // and not from the stored thickness.
    field->setText("0.74");
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(defaults.doubleValue(key(keys::baseOutlineThickness)), 1.0);
    EXPECT_EQ(field->text(), "1");
    // The first press goes from 1.0 to 0.5; the second would reach 0.0 and is held at 0.5.
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(preferences.baseOutlineThickness(), 0.5) << "the field's minimum holds";
    EXPECT_DOUBLE_EQ(defaults.doubleValue(key(keys::compOutlineThickness)), 0.5) << "the other field is untouched";

    // false means the command was not handled: here because the command is not one the pane acts
    // on, and below because the field belongs to no setting of the pane.
    EXPECT_FALSE(pane.doCommand(pane.compOutlineThicknessField(), Command::other));
    QLineEdit unbound;
    EXPECT_FALSE(pane.doCommand(&unbound, Command::moveUp));
}

// A number out of the field's range is not stored; showing it all the same would claim a thickness in effect nowhere.
TEST_F(ComparisonPane, AThicknessOutOfRangeShowsTheStoredValueWhenEditingEnds) {
    struct Case {
        const char* typed;
        bool byReturn; // else by leaving the field
        const char* shown;
        double stored;
    };
    const Case cases[] = {
        {"25", true, "0.5", 0.5},
        {"0.2", false, "0.5", 0.5},
        {"3", true, "3", 3.0},
    };
    for (const auto& c : cases) {
        // Puts the stored value back to 0.5 in each round, so that a thickness left by the case
        // before cannot hide a mistake.
        defaults.setValue(key(keys::baseOutlineThickness), 0.5);
        auto* field = pane.baseOutlineThicknessField();
        field->clear();
        // Typing "25" passes through "2", which is within the range. The stored value must still
        // be 0.5 at the end, so partial input must not be stored either.
        QTest::keyClicks(field, c.typed);
        if (c.byReturn) {
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            // The event is sent straight to the field, so the test needs neither a shown window
            // nor real keyboard focus.
            QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(field, &leave);
        }
        EXPECT_EQ(field->text().toStdString(), c.shown) << c.typed;
        EXPECT_DOUBLE_EQ(defaults.doubleValue(key(keys::baseOutlineThickness)), c.stored) << c.typed;
    }
}

TEST_F(ComparisonPane, PickingAStyleStoresItsTag) {
    // The two outlines start with different styles, 0 and 1, so a mix-up of their keys would show
    // at once.
    EXPECT_EQ(pane.baseOutlineStylePicker()->currentIndex(), 0);
    EXPECT_EQ(pane.compOutlineStylePicker()->currentIndex(), 1);
    choose(pane.baseOutlineStylePicker(), 2);
    EXPECT_EQ(defaults.integerValue(key(keys::baseOutlineStyle)), 2);
    EXPECT_EQ(preferences.baseOutlineStyle(), ComparisonTheme::Outline::Style::dotted);
    EXPECT_EQ(pane.baseOutlineStylePicker()->currentIndex(), 2);
    EXPECT_EQ(defaults.integerValue(key(keys::compOutlineStyle)), 1);

    // Written to the store directly: the picker must follow changes made elsewhere, not just cause
    // them.
    defaults.setValue(key(keys::compOutlineStyle), qint64(0));
    EXPECT_EQ(pane.compOutlineStylePicker()->currentIndex(), 0);

    // Tag 2 is a valid style, so the pane has to refuse this one because of the sender. The stored
    // 0 would become 2 if the tag alone were checked.
    PopUpButton stranger;
    stranger.addItem("x", 2);
    pane.pickOutlineStyle(&stranger);
    EXPECT_EQ(defaults.integerValue(key(keys::compOutlineStyle)), 0);
}

TEST_F(ComparisonPane, TogglesEditTheirKeys) {
    // "Compare all layers" is on while only the active layer is not compared.
    EXPECT_TRUE(pane.compareCurrentLayerOnlyToggle()->isChecked());
    // The toggle shows the opposite of its key: the click unchecks it and stores true for
    // comparing the active layer alone.
    pane.compareCurrentLayerOnlyToggle()->click();
    EXPECT_TRUE(preferences.compareActiveLayerOnly());
    EXPECT_FALSE(pane.alignLayersToggle()->isChecked());
    pane.alignLayersToggle()->click();
    EXPECT_TRUE(defaults.boolValue(key(keys::comparisonDefaultLayerAlignmentEnabled)));
    EXPECT_EQ(pane.windowTitle(), "Comparison");
    EXPECT_EQ(pane.row(Colour::common).label->text(), "Common area:");
    EXPECT_EQ(pane.row(Colour::otherOutline).resetButton->toolTip(), "Reset");
}

// ---- Diff --------------------------------------------------------------------------------------------------

class DiffPane : public testing::SettingsFixture {
protected:
    DiffPreferencesViewController pane{defaults, preferences};
};

TEST_F(DiffPane, ResetIsEnabledAwayFromTwelvePointsAndStoresTwelve) {
    for (const auto& [size, enabled] :
         std::vector<std::pair<double, bool>>{{12.0, false}, {11.5, true}, {12.5, true}}) {
        // The size goes into the store and not into the field, so both the field and the button
        // have to follow the store. Half a point in either direction is enough to enable the
        // reset.
        defaults.setValue(key(keys::outlineDiffIndentSize), size);
        EXPECT_EQ(pane.outlineDiffIndentationResetButton()->isEnabled(), enabled) << size;
        EXPECT_DOUBLE_EQ(pane.outlineDiffIndentationField()->value(), size);
    }
    pane.outlineDiffIndentationResetButton()->click();
    // This reset stores 12 explicitly, so the key still holds a value afterwards. The comparison
    // colours and the palette's font size remove theirs instead.
    EXPECT_TRUE(defaults.holdsStoredValue(key(keys::outlineDiffIndentSize)));
    EXPECT_DOUBLE_EQ(defaults.doubleValue(key(keys::outlineDiffIndentSize)), 12.0);
    EXPECT_FALSE(pane.outlineDiffIndentationResetButton()->isEnabled());
}

TEST_F(DiffPane, PickersMapTheirItemsToTheStoredValues) {
    EXPECT_EQ(pane.outlineDiffRowSpacingPicker()->currentText(), "Normal");
    EXPECT_EQ(pane.outlineDiffValueIndentationPicker()->currentText(), "Reduced");
    const std::vector<std::pair<int, QString>> rows{
        {18, "Very Tight"}, {20, "Tight"}, {22, "Normal"}, {24, "Relaxed"}, {26, "Very Relaxed"}};
    // The items carry the row height itself as their tag, so choosing tag 18 stores a height of 18
    // and no lookup table is needed.
    for (const auto& [height, title] : rows) {
        choose(pane.outlineDiffRowSpacingPicker(), height);
        EXPECT_EQ(pane.outlineDiffRowSpacingPicker()->currentText(), title);
        EXPECT_DOUBLE_EQ(preferences.outlineDiffRowHeight(), height);
    }
    // The opposite direction: a height found in the store selects the item with that tag.
    defaults.setValue(key(keys::outlineDiffRowHeight), 20.0);
    EXPECT_EQ(pane.outlineDiffRowSpacingPicker()->currentText(), "Tight");
    choose(pane.outlineDiffValueIndentationPicker(), 3);
    EXPECT_EQ(preferences.outlineDiffIndentValue(), OutlineDiffItemIndentation::increased);
    EXPECT_EQ(pane.windowTitle(), "Diff");
}

// ---- Palette -----------------------------------------------------------------------------------------------

class PalettePane : public testing::SettingsFixture {
protected:
    PalettePreferencesViewController pane{defaults, preferences};
    PopUpButton* spacing() { return pane.rowSpacingButton(); }
    // The optional is dereferenced unchecked, which relies on the custom item being in the menu
    // all the time; it is hidden when not needed, not removed.
    int customIndex() { return *spacing()->indexOfItemWithTag(PalettePreferencesViewController::custom); }
};

TEST_F(PalettePane, ShowsACustomRowSpacingUntilANamedOneIsChosen) {
    EXPECT_EQ(spacing()->currentText(), "Normal");
    EXPECT_TRUE(spacing()->isItemHidden(customIndex()));

    // The key holds text that is either a name such as "tight" or a number. A number selects the
    // custom item, puts the value in its title and makes it visible.
    defaults.setValue(key(keys::paletteRowSpacing), "0.75");
    EXPECT_EQ(spacing()->selectedTag(), PalettePreferencesViewController::custom);
    EXPECT_EQ(spacing()->itemText(customIndex()), "Custom: 0.75×");
    EXPECT_FALSE(spacing()->isItemHidden(customIndex()));

    // The custom item itself stores nothing; nor does a tag the menu does not know.
    choose(spacing(), PalettePreferencesViewController::custom);
    // 9 is the unknown tag. Storing anything for it, or for the custom item, would overwrite the
    // user's own 0.75.
    pane.setRowSpacing(9);
    EXPECT_EQ(defaults.stringValue(key(keys::paletteRowSpacing)), "0.75");

    // A named choice replaces the number, after which the custom item is hidden and its title
    // emptied, so no old value is left in the menu.
    choose(spacing(), PalettePreferencesViewController::tight);
    EXPECT_EQ(defaults.stringValue(key(keys::paletteRowSpacing)), "tight");
    EXPECT_TRUE(spacing()->isItemHidden(customIndex()));
    EXPECT_EQ(spacing()->itemText(customIndex()), "");

    // A number counts as custom even when it is a whole one, and is written without decimals.
    defaults.setValue(key(keys::paletteRowSpacing), "1");
    EXPECT_EQ(spacing()->itemText(customIndex()), "Custom: 1×");
}

TEST_F(PalettePane, AMixedSubjectLimitLastsUntilTheFirstClick) {
    auto* checkbox = pane.singleLineSubjectCheckbox();
    EXPECT_EQ(checkbox->checkState(), Qt::Unchecked);
    // The checkbox stands for a limit of 1 when checked and 0 when unchecked. 3 is neither, so it
    // is shown as partially checked.
    defaults.setValue(key(keys::paletteSubjectLineLimit), qint64(3));
    EXPECT_EQ(checkbox->checkState(), Qt::PartiallyChecked);
    checkbox->click();
    EXPECT_EQ(defaults.integerValue(key(keys::paletteSubjectLineLimit)), 1);
    // The third state has to be switched off after the click; otherwise further clicks would cycle
    // through the partial state, which has no limit of its own to store.
    EXPECT_FALSE(checkbox->isTristate());
    checkbox->click();
    EXPECT_EQ(defaults.integerValue(key(keys::paletteSubjectLineLimit)), 0);
    EXPECT_EQ(checkbox->checkState(), Qt::Unchecked);
}

TEST_F(PalettePane, FontResetsFollowTheirTransformers) {
    // size and width are the expected answers of the two transformers for the same value, true
    // meaning that the reset is available.
    struct Case {
        const char* name;
        QVariant value;
        bool size;
        bool width;
    };
    // The defaults are 12 for the size and 90 for the width. Text is read as a number, so "91"
    // differs from both, while "wide" and an empty variant offer no reset. The width 90.5 counts
    // as 90: its fraction is dropped, not rounded up.
    const Case cases[] = {
        {"size default", 12.0, false, true},        {"size other", 12.5, true, false},
        {"width default", qint64(90), true, false}, {"width other", qint64(91), true, true},
        {"stored text", QString("91"), true, true}, {"text that is no number", QString("wide"), false, false},
        {"fractional width", 90.5, true, false},    {"nothing", QVariant(), false, false},
    };
    const AvailableResetRecordFontSizeTransformer size;
    const AvailableResetRecordFontWidthTransformer width;
    for (const auto& c : cases) {
        EXPECT_EQ(size.transformedValue(c.value)->toBool(), c.size) << c.name;
        EXPECT_EQ(width.transformedValue(c.value)->toBool(), c.width) << c.name;
        // The transformers work in one direction, since an enabled state cannot be turned back
        // into a size or a width.
        EXPECT_FALSE(size.reverseTransformedValue(c.value)) << c.name;
    }

    EXPECT_FALSE(pane.fontSizeResetButton()->isEnabled());
    // Setting the spin box's value signals a change as the user's input does, so it reaches the
    // store and from there the reset button.
    pane.fontSizeField()->setValue(12.5);
    EXPECT_TRUE(pane.fontSizeResetButton()->isEnabled());
    pane.fontSizeResetButton()->click();
    // The size reset removes the stored value, and the field then shows the default of 12.
    EXPECT_FALSE(defaults.holdsStoredValue(key(keys::paletteFontSize)));
    EXPECT_FALSE(pane.fontSizeResetButton()->isEnabled());
    EXPECT_DOUBLE_EQ(pane.fontSizeField()->value(), 12.0);

    EXPECT_FALSE(pane.fontWidthResetButton()->isEnabled());
    pane.fontWidthField()->setValue(91);
    EXPECT_TRUE(pane.fontWidthResetButton()->isEnabled());
    pane.fontWidthResetButton()->click();
    EXPECT_EQ(defaults.integerValue(key(keys::paletteFontWidth)), 90);
    EXPECT_FALSE(pane.fontWidthResetButton()->isEnabled());
}

TEST_F(PalettePane, GroupingAndEntryFormat) {
    EXPECT_TRUE(pane.groupByMonthButton()->isChecked());
    // The stored mode is text, while the buttons are known to setGrouping by number; the click has
    // to translate one into the other.
    pane.groupByWeekButton()->click();
    EXPECT_EQ(defaults.stringValue(key(keys::paletteGroupingMode)), "week");
    EXPECT_EQ(preferences.paletteGroupingMode(), Grouping::week);
    // No button has this number, so the stored mode must stay "week".
    pane.setGrouping(7);
    EXPECT_EQ(defaults.stringValue(key(keys::paletteGroupingMode)), "week");
    defaults.setValue(key(keys::paletteGroupingMode), "day");
    EXPECT_TRUE(pane.groupByDayButton()->isChecked());

    pane.groupingToggle()->click();
    EXPECT_FALSE(preferences.paletteGrouping());
    // The day button stays the chosen one but can no longer be used, because its mode has no
    // effect while grouping is off.
    EXPECT_FALSE(pane.groupByDayButton()->isEnabled());

    pane.showTimeToggle()->click();
    EXPECT_TRUE(preferences.paletteDateTimeSetting().isShowingTime);
    // The toggle's title and a button's title are read as one sentence, so changing either wording
    // affects both.
    EXPECT_EQ(pane.groupingToggle()->text() + " " + pane.groupByYearButton()->text(), "Group entries by year");
    // The tooltip has a no-break space between the time and AM; an ordinary space in the expected
    // text would not match.
    EXPECT_THAT(pane.enforce24HourTimeToggle()->toolTip().toStdString(), ::testing::HasSubstr("00:00\u00a0AM"));
}

// ---- Profile pictures --------------------------------------------------------------------------------------

class FakeContacts final : public ContactsAccess {
public:
    // The tests change status directly to play a permission changed outside the pane.
    Status status = Status::notDetermined;
    std::optional<bool> answer = true; // none: the request fails
    int requests = 0;

    Status authorizationStatus() const override { return status; }
    QCoro::Task<bool> requestAccess() override {
        // Counted before the outcome is decided, so a request that fails is counted too.
        ++requests;
        if (!answer) {
            // The co_return below makes this function a coroutine, so the exception is kept in the
            // task and reaches whoever awaits it, not the caller of requestAccess.
            throw std::runtime_error("the contacts service is gone");
        }
        // A refusal leaves the status undetermined, not denied, so the pane can offer the request
        // again.
        status = *answer ? Status::authorized : Status::notDetermined;
        co_return *answer;
    }
};

class ProfilePane : public testing::SettingsFixture {
protected:
    // Registered before a test builds its pane, so an invalidation posted during construction
    // would be counted as well.
    ProfilePane() {
        host::NotificationCenter::defaultCenter().addObserver(
            std::string(ProfilePreferencesViewController::contactsAccessDidInvalidateNotification), &observer,
            [this](const host::Notification&) { ++invalidations; });
    }
    FakeContacts contacts;
    QObject observer;
    int invalidations = 0;
};

TEST_F(ProfilePane, ShowsEachContactsPermission) {
    using Status = ContactsAccess::Status;
    struct Case {
        Status status;
        const char* image;
        bool buttonEnabled;
        const char* text;
    };
    // Denied and restricted share an image but not the button's state: after a denial the click
    // still opens an explanation, while a restricted permission leaves nothing to click for.
    const Case cases[] = {
        {Status::notDetermined, "StatusNone", true, "Awaiting permission"},
        {Status::restricted, "StatusUnavailable", false, "Restricted access"},
        {Status::denied, "StatusUnavailable", true, "Access denied"},
        {Status::authorized, "StatusAvailable", false, "Access granted"},
    };
    for (const auto& c : cases) {
        contacts.status = c.status;
        // A new pane for each case, because the permission is read when the pane is built.
        ProfilePreferencesViewController pane(defaults, contacts);
        EXPECT_EQ(pane.contactsAccessStatusImageName(), c.image) << c.text;
        EXPECT_EQ(pane.allowContactsAccessButton()->isEnabled(), c.buttonEnabled) << c.text;
        EXPECT_EQ(pane.contactsAccessDescriptionField()->text(), c.text);
        // Another status leaves what is shown.
        contacts.status = Status::unknown;
        // Unknown has no text or image of its own, so the pane keeps the last known status on show
        // instead of clearing it.
        pane.updateContactsAccessStatus();
        EXPECT_EQ(pane.contactsAccessDescriptionField()->text(), c.text);
    }
    // This platform has no contacts: the request cannot be made.
    ProfilePreferencesViewController platform(defaults);
    EXPECT_FALSE(platform.allowContactsAccessButton()->isEnabled());
}

TEST_F(ProfilePane, AGrantedRequestRefreshesAndInvalidatesOnce) {
    ProfilePreferencesViewController pane(defaults, contacts);
    pane.allowContactsAccessButton()->click();
    // Lets any part of the request that waits in the event queue finish before the results are
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(contacts.requests, 1);
    EXPECT_EQ(pane.contactsAccessDescriptionField()->text(), "Access granted");
    EXPECT_EQ(pane.contactsAccessStatusImageName(), "StatusAvailable");
    EXPECT_FALSE(pane.allowContactsAccessButton()->isEnabled());
    // Exactly one notification: none would leave observers with old contact data, and a second
    // would make them refresh for nothing.
    EXPECT_EQ(invalidations, 1);
}

TEST_F(ProfilePane, ARefusedOrFailedRequestChangesNothing) {
    // false is a refusal; the empty optional makes the fake throw. Both must end the same way, and
    // the exception must not escape from the pane.
    for (const std::optional<bool> answer : {std::optional(false), std::optional<bool>()}) {
        contacts.status = ContactsAccess::Status::notDetermined;
        contacts.answer = answer;
        ProfilePreferencesViewController pane(defaults, contacts);
        pane.requestContactsAccess();
        QApplication::processEvents();
        EXPECT_EQ(pane.contactsAccessDescriptionField()->text(), "Awaiting permission");
        EXPECT_TRUE(pane.allowContactsAccessButton()->isEnabled());
    }
    // Both rounds really made their request, so the unchanged pane is not the result of a request
    // that was skipped.
    EXPECT_EQ(contacts.requests, 2);
    EXPECT_EQ(invalidations, 0);
}

TEST_F(ProfilePane, ADeniedPermissionIsExplainedAndReadAgainAfterwards) {
    contacts.status = ContactsAccess::Status::denied;
    QWidget window;
    // Inside a window that owns it, so that the alert can be found among the window's children.
    auto* pane = new ProfilePreferencesViewController(defaults, contacts, &window);
    window.show();
    pane->allowContactsAccessButton()->click();
    // A denied permission is not requested again; the click opens the alert instead.
    EXPECT_EQ(contacts.requests, 0);
    auto* alert = window.findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Glyphs cannot access your contacts");
    // The path through the system's settings is written with no-break spaces, so the expected text
    // needs them too.
    EXPECT_THAT(alert->informativeText().toStdString(), ::testing::HasSubstr("Privacy\u00a0&\u00a0Security\u00a0→ "));
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);

    // Set while the alert is still open, so the new text can appear only if the pane reads the
    // permission again after the alert closes.
    contacts.status = ContactsAccess::Status::authorized; // changed in the system's settings meanwhile
    alert->accept();
    QApplication::processEvents();
    EXPECT_EQ(pane->contactsAccessDescriptionField()->text(), "Access granted");
    // Only the text and the status are refreshed on this path; the notification belongs to a
    // request that was granted.
    EXPECT_EQ(invalidations, 0);
}

TEST_F(ProfilePane, SourcesAndPicturesEditTheirKeys) {
    ProfilePreferencesViewController pane(defaults, contacts);
    std::vector<QUrl> opened;
    // Collects the addresses instead of opening them, so the clicks start no browser during the
    // test.
    pane.setUrlOpener([&](const QUrl& url) { opened.push_back(url); });
    pane.githubAccessInfoLink()->click();
    pane.gravatarAccessInfoLink()->click();
    // An ASSERT, because both entries are read by index below.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].scheme(), "https");
    EXPECT_EQ(opened[1].scheme(), "https");

    // Access to both services has to be switched on by the user; the first of them is checked here
    // to be off at the start.
    EXPECT_FALSE(pane.githubAccessToggle()->isChecked());
    pane.githubAccessToggle()->click();
    EXPECT_TRUE(preferences.allowAccessingGitHub());
    pane.gravatarAccessToggle()->click();
    EXPECT_TRUE(preferences.allowAccessingGravatar());

    EXPECT_EQ(pane.imageSizePicker()->currentText(), "Small");
    // The tags are mapped to enum values: 1 is the large size here, and 2 in the style picker
    // below is the colour-coded style.
    choose(pane.imageSizePicker(), 1);
    EXPECT_EQ(preferences.paletteProfilePicturesSize(), ProfilePicture::Size::large);
    choose(pane.imageStylePicker(), 2);
    EXPECT_EQ(preferences.paletteProfilePicturesImageStyle(), ProfilePicture::ImageStyle::colorCoded);
    EXPECT_TRUE(pane.showProfilePicturesToggle()->isChecked());
    // A separate setting from showing the pictures at all, which is on by default as checked just
    // above.
    pane.showProfilePicturesOnlyInCaseOfMultipleCollaboratorsToggle()->click();
    EXPECT_TRUE(defaults.boolValue(key(keys::paletteIsShowingProfilePicturesOnlyInCaseOfMultipleCollaborators)));
    EXPECT_THAT(pane.gravatarAccessDescription()->text().toStdString(), ::testing::HasSubstr("Automattic\u00a0Inc."));
    EXPECT_THAT(pane.gravatarAccessDescription()->text().toStdString(),
                ::testing::HasSubstr("sends email addresses in a hashed form to the service"));
}

// ---- Status ------------------------------------------------------------------------------------------------

class StatusPane : public testing::SettingsFixture {};

TEST_F(StatusPane, SwitchesTheIndicators) {
    StatusPreferencesViewController pane(defaults);
    EXPECT_EQ(pane.windowTitle(), "Status");
    EXPECT_EQ(pane.statusIndicatorsAddedExampleLabel()->text(), "added glyph");
    EXPECT_TRUE(pane.showStatusIndicatorsInFontViewToggle()->isChecked());
    // Both indicators start switched on. The click must clear the font view's setting and leave
    // the edit view's alone.
    pane.showStatusIndicatorsInFontViewToggle()->click();
    EXPECT_FALSE(preferences.showStatusIndicatorsInFontView());
    EXPECT_TRUE(preferences.showStatusIndicatorsInEditView());
    // The other toggle is changed through the store, which checks that the open pane follows it
    // without a click.
    defaults.setValue(key(keys::showStatusIndicatorsInEditView), false);
    EXPECT_FALSE(pane.showStatusIndicatorsInEditViewToggle()->isChecked());
}

} // namespace
} // namespace quorvel
