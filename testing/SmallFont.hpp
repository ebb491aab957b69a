#pragma once

// A small format 3 font written by the tests themselves: two masters, a glyph A with a path and an anchor in each
// master, a glyph acute, and Aacute made of components.

#include <memory>
#include <string>

#include "host/GSFont.hpp"

namespace quorvel::host::fixtures {

inline const std::string smallFontText = R"({
.formatVersion = 3;
fontMaster = (
{
id = m01;
name = Regular;
},
{
id = m02;
name = Bold;
}
);
glyphs = (
{
glyphname = A;
layers = (
{
anchors = (
{
name = top;
pos = (250,700);
}
);
layerId = m01;
shapes = (
{
closed = 1;
nodes = (
(0,0,l),
(500,0,l),
(250,700,l)
);
}
);
width = 500;
},
{
layerId = m02;
shapes = (
{
closed = 1;
nodes = (
(0,0,l),
(600,0,l),
(300,700,l)
);
}
);
width = 600;
}
);
unicode = 65;
},
{
glyphname = acute;
layers = (
{
layerId = m01;
shapes = (
{
closed = 1;
nodes = (
(0,0,l),
(100,0,l),
(50,100,l)
);
}
);
width = 100;
},
{
layerId = m02;
width = 100;
}
);
},
{
glyphname = Aacute;
layers = (
{
layerId = m01;
shapes = (
{
ref = A;
},
{
pos = (200,700);
ref = acute;
}
);
width = 500;
},
{
layerId = m02;
shapes = (
{
ref = A;
}
);
width = 600;
}
);
unicode = 193;
}
);
unitsPerEm = 1000;
}
)";

inline std::shared_ptr<GSFont> makeSmallFont() {
    return GSFont::fromFileText(smallFontText);
}

} // namespace quorvel::host::fixtures
