/*
 * Goes from a file path or a font to the host's open objects, answering null or none as soon as a
 * link is missing. Both path lookups check the kind of file before they ask the core for a
 * document.
 */
#include "Quorvel/working-copy/OpenDocuments.hpp"

#include "Quorvel/core/GlyphIcons.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/working-copy/StatusTreeRules.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSWindowController.hpp"

namespace quorvel::OpenDocuments {

host::GSWindowController* windowController(const host::GSFont& font) {
    const auto session = core::sessionOfFont(font);
    const auto document = session ? session->document() : nullptr;
    return document ? document->windowController() : nullptr;
}

std::optional<OpenGlyph> openGlyph(const AbsoluteFilePath& glyphFile) {
    const auto name = glyphFile.lastComponent();
    // The enclosing folder is checked too, so a glyph file lying outside a package's glyphs folder
    // is turned away.
    if (!name || !glyphFile.describes(WellKnownFileType::glyph) ||
        !glyphFile.removingLastComponent().describes(WellKnownFileType::glyphspackageGlyphs)) {
        return std::nullopt;
    }
    auto document = core::fontDocument(glyphFile);
    const auto font = document ? document->font() : nullptr;
    auto glyph = font ? font->glyphForName(glyphNameForGlyphFile(*name)) : nullptr;
    if (!glyph) {
        return std::nullopt;
    }
    // Returning the document along with the glyph keeps it alive for as long as the caller holds
    // the result.
    return OpenGlyph{std::move(document), std::move(glyph)};
}

std::shared_ptr<host::GSDocument> openFontInfoDocument(const AbsoluteFilePath& path) {
    return path.describes(WellKnownFileType::glyphspackageFontInfo) ? core::fontDocument(path) : nullptr;
}

} // namespace quorvel::OpenDocuments
