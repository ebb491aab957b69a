#pragma once

#include <optional>

#include <QImage>
#include <string>
#include <vector>

#include "host/FontElement.hpp"
#include "host/GSCustomParameter.hpp"
#include "host/GSMetricValue.hpp"

namespace quorvel::host {

class GSLayer;

/// A master of a font ("fontMaster" list). Format 3 stores "name", "axesValues" and "metricValues" (parallel to
/// the font's axes and metrics); format 2 the name parts "weight", "width", "custom", the values "weightValue",
/// "widthValue", "customValue…" and the metrics as keys of their own.
class GSFontMaster final : public FontElement {
public:
    using FontElement::FontElement;

    std::string id() const { return textForKey("id").value_or(""); }
    std::string name() const;
    std::optional<std::string> iconName() const { return textForKey("iconName"); }
    /// The master's icon: its "n" (else "H", else its first glyph with an outline) drawn black on transparent in
    /// a square of `size` pixels, the em from descender to ascender; a null image when there is nothing to draw.
    QImage icon(int size = 32) const;
    /// The editor's picture named by a master's "iconName" ("Bold", "Condensed_Light", "Regular_Italic"): an "n"
    /// in that weight, width and slant; a null image for a name made of other words.
    static QImage namedIcon(std::string_view iconName, int size = 32);
    /// The master's position on the axis with `axisId`; nothing for an unknown axis.
    std::optional<double> axisValueValueForId(std::string_view axisId) const;

    /// The values of the font's metrics, in the font's metric order.
    std::vector<GSMetricValue> metricValues() const;
    double ascenderForLayer(const GSLayer* layer = nullptr) const;
    double descenderForLayer(const GSLayer* layer = nullptr) const;
    double xHeightForLayer(const GSLayer* layer = nullptr) const;
    double capHeightForLayer(const GSLayer* layer = nullptr) const;
    double slantHeightForLayer(const GSLayer* layer = nullptr) const { return xHeightForLayer(layer) / 2; }
    double italicAngleForLayer(const GSLayer* layer = nullptr) const;

    std::vector<GSCustomParameter> customParameters() const { return GSCustomParameter::parametersIn(dict_); }

private:
    std::optional<double> metric(std::string_view type) const;
};

} // namespace quorvel::host
