#pragma once

// One version of a font file opened as a font: the record (commit, path, blob) and the font loaded from the file
// as it was in that commit. Copies share the font; it is never edited.

#include <string>

#include "Quorvel/model/Record.hpp"
#include "foundation/Immutable.hpp"
#include "host/GSFont.hpp"

namespace quorvel::core {

struct Version {
    Record record;
    Immutable<host::GSFont> font;

    /// "Version(record: <the record's debug description>)".
    std::string debugDescription() const { return "Version(record: " + record.debugDescription() + ")"; }
};

} // namespace quorvel::core
