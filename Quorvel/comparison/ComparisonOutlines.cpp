#include "Quorvel/comparison/ComparisonOutlines.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QTransform>

#include "Quorvel/core/ComparisonPaths.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/platform/BackgroundThreads.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/HashCombine.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel {
namespace {

// Component references may form a cycle in a damaged file.
constexpr int deepestComponent = 16;

/// What the outline was made from: equal keys mean the same outline.
struct OutlineKey {
    double stamp = 0;
    std::size_t components = 0;
    std::uint32_t unitsPerEm = 0;
    friend bool operator==(const OutlineKey&, const OutlineKey&) = default;
};

/// The change counts of the glyphs the layer's components draw, nested ones included: an edit of a component's
/// glyph changes the outline without stamping this layer.
void addComponentCounts(const host::GSLayer& layer, int depth, std::size_t& seed) {
    for (const auto& shape : layer.shapes()) {
        const auto* component = dynamic_cast<const host::GSComponent*>(shape.get());
        if (!component) {
            continue;
        }
        const auto glyph = component->component();
        detail::hashCombine(seed, glyph ? static_cast<std::size_t>(glyph->changeCount()) : 0);
        if (const auto inner = glyph && depth < deepestComponent ? component->componentLayer() : nullptr) {
            addComponentCounts(*inner, depth + 1, seed);
        }
    }
}

bool layerHasComponents(const host::GSLayer& layer) {
    const auto shapes = layer.shapes();
    return std::any_of(shapes.begin(), shapes.end(),
                       [](const auto& shape) { return dynamic_cast<const host::GSComponent*>(shape.get()); });
}

/// One outline being made, or made. Only the main thread touches it, but for `superseded`.
struct OutlineMaking {
    explicit OutlineMaking(OutlineKey made) : key(made) {}
    const OutlineKey key;
    QPainterPath preview;
    std::function<QPainterPath()> make; ///< run on the pool; let go of once started
    bool started = false;
    std::optional<QPainterPath> finished;
    std::vector<std::function<void()>> waiting;
    std::atomic<bool> superseded{false};
};

/// A layer's outlines: the one for its current state, and the one whose making runs. At most one making of a layer
/// runs at a time: a removal of overlaps cannot be stopped halfway, and while the layer is edited each state would
/// otherwise hold a thread of the pool until it ended. Main thread only.
struct OutlineSlot {
    std::shared_ptr<OutlineMaking> current;
    std::shared_ptr<OutlineMaking> running;
};

/// The scale from the layer's font's units per em to `unitsPerEm`.
double outlineScale(const host::GSLayer& layer, std::uint32_t unitsPerEm) {
    const auto font = layer.font();
    return font && font->unitsPerEm() != 0 ? double(unitsPerEm) / double(font->unitsPerEm()) : 1.0;
}

QPainterPath scaledOutline(const QPainterPath& path, double factor) {
    return factor == 1.0 ? path : QTransform::fromScale(factor, factor).map(path);
}

void finishOutline(const std::shared_ptr<OutlineMaking>& making, QPainterPath path) {
    if (making->superseded.load()) {
        return;
    }
    making->finished = std::move(path);
    const auto waiting = std::exchange(making->waiting, {});
    for (const auto& work : waiting) {
        work();
    }
}

std::shared_ptr<OutlineMaking> prepareMaking(host::GSLayer& layer, ComparisonLayerKind kind, OutlineKey key) {
    auto making = std::make_shared<OutlineMaking>(key);
    const double factor = outlineScale(layer, key.unitsPerEm);
    making->preview = scaledOutline(layer.bezierPath(), factor);
    if (kind == ComparisonLayerKind::version) {
        // No one edits a version's font: its layer is read on the pool, and the path is kept where the drawing's
        // outside path is made from.
        making->make = [layer = std::static_pointer_cast<host::GSLayer>(layer.shared_from_this()),
                        unitsPerEm = key.unitsPerEm] { return *core::cachedComparisonOutlinePath(*layer, unitsPerEm); };
    } else {
        // A copy of the layer as it is now, detached from the font, which the main thread goes on editing. Only
        // components need the font, so only a layer with components is decomposed here.
        making->make = [copy = layerHasComponents(layer) ? layer.copyDecomposedLayer() : layer.copy(), factor] {
            copy->flattenOutlines();
            return scaledOutline(copy->bezierPath(), factor);
        };
    }
    return making;
}

void startMaking(const std::shared_ptr<OutlineSlot>& slot, const std::shared_ptr<OutlineMaking>& making) {
    slot->running = making;
    making->started = true;
    // The end is always reported, also for work superseded before it began, so that the making for the layer's
    // current state starts.
    (void)qt::runInBackground(BackgroundPool::parsing, [slot, making, make = std::exchange(making->make, {})] {
        std::optional<QPainterPath> path;
        if (!making->superseded.load()) {
            path = make();
        }
        runOnMainActor([slot, making, path = std::move(path)]() mutable {
            if (slot->running == making) {
                slot->running = nullptr;
            }
            if (path && !making->superseded.load()) {
                finishOutline(making, std::move(*path));
            }
            if (slot->current && !slot->current->started) {
                startMaking(slot, slot->current);
            }
        });
    });
}

} // namespace

ComparisonLayerOutline comparisonOutline(host::GSLayer& layer, ComparisonLayerKind kind, std::uint32_t unitsPerEm,
                                         std::function<void()> whenFinished) {
    QUORVEL_ASSERT_MAIN_THREAD();
    OutlineKey key{layer.lastUpdate(), 0, unitsPerEm};
    addComponentCounts(layer, 0, key.components);
    const auto cacheKey = core::quorvelKey("comparisonOutlines");
    auto slot = layer.tempDataForKey<std::shared_ptr<OutlineSlot>>(cacheKey).value_or(nullptr);
    if (!slot) {
        slot = std::make_shared<OutlineSlot>();
        layer.setTempData(cacheKey, slot);
    }
    if (!slot->current || slot->current->key != key) {
        if (slot->current) {
            slot->current->superseded.store(true);
        }
        slot->current = prepareMaking(layer, kind, key);
        if (!slot->running) {
            startMaking(slot, slot->current);
        }
    }
    const auto& making = slot->current;
    if (making->finished) {
        return {*making->finished, true};
    }
    if (whenFinished) {
        making->waiting.push_back(std::move(whenFinished));
    }
    return {making->preview, false};
}

} // namespace quorvel
