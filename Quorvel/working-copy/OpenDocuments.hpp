#pragma once

// The host's open font documents as the working-copy page reaches them: the glyph a package's glyph file stands
// for, the document of a package's font-info file, and the window of a font through its session. The document of
// any file is the core's fontDocument.
//
//     if (auto open = OpenDocuments::openGlyph(workingTree.appending(path))) {
//         if (auto* window = OpenDocuments::windowController(*open->document->font())) { … }
//     }
//
// Main thread only.

#include <memory>
#include <optional>

#include "foundation/AbsoluteFilePath.hpp"

namespace quorvel::host {
class GSDocument;
class GSFont;
class GSGlyph;
class GSWindowController;
} // namespace quorvel::host

namespace quorvel::OpenDocuments {

/// The document window of a font: its session's document's window controller; null when a link is missing.
host::GSWindowController* windowController(const host::GSFont& font);

/// A glyph of an open font and the document that holds it.
struct OpenGlyph {
    std::shared_ptr<host::GSDocument> document;
    std::shared_ptr<host::GSGlyph> glyph;
};
/// The glyph that a package's glyph file stands for, in the open document of its package; none when the file is
/// no glyph file of a package, the package is not open or its font lacks the glyph.
std::optional<OpenGlyph> openGlyph(const AbsoluteFilePath& glyphFile);

/// The open document of the package whose font-info file `path` is; null when it is none or the package is closed.
std::shared_ptr<host::GSDocument> openFontInfoDocument(const AbsoluteFilePath& path);

} // namespace quorvel::OpenDocuments
