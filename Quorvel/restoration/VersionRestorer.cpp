/*
 * Copies a glyph or layer from an older version of a font into the open font as one undo step and
 * settles what happens to the components it refers to. The asking functions first obtain a plan
 * for those components; a cancel ends there, otherwise restoreGlyph or restoreLayer runs. Both
 * work on a copy and check the plan's component glyphs before changing the open font.
 * integrateGlyph and applyComponentIntegrationPlan call each other for nested component glyphs and
 * share an IntegrationContext, so that a glyph already brought in is reused. An exception leaves
 * the RestoreStep uncommitted, and its destructor undoes the work.
 */
#include "Quorvel/restoration/VersionRestorer.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <unordered_set>

#include <QLocale>
#include <QPointer>
#include <QUuid>

#include "foundation/DebugText.hpp"

#include "Quorvel/core/ComparisonPaths.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/restoration/ComponentsRestoration.hpp"
#include "Quorvel/restoration/RestorationLogging.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSHint.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "host/UndoManager.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel {

using Strategy = ComponentIntegrationPlan::Strategy;

// MARK: - Plans

namespace {

// There is no default case, so a compiler can warn when a new strategy lacks a name. The empty
// string after the switch serves only values outside the enumeration.
const char* caseName(Strategy strategy) {
    switch (strategy) {
    case Strategy::useBaseComponentGlyph:
        return "useBaseComponentGlyph";
    case Strategy::integrateComponentGlyph:
        return "integrateComponentGlyph";
    case Strategy::integrateAsPaths:
        return "integrateAsPaths";
    }
    return "";
}

} // namespace

// An empty strategy map prints as [:], so a plan that has only a fallback reads {strategies: [:],
// fallback: integrateAsPaths}.
std::string debugDescription(const ComponentIntegrationPlan& plan) {
    std::string text = "{strategies: [";
    bool first = true;
    for (const auto& [name, strategy] : plan.strategies) {
        text += (first ? "" : ", ") + debugQuoted(name) + ": " + caseName(strategy);
        first = false;
    }
    return text + (plan.strategies.empty() ? ":" : "") + "], fallback: " + caseName(plan.fallback) + "}";
}

// 5 March 2024, 14:07 becomes "5 Mar 24 14:07" on an English system. The text has no seconds, so
// two layers named within the same minute get the same name; layers are told apart by their ids,
// not by this.
QString restorationDateText(const QDateTime& date) {
    // Day, abbreviated month, two-digit year, 24-hour time: short, and sorts the same in every locale's words.
    return QLocale::system().toString(date, QStringLiteral("d MMM yy HH:mm"));
}

namespace {

// Serves log messages only. A glyph without a name is shown by its description, so the log line is
// still usable.
std::string nameOf(const host::GSGlyph& glyph) {
    return glyph.name().value_or(glyph.description());
}

void beep() {
    host::GSApplication::shared().beep();
}

// Puts each background right after its layer: A with a background and then B gives A, A's
// background, B. The result shares the layer objects, so changes made through it reach the
// originals. The layers passed in must not be null.
std::vector<std::shared_ptr<host::GSLayer>> withBackgrounds(const std::vector<std::shared_ptr<host::GSLayer>>& layers,
                                                            bool ignoringBackgroundLayers) {
    std::vector<std::shared_ptr<host::GSLayer>> all;
    for (const auto& layer : layers) {
        all.push_back(layer);
        if (!ignoringBackgroundLayers) {
            if (std::shared_ptr<host::GSLayer> background = layer->background()) {
                all.push_back(background);
            }
        }
    }
    return all;
}

/// The glyph names a layer refers to: components, then corner components.
std::vector<std::string> referencedNames(const host::GSLayer& layer) {
    // Repeated names are kept. The callers filter them: componentGlyphNames searches its own
    // result, checkComponentGlyphs keeps a visited set.
    std::vector<std::string> names;
    for (const auto& shape : layer.shapes()) {
        if (auto component = std::dynamic_pointer_cast<host::GSComponent>(shape)) {
            if (auto name = component->componentName()) {
                names.push_back(*name);
            }
        }
    }
    for (const auto& hint : layer.hints()) {
        if (hint->isCorner() && hint->name()) {
            names.push_back(*hint->name());
        }
    }
    return names;
}

/// Undo registration off on a manager for the scope; nothing without one.
using Pause = host::UndoRegistrationPause;

/// Interface updates of a font stopped for the scope.
class InterfaceUpdatesStopped {
public:
    // Stopping and enabling must stay paired, so the class cannot be copied: a second object would
    // enable the updates a second time. Holding the font by shared pointer keeps it alive until
    // the destructor has run. A null font makes both ends do nothing.
    explicit InterfaceUpdatesStopped(std::shared_ptr<host::GSFont> font) : font_(std::move(font)) {
        if (font_) {
            font_->stopUpdateInterface();
        }
    }
    ~InterfaceUpdatesStopped() {
        if (font_) {
            font_->enableUpdateInterface();
        }
    }
    InterfaceUpdatesStopped(const InterfaceUpdatesStopped&) = delete;
    InterfaceUpdatesStopped& operator=(const InterfaceUpdatesStopped&) = delete;

private:
    std::shared_ptr<host::GSFont> font_;
};

/// Edit tabs hold layer objects: the tabs of the font's windows that show `shown` show `replacement` instead.
void showInEditViews(const host::GSFont& font, const std::shared_ptr<host::GSLayer>& shown,
                     const std::shared_ptr<host::GSLayer>& replacement) {
    for (const auto& document : host::GSApplication::shared().fontDocuments()) {
        // A document of another font yields no window, and the loop below then runs over an empty
        // list.
        auto* window = document && document->font().get() == &font ? document->windowController() : nullptr;
        for (auto* editView : window ? window->editViewControllers() : std::vector<host::GSEditViewController*>{}) {
            auto* view = editView->graphicView();
            auto layers = view->layers();
            if (std::find(layers.begin(), layers.end(), shown) == layers.end()) {
                continue;
            }
            std::replace(layers.begin(), layers.end(), shown, replacement);
            // The active index is read before the layers are set, in case setting them moves it.
            // The replacement is one for one, so the index still points to the same place in the
            // line.
            const auto active = view->activeIndex();
            view->setLayers(std::move(layers));
            view->setActiveIndex(active);
        }
    }
}

/// Undo and redo of a layer replacement turn the tabs back and forth with the layers.
void registerEditViewSwap(host::UndoManager* manager, const std::weak_ptr<host::GSFont>& font,
                          const std::shared_ptr<host::GSLayer>& shown,
                          const std::shared_ptr<host::GSLayer>& replacement) {
    // With registration off, the swap would be recorded without the layer change it belongs to, so
    // nothing is registered.
    if (!manager || !manager->isUndoRegistrationEnabled()) {
        return;
    }
    // When the closure runs it swaps the tabs and registers the opposite swap, so each undo
    // prepares its redo and the other way round. The font is held weakly, so the undo history does
    // not keep a closed font alive. The two layers are held strongly, because the tabs are
    // searched for these very objects.
    manager->registerUndo([manager, font, shown, replacement] {
        if (const auto alive = font.lock()) {
            showInEditViews(*alive, replacement, shown);
        }
        registerEditViewSwap(manager, font, replacement, shown);
    });
}

/// An edit tab as it was: its layers and the active one.
struct EditTabState {
    // The tab may be closed before an undo arrives; the guarded pointer is then null and the saved
    // state is passed over.
    QPointer<host::GSGraphicView> view;
    std::vector<std::shared_ptr<host::GSLayer>> layers;
    std::size_t activeIndex = 0;
};

// Takes a snapshot, so it has to be called before the tabs change. Edit views without a graphic
// view are left out.
std::vector<EditTabState> editTabsOf(const host::GSFont& font) {
    std::vector<EditTabState> tabs;
    for (const auto& document : host::GSApplication::shared().fontDocuments()) {
        auto* window = document && document->font().get() == &font ? document->windowController() : nullptr;
        for (auto* editView : window ? window->editViewControllers() : std::vector<host::GSEditViewController*>{}) {
            if (auto* view = editView->graphicView()) {
                tabs.push_back({view, view->layers(), view->activeIndex()});
            }
        }
    }
    return tabs;
}

/// A glyph restore's tab change is made after its step closes, so undo turns back each saved tab that now shows a
/// layer `marked` (the restored glyph's, then the ones undo put back) and redo turns it forward again.
void registerEditTabsReturn(host::UndoManager* manager, std::vector<EditTabState> saved,
                            std::function<bool(const host::GSLayer&)> marked) {
    if (!manager || !manager->isUndoRegistrationEnabled()) {
        return;
    }
    // Suppose a tab showed A B C and the restore turned it into A R O C. Undo finds the restored
    // layer R, notes A R O C for the way forward and puts A B C back. The next registration then
    // looks for A, B or C, and redo sets A R O C again.
    manager->registerUndo([manager, saved = std::move(saved), marked = std::move(marked)] {
        std::vector<EditTabState> shown;
        std::vector<const host::GSLayer*> putBack;
        // A tab that has been closed, or that no longer shows a marked layer, is left alone, so a
        // line the designer has since replaced is not overwritten.
        for (const auto& tab : saved) {
            if (!tab.view || std::none_of(tab.view->layers().begin(), tab.view->layers().end(),
                                          [&](const auto& layer) { return layer && marked(*layer); })) {
                continue;
            }
            // The present state must be noted before the next two calls overwrite it, because it
            // is what the opposite step returns to.
            shown.push_back({tab.view, tab.view->layers(), tab.view->activeIndex()});
            tab.view->setLayers(tab.layers);
            tab.view->setActiveIndex(tab.activeIndex);
            for (const auto& layer : tab.layers) {
                putBack.push_back(layer.get());
            }
        }
        // Only the tabs changed just now are carried into the opposite step. The addresses in
        // putBack are compared and never dereferenced.
        registerEditTabsReturn(manager, std::move(shown), [putBack](const host::GSLayer& layer) {
            return std::find(putBack.begin(), putBack.end(), &layer) != putBack.end();
        });
    });
}

/// One undo step of the open font for a whole restore: closed as it is, or taken back when the restore fails.
class RestoreStep {
public:
    // Without a manager, or with registration off, the pointer stays null and commit and the
    // destructor do nothing. In that case a failed restore is not taken back by this class.
    explicit RestoreStep(host::UndoManager* manager)
        : manager_(manager && manager->isUndoRegistrationEnabled() ? manager : nullptr) {
        if (manager_) {
            manager_->beginUndoGrouping();
            // An empty group is dropped when it ends: a failure before any change would then undo the step
            // before it, an edit of the designer's. The marker makes the group this step's own.
            manager_->registerUndo([] {});
        }
    }
    // Setting the pointer to null tells the destructor that the group is closed and must stay. An
    // empty name closes the step without naming it.
    void commit(const QString& actionName) {
        if (manager_) {
            if (!actionName.isEmpty()) {
                manager_->setActionName(actionName.toStdString());
            }
            manager_->endUndoGrouping();
            manager_ = nullptr;
        }
    }
    // Runs with the pointer still set when a restore returns or throws before commit. The group is
    // closed first, so that the undo takes back the whole of it.
    ~RestoreStep() {
        if (manager_) {
            // A failure: the group is undone at once, so the font is as it was.
            manager_->endUndoGrouping();
            if (manager_->canUndo()) {
                manager_->undo();
            }
        }
    }
    RestoreStep(const RestoreStep&) = delete;
    RestoreStep& operator=(const RestoreStep&) = delete;

private:
    host::UndoManager* manager_;
};

// The hook is created on first use, so it does not depend on the order in which static objects of
// different files are initialised. installPlanRequester fills it and requestPlan reads it.
Hook<VersionRestorer::PlanRequester>& planRequester() {
    static Hook<VersionRestorer::PlanRequester> hook;
    return hook;
}

QCoro::Task<PlanRequestOutcome> requestPlan(const ComponentsRestorationSubject& subject,
                                            const IntegrationThread& thread, QWidget* window) {
    // A subject that refers to no other glyph needs no decision, so neither an installed requester
    // nor the dialog is asked.
    if (subject.componentGlyphNames().empty()) {
        co_return PlanRequestOutcome{PlanRequestOutcome::Kind::notNeeded, {}};
    }
    // An installed requester takes precedence over the dialog. The local pointer lives in the
    // coroutine frame, which keeps the requester alive during the wait even if it is uninstalled
    // meanwhile. The task is a named variable for the reason given in restoreGlyphAsked.
    if (const auto requester = planRequester().get()) {
        auto asked = requester->requestPlan(subject, thread, window);
        co_return co_await std::move(asked);
    }
    auto asked = ComponentsRestoration::requestPlan(subject, thread, window);
    co_return co_await std::move(asked);
}

// The session is held weakly, so null comes back once it has ended or when it has no document. The
// question is then asked without a parent window.
QWidget* documentWindow(const RestorationInfo& info) {
    auto session = info.session.lock();
    auto document = session ? session->document() : nullptr;
    return document ? document->windowController() : nullptr;
}

// When no plan was needed the result is empty, and the restores then skip the component check and
// leave references untouched. The callers deal with a cancel before they come here.
std::optional<ComponentIntegrationPlan> planOf(const PlanRequestOutcome& outcome) {
    return outcome.kind == PlanRequestOutcome::Kind::plan ? std::optional(outcome.plan) : std::nullopt;
}

} // namespace

// MARK: - Subjects

std::vector<std::string> ComponentsRestorationSubject::componentGlyphNames() const {
    // A null glyph or layer leaves this list empty, so the subject counts as having no components.
    // Names come out once each in the order they are first met: references to a, acute and a give
    // a, acute. Backgrounds count unless the subject ignores them.
    std::vector<std::shared_ptr<host::GSLayer>> layers;
    if (const auto* glyph = std::get_if<std::shared_ptr<host::GSGlyph>>(&object)) {
        layers = *glyph ? (*glyph)->layers() : layers;
    } else if (auto layer = std::get<std::shared_ptr<host::GSLayer>>(object)) {
        layers.push_back(layer);
    }
    std::vector<std::string> names;
    for (const auto& layer : withBackgrounds(layers, ignoresBackgroundLayers)) {
        for (auto& name : referencedNames(*layer)) {
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                names.push_back(std::move(name));
            }
        }
    }
    return names;
}

HookInstallation VersionRestorer::installPlanRequester(std::shared_ptr<PlanRequester> requester) {
    return planRequester().install(std::move(requester));
}

// MARK: - Glyph restores

std::shared_ptr<host::GSGlyph> VersionRestorer::restoreGlyph(const RestorationInfo& info,
                                                             const std::optional<ComponentIntegrationPlan>& plan,
                                                             Action action) {
    const bool replacing = action == Action::glyphAsReplacement;
    const auto& baseFont = info.baseFont_;
    const auto& source = info.restorationGlyph_;
    // Checked before the step is opened, so an incomplete info changes nothing and leaves no entry
    // in the undo history. The base glyph and base layer are not required here.
    if (!baseFont || !source || !info.restorationFont_) {
        qCCritical(log::integrationCoordinator, "failed to restore glyph: incomplete restore info");
        beep();
        return nullptr;
    }
    // Null when the open font has no glyph of that name, or when restoring as an alternative. The
    // restored glyph is then added to the font instead of taking a place in its order.
    std::shared_ptr<host::GSGlyph> superseded =
        replacing ? baseFont->glyphForName(info.restorationGlyphName_) : nullptr;
    // Declared before the step and therefore destroyed after it: when a failed restore is undone,
    // interface updates are still stopped.
    InterfaceUpdatesStopped updates(baseFont);
    // The glyph of the older version stays untouched. The copy gets that version's font as its
    // parent because applyComponentIntegrationPlan skips layers whose glyph has no font.
    auto copy = source->copy();
    copy->setParent(source->font());
    const auto commitId = info.record.commit.id.description();
    qCInfo(log::integrationCoordinator,
           replacing ? "restoring glyph %s from %s" : "restoring glyph %s as alternative from %s",
           nameOf(*copy).c_str(), commitId.c_str());

    const IntegrationThread thread{info.restorationFont_, baseFont};
    GlyphStep prepare;
    GlyphStep finish;
    if (replacing) {
        // Frees the name before the copy goes into the font: the current glyph moves to a free
        // name, and the copy keeps the restored one.
        prepare = [&](const auto&, const auto& superseded) {
            if (superseded) {
                superseded->setName(baseFont->saveNameForName(info.restorationGlyphName_));
            }
        };
        // Points references that carry the superseded glyph's free name to the restored glyph. If
        // the current a was renamed a.001, then components and corner hints that name a.001 now
        // name a. This runs after the copy is in the font, and it does nothing when no glyph was
        // superseded.
        finish = [&](const auto& restored, const auto& superseded) {
            auto newName = restored->name();
            auto oldName = superseded ? superseded->name() : std::nullopt;
            if (!newName || !oldName) {
                return;
            }
            for (const auto& glyph : baseFont->allGlyphs()) {
                for (const auto& layer : glyph->layers()) {
                    for (const auto& component : layer->components()) {
                        if (component->componentName() == *oldName) {
                            component->setComponentName(*newName);
                        }
                    }
                    for (const auto& hint : layer->hints()) {
                        if (hint->isCorner() && hint->name() == *oldName) {
                            hint->setName(*newName);
                        }
                    }
                }
            }
        };
    } else {
        // An alternative leaves the current glyph alone, so the copy itself takes a free name and
        // no reference has to change.
        prepare = [&](const auto& copy, const auto&) {
            copy->setNameFast(baseFont->saveNameForName(info.restorationGlyphName_));
        };
        finish = [](const auto&, const auto&) {};
    }

    RestoreStep step(baseFont->undoManager());
    try {
        if (plan) {
            // Refused before anything changes, so that a failed restore leaves the font as it was.
            checkComponentGlyphs(withBackgrounds(copy->layers(), false), *info.restorationFont_, *plan);
        }
        // The context starts empty for each restore, so names brought in by an earlier restore
        // play no part.
        IntegrationContext context;
        integrateGlyph(copy, superseded, thread, false, context, plan, info.record.commit.id.displayCode(), prepare,
                       finish);
        // integrateGlyph returns without an exception when the copy has no name. This check turns
        // that into a failure, so the step is undone instead of committed.
        if (!baseFont->indexOfGlyph(*copy)) {
            throw std::runtime_error("the glyph was not added to the font");
        }
    } catch (const std::exception& error) {
        qCCritical(log::integrationCoordinator, "failed to restore glyph: %s", error.what());
        beep();
        return nullptr;
    }
    // Registered last: undo turns the tabs back while the restored glyph is still in the font, and redo turns
    // them forward once it is there again. The tabs are as they were before the restore: they change after it.
    registerEditTabsReturn(baseFont->undoManager(), editTabsOf(*baseFont),
                           [restored = std::weak_ptr(copy)](const host::GSLayer& layer) {
                               // A layer without a glyph is ruled out first; otherwise its null
                               // glyph would equal the null of an expired weak pointer. The
                               // reference is weak so that the undo history does not keep the
                               // restored glyph alive.
                               const auto glyph = layer.glyph();
                               return glyph && glyph == restored.lock();
                           });
    step.commit(restorationString(replacing ? "undo.restore-glyph" : "undo.restore-glyph-as-alternative"));
    return copy;
}

// The shared pointer is taken by value, so the info stays alive in the coroutine frame while the
// plan is being asked for. A null info ends quietly with a null glyph.
QCoro::Task<std::shared_ptr<host::GSGlyph>> restoreGlyphAsked(std::shared_ptr<RestorationInfo> info,
                                                              VersionRestorer::Action action) {
    if (!info) {
        co_return {};
    }
    // Named, not temporaries: the compiler's coroutines destroy temporaries of an awaited call twice.
    const ComponentsRestorationSubject subject{info->restorationGlyph_, false};
    const IntegrationThread thread{info->restorationFont_, info->baseFont_};
    QWidget* window = documentWindow(*info);
    auto outcome = co_await requestPlan(subject, thread, window);
    // Cancelling is a choice and not an error: there is no beep, no log line and no undo step.
    if (outcome.kind == PlanRequestOutcome::Kind::cancelled) {
        co_return {};
    }
    co_return VersionRestorer::restoreGlyph(*info, planOf(outcome), action);
}

QCoro::Task<std::shared_ptr<host::GSGlyph>>
VersionRestorer::restoreGlyphAsReplacement(std::shared_ptr<RestorationInfo> info) {
    return restoreGlyphAsked(std::move(info), Action::glyphAsReplacement);
}

QCoro::Task<std::shared_ptr<host::GSGlyph>>
VersionRestorer::restoreGlyphAsAlternative(std::shared_ptr<RestorationInfo> info) {
    return restoreGlyphAsked(std::move(info), Action::glyphAsAlternative);
}

// MARK: - Layer restores

std::shared_ptr<host::GSLayer> VersionRestorer::restoreLayer(const RestorationInfo& info,
                                                             const std::optional<ComponentIntegrationPlan>& plan,
                                                             Action action) {
    const auto& baseFont = info.baseFont_;
    const auto& baseGlyph = info.baseGlyph_;
    const auto& baseLayer = info.baseLayer_;
    const auto& source = info.restorationLayer_;
    if (!baseFont || !baseGlyph || !baseLayer || !source || !info.restorationFont_) {
        qCCritical(log::integrationCoordinator, "failed to restore layer: incomplete restore info");
        beep();
        return nullptr;
    }
    // The copy becomes a background itself, so its own background is neither checked nor given the
    // plan. restoreLayerAsked asks with the same setting, which keeps the question in step with
    // what is restored.
    const bool ignoringBackgrounds = action == Action::background;
    InterfaceUpdatesStopped updates(baseFont);
    // The copy points to the version's glyph as its parent without being stored in it. This gives
    // it the glyph and font that applying the plan requires, and the version keeps its layers.
    auto copy = source->copy();
    copy->setParent(source->glyph());
    const auto commitId = info.record.commit.id.description();
    const char* format = action == Action::layerAsReplacement   ? "restoring layer %s from %s"
                         : action == Action::layerAsBackupLayer ? "restoring layer %s as backup layer from %s"
                                                                : "restoring layer %s as background from %s";
    qCInfo(log::integrationCoordinator, format, copy->description().c_str(), commitId.c_str());

    RestoreStep step(baseFont->undoManager());
    try {
        {
            // Edits to the copy would reach the undo manager of the version's glyph, so that one
            // is paused. The pause ends with this block; placing the layer below works on the open
            // font and has to be recorded.
            auto versionGlyph = copy->glyph();
            Pause pause(versionGlyph ? versionGlyph->undoManager() : nullptr);
            // The backup layer is named by the date of the version it comes from. In a replacement
            // it is the current layer that becomes the backup, and it gets the present time
            // instead.
            if (action == Action::layerAsBackupLayer) {
                copy->setName(restorationDateText(info.versionDate()).toStdString());
            }
            // The restored layer joins the master of the current layer, whose id may differ from
            // the one in the older version. A background is attached to its layer and needs no
            // master of its own.
            if (action != Action::background) {
                copy->setAssociatedMasterId(baseLayer->associatedMasterId());
            }
            if (plan) {
                // The check comes before the plan is applied, because applying it can already add
                // component glyphs to the open font.
                checkComponentGlyphs(withBackgrounds({copy}, ignoringBackgrounds), *info.restorationFont_, *plan);
                IntegrationContext context;
                const IntegrationThread thread{info.restorationFont_, baseFont};
                const auto suffix = info.record.commit.id.displayCode();
                applyComponentIntegrationPlan(copy, nullptr, thread, context, suffix, *plan);
                if (!ignoringBackgrounds) {
                    // The background shares the context with its layer, so a component glyph
                    // brought in for the outlines is reused here and not added again.
                    if (std::shared_ptr<host::GSLayer> background = copy->background()) {
                        applyComponentIntegrationPlan(background, nullptr, thread, context, suffix, *plan);
                    }
                }
            }
            core::removeComparisonPathCaches(*copy);
        }
        // Placing the layer: the font model records each change for undo; the step groups them under one name.
        switch (action) {
        case Action::layerAsReplacement: {
            const auto layerId = baseLayer->layerId();
            auto current = baseGlyph->layerForId(layerId);
            if (!current) {
                // Removed since the info was made: nothing to replace, and no step to record.
                throw std::runtime_error("the glyph no longer has the layer " + layerId);
            }
            current->setName(restorationDateText(QDateTime::currentDateTime()).toStdString());
            // The restored layer takes the current layer's place and the backup comes last, so that the file keeps
            // its layout; the current layer object is now the backup, and tabs that showed it show the restored one.
            baseGlyph->setLayer(copy->copy(), layerId);
            baseGlyph->setLayer(current, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
            // The font was given a further copy of copy, so the object it now holds has to be
            // looked up before tabs can show it.
            const auto restored = baseGlyph->layerForId(layerId);
            showInEditViews(*baseFont, current, restored);
            // Registered inside the step, so one undo turns back both the layers and the tabs.
            registerEditViewSwap(baseFont->undoManager(), baseFont, current, restored);
            break;
        }
        case Action::layerAsBackupLayer:
            // A fresh id adds the layer beside the existing ones, where an id already in use would
            // replace a layer. The id is written in upper case without braces, as for the backup
            // of a replacement.
            baseGlyph->setLayer(copy->copy(),
                                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString());
            break;
        default:
            baseLayer->setBackground(copy->copy());
        }
    } catch (const std::exception& error) {
        qCCritical(log::integrationCoordinator, "failed to restore layer: %s", error.what());
        beep();
        return nullptr;
    }
    step.commit(restorationString(action == Action::layerAsReplacement   ? "undo.restore-layer"
                                  : action == Action::layerAsBackupLayer ? "undo.restore-layer-as-backup-layer"
                                                                         : "undo.restore-layer-as-background"));
    // What is returned is the prepared copy, while the font holds a copy of it, so later edits to
    // the result do not reach the font.
    return copy;
}

QCoro::Task<std::shared_ptr<host::GSLayer>> restoreLayerAsked(std::shared_ptr<RestorationInfo> info,
                                                              VersionRestorer::Action action) {
    if (!info) {
        co_return {};
    }
    const ComponentsRestorationSubject subject{info->restorationLayer_, action == VersionRestorer::Action::background};
    const IntegrationThread thread{info->restorationFont_, info->baseFont_};
    QWidget* window = documentWindow(*info);
    auto outcome = co_await requestPlan(subject, thread, window);
    // As with glyphs, a cancel ends without a message and before anything has been changed.
    if (outcome.kind == PlanRequestOutcome::Kind::cancelled) {
        co_return {};
    }
    co_return VersionRestorer::restoreLayer(*info, planOf(outcome), action);
}

QCoro::Task<std::shared_ptr<host::GSLayer>>
VersionRestorer::restoreLayerAsReplacement(std::shared_ptr<RestorationInfo> info) {
    return restoreLayerAsked(std::move(info), Action::layerAsReplacement);
}

QCoro::Task<std::shared_ptr<host::GSLayer>>
VersionRestorer::restoreLayerAsBackupLayer(std::shared_ptr<RestorationInfo> info) {
    return restoreLayerAsked(std::move(info), Action::layerAsBackupLayer);
}

QCoro::Task<std::shared_ptr<host::GSLayer>>
VersionRestorer::restoreLayerAsBackground(std::shared_ptr<RestorationInfo> info) {
    return restoreLayerAsked(std::move(info), Action::background);
}

// MARK: - Glyph integration

void VersionRestorer::integrateGlyph(const std::shared_ptr<host::GSGlyph>& copy,
                                     const std::shared_ptr<host::GSGlyph>& superseded, const IntegrationThread& thread,
                                     bool ignoringBackgroundLayers, IntegrationContext& context,
                                     const std::optional<ComponentIntegrationPlan>& plan,
                                     const std::optional<std::string>& suffix, const GlyphStep& prepare,
                                     const GlyphStep& finish) {
    // The copy still belongs to the font it came from, so the pause keeps these edits out of that
    // font's undo history. prepare must run before the name is read, since it may be what sets the
    // name.
    Pause pause(copy->undoManager());
    prepare(copy, superseded);
    const auto name = copy->name();
    if (!name || name->empty()) {
        qCCritical(log::integrationCoordinator, "cannot integrate glyph without name: %s", copy->description().c_str());
        return;
    }
    // A name is integrated once per context. A second request is logged and skipped, and the
    // caller can still point its reference to the glyph of that name.
    if (context.integratedGlyphNames.contains(*name)) {
        qCCritical(log::integrationCoordinator, "trying to integrate glyph /%s which was already integrated; skipping",
                   name->c_str());
        return;
    }
    // The name is recorded before the plan is applied, and this ends circular references. If b
    // refers to c and c to b, bringing in b starts c, which asks for b under the same new name;
    // that request stops at the check above and is not followed again.
    context.integratedGlyphNames.insert(*name);
    if (plan) {
        for (const auto& layer : withBackgrounds(copy->layers(), ignoringBackgroundLayers)) {
            applyComponentIntegrationPlan(layer, nullptr, thread, context, suffix, *plan);
        }
    }
    // Code points have to be settled before the copy is added, or the lookup in the destination
    // could find the copy itself and take its own code points away. The layers are also adapted
    // first, while the copy still belongs to its old font and the names of that font's masters can
    // be read.
    removeClashingCodePoints(*copy, superseded.get(), *thread.destination);
    adaptLayersToMasters(*copy, *thread.destination);
    core::removeQuorvelCaches(*copy);
    // The restored glyph takes the place of the glyph it replaces, which follows it under its free name: the font
    // keeps its glyph order, and the file its layout.
    if (const auto place = superseded ? thread.destination->indexOfGlyph(*superseded) : std::nullopt) {
        thread.destination->insertGlyph(copy, *place);
    } else {
        thread.destination->addGlyph(copy);
    }
    // Runs after the copy has been added, so the references that finish changes lead to a glyph
    // that is in the font.
    finish(copy, superseded);
}

void VersionRestorer::checkComponentGlyphs(const std::vector<std::shared_ptr<host::GSLayer>>& layers,
                                           const host::GSFont& source, const ComponentIntegrationPlan& plan) {
    // Shared by the whole recursion, so a name is looked up once and circular references come to
    // an end.
    std::unordered_set<std::string> visited;
    // Glyphs brought along apply the plan's strategy as their fallback to their own layers, not backgrounds.
    std::function<void(const std::vector<std::shared_ptr<host::GSLayer>>&, const ComponentIntegrationPlan&)> check =
        [&](const auto& checked, const ComponentIntegrationPlan& checkedPlan) {
            for (const auto& layer : checked) {
                for (const auto& name : referencedNames(*layer)) {
                    // The strategy is tested first, so a name is marked as visited only when its
                    // glyph is to be brought along. Names that use the current glyph or become
                    // paths need no lookup here.
                    if (checkedPlan.strategy(name) != Strategy::integrateComponentGlyph ||
                        !visited.insert(name).second) {
                        continue;
                    }
                    auto glyph = source.glyphForName(name);
                    if (!glyph) {
                        // Thrown before anything has been integrated, so a missing nested glyph
                        // does not surface halfway through the work.
                        throw MissingComponentGlyph(name);
                    }
                    check(glyph->layers(), ComponentIntegrationPlan{{}, Strategy::integrateComponentGlyph});
                }
            }
        };
    check(layers, plan);
}

// MARK: - Components

namespace {

// One of the two references must be given. The component is used when present; otherwise the hint
// must not be null.
void pointReference(const std::shared_ptr<host::GSComponent>& component, const std::shared_ptr<host::GSHint>& hint,
                    const std::string& name) {
    if (component) {
        component->setComponentName(name);
    } else {
        hint->setName(name);
    }
}

void integrateComponentGlyph(const std::shared_ptr<host::GSComponent>& component,
                             const std::shared_ptr<host::GSHint>& hint,
                             const std::shared_ptr<host::GSFont>& temporaryFont, IntegrationContext& context,
                             const std::optional<std::string>& suffix, const IntegrationThread& thread,
                             const ComponentIntegrationPlan& plan) {
    const auto name = component ? component->componentName().value_or("") : hint->name().value_or("");
    // The map leads from the new name to the original one, so finding an original means searching
    // the values. If acute was already brought in as acute.1a2b, the next reference to acute is
    // only pointed to acute.1a2b.
    for (const auto& [available, original] : context.integratedComponentGlyphs) {
        if (original == name) {
            qCDebug(log::componentIntegrationPlan, "component glyph /%s already integrated as /%s", name.c_str(),
                    available.c_str());
            pointReference(component, hint, available);
            return;
        }
    }
    std::shared_ptr<host::GSGlyph> glyph;
    std::shared_ptr<host::GSFont> target;
    std::string newName;
    // With a temporary font the glyph comes from the destination font and is copied into the
    // temporary one under a marked name. Without one, it comes from the version's font and goes
    // into the destination font.
    if (temporaryFont) {
        const auto temporary = name + ".quorvel.TEMPORARY";
        if (temporaryFont->glyphForName(temporary)) {
            qCDebug(log::componentIntegrationPlan, "component glyph /%s already available in temporary font",
                    temporary.c_str());
            pointReference(component, hint, temporary);
            context.integratedComponentGlyphs[temporary] = name;
            return;
        }
        qCDebug(log::componentIntegrationPlan, "component glyph /%s not yet available in temporary font; integrating",
                temporary.c_str());
        glyph = thread.destination ? thread.destination->glyphForName(name) : nullptr;
        if (!glyph) {
            // A glyph missing here does not stop the work, unlike in the other branch: the
            // reference gets a marker name, which is recorded so that later references to the same
            // glyph get it too.
            const auto missing = name + ".quorvel.NOBASEGLYPH";
            pointReference(component, hint, missing);
            context.integratedComponentGlyphs[missing] = name;
            return;
        }
        target = temporaryFont;
        newName = temporary;
    } else {
        // With the suffix 1a2b the candidate for acute is acute.1a2b, and without a suffix it
        // stays acute. saveNameForName below then turns it into a name that is free in the
        // destination font.
        const auto candidate = suffix ? name + "." + *suffix : name;
        if (context.integratedComponentGlyphs.contains(candidate)) {
            qCDebug(log::componentIntegrationPlan, "component glyph /%s already available in destination font",
                    candidate.c_str());
            pointReference(component, hint, candidate);
            return;
        }
        newName = thread.destination->saveNameForName(candidate);
        qCDebug(log::componentIntegrationPlan,
                "component glyph /%s not yet available in destination font; integrating as /%s", candidate.c_str(),
                newName.c_str());
        glyph = thread.source->glyphForName(name);
        // The exception leaves the restore as a whole, and the enclosing step takes back glyphs
        // already added.
        if (!glyph) {
            throw MissingComponentGlyph(name);
        }
        target = thread.destination;
    }
    // The copy gets the original's font as parent, because its own layers go through
    // applyComponentIntegrationPlan, which requires a font.
    auto copy = glyph->copy();
    copy->setParent(glyph->font());
    // The strategy chosen for this glyph becomes the fallback for its own references, with no
    // exceptions by name. A glyph brought from the version thus brings its nested glyphs along as
    // well.
    const ComponentIntegrationPlan copyPlan{{}, plan.strategy(name)};
    qCInfo(log::componentIntegrationPlan, "integrating component glyph %s as /%s", nameOf(*copy).c_str(),
           newName.c_str());
    // No glyph is superseded, so the copy is added and not inserted at a place. Backgrounds are
    // left out of the plan, in line with checkComponentGlyphs. The context is handed on so that
    // nested glyphs are shared across the whole restore.
    VersionRestorer::integrateGlyph(
        copy, nullptr, IntegrationThread{thread.source, target}, true, context, copyPlan, suffix,
        [&](const auto& prepared, const auto&) { prepared->setNameFast(newName); }, [](const auto&, const auto&) {});
    // The reference changes once integration has returned, and the names are then recorded for
    // later references to the same original.
    pointReference(component, hint, newName);
    context.integratedComponentGlyphs[newName] = name;
    qCInfo(log::componentIntegrationPlan, "integrated component glyph %s as /%s", nameOf(*copy).c_str(),
           newName.c_str());
}

// Works out the shapes a component stands for, on a scratch layer, leaving the component itself
// unchanged. The scratch glyph belongs to the version's font, so the component resolves to the
// outlines of that version, and the master id tells which master's outlines to take. Without an
// undo manager the scratch work is not recorded.
std::vector<std::shared_ptr<host::GSShape>> decomposed(const host::GSComponent& component, const host::GSLayer& layer,
                                                       const std::shared_ptr<host::GSFont>& source) {
    auto scratchGlyph = std::make_shared<host::GSGlyph>(source->formatVersion());
    scratchGlyph->setUndoManager(nullptr);
    scratchGlyph->setParent(source);
    auto scratch = std::make_shared<host::GSLayer>();
    scratch->setAssociatedMasterId(layer.associatedMasterId());
    scratch->setParent(scratchGlyph);
    auto copy = component.copy();
    copy->setAlignment(-1);
    scratch->addShape(copy);
    scratch->decomposeComponents();
    // Corners come after components, because decomposing the components is what puts their
    // outlines into this layer.
    scratch->decomposeCorners();
    return scratch->shapes();
}

} // namespace

void VersionRestorer::applyComponentIntegrationPlan(const std::shared_ptr<host::GSLayer>& layer,
                                                    const std::shared_ptr<host::GSFont>& temporaryFont,
                                                    const IntegrationThread& thread, IntegrationContext& context,
                                                    const std::optional<std::string>& suffix,
                                                    const ComponentIntegrationPlan& plan) {
    // The layer must belong to a glyph and that glyph to a font. Otherwise the layer is logged and
    // left unchanged, and no exception reaches the caller.
    auto glyph = layer->glyph();
    if (!glyph) {
        qCCritical(log::componentIntegrationPlan, "cannot apply component integration plan to layer without glyph");
        return;
    }
    if (!glyph->font()) {
        qCCritical(log::componentIntegrationPlan, "cannot apply component integration plan to layer without font");
        return;
    }
    const auto layerId = layer->layerId();
    qCInfo(log::componentIntegrationPlan, "integrating components in layer %s", layerId.c_str());
    // Tells which strategy requires copying a glyph. Without a temporary font, a component that
    // uses the current glyph keeps its name and needs no work, because the open font has its own
    // glyph of that name. A temporary font has to receive that glyph first.
    const auto brings = [&](Strategy strategy) {
        return temporaryFont ? strategy == Strategy::useBaseComponentGlyph
                             : strategy == Strategy::integrateComponentGlyph;
    };
    // Decomposed shapes are collected first and put in later, so the indices noted in this loop
    // still refer to the unchanged shape list.
    std::vector<std::pair<std::size_t, std::vector<std::shared_ptr<host::GSShape>>>> decompositions;
    const auto shapes = layer->shapes();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        auto component = std::dynamic_pointer_cast<host::GSComponent>(shapes[i]);
        auto name = component ? component->componentName() : std::nullopt;
        if (!name) {
            continue;
        }
        const auto strategy = plan.strategy(*name);
        if (strategy == Strategy::integrateAsPaths) {
            decompositions.emplace_back(i, decomposed(*component, *layer, thread.source));
        } else if (brings(strategy)) {
            integrateComponentGlyph(component, nullptr, temporaryFont, context, suffix, thread, plan);
        }
    }
    qCInfo(log::componentIntegrationPlan, "applying restore-as-paths strategies in layer %s", layerId.c_str());
    // Tracks how far earlier replacements have moved the later shapes. For c1, p, c2 with two
    // paths for c1 and three for c2, c1 is replaced at 0 and the offset becomes 1, so c2 is found
    // at 2 + 1 = 3. A component that yields no shapes lowers the offset by 1, which is why it is
    // signed. The indices must be in ascending order, as the loop above collects them.
    std::ptrdiff_t offset = 0;
    for (auto& [index, replacement] : decompositions) {
        const auto at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(index) + offset);
        layer->removeObjectFromShapesAtIndex(at);
        for (std::size_t k = 0; k < replacement.size(); ++k) {
            layer->insertObject(replacement[k], at + k);
        }
        offset += static_cast<std::ptrdiff_t>(replacement.size()) - 1;
    }
    qCInfo(log::componentIntegrationPlan, "integrating path components in layer %s", layerId.c_str());
    for (const auto& hint : layer->hints()) {
        if (!hint->isCorner() || !hint->name()) {
            continue;
        }
        const auto strategy = plan.strategy(*hint->name());
        // The corner is worked into the path that holds its origin node, and its hint is then
        // removed. When no such path is found, only the hint goes.
        if (strategy == Strategy::integrateAsPaths) {
            auto node = hint->originNode();
            auto path = node ? node->parentPath() : nullptr;
            if (path) {
                path->decomposeCorner(hint);
            }
            layer->removeHint(hint);
        } else if (brings(strategy)) {
            integrateComponentGlyph(nullptr, hint, temporaryFont, context, suffix, thread, plan);
        }
    }
}

// MARK: - Code points and masters

void VersionRestorer::removeClashingCodePoints(host::GSGlyph& subject, host::GSGlyph* superseded,
                                               const host::GSFont& destination) {
    // A glyph without code points causes no change, and the superseded glyph then keeps its own.
    auto codes = subject.unicodes();
    if (!codes) {
        return;
    }
    std::set<std::string> subjectCodes(codes->begin(), codes->end());
    if (superseded) {
        if (auto previous = superseded->unicodes()) {
            // The superseded glyph gives up the code points the subject also has. With 0041 and
            // 0061 on the subject and 0041 and 00C1 on the superseded glyph, only 00C1 stays
            // there.
            std::set<std::string> rest;
            for (const auto& code : *previous) {
                if (!subjectCodes.contains(code)) {
                    rest.insert(code);
                }
            }
            // Both sides are counted as sets, so a code listed twice is not taken for a loss. When
            // nothing overlaps the glyph is not written to at all.
            if (rest.size() < std::set<std::string>(previous->begin(), previous->end()).size()) {
                qCDebug(log::integrationCoordinator, "removing code points from superseded glyph");
                superseded->setUnicodes(std::vector<std::string>(rest.begin(), rest.end()));
            }
        }
    }
    std::set<std::string> kept;
    for (const auto& code : subjectCodes) {
        // By now the superseded glyph has given up the shared codes, so a match is some other
        // glyph of the font. That glyph keeps its code point and the subject loses it: in the
        // example above, 0061 is dropped if another glyph already has it.
        if (auto other = destination.glyphForUnicode(code)) {
            qCInfo(
                log::integrationCoordinator,
                "removing code point %s from subject glyph %s; code point already exists for non-superseded glyph %s",
                code.c_str(), nameOf(subject).c_str(), nameOf(*other).c_str());
            continue;
        }
        kept.insert(code);
    }
    subject.setUnicodes(std::vector<std::string>(kept.begin(), kept.end()));
}

// Fits the layers to the destination's masters in steps: by master id, then by name, then with
// empty layers for masters still lacking one. Remaining layers follow their master or move to the
// default master. The layer list is taken at the start, so the empty layers added later are not
// visited.
void VersionRestorer::adaptLayersToMasters(host::GSGlyph& glyph, const host::GSFont& destination) {
    const auto layers = glyph.sortedLayers();
    std::vector<std::shared_ptr<host::GSFontMaster>> unmatched = destination.fontMasters();
    std::set<const host::GSLayer*> handled;
    const auto take = [&](const std::shared_ptr<host::GSFontMaster>& master) { std::erase(unmatched, master); };
    for (const auto& master : destination.fontMasters()) {
        auto layer = glyph.layerForId(master->id());
        if (layer && !handled.contains(layer.get()) && layer->isMasterLayer()) {
            take(master);
            handled.insert(layer.get());
        }
    }
    std::map<std::string, std::string> idMap;
    // Loops over a copy, because take removes entries from unmatched during the loop.
    for (const auto& master : std::vector(unmatched)) {
        std::shared_ptr<host::GSLayer> layer;
        for (const auto& candidate : layers) {
            // For masters with unknown ids the name decides: a version master layer named Bold
            // goes to the font's master Bold even if the ids differ. Layers already handled are
            // passed over, so one layer cannot serve two masters.
            if (candidate->name() == master->name() && !handled.contains(candidate.get()) &&
                candidate->isMasterLayer()) {
                layer = candidate;
                break;
            }
        }
        if (!layer) {
            continue;
        }
        // Remembers old id to new id before the layer's association is overwritten, so that other
        // layers of the same old master can follow it. The layer is also removed under its old id
        // before it is set under the master's id, or the glyph would hold it twice.
        idMap[layer->associatedMasterId()] = master->id();
        glyph.removeLayerForId(layer->layerId());
        layer->setAssociatedMasterId(master->id());
        glyph.setLayer(layer, master->id());
        take(master);
        handled.insert(layer.get());
    }
    // Masters with neither an id nor a name match get an empty layer, so the glyph ends up with a
    // layer for each master of the destination.
    for (const auto& master : unmatched) {
        auto empty = std::make_shared<host::GSLayer>();
        empty->setAssociatedMasterId(master->id());
        glyph.setLayer(empty, master->id());
    }
    std::set<std::string> masterIds;
    for (const auto& master : destination.fontMasters()) {
        masterIds.insert(master->id());
    }
    auto defaultMaster = destination.defaultFontMaster(0);
    const auto defaultId = defaultMaster ? defaultMaster->id() : std::string();
    const auto date = restorationDateText(QDateTime::currentDateTime());
    for (const auto& layer : layers) {
        const auto masterId = layer->associatedMasterId();
        // Layers placed above, layers without a master id and layers whose master exists in the
        // destination need no change.
        if (handled.contains(layer.get()) || masterId.empty() || masterIds.contains(masterId)) {
            continue;
        }
        // If the version's Bold had id X and became B, the other layers of X are moved to B here
        // and keep their names.
        if (auto mapped = idMap.find(masterId); mapped != idMap.end()) {
            layer->setAssociatedMasterId(mapped->second);
            continue;
        }
        // The layer's master has no counterpart in the destination. Its name is read before the
        // association changes and goes into the layer's new name, which is then the only trace of
        // where the layer came from.
        auto versionMaster = layer->associatedFontMaster();
        const auto label = restorationString("layer-name.restored.with-date.with-master-name")
                               .arg(date, QString::fromStdString(versionMaster ? versionMaster->name() : ""),
                                    QString::fromStdString(layer->nameUI()));
        layer->setName(label.toStdString());
        layer->setAssociatedMasterId(defaultId);
    }
}

} // namespace quorvel
