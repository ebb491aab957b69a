/*
 * Builds the pane's widgets and keeps them in step with the alignment the session holds for the
 * current layer. A click writes a new alignment to the session or to the user defaults;
 * reflectActiveLayerAlignment() then reads the result back, so the controls show what is in force
 * and not merely what was pressed. Reflecting or choosing an alignment needs a tool with an edit
 * view controller, comparison info with a base layer, and a session that is still alive; lacking
 * one of them, both return early. The layer list is rebuilt from scratch at each refresh.
 */
#include "Quorvel/comparison/ComparisonInspector.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "Quorvel/comparison/ComparisonLogging.hpp"
#include "Quorvel/comparison/ComparisonStrings.hpp"
#include "Quorvel/comparison/ComparisonTool.hpp"
#include "Quorvel/comparison/InspectorActionButtonCell.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/restoration/RestorationInfo.hpp"
#include "Quorvel/restoration/RestorationPopover.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"

namespace quorvel {
namespace {

// Extra data of each row: the layer id, by which refresh() finds the compared row, and the
// indentation level, which IndentingDelegate reads.
constexpr int layerIdRole = Qt::UserRole;
constexpr int indentationRole = Qt::UserRole + 1;

QString inspectorText(std::string_view key) {
    return QString::fromStdString(comparison::strings::text(comparison::strings::comparisonInspector(), key));
}

/// The title, a line feed and the description of an alignment ("alignment.left").
QString segmentToolTip(std::string_view name) {
    // For "alignment.left" the two keys looked up are "alignment.left.title" and
    // "alignment.left.description".
    const std::string key(name);
    return inspectorText(key + ".title") + QLatin1Char('\n') + inspectorText(key + ".description");
}

QIcon assetIcon(Assets::ImageName name) {
    return QIcon(QPixmap::fromImage(Assets::image(name, 20)));
}

Assets::ImageName offsetImage(LayoutEdge edge) {
    using Assets::ImageName;
    switch (edge) {
    case LayoutEdge::minX:
        return ImageName::layerAlignmentOffsetMeasurementFromLeft;
    case LayoutEdge::midX:
        return ImageName::layerAlignmentOffsetMeasurementLeftRight;
    case LayoutEdge::maxX:
        return ImageName::layerAlignmentOffsetMeasurementFromRight;
    case LayoutEdge::minY:
        return ImageName::layerAlignmentOffsetMeasurementFromBottom;
    case LayoutEdge::midY:
        return ImageName::layerAlignmentOffsetMeasurementTopBottom;
    case LayoutEdge::maxY:
        break;
    }
    // maxY breaks out of the switch to this return, which also gives a result for a value outside
    // the enumerators.
    return ImageName::layerAlignmentOffsetMeasurementFromTop;
}

/// The option of a segment tag; none for a tag no segment has.
std::optional<LayoutAlignment> optionOfTag(int tag) {
    // The button group's checkedId() is -1 when no segment is checked; that ends in the default
    // case, and selectAlignmentOption() then does nothing.
    switch (tag) {
    case 0:
        return LayoutAlignment::coordinates();
    case 1:
        return LayoutAlignment::anchor(LayoutAnchor::leading);
    case 2:
        return LayoutAlignment::anchor(LayoutAnchor::center);
    case 3:
        return LayoutAlignment::anchor(LayoutAnchor::trailing);
    default:
        return std::nullopt;
    }
}

// The inverse of optionOfTag(). The sum holds only while LayoutAnchor numbers leading, center and
// trailing 0, 1 and 2: center must give 1 + 1 = 2. No anchor gives 0, the tag of the segment
// without alignment.
int tagOf(std::optional<LayoutAnchor> anchor) {
    return anchor ? int(*anchor) + 1 : 0;
}

/// Indents the layers that are not master layers under the masters in the pop-up's list.
class IndentingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Works on a copy of the option and moves only the left edge, so a row keeps its right edge:
    // level 1 starts 14 pixels further in, level 0 stays where it is.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem indented(option);
        indented.rect.adjust(14 * index.data(indentationRole).toInt(), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

} // namespace

// The pane is created without a parent and is deleted in the destructor; the controls are its
// children and go with it. The button group is no widget, so it belongs to the inspector itself.
ComparisonInspector::ComparisonInspector()
    : view_(new QWidget), layerPicker_(new QComboBox(view_)), restoreButton_(new InspectorActionButtonCell({}, view_)),
      alignmentControl_(new QWidget(view_)), layoutAlignmentPicker_(new QButtonGroup(this)),
      layerAlignmentOffsetButton_(new QToolButton(view_)) {
    view_->setObjectName(QStringLiteral("ComparisonInspector"));
    auto* layout = new QHBoxLayout(view_);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(layerPicker_, 1);
    layout->addWidget(restoreButton_);
    auto* segmentsLayout = new QHBoxLayout(alignmentControl_);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        auto* segment = new QToolButton(alignmentControl_);
        segment->setCheckable(true);
        segment->setAutoRaise(true);
        segments_[std::size_t(i)] = segment;
        // The id equals the position only until setUpSegments() gives segments 1 and 3 their tags,
        // so a clicked segment is identified by id and not by index.
        layoutAlignmentPicker_->addButton(segment, i);
        segmentsLayout->addWidget(segment);
    }
    layoutAlignmentPicker_->setExclusive(true);
    layout->addWidget(alignmentControl_);
    layerAlignmentOffsetButton_->setCheckable(true);
    layerAlignmentOffsetButton_->setAutoRaise(true);
    layout->addWidget(layerAlignmentOffsetButton_);
    layerPicker_->setItemDelegate(new IndentingDelegate(layerPicker_));

    // Fixed texts; segments 1 and 3 follow the writing direction at each reflection.
    restoreButton_->setText(inspectorText("restore.button.continuation"));
    // The catalogue has no images for the none and centre segments.
    segments_[0]->setText(QStringLiteral("\u2013"));
    segments_[0]->setToolTip(segmentToolTip("alignment.none"));
    segments_[2]->setText(QStringLiteral("\u2194"));
    segments_[2]->setToolTip(segmentToolTip("alignment.center"));

    // Pointing at the alignment controls previews the offset's measuring line.
    alignmentControl_->installEventFilter(this);
    layerAlignmentOffsetButton_->installEventFilter(this);

    // A changed default can change what a glyph without its own alignment shows, so the controls
    // are read again.
    connect(&Preferences::shared(), &Preferences::defaultLayoutAlignmentDidChange, this,
            [this] { reflectActiveLayerAlignment(); });
    // idClicked comes from clicks but not from setChecked(), so reflecting an alignment does not
    // choose it again. It also comes when the checked segment is clicked, which is how the option
    // already in force can be dropped.
    connect(layoutAlignmentPicker_, &QButtonGroup::idClicked, this,
            [this] { selectAlignmentOption(QGuiApplication::keyboardModifiers()); });
    connect(layerAlignmentOffsetButton_, &QToolButton::clicked, this, [this] { toggleLayerAlignmentOffsetTracking(); });
    connect(restoreButton_, &QPushButton::clicked, this, [this] { showRestorationPopover(); });
    // The compared layer is always the one matching the current layer: another choice is taken back at once.
    connect(layerPicker_, &QComboBox::activated, this, [this] { refresh(); });
}

// view_ is a guarded pointer: if a parent widget has already deleted the pane, it is null and the
// delete does nothing.
ComparisonInspector::~ComparisonInspector() {
    delete view_; // also while an edit tab shows it
}

ComparisonTool* ComparisonInspector::comparisonTool() const {
    return comparisonTool_;
}

void ComparisonInspector::setComparisonTool(ComparisonTool* tool) {
    comparisonTool_ = tool;
}

void ComparisonInspector::redisplay() const {
    if (comparisonTool_) {
        comparisonTool_->redisplay();
    }
}

// MARK: Refreshing

void ComparisonInspector::refresh() {
    reflectActiveLayerAlignment();
    // Without a comparison the pop-up keeps the rows it had.
    if (!layerComparisonInfo_) {
        return;
    }
    auto* model = new QStandardItemModel(layerPicker_);
    for (const auto& layer : core::cachedSortedLayers(*layerComparisonInfo_->compGlyph())) {
        auto* item = new QStandardItem(QString::fromStdString(layer->nameUI()));
        QFont font = layerPicker_->font();
        font.setWeight(layer->isMasterLayer() || layer->isSpecialLayer() || layer->isAnyColorLayer() ? QFont::DemiBold
                                                                                                     : QFont::Normal);
        item->setFont(font);
        item->setData(QString::fromStdString(layer->layerId()), layerIdRole);
        // The level depends on isMasterLayer() alone, so a special or colour layer that is not a
        // master is semibold and still indented.
        item->setData(layer->isMasterLayer() ? 0 : 1, indentationRole);
        item->setEditable(false);
        model->appendRow(item);
    }
    layerPicker_->setModel(model); // deletes the previous model, which it owned
    const QString compared = QString::fromStdString(layerComparisonInfo_->compLayer()->layerId());
    // Rows are matched by layer id, since two layers may show the same name. setCurrentIndex()
    // does not emit activated, so this selection does not start another refresh. If no id matches,
    // the selection stays as setModel() left it.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->item(row)->data(layerIdRole).toString() == compared) {
            layerPicker_->setCurrentIndex(row);
            break;
        }
    }
}

void ComparisonInspector::setUpSegments(LayoutDirection direction) {
    using Assets::ImageName;
    // These two names go by position: segment 1 is always the left or top one, segment 3 the right
    // or bottom one. In right-to-left text the variable called leading therefore holds the segment
    // that gets the trailing tag.
    QToolButton* leading = segments_[1];
    QToolButton* trailing = segments_[3];
    if (direction == LayoutDirection::topToBottomLeftToRight) {
        leading->setToolTip(segmentToolTip("alignment.top"));
        leading->setIcon(assetIcon(ImageName::alignmentTop));
        trailing->setToolTip(segmentToolTip("alignment.bottom"));
        trailing->setIcon(assetIcon(ImageName::alignmentBottom));
    } else {
        leading->setToolTip(segmentToolTip("alignment.left"));
        leading->setIcon(assetIcon(ImageName::alignmentLeft));
        trailing->setToolTip(segmentToolTip("alignment.right"));
        trailing->setIcon(assetIcon(ImageName::alignmentRight));
    }
    // The left segment is the leading edge but in right-to-left text.
    const bool rightToLeft = direction == LayoutDirection::rightToLeftTopToBottom;
    // Both segments briefly share an id when the tags change places, so no lookup by id may come
    // between these two calls.
    layoutAlignmentPicker_->setId(leading, rightToLeft ? 3 : 1);
    layoutAlignmentPicker_->setId(trailing, rightToLeft ? 1 : 3);
    latestLayoutDirection_ = direction;
}

void ComparisonInspector::reflectActiveLayerAlignment() {
    auto* controller = comparisonTool_ ? comparisonTool_->editViewController() : nullptr;
    if (!controller) {
        qCCritical(log::comparisonInspector) << "reflect active layer alignment: no edit view controller";
        return;
    }
    if (!layerComparisonInfo_) {
        qCCritical(log::comparisonInspector) << "reflect active layer alignment: no layer comparison info";
        return;
    }
    // The info holds the session weakly; the lock keeps it alive until the function returns.
    const auto session = layerComparisonInfo_->comparison.session.lock();
    const auto& layer = layerComparisonInfo_->comparison.baseLayer;
    if (!session || !layer) {
        return;
    }
    const LayerAlignment alignment = session->layerAlignment(*layer);
    const auto anchor = alignment.anchor();
    const auto direction = layoutDirectionFromWritingDirection(controller->writingDirection());
    // Must run before the lookup by tag below, which depends on the ids set here. In right-to-left
    // text a leading anchor has tag 1, and that now finds segment 3, the right one. The stored
    // direction starts empty, so the first reflection sets the segments up in any case.
    if (direction != latestLayoutDirection_) {
        setUpSegments(direction);
    }
    if (auto* segment = layoutAlignmentPicker_->button(tagOf(anchor))) {
        segment->setChecked(true);
    }
    const bool isOffset = !alignment.isLayout();
    const bool tracking = comparisonTool_->isTrackingLayerAlignmentOffset();
    // The click has already flipped the toggle; this puts it back to the real state. It stays
    // pressed for a stored offset even when tracking is off, and the tool tip puts the stored
    // offset before tracking.
    layerAlignmentOffsetButton_->setChecked(isOffset || tracking);
    layerAlignmentOffsetButton_->setToolTip(inspectorText(isOffset   ? "alignment-offset.stop.description"
                                                          : tracking ? "alignment-offset.none.description"
                                                                     : "alignment-offset.start.description"));
    // The picture shows the edge the offset is measured from; without an anchor the leading edge
    // stands in.
    layerAlignmentOffsetButton_->setIcon(
        assetIcon(offsetImage(edge(direction, anchor.value_or(LayoutAnchor::leading)))));
}

// MARK: Choosing

void ComparisonInspector::selectAlignmentOption(Qt::KeyboardModifiers modifiers) {
    auto* controller = comparisonTool_ ? comparisonTool_->editViewController() : nullptr;
    if (!controller) {
        qCCritical(log::comparisonInspector) << "select alignment option: no edit view controller";
        return;
    }
    if (!layerComparisonInfo_) {
        qCCritical(log::comparisonInspector) << "select alignment option: no layer comparison info";
        return;
    }
    const auto session = layerComparisonInfo_->comparison.session.lock();
    const auto& layer = layerComparisonInfo_->comparison.baseLayer;
    // By the time idClicked arrives the group has already checked the new segment, so this is the
    // option just chosen.
    const auto option = optionOfTag(layoutAlignmentPicker_->checkedId());
    if (!session || !layer || !option) {
        return;
    }
    const bool tracking = comparisonTool_->isTrackingLayerAlignmentOffset();
    if (modifiers & Qt::AltModifier) {
        // The default of every glyph without an alignment of its own; this glyph joins them.
        auto& defaults = UserDefaults::standard();
        // With Option held, the centre segment stores its anchor and turns the default on. The
        // segment without alignment has no anchor, so it only turns the default off and the anchor
        // stored earlier remains.
        if (const auto anchor = option->anchor()) {
            defaults.setValue(QString::fromUtf8(keys::comparisonDefaultLayoutAlignmentAnchor),
                              QString::fromUtf8(rawValue(*anchor)));
        }
        defaults.setValue(QString::fromUtf8(keys::comparisonDefaultLayerAlignmentEnabled), !option->isCoordinates());
        session->setLayerAlignment(std::nullopt, *layer, tracking);
    } else if (const LayerAlignment current = session->layerAlignment(*layer);
               current == LayerAlignment::layout(*option)) {
        // The option in force: back to the default.
        session->setLayerAlignment(std::nullopt, *layer, tracking);
    } else {
        // An offset survives a change of anchor: 30 from the leading edge becomes 30 from the
        // centre. Without an offset, or when no alignment is chosen, the plain option is used.
        const auto offset = current.offsetValue();
        const LayerAlignment chosen = offset && option->anchor() ? LayerAlignment::offset(*offset, *option->anchor())
                                                                 : LayerAlignment::layout(*option);
        // Choosing an anchor leaves tracking as it is. Choosing no alignment ends it, after both
        // session calls are made.
        if (!option->isCoordinates()) {
            session->setLayerAlignment(chosen, *layer, tracking);
        } else {
            session->setLayerAlignment(std::nullopt, *layer, true);
            session->setLayerAlignment(chosen, *layer, false);
            comparisonTool_->endLayerAlignmentOffsetTracking();
        }
    }
    redisplay();
    // The clicked segment need not be the result: clicking centre while it is in force drops the
    // glyph's own alignment, and if the default is leading, the check moves there.
    reflectActiveLayerAlignment();
}

void ComparisonInspector::toggleLayerAlignmentOffsetTracking() {
    if (!comparisonTool_) {
        return;
    }
    // A checkable button changes state before it emits clicked, so this is the wanted state, not
    // the former one.
    if (layerAlignmentOffsetButton_->isChecked()) {
        comparisonTool_->beginLayerAlignmentOffsetTracking();
    } else {
        // Tracking ends even when there is no comparison or session; only dropping the stored
        // offset needs them.
        comparisonTool_->endLayerAlignmentOffsetTracking();
        const auto session = layerComparisonInfo_ ? layerComparisonInfo_->comparison.session.lock() : nullptr;
        // The conditional yields a temporary pointer, which this reference keeps alive to the end
        // of the block.
        const auto& layer = layerComparisonInfo_ ? layerComparisonInfo_->comparison.baseLayer : nullptr;
        if (session && layer) {
            // The anchor stays, the offset goes. A glyph that follows the default keeps following it.
            const LayerAlignment current = session->layerAlignment(*layer);
            // An offset of 30 from the centre becomes plain centre alignment.
            if (!current.isLayout()) {
                session->setLayerAlignment(LayerAlignment::layout(LayoutAlignment::anchor(current.offsetAnchor())),
                                           *layer, false);
            }
        }
    }
    reflectActiveLayerAlignment();
}

// MARK: Restoring

void ComparisonInspector::showRestorationPopover() {
    const auto info = layerComparisonInfo_ ? layerComparisonInfo_->restorationInfo() : nullptr;
    if (!info) {
        systemBeep();
        return;
    }
    auto* controller = comparisonTool_ ? comparisonTool_->editViewController() : nullptr;
    // Without an edit view controller the popover gets a null graphic view. The returned
    // controller is kept in a guarded pointer, so it reads as null once it is destroyed.
    restorationController_ =
        RestorationPopover::showPopover(info, controller ? controller->graphicView() : nullptr, restoreButton_);
    QWidget* popover = restorationController_ ? restorationController_->presentingPopover() : nullptr;
    if (!popover) {
        return;
    }
    // The filter is installed once for each popover widget, so that its Hide event can release the
    // button's pressed look. If the former popover was destroyed, the guarded pointer is null and
    // the new one is taken up here.
    if (popover != restorationPopover_) {
        restorationPopover_ = popover;
        popover->installEventFilter(this);
    }
    // The button looks pressed while the popover is open.
    restoreButton_->setHighlightLocked(popover->isVisible());
}

// MARK: Events

bool ComparisonInspector::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == restorationPopover_ && type == QEvent::Hide) {
        restoreButton_->setHighlightLocked(false);
    } else if ((watched == alignmentControl_ || watched == layerAlignmentOffsetButton_) &&
               (type == QEvent::Enter || type == QEvent::Leave)) {
        // Moving from one segment to the next sends no Leave to the widget around them, so the
        // preview stays on until the pointer leaves the whole control.
        if (comparisonTool_) {
            comparisonTool_->setPreviewingQuickLookLayerAlignmentOffset(type == QEvent::Enter);
        }
    }
    // The base class decides whether the event is consumed; the cases above only react to it.
    return host::GSInspectorViewController::eventFilter(watched, event);
}

} // namespace quorvel
