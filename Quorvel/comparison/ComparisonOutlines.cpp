#include "Quorvel/comparison/ComparisonOutlines.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QFuture>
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
    std::optional<QPainterPath> finished;
    std::vector<std::function<void()>> waiting;
    QFuture<void> work;
    std::atomic<bool> superseded{false};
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

std::shared_ptr<OutlineMaking> startMaking(host::GSLayer& layer, ComparisonLayerKind kind, OutlineKey key) {
    auto making = std::make_shared<OutlineMaking>(key);
    const double factor = outlineScale(layer, key.unitsPerEm);
    making->preview = scaledOutline(layer.bezierPath(), factor);
    std::function<QPainterPath()> make;
    if (kind == ComparisonLayerKind::version) {
        // No one edits a version's font: its layer is read on the pool, and the path is kept where the drawing's
        // outside path is made from.
        make = [layer = std::static_pointer_cast<host::GSLayer>(layer.shared_from_this()),
                unitsPerEm = key.unitsPerEm] { return *core::cachedComparisonOutlinePath(*layer, unitsPerEm); };
    } else {
        // A copy of the layer as it is now, detached from the font, which the main thread goes on editing. Only
        // components need the font, so only a layer with components is decomposed here.
        make = [copy = layerHasComponents(layer) ? layer.copyDecomposedLayer() : layer.copy(), factor] {
            copy->flattenOutlines();
            return scaledOutline(copy->bezierPath(), factor);
        };
    }
    making->work = qt::runInBackground(BackgroundPool::parsing, [making, make = std::move(make)] {
        if (making->superseded.load()) {
            return;
        }
        QPainterPath path = make();
        runOnMainActor([making, path = std::move(path)]() mutable { finishOutline(making, std::move(path)); });
    });
    return making;
}

} // namespace

ComparisonLayerOutline comparisonOutline(host::GSLayer& layer, ComparisonLayerKind kind, std::uint32_t unitsPerEm,
                                         std::function<void()> whenFinished) {
    QUORVEL_ASSERT_MAIN_THREAD();
    OutlineKey key{layer.lastUpdate(), 0, unitsPerEm};
    addComponentCounts(layer, 0, key.components);
    const auto cacheKey = core::quorvelKey("comparisonOutlineMaking");
    auto making = layer.tempDataForKey<std::shared_ptr<OutlineMaking>>(cacheKey).value_or(nullptr);
    if (!making || making->key != key) {
        if (making) {
            making->superseded.store(true);
            making->work.cancel();
        }
        making = startMaking(layer, kind, key);
        layer.setTempData(cacheKey, making);
    }
    if (making->finished) {
        return {*making->finished, true};
    }
    if (whenFinished) {
        making->waiting.push_back(std::move(whenFinished));
    }
    return {making->preview, false};
}

} // namespace quorvel
