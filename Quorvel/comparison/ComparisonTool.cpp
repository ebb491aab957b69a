/*
 * Draws the layers of the edit view against their counterparts in the session's active version and
 * handles the input that goes with it. Activation installs an application-wide key filter and
 * subscribes to the drawing preferences; deactivation undoes both and clears the temporary modes.
 * The filter sets two flags, the alternative mode and the hand mode, which the theme, cursor,
 * mouse handling and metrics read, so a change of either is followed by a redraw. Mouse input goes
 * to the hand while its mode is on and otherwise to offset tracking, whose unfinished alignment
 * replaces the stored one for the active layer during painting.
 */
#include "Quorvel/comparison/ComparisonTool.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include "Quorvel/comparison/ComparisonDrawing.hpp"
#include "Quorvel/comparison/ComparisonInspector.hpp"
#include "Quorvel/comparison/ComparisonStrings.hpp"
#include "Quorvel/comparison/EditViewSupport.hpp"
#include "Quorvel/comparison/LayerAlignmentOffsetTracking.hpp"
#include "Quorvel/comparison/LayerComparisonInfo.hpp"
#include "Quorvel/comparison/OffsetIndicator.hpp"
#include "Quorvel/comparison/RestoreShortcutCommands.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/restoration/RestorationInfo.hpp"
#include "Quorvel/restoration/RestoreMenuActions.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/Precondition.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel {
namespace {

// One hook shared by all tool instances, since each document window has its own tool. Being local
// to the function, it is created on first use and does not depend on the order in which static
// objects are initialized.
Hook<const ComparisonTool::RecordActions>& recordActions() {
    static Hook<const ComparisonTool::RecordActions> hook;
    return hook;
}

class ComparisonToolClass final : public core::ComparisonToolRecognizer {
public:
    bool isComparisonTool(const host::GlyphsPathPlugin& tool) const override {
        // The pointer form of the cast gives null for any other tool, where a reference cast would
        // throw.
        return dynamic_cast<const ComparisonTool*>(&tool) != nullptr;
    }
};

// A padlock drawn in the 15 × 15 rectangle, standing in for the host's lock image.
void drawPadlock(QPainter& painter, const QRectF& rect) {
    const QColor blue(40, 110, 220);
    QPen shackle(blue, rect.width() * 0.14);
    painter.setPen(shackle);
    painter.setBrush(Qt::NoBrush);
    const QRectF arc(rect.left() + rect.width() * 0.25, rect.top() + rect.height() * 0.06, rect.width() * 0.5,
                     rect.height() * 0.6);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so 180
    // * 16 draws the upper half of the ellipse.
    painter.drawArc(arc, 0, 180 * 16);
    // The legs run from the middle of the arc's rectangle into the body. At a size of 15 they end
    // at 7.5 while the body starts at 6.75, and the body, painted afterwards, covers their ends.
    painter.drawLine(QPointF(arc.left(), arc.center().y()), QPointF(arc.left(), rect.top() + rect.height() * 0.5));
    painter.drawLine(QPointF(arc.right(), arc.center().y()), QPointF(arc.right(), rect.top() + rect.height() * 0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawRoundedRect(QRectF(rect.left() + rect.width() * 0.12, rect.top() + rect.height() * 0.45,
                                   rect.width() * 0.76, rect.height() * 0.55),
                            1.5, 1.5);
}

} // namespace

// The tracking object receives a reference to a tool that is still under construction. Members
// declared after offsetTracking_, such as the message, do not exist yet, so its constructor must
// not use them.
ComparisonTool::ComparisonTool()
    : offsetTracking_(new LayerAlignmentOffsetTracking(*this)),
      lockedGlyphMessage_(QString::fromStdString(
          comparison::strings::text(comparison::strings::comparisonTool(), "locked-glyph-message"))) {}

ComparisonTool::~ComparisonTool() {
    // Covers a tool destroyed without having been deactivated; after a normal deactivation this
    // does nothing.
    removeKeyMonitor();
    for (auto& [name, inspector] : hostInspectors_) {
        // Two checks, because an entry can be empty for two reasons: the inspector was not tried
        // yet, or the guarded pointer is null, either since none was available or because the
        // widget has already been deleted elsewhere.
        if (inspector && *inspector) {
            delete inspector->data(); // also while an edit tab shows it
        }
    }
}

HookInstallation ComparisonTool::installRecordActions(std::shared_ptr<const RecordActions> actions) {
    return recordActions().install(std::move(actions));
}

std::shared_ptr<const core::ComparisonToolRecognizer> ComparisonTool::recognizer() {
    return std::make_shared<ComparisonToolClass>();
}

// MARK: Plug-in properties

std::string ComparisonTool::title() const {
    // Looked up once and kept for the whole run, unlike the triggers below, which follow the
    // preferences.
    static const std::string title = comparison::strings::text(comparison::strings::main(), "Quorvel");
    return title;
}

std::string ComparisonTool::trigger() const {
    return Preferences::shared().comparisonToolTrigger().activationKey;
}

std::uint64_t ComparisonTool::tempTrigger() const {
    return Preferences::shared().comparisonToolTrigger().temporaryActivationModifierFlags;
}

QIcon ComparisonTool::toolBarIcon() const {
    // Two overlapping squares: the current layer and the version's.
    static const QIcon icon = [] {
        // A pixmap needs a running GUI application, so the icon is painted on the first call and
        // not when the program loads. The squares cover 5 to 20 and 12 to 27 in both directions
        // and so share an area of 8 by 8.
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 2));
        painter.setBrush(QColor(0, 0, 0, 60));
        painter.drawRect(QRectF(5, 5, 15, 15));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::black, 2, Qt::DashLine));
        painter.drawRect(QRectF(12, 12, 15, 15));
        // Painting has to end before the pixmap is copied into the icon, since a pixmap should not
        // be shared while a painter is active on it.
        painter.end();
        QIcon made(pixmap);
        return made;
    }();
    return icon;
}

bool ComparisonTool::willSelectTempTool(std::string_view toolClassName) {
    return toolClassName != "GlyphsToolSelect" && toolClassName != "GlyphsToolHand";
}

// MARK: Activation and keys

void ComparisonTool::willActivate() {
    QUORVEL_ASSERT_MAIN_THREAD();
    RestoreShortcutCommands::registerOnce();
    // A second activation without a deactivation in between starts afresh, here for the key filter
    // and below for the subscriptions.
    removeKeyMonitor();
    // Installed on the application, the filter sees key events before the focused widget does. It
    // therefore also sees keys meant for other widgets and has to sort them out itself.
    qApp->installEventFilter(this);
    monitoring_ = true;
    // Without this, connections left from an earlier activation would stay beside the new ones and
    // each change would ask for several redraws.
    for (const auto& connection : settingsSubscriptions_) {
        disconnect(connection);
    }
    settingsSubscriptions_.clear();
    // Any change of what the drawing reads redraws the edit view.
    auto& preferences = Preferences::shared();
    // The lambda holds a bare pointer to the tool. That works because the tool is also the context
    // object of each connection, so Qt drops the connections when the tool is destroyed.
    const auto redraw = [this] { redisplay(); };
    settingsSubscriptions_ = {
        connect(&preferences, &Preferences::compareActiveLayerOnlyDidChange, this, redraw),
        connect(&preferences, &Preferences::addedSectionColorDidChange, this, redraw),
        connect(&preferences, &Preferences::deletedSectionColorDidChange, this, redraw),
        connect(&preferences, &Preferences::unchangedSectionColorDidChange, this, redraw),
        connect(&preferences, &Preferences::baseOutlineColorDidChange, this, redraw),
        connect(&preferences, &Preferences::baseOutlineThicknessDidChange, this, redraw),
        connect(&preferences, &Preferences::baseOutlineStyleDidChange, this, redraw),
        connect(&preferences, &Preferences::compOutlineColorDidChange, this, redraw),
        connect(&preferences, &Preferences::compOutlineThicknessDidChange, this, redraw),
        connect(&preferences, &Preferences::compOutlineStyleDidChange, this, redraw),
        connect(&preferences, &Preferences::defaultLayoutAlignmentDidChange, this, redraw),
    };
    redisplay();
}

void ComparisonTool::willDeactivate() {
    QUORVEL_ASSERT_MAIN_THREAD();
    removeKeyMonitor();
    // With the filter removed, the release of Space no longer arrives here, so the hand mode has
    // to be ended explicitly. This comes before updateCursor, which picks the cursor from these
    // flags.
    isHandToolMode_ = false;
    resetDrag();
    updateCursor();
    redisplay();
    // A release of Shift would be missed in the same way. Going through the setter also refreshes
    // the inspector if the mode was on.
    setAlternativeMode(false);
    // Tracking needs this tool's mouse and Escape: left on, it would outlive the tool with its preview.
    if (isTrackingLayerAlignmentOffset()) {
        endLayerAlignmentOffsetTracking();
    }
    for (const auto& connection : settingsSubscriptions_) {
        disconnect(connection);
    }
    settingsSubscriptions_.clear();
}

void ComparisonTool::removeKeyMonitor() {
    // The flag makes repeated calls harmless, which activation, deactivation and destruction rely
    // on.
    if (monitoring_) {
        qApp->removeEventFilter(this);
        monitoring_ = false;
    }
}

bool ComparisonTool::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return QObject::eventFilter(watched, event);
    }
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space) {
        // The alternative mode follows the modifiers wherever the focus is, while Space below
        // depends on it. The event itself is passed on in either case.
        if (const auto modifiers = comparison::modifiersAfter(*key)) {
            setAlternativeMode(comparison::isAlternativeModifiers(*modifiers));
        }
        return false;
    }
    // Space works as usual anywhere but in the edit view, a text field's space among others.
    auto* controller = editViewController();
    if (!controller || QApplication::focusWidget() != controller->graphicView()) {
        return false;
    }
    isHandToolMode_ = type == QEvent::KeyPress; // repeats keep it on
    // Auto-repeated presses come through here too and drop a drag in progress. mouseDragged then
    // starts a new one from the current point and scroll position, so the line continues without a
    // jump.
    resetDrag();
    updateCursor();
    redisplay();
    // Consumes the event, so that the edit view does not also handle the space.
    return true;
}

void ComparisonTool::setAlternativeMode(bool on) {
    // The filter calls this for ordinary key events as well, so an unchanged mode must not cost a
    // redraw and an inspector update each time.
    if (on == isAlternativeMode_) {
        return;
    }
    isAlternativeMode_ = on;
    redisplay();
    updateInspector();
}

void ComparisonTool::redisplay() const {
    if (auto* controller = editViewController()) {
        // Only schedules a paint. Qt merges several requests made before the next paint, so
        // callers may ask freely.
        controller->graphicView()->update();
    }
}

void ComparisonTool::updateInspector() const {
    if (auto* controller = editViewController()) {
        controller->updateInspector();
    }
}

void ComparisonTool::updateCursor() const {
    auto* controller = editViewController();
    if (!controller) {
        return;
    }
    auto* view = controller->graphicView();
    // The order matters: dragging happens within the hand mode, so it is tested first, and both
    // hands take precedence over the cross of a running offset tracking.
    if (isHandToolDragging_) {
        view->setCursor(Qt::ClosedHandCursor);
    } else if (isHandToolMode_) {
        view->setCursor(Qt::OpenHandCursor);
    } else if (offsetTracking_->isTracking()) {
        view->setCursor(Qt::CrossCursor);
    } else {
        view->unsetCursor();
    }
}

// MARK: Mouse

void ComparisonTool::resetDrag() {
    // The start point and the scroll position are set together in beginHandToolDragging and
    // cleared together here; mouseDragged scrolls only when it has both.
    dragStart_.reset();
    isHandToolDragging_ = false;
    handOriginPosition_.reset();
}

void ComparisonTool::beginHandToolDragging(host::GSGraphicView& view, QPointF viewPoint) {
    if (!isHandToolMode_) {
        return;
    }
    isHandToolDragging_ = true;
    dragStart_ = viewPoint;
    handOriginPosition_ = view.scrollPosition();
    updateCursor();
}

namespace {
// The tool receives font units of the active layer; the hand works in view pixels.
QPointF viewPoint(const host::GSGraphicView& view, QPointF fontPoint) {
    // Uses the transform of the active layer, because that is the layer whose units the incoming
    // points are in; another layer's transform would shift the result.
    return view.transformForLayer(view.activeIndex()).map(fontPoint);
}
} // namespace

void ComparisonTool::mouseDown(host::GSGraphicView& view, QPointF point, Qt::KeyboardModifiers) {
    if (isHandToolMode_) {
        beginHandToolDragging(view, viewPoint(view, point));
    }
}

void ComparisonTool::mouseDragged(host::GSGraphicView& view, QPointF point, Qt::KeyboardModifiers) {
    if (!isHandToolMode_) {
        return;
    }
    const QPointF location = viewPoint(view, point);
    if (!dragStart_) {
        // The button went down before Space.
        beginHandToolDragging(view, location);
    }
    // Scrolling is computed from the start of the drag and not from the previous event, so
    // rounding cannot add up. Grabbed at (100, 50) with a scroll position of (20, 0), a mouse at
    // (130, 50) gives (50, 0).
    if (handOriginPosition_ && dragStart_) {
        // The line follows the hand.
        view.scrollPoint(*handOriginPosition_ + (location - *dragStart_));
    }
}

void ComparisonTool::mouseUp(host::GSGraphicView&, QPointF, Qt::KeyboardModifiers) {
    // A release that ends a hand drag does not commit the offset, so the line can be scrolled with
    // Space while an offset is being picked.
    if (isHandToolDragging_) {
        resetDrag();
        updateCursor();
    } else if (offsetTracking_->isTracking()) {
        offsetTracking_->commit();
    }
}

void ComparisonTool::mouseMoved(host::GSGraphicView&, QPointF point, Qt::KeyboardModifiers) {
    if (offsetTracking_->isTracking()) {
        // The point stays in the active layer's font units here; only the hand and the hit test
        // need view pixels.
        offsetTracking_->updateTrackingPoint(point);
    }
}

bool ComparisonTool::cancelOperation() {
    if (!offsetTracking_->isTracking()) {
        // False reports that there was nothing to cancel. When tracking runs it is ended without a
        // commit, in contrast to a mouse release.
        return false;
    }
    offsetTracking_->end();
    return true;
}

// MARK: Offset tracking

bool ComparisonTool::isTrackingLayerAlignmentOffset() const {
    // This and the following accessors keep no state in the tool; they pass to the tracking
    // object, which holds the tracked point and both preview switches.
    return offsetTracking_->isTracking();
}

std::optional<QPointF> ComparisonTool::layerAlignmentOffsetTrackingPoint() const {
    return offsetTracking_->trackingPoint();
}

bool ComparisonTool::isPreviewingTrackingLayerAlignmentOffset() const {
    return offsetTracking_->isPreviewingTracking();
}

void ComparisonTool::setPreviewingTrackingLayerAlignmentOffset(bool on) {
    offsetTracking_->setPreviewingTracking(on);
}

bool ComparisonTool::isPreviewingQuickLookLayerAlignmentOffset() const {
    return offsetTracking_->isPreviewingQuickLook();
}

void ComparisonTool::setPreviewingQuickLookLayerAlignmentOffset(bool on) {
    offsetTracking_->setPreviewingQuickLook(on);
}

void ComparisonTool::beginLayerAlignmentOffsetTracking() {
    offsetTracking_->begin();
}

void ComparisonTool::endLayerAlignmentOffsetTracking() {
    offsetTracking_->end();
}

bool ComparisonTool::mouseDoubleDown(host::GSGraphicView& view, QPointF point, Qt::KeyboardModifiers) {
    // In the hand mode the second press of a quick double click is another grab, and it must not
    // change the active layer.
    if (isHandToolMode_) {
        beginHandToolDragging(view, viewPoint(view, point));
        return true;
    }
    // The index is optional: a double click outside the layers leaves the active one as it is, yet
    // still counts as handled.
    if (const auto index = view.layerIndexForPoint(viewPoint(view, point))) {
        view.setActiveIndex(*index);
    }
    return true;
}

// MARK: Session and restoring

std::shared_ptr<core::Session> ComparisonTool::session() const {
    const auto* window = windowController();
    const auto* document = window ? window->document() : nullptr;
    const auto font = document ? document->font() : nullptr;
    // Each missing link above ends in null, and an absent edit view does too, so callers test only
    // the session.
    return editViewController() && font ? core::sessionOfFont(*font) : nullptr;
}

std::shared_ptr<RestorationInfo> ComparisonTool::restorationInfo() const {
    const auto* controller = editViewController();
    auto layer = controller ? controller->activeLayer() : nullptr;
    // A background without a foreground stays as the layer and goes through the same lookup.
    if (const auto background = std::dynamic_pointer_cast<host::GSBackgroundLayer>(layer)) {
        if (auto foreground = background->foreground()) {
            layer = std::move(foreground);
        }
    }
    // The explicit this is required: the local variable already hides the method of the same name
    // within its own initializer.
    const auto session = layer ? this->session() : nullptr;
    const auto info = session ? session->comparisonInfo(layer).first : nullptr;
    const auto pair = info ? LayerComparisonInfo::make(*info) : std::nullopt;
    return pair ? pair->restorationInfo() : nullptr;
}

RestoreMenuActions* ComparisonTool::restorationHandler() {
    // The guarded pointer becomes null when the handler is deleted, so a later call makes a new
    // one for the edit view of that moment.
    if (!restorationHandler_) {
        restorationHandler_ = new RestoreMenuActions(editViewController(), this);
    }
    return restorationHandler_;
}

std::vector<QAction*> ComparisonTool::defaultContextMenu(QObject* parent) {
    const auto session = this->session();
    const auto version = session ? session->activeVersion().value() : std::nullopt;
    // Without an active version the list is completely empty and does not even hold the closing
    // separator.
    if (!version) {
        return {};
    }
    std::vector<QAction*> items;
    if (const auto provider = recordActions().get()) {
        items = provider->actions(session, version->record, parent);
    }
    if (const auto info = restorationInfo()) {
        // The separator is added only between two groups, so a menu without record actions does
        // not begin with one. Like the other items it belongs to the parent; the returned list
        // owns nothing.
        if (!items.empty()) {
            auto* separator = new QAction(parent);
            separator->setSeparator(true);
            items.push_back(separator);
        }
        for (QAction* item : RestoreMenuActions::makeRestoreActions(info, restorationHandler(), parent)) {
            items.push_back(item);
        }
    }
    auto* separator = new QAction(parent);
    separator->setSeparator(true);
    items.push_back(separator);
    return items;
}

// MARK: Drawing

ComparisonTheme ComparisonTool::currentTheme() const {
    // Worked out anew at each call, which is why a change of mode or preference needs no more than
    // a redraw.
    return comparisonTheme(Preferences::shared(), isAlternativeMode_, isHandToolMode_);
}

bool ComparisonTool::drawLayer(QPainter& painter, const std::shared_ptr<host::GSLayer>& layer, bool active,
                               host::GSGraphicView& view) {
    QUORVEL_ASSERT_MAIN_THREAD();
    // Background layers are left out even when active, and inactive layers only when the
    // preference limits the comparison to the active one.
    if (!layer || (!active && Preferences::shared().compareActiveLayerOnly()) ||
        std::dynamic_pointer_cast<host::GSBackgroundLayer>(layer)) {
        return false;
    }
    const auto session = this->session();
    if (!session) {
        return false;
    }
    const auto [info, fontChanged] = session->comparisonInfo(layer);
    auto& controller = view.controller();
    if (!info) {
        // Runs during painting, so it must not repeat at each paint: once the inspector's
        // comparison is cleared the condition no longer holds.
        if (active && comparisonInspector_ && comparisonInspector_->layerComparisonInfo()) {
            // The version was deselected: its restores must leave the inspector.
            comparisonInspector_->setLayerComparisonInfo(std::nullopt);
            controller.updateInspector();
        }
        return false;
    }
    // The inspector follows the newly compared version, also the same one chosen again after none was.
    const bool inspectorLacksComparison = active && info->compGlyph && info->compLayer &&
                                          !(comparisonInspector_ && comparisonInspector_->layerComparisonInfo());
    // The second condition likewise stops holding as soon as the inspector has a comparison, which
    // keeps paints from requesting updates endlessly.
    if (fontChanged || inspectorLacksComparison) {
        controller.updateInspector();
    }
    const double scale = view.scale();
    const LayoutDirection direction = layoutDirectionFromWritingDirection(controller.writingDirection());
    LayerAlignment alignment = session->layerAlignment(*layer);
    // Replaces only the local copy for this paint. The alignment stored in the session stays as it
    // is, and inactive layers keep showing theirs.
    if (const auto tracked = active ? offsetTracking_->trackedAlignment(alignment, direction) : std::nullopt) {
        alignment = *tracked;
    }
    const auto prepared =
        prepareComparison(*info, *layer, alignment, direction, [view = QPointer<host::GSGraphicView>(&view)] {
            // The callback runs later, when the edit view may already have been closed; the
            // guarded pointer is null then and nothing happens.
            if (view) {
                view->update();
            }
        });
    if (prepared.placement) {
        // Beneath the sections.
        drawOffsetIndicator(painter, *prepared.placement, alignment, direction, view, active);
    }
    // Keeps pens, brushes and other painter state set for the sections from reaching the lock
    // symbol or whatever is painted next.
    painter.save();
    drawComparisonSections(painter, prepared.base, prepared.comparison, currentTheme(), scale);
    painter.restore();

    view.removeAllToolTips();
    if (info->baseGlyph && info->baseGlyph->locked()) {
        drawLockSymbol(painter, *layer, view);
    }
    return true;
}

void ComparisonTool::drawLockSymbol(QPainter& painter, const host::GSLayer& layer, host::GSGraphicView& view) const {
    constexpr double size = 15;
    constexpr double inset = 2;
    const auto master = layer.associatedFontMaster();
    // Without a master the box falls back to 800 above and 200 below the baseline, so the symbol
    // still has a place.
    const double ascender = master ? master->ascenderForLayer(&layer) : 800;
    const double descender = master ? master->descenderForLayer(&layer) : -200;
    // The painter is in the layer's font units with y up; the symbol is placed in view pixels, y down.
    const QTransform toView = painter.transform();
    const QPointF origin = toView.map(QPointF(0, 0));
    const QPointF topRight = toView.map(QPointF(layer.width(), ascender));
    const double descenderY = toView.map(QPointF(0, descender)).y();
    // The symbol sits in the upper right corner, inset by 2. With that corner at (300, 100) in
    // view pixels it starts at (283, 102).
    double x = topRight.x() - size - inset;
    double y = topRight.y() + inset;
    // Kept in view while the layer's box is partly scrolled away, but inside the box on the left and below.
    const QRectF visible = view.rect();
    // With the corner at 300 and the view ending at 290, the symbol would reach 298; moving it
    // left by 8 puts it at 275, flush with the view's edge. The layer's origin plus the inset is
    // the limit.
    if (visible.right() < x + size) {
        x = std::max(x - (x + size - visible.right()), origin.x() + inset);
    }
    // Moves the symbol down to the view's top edge. At y = -40 and a top of 0 it goes to 0, or
    // stays higher when the descender line plus inset would otherwise be crossed.
    if (y < visible.top()) {
        y = std::min(y + (visible.top() - y), descenderY - size - inset);
    }
    const QRectF rect(x, y, size, size);
    painter.save();
    // The rectangle is already in view pixels, so the font-unit transform must be off while
    // drawing. This also keeps the symbol the same size at every zoom; restore brings the
    // transform back.
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing);
    drawPadlock(painter, rect);
    painter.restore();
    view.addToolTipRect(rect, lockedGlyphMessage_);
}

void ComparisonTool::drawOffsetIndicator(QPainter& painter, const LayerPlacement& placement,
                                         const LayerAlignment& alignment, LayoutDirection direction,
                                         const host::GSGraphicView& view, bool isActive) const {
    // The tool's state is handed over as plain values, in the order of the fields: tracking
    // preview, quick look preview, hand mode.
    const OffsetIndicator::Switches switches{offsetTracking_->isPreviewingTracking(),
                                             offsetTracking_->isPreviewingQuickLook(), isHandToolMode_};
    // In the edit view's appearance, as the comparison's own colours are.
    const bool dark = Preferences::shared().editViewAppearance() == Appearance::dark;
    const OffsetIndicator::Colors colors{
        Assets::color(Assets::ColorName::layerAlignmentOffsetIndicatorBackground, dark),
        Assets::color(Assets::ColorName::layerAlignmentOffsetIndicatorForeground, dark)};
    OffsetIndicator::draw(painter, placement, alignment, direction, view.scale(), isActive, switches, colors);
}

bool ComparisonTool::drawMetricsForLayer(QPainter& painter, const host::GSLayer& layer, host::GSGraphicView& view) {
    // Answers true without drawing, so the metrics count as handled and the hand mode adds none to
    // its plain fill.
    if (isHandToolMode_) {
        return true;
    }
    if (!isAlternativeMode_) {
        return false;
    }
    const auto session = this->session();
    const auto info = session ? session->comparisonInfo(comparison::sharedLayer(layer)).first : nullptr;
    if (!info || !info->compLayer) {
        return false;
    }
    // In the alternative mode the sides are swapped, so the metrics come from the version's layer
    // and not from the one passed in. Without such a layer the method has answered false above.
    view.drawMetrics(painter, *info->compLayer);
    return true;
}

} // namespace quorvel
