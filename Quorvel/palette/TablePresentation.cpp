#include "Quorvel/palette/TablePresentation.hpp"
