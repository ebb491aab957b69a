/*
 * Paints the comparison behind the layers the host hands over and follows the modifier keys while
 * it is active. Activation installs an application-wide event filter; the filter sets
 * isAlternativeMode_ and asks for a repaint, and the repaint reads the mode through
 * currentTheme(). Each drawing call finds its session anew from the layer's glyph and font, so no
 * session is kept between calls. Deactivation must follow activation to remove the filter and
 * clear the mode; the destructor removes a filter still in place.
 */
#include "Quorvel/comparison/Reporter.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include "Quorvel/comparison/ComparisonDrawing.hpp"
#include "Quorvel/comparison/ComparisonStrings.hpp"
#include "Quorvel/comparison/EditViewSupport.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/Precondition.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel {
namespace {

// A layer without a glyph, or a glyph without a font, gives no session, which the callers treat as
// nothing to compare.
std::shared_ptr<core::Session> sessionOfLayer(const host::GSLayer& layer) {
    const auto glyph = layer.glyph();
    const auto font = glyph ? glyph->font() : nullptr;
    return font ? core::sessionOfFont(*font) : nullptr;
}

// The tool draws the comparison itself while it is current.
bool comparisonToolIsCurrent(const core::Session& session) {
    auto* selected = session.selectedToolInstance();
    // The null test comes first because two missing tools would otherwise compare equal and
    // silence the reporter.
    return selected && selected == session.comparisonTool();
}

} // namespace

Reporter::Reporter() = default;

Reporter::~Reporter() {
    // The application object may already be gone when the reporter is destroyed at exit, hence the
    // test of qApp.
    if (monitoring_ && qApp) {
        qApp->removeEventFilter(this);
    }
}

std::string Reporter::title() const {
    return comparison::strings::text(comparison::strings::main(), "Quorvel");
}

QKeySequence Reporter::keyEquivalent() const {
    return QKeySequence(Qt::ControlModifier | Qt::Key_L);
}

void Reporter::willActivate() {
    QUORVEL_ASSERT_MAIN_THREAD();
    // A second activation without a deactivation takes the filter out before installing it, which
    // also puts it in front of filters installed since.
    if (monitoring_) {
        qApp->removeEventFilter(this);
    }
    qApp->installEventFilter(this);
    monitoring_ = true;
}

void Reporter::willDeactivate() {
    QUORVEL_ASSERT_MAIN_THREAD();
    if (monitoring_) {
        qApp->removeEventFilter(this);
        monitoring_ = false;
    }
    // Once the filter is gone the release of Shift goes unseen, so the mode is cleared here.
    // Otherwise the next activation would start with the sides swapped.
    if (isAlternativeMode_) {
        isAlternativeMode_ = false;
        redisplay();
    }
}

// Sees the events of the whole application, so the type is tested before anything else. One key
// press can pass through several objects; comparing with the current mode lets only the first of
// them trigger a repaint. An event that yields no modifiers leaves the mode as it is.
bool Reporter::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        QUORVEL_ASSERT_MAIN_THREAD();
        if (const auto modifiers = comparison::modifiersAfter(*static_cast<QKeyEvent*>(event))) {
            const bool alternative = comparison::isAlternativeModifiers(*modifiers);
            if (alternative != isAlternativeMode_) {
                isAlternativeMode_ = alternative;
                redisplay();
            }
        }
    }
    // The reporter never swallows an event.
    return QObject::eventFilter(watched, event);
}

// One instance serves all windows, so every edit view of every open document is asked to repaint.
// Documents without a window controller are skipped. update() only schedules the painting.
void Reporter::redisplay() {
    for (const auto& document : host::GSApplication::shared().fontDocuments()) {
        if (auto* window = document->windowController()) {
            for (auto* editView : window->editViewControllers()) {
                editView->graphicView()->update();
            }
        }
    }
}

ComparisonTheme Reporter::currentTheme() const {
    return comparisonTheme(Preferences::shared(), isAlternativeMode_, false);
}

// The counterpart of drawComparisonLayer for an inactive layer: true exactly where that method
// would return without drawing. The conditions of the two must change together, or a layer ends up
// with two outlines or with none.
bool Reporter::needsExtraMainOutlineDrawingForInactiveLayer(const host::GSLayer& layer) {
    QUORVEL_ASSERT_MAIN_THREAD();
    const auto session = sessionOfLayer(layer);
    if (!session || comparisonToolIsCurrent(*session) ||
        !session->comparisonInfo(comparison::sharedLayer(layer)).first) {
        return true;
    }
    return Preferences::shared().compareActiveLayerOnly();
}

void Reporter::drawBackgroundForLayer(QPainter& painter, const host::GSLayer& layer, const host::GSGraphicView& view) {
    drawComparisonLayer(painter, layer, true, view);
}

void Reporter::drawBackgroundForInactiveLayer(QPainter& painter, const host::GSLayer& layer,
                                              const host::GSGraphicView& view) {
    drawComparisonLayer(painter, layer, false, view);
}

void Reporter::drawComparisonLayer(QPainter& painter, const host::GSLayer& layer, bool active,
                                   const host::GSGraphicView& view) {
    QUORVEL_ASSERT_MAIN_THREAD();
    // The preference holds back inactive layers only; the active one is still compared.
    if (!active && Preferences::shared().compareActiveLayerOnly()) {
        return;
    }
    const auto session = sessionOfLayer(layer);
    if (!session || comparisonToolIsCurrent(*session)) {
        return;
    }
    const auto info = session->comparisonInfo(comparison::sharedLayer(layer)).first;
    if (!info) {
        return;
    }
    const auto direction = layoutDirectionFromWritingDirection(view.controller().writingDirection());
    // Only a repaint is asked of the view, once an outline is finished.
    const auto prepared =
        prepareComparison(*info, *comparison::sharedLayer(layer), session->layerAlignment(layer), direction,
                          [view = QPointer<QWidget>(const_cast<host::GSGraphicView*>(&view))] {
                              // The callback can run after the view has been closed; the QPointer
                              // is null by then and the repaint is dropped.
                              if (view) {
                                  view->update();
                              }
                          });
    // The comparison is empty when the version lacks the glyph, and the base is then drawn alone.
    // The scale keeps outline bands equally wide on screen at any zoom.
    drawComparisonSections(painter, prepared.base, prepared.comparison, currentTheme(), view.scale());
}

} // namespace quorvel
