#pragma once

// One .glif file of a UFO: a glyph's outline, metrics, anchors and guidelines in one layer, read into the
// format 3 layer dictionary of the font model, and written back from it. Elements the model does not hold (note,
// image, lib, anything unknown) are kept as the file wrote them and written back in their place.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/Plist.hpp"

namespace quorvel::host::ufo {

struct Glif {
    std::string name;
    /// The glif format as written ("2" for UFO 3, "1" for UFO 2) and its minor version ("" when none).
    std::string format = "2";
    std::string formatMinor;
    std::vector<std::uint32_t> unicodes;
    /// The layer as the font model holds it (format 3): width, vertWidth, shapes, anchors, guides.
    plist::Value layer;
    /// Elements kept as written, with the name of each: before the outline, and after it (the lib).
    std::vector<std::pair<std::string, std::string>> keptBefore;
    std::vector<std::pair<std::string, std::string>> keptAfter;
    /// Whether the file wrote whole numbers as "600.0"; a rewritten file keeps the habit.
    bool wholeNumbersWithFraction = false;
};

/// Reads a glif; throws FontFileError naming `what` for malformed XML or values.
Glif readGlif(std::string_view bytes, const std::string& what);
/// The text of a glif with the layer and code points given.
std::string writeGlif(const Glif& glif);

} // namespace quorvel::host::ufo
