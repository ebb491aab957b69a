#pragma once

// The digest of a host glyph: SHA-1 hashes of what the host writes for each layer and for the glyph without its
// layers. A cached digest is reused while the glyph's change stamp is unchanged; after a layer edit only the
// layers whose stamps moved are written again.
//
//     auto [digest, computedNow] = glyphDigest(glyph, documentPath, cached);

#include <optional>
#include <string_view>

#include "Quorvel/model/DocumentDigest.hpp"
#include "host/GSGlyph.hpp"

namespace quorvel::core {

struct GlyphDigestResult {
    std::optional<DocumentDigest::Glyph> digest;
    /// True when the digest was made now; false when the cached one came back or nothing came out.
    bool computedNow = false;
};

/// A layer whose lastUpdate lies this close (seconds, inclusive) to the glyph's lastOperation was edited with it.
inline constexpr double layerEditTolerance = 0.005;

/// Nothing when the host build cannot digest, the glyph has no font, or no memory stream can be had (all
/// logged). A layer the host fails to write gets no entry. Sets the font's file path entry to `documentPath`
/// when it has none. Takes no lock of its own; safe for different glyphs of one font on several threads.
[[nodiscard]] GlyphDigestResult glyphDigest(const host::GSGlyph& glyph, std::string_view documentPath,
                                            const DocumentDigest::Glyph* cached);

} // namespace quorvel::core
