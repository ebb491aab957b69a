#pragma once

#include <optional>
#include <string>

#include "host/FontElement.hpp"

namespace quorvel::host {

/// A vertical metric of a format 3 font ("metrics" list: "type", optional "name" and "filter").
class GSMetric final : public FontElement {
public:
    using FontElement::FontElement;

    std::optional<std::string> name() const { return textForKey("name"); }
    /// The metric's type ("ascender", "cap height", "x-height", "baseline", "descender", "italic angle", …).
    std::optional<std::string> type() const { return textForKey("type"); }
    /// The type as text; the empty text for a metric without type.
    std::string typeName() const { return type().value_or(""); }
    /// A metric that applies to some glyphs only.
    bool hasFilter() const { return valueForKey("filter").has_value(); }
};

} // namespace quorvel::host
