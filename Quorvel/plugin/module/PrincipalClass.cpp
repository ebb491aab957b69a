// The plug-in library's one export: the factory of its principal class.

#include "Quorvel/plugin/Plugin.hpp"

QUORVEL_PRINCIPAL_CLASS(quorvel::plugin::Plugin)
