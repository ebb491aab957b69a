#pragma once

#include <optional>
#include <string>

#include "plist/PropertyList.hpp"

namespace quorvel {

namespace host {
class GSGlyph;
}

/// The file text of one glyph as the host writes it into the font file, read back as a property list. None with
/// a host older than build 3332 or a glyph without font (logged); throws PropertyList::DecodingError when the
/// text does not parse (among it text the host stopped writing halfway, which is logged).
[[nodiscard]] std::optional<PropertyList> glyphFilePropertyList(const host::GSGlyph& glyph,
                                                                const std::string& documentPath, long hostVersion);

} // namespace quorvel
