#pragma once

// The font model as scripts see it: host functions over the open documents, and the Python classes built on them
// (quorvel_host.fonts(), quorvel_host.font() for the key window's font, then glyphs, layers, paths, nodes,
// components and anchors).
//
//     font = quorvel_host.font()
//     layer = font.glyphs["a"].layers[0]
//     node = layer.paths[0].nodes[0]
//     node.position = (node.x + 10, node.y)   # an edit of the model, undone by Edit ▸ Undo
//
// A document is named by its `id` (never given to another document), a glyph by its name, a layer by its id, paths
// and nodes by their index. A name that no longer resolves (a closed document, a removed glyph) fails the call with
// a clear message. A plug-in may give scripts a font open in no document to read under an id of the same kind.
// Main thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QVariant>

namespace quorvel::host {

class GSDocument;
class GSFont;
class GSScripting;

/// The open document that scripts name by `id`; null when none is open under it (plug-ins' script functions
/// take fonts by this id too).
std::shared_ptr<GSDocument> documentWithScriptingId(unsigned long long id);

/// Reads a font open in no document (a version's font): runs the body with it and answers the body's result.
using ReadOnlyFontReader = std::function<QVariant(const std::function<QVariant(const GSFont&)>&)>;
/// Gives scripts a font that is open in no document to read (not to edit or save): answers its id, the same for
/// the same `identity` while it is retained. Each call is balanced by one releaseReadOnlyScriptingFont (scripts
/// call "GSFont.releaseReadOnly"); the reader is kept until the last. Main thread.
unsigned long long retainReadOnlyScriptingFont(const void* identity, ReadOnlyFontReader reader);
void releaseReadOnlyScriptingFont(unsigned long long id);

/// A plug-in's method of the script classes Glyph and Layer (as a category adds one to the editor's classes):
/// registered under "GSGlyph+name" or "GSLayer+name", called as `glyph.name(...)` with the glyph's font id and name
/// (and the layer's id) before the script's arguments.
std::string glyphMethodFunctionName(std::string_view method);
std::string layerMethodFunctionName(std::string_view method);

/// Registers the font functions on `scripting` (names beginning "GSFont.", "GSGlyph.", "GSLayer.", "GSDocument.").
void registerFontScriptingFunctions(GSScripting& scripting);

/// The Python classes over those functions, run in the `quorvel_host` module when the interpreter starts.
std::string_view fontScriptingPythonSource();

} // namespace quorvel::host
