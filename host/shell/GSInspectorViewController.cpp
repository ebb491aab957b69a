// The meta-object of GSInspectorViewController is compiled with this layer.
#include "host/shell/GSInspectorViewController.hpp"
