#pragma once

// Test support for the layer preview: a small font written by the tests and the fixture fonts.

#include "host/GSFont.hpp"
#include "testing/Fixtures.hpp"

#include <memory>
#include <string>

namespace quorvel::testing {

/// One master with a 12° italic angle; glyph "q" has anchors out of order, a vertical guide, a path with
/// quadratic, off-curve, cubic and unknown nodes, and a component of "dot"; glyph "dot" is a square.
inline constexpr std::string_view previewFontText = R"({
.formatVersion = 3;
fontMaster = (
{
id = m01;
metricValues = (
{ pos = 800; },
{ pos = 500; },
{ },
{ pos = -200; },
{ pos = 12; }
);
name = Regular;
}
);
glyphs = (
{
glyphname = q;
layers = (
{
anchors = (
{ name = top; pos = (300,700); },
{ name = bottom; pos = (300,0); },
{ name = _top; pos = (300,500); }
);
guides = (
{ angle = 90; pos = (100,0); }
);
layerId = m01;
shapes = (
{
closed = 1;
nodes = (
(0,0,l),
(100,0,o),
(200,100,o),
(200,200,c),
(100,300,q),
(0,200,ls)
);
},
{
pos = (50,60);
ref = dot;
}
);
width = 600;
},
{
associatedMasterId = m01;
layerId = "B1";
name = "Bold Draft";
shapes = (
{ closed = 1; nodes = ((0,0,l),(10,0,l),(10,10,l)); }
);
width = 500;
}
);
},
{
glyphname = dot;
layers = (
{
layerId = m01;
shapes = (
{ closed = 1; nodes = ((0,0,l),(100,0,l),(100,100,l),(0,100,l)); }
);
width = 200;
}
);
}
);
metrics = (
{ type = ascender; },
{ type = "x-height"; },
{ type = baseline; },
{ type = descender; },
{ type = "italic angle"; }
);
unitsPerEm = 1000;
}
)";

inline std::shared_ptr<host::GSFont> previewFont() {
    return host::GSFont::fromFileText(previewFontText);
}

} // namespace quorvel::testing
