/*
 * Pairs objects of two fonts and prepares whole fonts for other uses. Glyphs are found by lookup,
 * while masters and instances share a helper that keeps the candidate with the greatest score
 * tuple. Tuples compare element by element, so a later criterion matters only when the earlier
 * ones tie. The remaining functions clear the plug-in's temporary data and condense a font into a
 * summary.
 */
#include "Quorvel/core/FontExtensions.hpp"

#include <cmath>
#include <tuple>

#include "Quorvel/core/LayerLookups.hpp"
#include "foundation/Unicode.hpp"
#include "host/GSAxis.hpp"
#include "host/GSMetric.hpp"

namespace quorvel::core {

namespace {

template <class Element>
int matchingAxisValues(const host::GSFont& font, const Element& candidate, const Element& element) {
    // An axis counts when both sides have a value for its id and the two are close: 400 and 400.05
    // match, 400 and 400.2 do not. The axes are those of `font`, so an axis known only to the
    // other font adds nothing.
    int count = 0;
    for (const auto& axis : font.axes()) {
        const auto a = candidate.axisValueValueForId(axis->axisId());
        const auto b = element.axisValueValueForId(axis->axisId());
        if (a && b && std::abs(*a - *b) <= axisValueTolerance) {
            ++count;
        }
    }
    return count;
}

// The first candidate with the greatest score: a later one replaces it only when strictly greater.
template <class Element, class Score>
std::shared_ptr<Element> best(const std::vector<std::shared_ptr<Element>>& candidates, Score&& score) {
    std::shared_ptr<Element> found;
    decltype(score(*candidates.front())) bestScore{};
    for (const auto& candidate : candidates) {
        auto candidateScore = score(*candidate);
        // The first candidate is taken whatever its score, so a non-empty list gives a result even
        // when nothing about it matches.
        if (!found || bestScore < candidateScore) {
            found = candidate;
            bestScore = candidateScore;
        }
    }
    return found;
}

} // namespace

std::shared_ptr<host::GSGlyph> matchingGlyph(const host::GSFont& font, const host::GSGlyph& glyph) {
    if (const auto name = glyph.name()) {
        if (auto found = font.glyphForName(*name)) {
            return found;
        }
    }
    // Also reached when the glyph has a name this font lacks, so a renamed glyph can still be
    // paired by its code point.
    const auto unicode = glyph.unicode();
    return unicode ? font.glyphForUnicode(*unicode) : nullptr;
}

std::shared_ptr<host::GSFontMaster> matchingMaster(const host::GSFont& font, const host::GSFontMaster& master) {
    const auto& masters = font.fontMasters();
    if (masters.empty()) {
        return nullptr;
    }
    return best(masters, [&](const host::GSFontMaster& candidate) {
        // A candidate with the same name but no matching axis, (true, 0, false), beats (false, 3,
        // true).
        return std::tuple(unicode::canonicallyEquivalent(candidate.name(), master.name()),
                          matchingAxisValues(font, candidate, master), candidate.id() == master.id());
    });
}

std::shared_ptr<host::GSInstance> matchingInstance(const host::GSFont& font, const host::GSInstance& instance) {
    const auto& instances = font.instances();
    if (instances.empty()) {
        return nullptr;
    }
    return best(instances, [&](const host::GSInstance& candidate) {
        // From 0 to 2: one agreeing flag ranks above none, whichever of the two it is.
        const int styleFlags =
            int(candidate.isBold() == instance.isBold()) + int(candidate.isItalic() == instance.isItalic());
        return std::tuple(unicode::canonicallyEquivalent(candidate.name(), instance.name()),
                          matchingAxisValues(font, candidate, instance), styleFlags,
                          candidate.exports() == instance.exports());
    });
}

void removeQuorvelTempData(host::GSFont& font) {
    for (const auto& glyph : font.glyphs()) {
        removeQuorvelCaches(*glyph);
    }
    font.setTempData(quorvelKey("session"), {});
}

FontInfoSummary fontInfoSummary(const host::GSFont& font) {
    std::vector<FontInfoSummary::Axis> axes;
    for (const auto& axis : font.axes()) {
        axes.push_back({axis->axisTag().value_or(axis->axisTagDefault())});
    }
    // Stays without a value when the font has no metrics list, which keeps that case apart from an
    // empty list.
    std::optional<std::vector<FontInfoSummary::Metric>> metrics;
    if (const auto fontMetrics = font.metrics()) {
        metrics.emplace();
        for (const auto& metric : *fontMetrics) {
            metrics->push_back({metric->name(), metric->typeName()});
        }
    }
    FontInfoSummary::Masters masters;
    for (const auto& master : font.fontMasters()) {
        std::vector<double> values;
        for (const auto& axis : font.axes()) {
            // A missing value becomes 0 instead of being skipped, so the value at each position
            // belongs to the axis at the same position.
            values.push_back(master->axisValueValueForId(axis->axisId()).value_or(0));
        }
        masters.insertOrAssign(master->id(), {master->name(), std::move(values)});
    }
    return FontInfoSummary(static_cast<std::uint8_t>(font.formatVersion()), std::move(axes), std::move(metrics),
                           std::move(masters));
}

} // namespace quorvel::core
