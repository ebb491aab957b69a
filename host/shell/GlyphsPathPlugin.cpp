// The meta-object of GlyphsPathPlugin is compiled with this layer.
#include "host/shell/GlyphsPathPlugin.hpp"
