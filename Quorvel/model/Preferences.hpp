#pragma once

// The one settings object: every setting read from the user defaults, combined where several keys meet, and
// published again whenever one of its keys changes. It never writes the defaults.

#include "Quorvel/model/Appearance.hpp"
#include "Quorvel/model/ComparisonTheme.hpp"
#include "Quorvel/model/GraphQL.hpp"
#include "Quorvel/model/LayerAlignment.hpp"
#include "Quorvel/model/OutlineDiffItemIndentation.hpp"
#include "Quorvel/model/PaletteSettings.hpp"

#include <QColor>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel {

class ApplicationAppearance;
class UserDefaults;

class Preferences : public QObject {
    Q_OBJECT

public:
    /// Reads every source at once; follows `defaults` and `appearance` from then on (main thread).
    Preferences(UserDefaults& defaults, ApplicationAppearance& appearance, QObject* parent = nullptr);
    ~Preferences() override;

    /// Registers the defaults of every setting with the standard store; runs once per process.
    static void registerDefaults();
    /// Every key with a registered default and that default, in the form the store keeps it.
    static QVariantMap defaultsTable();
    /// The instance over the standard store, created on first use (after registerDefaults()).
    static Preferences& shared();

    std::uint64_t paletteHeight() const { return paletteHeight_; }
    RowSpacing paletteRowSpacing() const { return paletteRowSpacing_; }
    std::int64_t paletteSubjectLineLimit() const { return paletteSubjectLineLimit_; }
    Grouping paletteGroupingMode() const { return paletteGroupingMode_; }
    std::optional<Grouping> paletteGrouping() const { return paletteGrouping_; }
    ProfilePicture::ImageStyle paletteProfilePicturesImageStyle() const { return paletteProfilePicturesImageStyle_; }
    ProfilePicture::Size paletteProfilePicturesSize() const { return paletteProfilePicturesSize_; }
    DateTimeSetting paletteDateTimeSetting() const { return paletteDateTimeSetting_; }
    std::optional<RecordFormat> paletteRecordFormat() const { return paletteRecordFormat_; }
    std::optional<SectionFormat> paletteSectionFormat() const { return paletteSectionFormat_; }
    std::optional<TableFormat> paletteTableFormat() const { return paletteTableFormat_; }
    std::optional<PaletteViewColorLabelOption> paletteColorLabelAnnotation() const {
        return paletteColorLabelAnnotation_;
    }
    Appearance editViewAppearance() const { return editViewAppearance_; }
    bool compareActiveLayerOnly() const { return compareActiveLayerOnly_; }
    QColor addedSectionColor() const { return addedSection_.value; }
    QColor deletedSectionColor() const { return deletedSection_.value; }
    QColor unchangedSectionColor() const { return unchangedSection_.value; }
    QColor baseOutlineColor() const { return baseOutline_.value; }
    double baseOutlineThickness() const { return baseOutlineThickness_; }
    ComparisonTheme::Outline::Style baseOutlineStyle() const { return baseOutlineStyle_; }
    QColor compOutlineColor() const { return compOutline_.value; }
    double compOutlineThickness() const { return compOutlineThickness_; }
    ComparisonTheme::Outline::Style compOutlineStyle() const { return compOutlineStyle_; }
    QColor foregroundColor() const { return foreground_.value; }
    QColor canvasColor() const { return canvas_.value; }
    QColor canvasBackgroundColor() const { return canvasBackground_.value; }
    QColor cornerNodeColor() const { return cornerNode_.value; }
    QColor smoothNodeColor() const { return smoothNode_.value; }
    LayoutAlignment defaultLayoutAlignment() const { return defaultLayoutAlignment_; }
    LayoutAnchor defaultLayoutAlignmentAnchor() const { return defaultLayoutAlignmentAnchor_; }
    ToolTrigger comparisonToolTrigger() const { return comparisonToolTrigger_; }
    bool allowAccessingGitHub() const { return allowAccessingGitHub_; }
    bool allowAccessingGravatar() const { return allowAccessingGravatar_; }
    bool showStatusIndicatorsInFontView() const { return showStatusIndicatorsInFontView_; }
    bool showStatusIndicatorsInEditView() const { return showStatusIndicatorsInEditView_; }
    double outlineDiffRowHeight() const { return outlineDiffRowHeight_; }
    double outlineDiffIndentSize() const { return outlineDiffIndentSize_; }
    OutlineDiffItemIndentation outlineDiffIndentValue() const { return outlineDiffIndentValue_; }
    bool gitDiscardChangeAlertSuppression() const { return gitDiscardChangeAlertSuppression_; }
    QSet<QString> visibleReporters() const { return visibleReporters_; }

    /// The user's GitHub access token, read on demand and never published or logged; none when unset.
    std::optional<GraphQL::BearerToken> gitHubAccessToken() const;
    /// Profile pictures may be looked up at GitHub: allowed by the user and a token is set.
    bool gitHubLookupEnabled() const;

    // Assembled from the fields above for the views that draw comparisons.
    ComparisonTheme comparisonTheme() const;
    EditorTheme editorTheme() const;

Q_SIGNALS:
    // Each is emitted after the new value is stored, also when it equals the previous one.
    void paletteHeightDidChange(std::uint64_t value);
    void paletteRowSpacingDidChange(const quorvel::RowSpacing& value);
    void paletteSubjectLineLimitDidChange(std::int64_t value);
    void paletteGroupingModeDidChange(quorvel::Grouping value);
    void paletteGroupingDidChange(const std::optional<quorvel::Grouping>& value);
    void paletteProfilePicturesImageStyleDidChange(quorvel::ProfilePicture::ImageStyle value);
    void paletteProfilePicturesSizeDidChange(quorvel::ProfilePicture::Size value);
    void paletteDateTimeSettingDidChange(const quorvel::DateTimeSetting& value);
    void paletteRecordFormatDidChange(const std::optional<quorvel::RecordFormat>& value);
    void paletteSectionFormatDidChange(const std::optional<quorvel::SectionFormat>& value);
    void paletteTableFormatDidChange(const std::optional<quorvel::TableFormat>& value);
    void paletteColorLabelAnnotationDidChange(const std::optional<quorvel::PaletteViewColorLabelOption>& value);
    void editViewAppearanceDidChange(quorvel::Appearance value);
    void compareActiveLayerOnlyDidChange(bool value);
    void addedSectionColorDidChange(const QColor& value);
    void deletedSectionColorDidChange(const QColor& value);
    void unchangedSectionColorDidChange(const QColor& value);
    void baseOutlineColorDidChange(const QColor& value);
    void baseOutlineThicknessDidChange(double value);
    void baseOutlineStyleDidChange(quorvel::ComparisonTheme::Outline::Style value);
    void compOutlineColorDidChange(const QColor& value);
    void compOutlineThicknessDidChange(double value);
    void compOutlineStyleDidChange(quorvel::ComparisonTheme::Outline::Style value);
    void foregroundColorDidChange(const QColor& value);
    void canvasColorDidChange(const QColor& value);
    void canvasBackgroundColorDidChange(const QColor& value);
    void cornerNodeColorDidChange(const QColor& value);
    void smoothNodeColorDidChange(const QColor& value);
    void defaultLayoutAlignmentDidChange(const quorvel::LayoutAlignment& value);
    void defaultLayoutAlignmentAnchorDidChange(quorvel::LayoutAnchor value);
    void comparisonToolTriggerDidChange(const quorvel::ToolTrigger& value);
    void allowAccessingGitHubDidChange(bool value);
    void allowAccessingGravatarDidChange(bool value);
    void showStatusIndicatorsInFontViewDidChange(bool value);
    void showStatusIndicatorsInEditViewDidChange(bool value);
    void outlineDiffRowHeightDidChange(double value);
    void outlineDiffIndentSizeDidChange(double value);
    void outlineDiffIndentValueDidChange(quorvel::OutlineDiffItemIndentation value);
    void gitDiscardChangeAlertSuppressionDidChange(bool value);
    void visibleReportersDidChange(const QSet<QString>& value);

private:
    // A comparison colour: the latest colour of each key; published once both keys have delivered one.
    struct ColorPair {
        QString lightKey;
        QString darkKey;
        std::optional<QColor> light;
        std::optional<QColor> dark;
        QColor value;
    };
    // A host colour: the latest reading of each key (none counts as a reading) with per-appearance fallbacks.
    struct HostColor {
        QString lightKey;
        QString darkKey;
        QColor lightFallback;
        QColor darkFallback;
        std::optional<QColor> light;
        std::optional<QColor> dark;
        QColor value;
    };

    // The settings table: each stored setting once, with its default, its decoding and (for a setting read on its
    // own) the field and signal it publishes through. Defined beside the constructor, its one reader.
    template <class Visitor> static void visitSettings(Visitor&& visit);

    void on(std::string_view key, std::function<void()> reader);
    void keyDidChange(const QString& key);
    void readAppearance();
    void readColorKey(ColorPair& pair, bool dark, void (Preferences::*signal)(const QColor&));
    void publishColor(ColorPair& pair, void (Preferences::*signal)(const QColor&));
    void publishHostColor(HostColor& color, void (Preferences::*signal)(const QColor&));
    void publishGrouping();
    void publishTableFormat();
    void publishSectionFormat();
    void publishDefaultLayoutAlignment();
    void publishAppearanceDependents();

    UserDefaults& defaults_;
    ApplicationAppearance& appearance_;
    // Settings of the table hold their defaults from the constructor on; the rest are combined here.
    std::unordered_map<std::string, std::vector<std::function<void()>>> readers_;

    std::uint64_t paletteHeight_{};
    RowSpacing paletteRowSpacing_{};
    std::int64_t paletteSubjectLineLimit_{};
    Grouping paletteGroupingMode_{};
    bool paletteGroupingEnabled_ = true;
    std::optional<Grouping> paletteGrouping_ = Grouping::month;
    ProfilePicture::ImageStyle paletteProfilePicturesImageStyle_{};
    ProfilePicture::Size paletteProfilePicturesSize_{};
    DateTimeSetting paletteDateTimeSetting_;
    std::optional<RecordFormat> paletteRecordFormat_;
    std::optional<SectionFormat> paletteSectionFormat_;
    std::optional<TableFormat> paletteTableFormat_;
    std::optional<PaletteViewColorLabelOption> paletteColorLabelAnnotation_;
    bool applicationIsDark_ = false;
    bool hostEditViewDarkMode_ = false;
    Appearance editViewAppearance_ = Appearance::light;
    bool compareActiveLayerOnly_{};
    ColorPair addedSection_;
    ColorPair deletedSection_;
    ColorPair unchangedSection_;
    ColorPair baseOutline_;
    double baseOutlineThickness_{};
    ComparisonTheme::Outline::Style baseOutlineStyle_{};
    ColorPair compOutline_;
    double compOutlineThickness_{};
    ComparisonTheme::Outline::Style compOutlineStyle_{};
    HostColor foreground_;
    HostColor canvas_;
    HostColor canvasBackground_;
    HostColor cornerNode_;
    HostColor smoothNode_;
    bool defaultLayerAlignmentEnabled_ = false;
    bool anchorDelivered_ = false;
    LayoutAlignment defaultLayoutAlignment_ = LayoutAlignment::coordinates();
    LayoutAnchor defaultLayoutAlignmentAnchor_ = LayoutAnchor::leading;
    ToolTrigger comparisonToolTrigger_{"d", 0};
    bool allowAccessingGitHub_{};
    bool allowAccessingGravatar_{};
    bool showStatusIndicatorsInFontView_{};
    bool showStatusIndicatorsInEditView_{};
    double outlineDiffRowHeight_{};
    double outlineDiffIndentSize_{};
    OutlineDiffItemIndentation outlineDiffIndentValue_{};
    bool gitDiscardChangeAlertSuppression_{};
    QSet<QString> visibleReporters_;
};

} // namespace quorvel
