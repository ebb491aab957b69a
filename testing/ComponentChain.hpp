#pragma once

// A format 3 font of a doubling chain: glyphs g0 … g<levels-1> each use the next glyph twice, and the last,
// g<levels>, is a triangle 10 units wide and high; so g<i> draws 2^(levels-i) triangles. Spaced, the second
// component of each glyph sits to the right of the first, and the triangles of g<i> lie side by side, 10 apart.

#include <cstdint>
#include <string>

namespace quorvel::host::fixtures {

inline std::string componentChainText(int levels, bool spaced) {
    std::string text = "{.formatVersion=3;glyphs=(";
    for (int i = 0; i < levels; ++i) {
        const std::string next = "g" + std::to_string(i + 1);
        const std::string offset =
            spaced ? ";pos=(" + std::to_string(std::int64_t{10} << (levels - i - 1)) + ",0)" : std::string();
        text += "{glyphname=g" + std::to_string(i) + ";layers=({layerId=m;shapes=({ref=" + next + ";},{ref=" + next +
                offset + ";});});},";
    }
    text += "{glyphname=g" + std::to_string(levels) +
            ";layers=({layerId=m;shapes=({closed=1;nodes=((0,0,l),(10,0,l),(10,10,l));});});});}";
    return text;
}

} // namespace quorvel::host::fixtures
