// The meta-object of GSPaletteView is compiled with this layer.
#include "host/shell/GSPaletteView.hpp"
