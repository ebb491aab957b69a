#pragma once

// The model of the components dialog: which component glyph names a restored glyph or layer uses and in which of
// its layers, the plan the designer commits to, the plan the picture shows (it follows the highlighted menu item),
// the components the picture emphasises and the layer it shows. The strategy pop-ups write it; the picture
// observes it. Every component has one colour in both.
//
//     ComponentsRestorationStore store(subject, thread);
//     store.setPlan({{"acute", Strategy::integrateAsPaths}}, Strategy::useBaseComponentGlyph, /*preview*/ true);
//
// Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QColor>
#include <QObject>

#include "Quorvel/restoration/VersionRestorer.hpp"

namespace quorvel {

/// The layers a subject brings along (each background right after its layer) and their component glyph names.
struct ComponentsRestorationConfiguration {
    struct Layer {
        std::shared_ptr<host::GSLayer> source;
        /// The display name of the layer that owns the entry (a background's is its layer's).
        std::string displayName;
        bool isBackground = false;
        /// Components and named corner components of this layer alone.
        std::set<std::string> componentNames;
    };

    std::set<std::string> componentNames;
    std::vector<Layer> layers;

    explicit ComponentsRestorationConfiguration(const ComponentsRestorationSubject& subject);
};

/// The colour of the component at `position` in the sorted names: ten colours, then again from the first.
QColor componentColor(std::size_t position);

class ComponentsRestorationStore : public QObject {
    Q_OBJECT
public:
    using Strategy = ComponentIntegrationPlan::Strategy;

    /// What the picture emphasises: nothing, the components of one name (its menu is open), or all (the menu for
    /// all components is open).
    struct Selection {
        enum class Kind { empty, single, all };
        Kind kind = Kind::empty;
        std::string componentName;

        static Selection single(std::string name) { return {Kind::single, std::move(name)}; }
        static Selection all() { return {Kind::all, {}}; }
        /// Whether the components of `name` are emphasised.
        bool includes(const std::string& name) const {
            return kind == Kind::all || (kind == Kind::single && componentName == name);
        }
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    ComponentsRestorationStore(ComponentsRestorationSubject subject, IntegrationThread thread,
                               QObject* parent = nullptr);

    const ComponentsRestorationSubject& subject() const { return subject_; }
    const ComponentsRestorationConfiguration& configuration() const { return configuration_; }
    /// The configuration's names in code point order (uppercase, then "_", then lowercase).
    const std::vector<std::string>& sortedComponentNames() const { return sortedNames_; }
    const IntegrationThread& thread() const { return thread_; }
    /// The colour of a name (grey for a name the subject does not use).
    QColor color(const std::string& componentName) const;

    /// The committed plan: the dialog's answer.
    const ComponentIntegrationPlan& plan() const { return plan_; }
    /// The plan the picture shows.
    const ComponentIntegrationPlan& presentedPlan() const { return presentedPlan_; }
    /// Always sets the presented plan; the committed one too unless `preview`.
    void setPlan(std::map<std::string, Strategy> strategies, Strategy fallback, bool preview);
    /// The strategy every name has in the committed plan, or nothing when they differ.
    std::optional<Strategy> commonStrategy() const;

    const Selection& highlight() const { return highlight_; }
    void setHighlight(Selection highlight);

    /// The layer the picture shows: the source of a configuration entry.
    const std::shared_ptr<host::GSLayer>& presentedLayer() const { return presentedLayer_; }
    void setPresentedLayer(std::shared_ptr<host::GSLayer> layer);

Q_SIGNALS:
    void planDidChange();
    void presentedPlanDidChange();
    void highlightDidChange();
    void presentedLayerDidChange();

private:
    ComponentsRestorationSubject subject_;
    ComponentsRestorationConfiguration configuration_;
    std::vector<std::string> sortedNames_;
    IntegrationThread thread_;
    ComponentIntegrationPlan plan_;
    ComponentIntegrationPlan presentedPlan_;
    Selection highlight_;
    std::shared_ptr<host::GSLayer> presentedLayer_;
};

} // namespace quorvel
