/*
 * Gives the settings table, the readers and the change handling one shared spelling of the stored
 * names. The string is what counts: altering it cuts the plug-in off from values already saved
 * under the old one, while the constant's own name can change freely. Colours come as a light and
 * a dark key, and several other keys also make sense only together, as noted below. The constants
 * are views of string literals, so they stay valid for the whole run.
 */
#pragma once

// Names of the user-defaults keys the plug-in reads: its own (registered and not) and the host application's.

#include <string_view>

namespace quorvel::keys {

// A number below zero stored here reads as zero.
inline constexpr std::string_view paletteHeight = "QuorvelPaletteHeight";
// Read together with the width below: a change of either key rebuilds all the fonts of a row.
inline constexpr std::string_view paletteFontSize = "QuorvelPaletteFontSize";
inline constexpr std::string_view paletteFontWidth = "QuorvelPaletteFontWidth";
// Stored as text, not as a number; a text that names no spacing reads as normal.
inline constexpr std::string_view paletteRowSpacing = "QuorvelPaletteRowSpacing";
inline constexpr std::string_view paletteGroupingEnabled = "QuorvelPaletteGroupingEnabled";
// Keeps its value while grouping is switched off, so switching it on again restores the last mode.
inline constexpr std::string_view paletteGroupingMode = "QuorvelPaletteGroupingMode";
// The next two keys belong to this one: the three are read as a single date/time setting.
inline constexpr std::string_view paletteShowDate = "QuorvelPaletteShowDate";
inline constexpr std::string_view paletteShowTime = "QuorvelPaletteShowTime";
inline constexpr std::string_view paletteEnforce24HourTime = "QuorvelPaletteEnforce24HourTime";
inline constexpr std::string_view paletteSubjectLineLimit = "QuorvelPaletteSubjectLineLimit";
inline constexpr std::string_view paletteIsShowingProfilePictures = "QuorvelPaletteIsShowingProfilePictures";
inline constexpr std::string_view paletteIsShowingProfilePicturesOnlyInCaseOfMultipleCollaborators =
    "QuorvelPaletteIsShowingProfilePicturesOnlyInCaseOfMultipleCollaborators";
inline constexpr std::string_view paletteProfilePicturesImageStyle = "QuorvelPaletteProfilePicturesImageStyle";
// An integer that may be negative, since small is stored as -1.
inline constexpr std::string_view paletteProfilePicturesSize = "QuorvelPaletteProfilePicturesSize";
inline constexpr std::string_view comparisonActiveLayerOnly = "QuorvelComparisonActiveLayerOnly";
// A section or outline colour is published only after both its light and its dark key have given a
// colour.
inline constexpr std::string_view addedSectionLightColor = "QuorvelAddedSectionLightColor";
inline constexpr std::string_view addedSectionDarkColor = "QuorvelAddedSectionDarkColor";
inline constexpr std::string_view deletedSectionLightColor = "QuorvelDeletedSectionLightColor";
inline constexpr std::string_view deletedSectionDarkColor = "QuorvelDeletedSectionDarkColor";
inline constexpr std::string_view unchangedSectionLightColor = "QuorvelUnchangedSectionLightColor";
inline constexpr std::string_view unchangedSectionDarkColor = "QuorvelUnchangedSectionDarkColor";
inline constexpr std::string_view baseOutlineLightColor = "QuorvelBaseOutlineLightColor";
inline constexpr std::string_view baseOutlineDarkColor = "QuorvelBaseOutlineDarkColor";
inline constexpr std::string_view baseOutlineThickness = "QuorvelBaseOutlineThickness";
inline constexpr std::string_view baseOutlineStyle = "QuorvelBaseOutlineStyle";
inline constexpr std::string_view compOutlineLightColor = "QuorvelCompOutlineLightColor";
inline constexpr std::string_view compOutlineDarkColor = "QuorvelCompOutlineDarkColor";
inline constexpr std::string_view compOutlineThickness = "QuorvelCompOutlineThickness";
inline constexpr std::string_view compOutlineStyle = "QuorvelCompOutlineStyle";
// Decides whether the anchor under the next key is used; when off, layers are aligned by
// coordinates.
inline constexpr std::string_view comparisonDefaultLayerAlignmentEnabled =
    "QuorvelComparisonDefaultLayerAlignmentEnabled";
inline constexpr std::string_view comparisonDefaultLayoutAlignmentAnchor =
    "QuorvelComparisonDefaultLayoutAlignmentAnchor";
inline constexpr std::string_view comparisonToolTriggerKey = "QuorvelComparisonToolTriggerKey";
inline constexpr std::string_view restoreComponentsShowRestorationDetails =
    "QuorvelRestoreComponentsShowRestorationDetails";
// A bit mask that is read together with the trigger key; it has no effect of its own while that
// key has no text.
inline constexpr std::string_view comparisonToolTemporaryTriggerModifierFlags =
    "QuorvelComparisonToolTemporaryTriggerModifierFlags";
inline constexpr std::string_view allowAccessingGitHub = "QuorvelAllowAccessingGitHub";
inline constexpr std::string_view allowAccessingGravatar = "QuorvelAllowAccessingGravatar";
inline constexpr std::string_view showStatusIndicatorsInFontView = "QuorvelShowStatusIndicatorsInFontView";
inline constexpr std::string_view showStatusIndicatorsInEditView = "QuorvelShowStatusIndicatorsInEditView";
inline constexpr std::string_view outlineDiffRowHeight = "QuorvelOutlineDiffRowHeight";
inline constexpr std::string_view outlineDiffIndentSize = "QuorvelOutlineDiffIndentSize";
inline constexpr std::string_view outlineDiffIndentValue = "QuorvelOutlineDiffIndentValue";
inline constexpr std::string_view gitDiscardChangeAlertSuppression = "QuorvelGitDiscardChangeAlertSuppression";

// Read but not registered.
inline constexpr std::string_view paletteColorLabelAnnotation = "QuorvelPaletteColorLabelAnnotation";
/// The access token of the GitHub lookup of profile pictures: empty (absent) means the lookup is off.
inline constexpr std::string_view gitHubAccessToken = "QuorvelGitHubAccessToken";

// The host application's keys; the plug-in never writes them.
inline constexpr std::string_view hostEditViewDarkMode = "GSEditViewDarkMode";
// No default is registered for the host's colours. Where one is missing, a fixed fallback for the
// appearance concerned takes its place.
inline constexpr std::string_view hostColorForeground = "GSColorForeground";
inline constexpr std::string_view hostColorForegroundDark = "GSColorForegroundDark";
inline constexpr std::string_view hostColorCanvas = "GSColorCanvas";
inline constexpr std::string_view hostColorCanvasDark = "GSColorCanvasDark";
inline constexpr std::string_view hostColorBackgroundCanvas = "GSColorBackgroundCanvas";
inline constexpr std::string_view hostColorBackgroundCanvasDark = "GSColorBackgroundCanvasDark";
inline constexpr std::string_view hostColorNodeCorner = "GSColorNodeCorner";
inline constexpr std::string_view hostColorNodeCornerDark = "GSColorNodeCornerDark";
inline constexpr std::string_view hostColorNodeSmooth = "GSColorNodeSmooth";
inline constexpr std::string_view hostColorNodeSmoothDark = "GSColorNodeSmoothDark";
// A list of strings that is read into a set, so order and repeats do not matter.
inline constexpr std::string_view hostVisibleReporters = "visibleReporters";

} // namespace quorvel::keys
