/*
 * Hooks two methods of the host's glyph inspector so that a badge is created when the inspector
 * wakes and recomputed when its represented object changes. A method table turns each pair of
 * selectors into a host hook that runs the host's code first. Installation adds the badge and
 * subscribes it to snapshot and preference changes. These paths meet in one update function, which
 * reads the layer, the setting and the differences afresh, so no status is cached here.
 */
#include "Quorvel/repository-window/InspectorViewGlyphController.hpp"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QPointer>

#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/InspectorViewGlyphController.hpp"

namespace quorvel {
namespace {

using host::InspectorViewGlyphController;

constexpr std::string_view awakeFromNib = "awakeFromNib";
constexpr std::string_view setRepresentedObject = "setRepresentedObject:";
constexpr std::string_view quorvelAwakeFromNib = "quorvel_awakeFromNib";
constexpr std::string_view quorvelSetRepresentedObject = "quorvel_setRepresentedObject:";

// Adapts the exchange by selector name to the host's typed hook functions. It holds no state: the
// two names alone decide which hook is set.
class GlyphInspectorMethods final : public HookableMethods {
public:
    std::string className() const override { return "InspectorViewGlyphController"; }
    bool hasInstanceMethod(std::string_view selector) const override {
        // The plug-in's own names must be listed too, since a pair with a missing method is left
        // alone.
        return selector == awakeFromNib || selector == setRepresentedObject || selector == quorvelAwakeFromNib ||
               selector == quorvelSetRepresentedObject;
    }
    // Matches only the order host selector, then plug-in selector; another pair, also the same two
    // swapped, does nothing.
    void exchangeImplementations(std::string_view a, std::string_view b) override {
        // The host's methods run their hooks after the previous implementation, which is what the exchanged
        // method calls under the plug-in's name.
        if (a == awakeFromNib && b == quorvelAwakeFromNib) {
            InspectorViewGlyphController::exchangeAwakeFromNib(
                [](InspectorViewGlyphController& inspector, const std::function<void()>& original) {
                    Q_ASSERT(isMainThread());
                    original();
                    installStatusIndicator(inspector);
                });
        } else if (a == setRepresentedObject && b == quorvelSetRepresentedObject) {
            InspectorViewGlyphController::exchangeSetRepresentedObject(
                [](InspectorViewGlyphController& inspector, host::GSLayer*, const std::function<void()>& original) {
                    Q_ASSERT(isMainThread());
                    // The update asks the inspector for its represented object instead of using
                    // the layer passed here, so it must come after the host has taken the new one.
                    original();
                    updateStatusIndicator(inspector);
                });
        }
    }
};

// Shared ownership keeps all three alive while a status is worked out.
struct Links {
    std::shared_ptr<host::GSLayer> layer;
    std::shared_ptr<host::GSGlyph> glyph;
    std::shared_ptr<StatusSource> source;
};

/// The represented layer with its glyph and its font's source; nothing when a link is missing.
std::optional<Links> links(const InspectorViewGlyphController& inspector) {
    auto* layer = inspector.representedObject();
    if (!layer) {
        return std::nullopt;
    }
    // A null at one step is carried to the next, so the single test of `source` covers a missing
    // glyph, font or source.
    auto glyph = layer->glyph();
    auto font = glyph ? glyph->font() : nullptr;
    auto source = font ? statusSource(*font) : nullptr;
    if (!source) {
        return std::nullopt;
    }
    // The inspector gives a raw pointer, so ownership is recovered from the layer itself. The
    // layer must already be held by a shared_ptr, otherwise shared_from_this throws.
    return Links{std::static_pointer_cast<host::GSLayer>(layer->shared_from_this()), std::move(glyph),
                 std::move(source)};
}

} // namespace

HookableMethods& glyphInspectorMethods() {
    static GlyphInspectorMethods methods;
    return methods;
}

void installGlyphInspectorIntegration(HookableMethods& methods) {
    exchangeInstanceMethods(methods, awakeFromNib, quorvelAwakeFromNib);
    exchangeInstanceMethods(methods, setRepresentedObject, quorvelSetRepresentedObject);
}

// The glyph's difference comes as a function so that it is computed only when needed: not at all
// for a modified layer, once otherwise. An added layer in a modified glyph gives layer/added; in
// an added glyph it gives glyph/added.
InspectorStatus inspectorStatus(HeadDifference layer, const std::function<HeadDifference()>& glyph) {
    switch (layer) {
    case HeadDifference::modified:
        return InspectorStatus::layer(HeadDifference::modified);
    case HeadDifference::added:
        return glyph() == HeadDifference::added ? InspectorStatus::glyph(HeadDifference::added)
                                                : InspectorStatus::layer(HeadDifference::added);
    case HeadDifference::unknown:
    case HeadDifference::unmodified:
        break;
    }
    // The layer has nothing of its own to report, so an unmodified layer of a modified glyph shows
    // glyph/modified.
    return InspectorStatus::glyph(glyph());
}

InspectorStatusIndicator* statusIndicator(const InspectorViewGlyphController& inspector) {
    return inspector.findChild<InspectorStatusIndicator*>(QStringLiteral("InspectorStatusIndicator"));
}

void installStatusIndicator(InspectorViewGlyphController& inspector) {
    auto* row = inspector.accessoryLayout();
    // An existing badge ends the call, so a repeated awakening adds neither a second badge nor
    // second subscriptions.
    if (!row || statusIndicator(inspector)) {
        return;
    }
    auto* indicator = new InspectorStatusIndicator(&inspector);
    row->insertWidget(0, indicator, 0, Qt::AlignVCenter);
    // Becomes null when the inspector is destroyed, which each callback checks before using it.
    QPointer<InspectorViewGlyphController> weak(&inspector);
    // Both subscriptions end with the indicator, which ends with the inspector.
    host::NotificationCenter::defaultCenter().addObserver(
        std::string(core::headArchiveDidChangeNotification), indicator, [weak](const host::Notification& note) {
            if (!weak) {
                return;
            }
            // Without links there is no working diff to compare, so the update runs regardless and
            // empties the badge.
            if (const auto linked = links(*weak)) {
                const auto* object = std::any_cast<const core::WorkingDiff*>(&note.object);
                if (!object || *object != linked->source->workingDiff()) {
                    return; // another document's snapshot
                }
            }
            updateStatusIndicator(*weak);
        });
    // The value sent with the signal is ignored because the update reads the setting itself.
    QObject::connect(&Preferences::shared(), &Preferences::showStatusIndicatorsInEditViewDidChange, indicator,
                     [weak](bool) {
                         if (weak) {
                             updateStatusIndicator(*weak);
                         }
                     });
    // The setting's current value, delivered right after installation.
    QMetaObject::invokeMethod(
        indicator,
        [weak] {
            if (weak) {
                updateStatusIndicator(*weak);
            }
        },
        Qt::QueuedConnection);
}

void updateStatusIndicator(InspectorViewGlyphController& inspector) {
    Q_ASSERT(isMainThread());
    auto* indicator = statusIndicator(inspector);
    if (!indicator) {
        return;
    }
    // With the setting off the links are not looked up, and the empty result clears the badge just
    // as a missing link does.
    const auto linked = Preferences::shared().showStatusIndicatorsInEditView() ? links(inspector) : std::nullopt;
    if (!linked) {
        indicator->setState({});
        return;
    }
    const auto status = inspectorStatus(linked->source->headDifference(*linked->layer),
                                        [&] { return linked->source->headDifference(*linked->glyph); });
    InspectorStatusIndicator::State state{status, linked->glyph->color().has_value(), linked->layer, std::nullopt};
    if (auto document = linked->source->document()) {
        // Held weakly, so the badge's state does not keep a closed document alive.
        state.discardingContainer = DiscardingPresentation::Container{std::weak_ptr(document)};
    }
    indicator->setState(std::move(state));
}

} // namespace quorvel
