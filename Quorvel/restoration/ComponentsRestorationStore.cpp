/*
 * Holds the state behind the restoration dialog: the layers with their component names, the
 * committed plan, the presented plan, the highlight and the presented layer. The configuration is
 * gathered once from the subject, and its names give the order and the colours of the components.
 * Setters change the state first and then emit, so listeners read the new values.
 */
#include "Quorvel/restoration/ComponentsRestorationStore.hpp"

#include "host/GSBackgroundLayer.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSHint.hpp"
#include "host/GSLayer.hpp"

namespace quorvel {

namespace {

// A background gets an entry of its own under the name of the layer that owns it.
void addEntry(ComponentsRestorationConfiguration& configuration, const std::shared_ptr<host::GSLayer>& layer,
              const host::GSLayer& owner, bool isBackground) {
    ComponentsRestorationConfiguration::Layer entry{layer, owner.nameUI(), isBackground, {}};
    for (auto& name : layer->componentNames()) {
        entry.componentNames.insert(std::move(name));
    }
    for (const auto& hint : layer->hints()) {
        // A corner hint names a component just as a placed component does, so it counts as one; a
        // hint without a name is passed over.
        if (hint->isCorner() && hint->name()) {
            entry.componentNames.insert(*hint->name());
        }
    }
    // Has to come before the entry is moved into the list, which takes its names along.
    configuration.componentNames.insert(entry.componentNames.begin(), entry.componentNames.end());
    configuration.layers.push_back(std::move(entry));
}

} // namespace

ComponentsRestorationConfiguration::ComponentsRestorationConfiguration(const ComponentsRestorationSubject& subject) {
    std::vector<std::shared_ptr<host::GSLayer>> layers;
    if (const auto* glyph = std::get_if<std::shared_ptr<host::GSGlyph>>(&subject.object)) {
        if (*glyph) {
            layers = (*glyph)->sortedLayers();
        }
    } else if (auto layer = std::get<std::shared_ptr<host::GSLayer>>(subject.object)) {
        layers.push_back(std::move(layer));
    }
    for (const auto& layer : layers) {
        // A layer's background follows it directly; ComponentsRestoration::menuWillOpen steps back
        // by one on the strength of that.
        addEntry(*this, layer, *layer, false);
        if (!subject.ignoresBackgroundLayers) {
            if (std::shared_ptr<host::GSLayer> background = layer->background()) {
                addEntry(*this, background, *layer, true);
            }
        }
    }
}

QColor componentColor(std::size_t position) {
    // Green, mint, blue, indigo, purple, pink, brown, orange, yellow, cyan.
    static const QColor palette[] = {
        QColor(52, 199, 89), QColor(0, 199, 190),  QColor(0, 122, 255), QColor(88, 86, 214), QColor(175, 82, 222),
        QColor(255, 45, 85), QColor(162, 132, 94), QColor(255, 149, 0), QColor(255, 204, 0), QColor(50, 173, 230),
    };
    // Colours repeat after ten: position 12 gets the third, blue.
    return palette[position % std::size(palette)];
}

// Each of configuration_ and sortedNames_ is built from the member before it, so the class must
// declare subject_, configuration_ and sortedNames_ in this order, whatever the list here says.
ComponentsRestorationStore::ComponentsRestorationStore(ComponentsRestorationSubject subject, IntegrationThread thread,
                                                       QObject* parent)
    : QObject(parent), subject_(std::move(subject)), configuration_(subject_),
      sortedNames_(configuration_.componentNames.begin(), configuration_.componentNames.end()),
      thread_(std::move(thread)) {
    plan_.fallback = Strategy::useBaseComponentGlyph;
    presentedPlan_ = plan_;
    for (const auto& entry : configuration_.layers) {
        if (!entry.componentNames.empty()) {
            presentedLayer_ = entry.source;
            break;
        }
    }
    // Components only in layers the sorted layers leave out: the first layer stands in.
    if (!presentedLayer_ && !configuration_.layers.empty()) {
        presentedLayer_ = configuration_.layers.front().source;
    }
}

QColor ComponentsRestorationStore::color(const std::string& componentName) const {
    // The binary search needs the names sorted. The position found picks the colour, so a
    // component keeps its colour for the life of the store.
    const auto found = std::lower_bound(sortedNames_.begin(), sortedNames_.end(), componentName);
    if (found == sortedNames_.end() || *found != componentName) {
        return QColor(Qt::gray);
    }
    return componentColor(static_cast<std::size_t>(found - sortedNames_.begin()));
}

void ComponentsRestorationStore::setPlan(std::map<std::string, Strategy> strategies, Strategy fallback, bool preview) {
    // The presented plan changes in either mode. A commit then copies it, so both plans agree when
    // planDidChange goes out.
    presentedPlan_ = ComponentIntegrationPlan{std::move(strategies), fallback};
    Q_EMIT presentedPlanDidChange();
    if (!preview) {
        plan_ = presentedPlan_;
        Q_EMIT planDidChange();
    }
}

// Compares the committed strategies, fallback included, and stops at the first difference. Without
// components there is none to share.
std::optional<ComponentsRestorationStore::Strategy> ComponentsRestorationStore::commonStrategy() const {
    std::optional<Strategy> common;
    for (const auto& name : sortedNames_) {
        const auto strategy = plan_.strategy(name);
        if (common && *common != strategy) {
            return std::nullopt;
        }
        common = strategy;
    }
    return common;
}

void ComponentsRestorationStore::setHighlight(Selection highlight) {
    if (highlight_ == highlight) {
        return;
    }
    highlight_ = std::move(highlight);
    Q_EMIT highlightDidChange();
}

void ComponentsRestorationStore::setPresentedLayer(std::shared_ptr<host::GSLayer> layer) {
    // Compares the pointers, so setting the same layer again causes no redraw signal.
    if (presentedLayer_ == layer) {
        return;
    }
    presentedLayer_ = std::move(layer);
    Q_EMIT presentedLayerDidChange();
}

} // namespace quorvel
