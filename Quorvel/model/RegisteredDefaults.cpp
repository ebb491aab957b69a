#include "Quorvel/model/RegisteredDefaults.hpp"

#include "Quorvel/model/AssetColors.hpp"
#include "Quorvel/model/ColorCoding.hpp"
#include "Quorvel/model/ComparisonTheme.hpp"
#include "Quorvel/model/LayerAlignment.hpp"
#include "Quorvel/model/OutlineDiffItemIndentation.hpp"
#include "Quorvel/model/PaletteSettings.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/UserDefaults.hpp"

namespace quorvel {

namespace {

QVariantMap buildTable() {
    using Style = ComparisonTheme::Outline::Style;
    QVariantMap table;
    auto set = [&](std::string_view key, QVariant value) { table.insert(toQString(key), std::move(value)); };
    auto raw = [](auto enumeration) { return QVariant(static_cast<qint64>(enumeration)); };
    auto text = [](std::string_view value) { return QVariant(toQString(value)); };
    auto color = [](const QColor& value) { return QVariant(encodeColor(value)); };

    set(keys::paletteHeight, QVariant(qulonglong(150)));
    set(keys::paletteFontSize, 12.0);
    set(keys::paletteFontWidth, QVariant(qint64(90)));
    set(keys::paletteRowSpacing, text(RowSpacing::normal().rawValue()));
    set(keys::paletteGroupingEnabled, true);
    set(keys::paletteGroupingMode, text(rawValue(Grouping::month)));
    set(keys::paletteShowDate, true);
    set(keys::paletteShowTime, false);
    set(keys::paletteEnforce24HourTime, true);
    set(keys::paletteSubjectLineLimit, QVariant(qint64(0)));
    set(keys::paletteIsShowingProfilePictures, true);
    set(keys::paletteIsShowingProfilePicturesOnlyInCaseOfMultipleCollaborators, false);
    set(keys::paletteProfilePicturesImageStyle, raw(ProfilePicture::ImageStyle::normal));
    set(keys::paletteProfilePicturesSize, raw(ProfilePicture::Size::small));
    set(keys::comparisonActiveLayerOnly, false);
    set(keys::addedSectionLightColor, color(AssetColors::addedSection()));
    set(keys::addedSectionDarkColor, color(AssetColors::addedSection()));
    set(keys::deletedSectionLightColor, color(AssetColors::deletedSection()));
    set(keys::deletedSectionDarkColor, color(AssetColors::deletedSection()));
    set(keys::unchangedSectionLightColor, color(AssetColors::unchangedSection()));
    set(keys::unchangedSectionDarkColor, color(AssetColors::unchangedSection()));
    set(keys::baseOutlineLightColor, color(AssetColors::baseOutline()));
    set(keys::baseOutlineDarkColor, color(AssetColors::baseOutline()));
    set(keys::baseOutlineThickness, 0.5);
    set(keys::baseOutlineStyle, raw(Style::solid));
    set(keys::compOutlineLightColor, color(AssetColors::compOutline()));
    set(keys::compOutlineDarkColor, color(AssetColors::compOutline()));
    set(keys::compOutlineThickness, 0.5);
    set(keys::compOutlineStyle, raw(Style::dashed));
    set(keys::comparisonDefaultLayerAlignmentEnabled, false);
    set(keys::comparisonDefaultLayoutAlignmentAnchor, text(rawValue(LayoutAnchor::leading)));
    set(keys::comparisonToolTriggerKey, text("d"));
    set(keys::restoreComponentsShowRestorationDetails, true);
    set(keys::comparisonToolTemporaryTriggerModifierFlags, QVariant(qulonglong(0)));
    set(keys::allowAccessingGitHub, false);
    set(keys::allowAccessingGravatar, false);
    set(keys::showStatusIndicatorsInFontView, true);
    set(keys::showStatusIndicatorsInEditView, true);
    set(keys::outlineDiffRowHeight, 22.0);
    set(keys::outlineDiffIndentSize, 12.0);
    set(keys::outlineDiffIndentValue, raw(OutlineDiffItemIndentation::reduced));
    set(keys::gitDiscardChangeAlertSuppression, false);
    return table;
}

} // namespace

const QVariantMap& registeredDefaults() {
    static const QVariantMap table = buildTable();
    return table;
}

void registerDefaults(UserDefaults& defaults) {
    defaults.registerDefaults(registeredDefaults());
}

} // namespace quorvel
