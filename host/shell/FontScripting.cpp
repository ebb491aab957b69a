/*
 * Gives scripts access to fonts through named functions that take and return plain QVariant
 * values. Scripts hold ids, names and indexes instead of objects: each call looks its target up
 * again, so a document closed in between gives an error. Ids come from one counter and lead either
 * to an open document or to an entry in readOnlyFonts(). Font, glyph and layer reads go through
 * Arguments::readFont(), which takes both kinds; edits and saving go through
 * Arguments::document(), which refuses read-only fonts, and edits then pass through edit() for
 * naming and redrawing.
 */
#include "host/shell/FontScripting.hpp"

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "host/GSAnchor.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "host/UndoManager.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSScripting.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/PythonSources.hpp"

namespace quorvel::host {
namespace {

using Error = GSScripting::Error;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Ids of documents and read-only fonts alike are never given twice, so a script's font that went away cannot
// reach one opened later.
qulonglong nextScriptingId() {
    static qulonglong last = 0;
    return ++last;
}

// The id is given on first request and kept as a dynamic property of the document, so it lasts as
// long as the document and needs no table to clean up.
qulonglong documentId(GSDocument& document) {
    const char* key = "quorvelScriptingId";
    if (!document.property(key).isValid()) {
        document.setProperty(key, nextScriptingId());
    }
    return document.property(key).toULongLong();
}

// `identity` is only compared, to recognise a font that is registered again; the font itself is
// reached through `reader`. The entry stays in the map while retainCount is above zero.
struct ReadOnlyFont {
    const void* identity;
    ReadOnlyFontReader reader;
    std::size_t retainCount;
};

std::map<qulonglong, ReadOnlyFont>& readOnlyFonts() {
    static std::map<qulonglong, ReadOnlyFont> fonts;
    return fonts;
}

// The arguments a function was given, read with checks: a wrong count or kind is the script's error, named.
class Arguments {
public:
    // Keeps only references to the name and the values, so both must outlive the object; the
    // functions below make one per call.
    Arguments(std::string_view function, const QVariantList& values) : function_(function), values_(values) {}

    // Indexes count from 0 but messages from 1: at(3) on three values reports that 4 arguments are
    // needed.
    const QVariant& at(qsizetype index) const {
        if (index >= values_.size()) {
            throw Error(std::string(function_) + " needs " + std::to_string(index + 1) + " arguments");
        }
        return values_[index];
    }
    std::string string(qsizetype index) const {
        const auto& value = at(index);
        // Checked by type, since toString() would also turn a number into text.
        if (value.typeId() != QMetaType::QString) {
            throw Error(std::string(function_) + ": argument " + std::to_string(index + 1) + " must be a string");
        }
        return value.toString().toStdString();
    }
    double number(qsizetype index) const {
        const auto& value = at(index);
        bool ok = false;
        const double number = value.typeId() == QMetaType::QString ? 0 : value.toDouble(&ok);
        if (!ok || !std::isfinite(number)) {
            throw Error(std::string(function_) + ": argument " + std::to_string(index + 1) + " must be a number");
        }
        return number;
    }
    std::size_t index(qsizetype position, std::size_t count, std::string_view what) const {
        const double value = number(position);
        // With a count of 4, 3 passes while 4, -1 and 1.5 are refused; a count of 0 refuses
        // everything. The range must be checked before the cast, which is undefined for a double
        // that doesn't fit.
        if (value < 0 || value >= static_cast<double>(count) || value != std::floor(value)) {
            throw Error(std::string(function_) + ": no " + std::string(what) + " at index " + toText(value));
        }
        return static_cast<std::size_t>(value);
    }

    std::shared_ptr<GSDocument> document() const {
        // toULongLong() gives 0 for a value it can't convert, and ids start at 1, so such an
        // argument finds nothing and ends in the last error.
        if (auto document = documentWithScriptingId(at(0).toULongLong())) {
            return document;
        }
        if (readOnlyFonts().contains(at(0).toULongLong())) {
            throw Error(std::string(function_) + ": the font is read-only");
        }
        throw Error(std::string(function_) + ": the font is no longer open");
    }
    /// Runs `body` with the font, of an open document or read-only; answers its result.
    QVariant readFont(const std::function<QVariant(const GSFont&)>& body) const {
        const auto id = at(0).toULongLong();
        if (const auto found = readOnlyFonts().find(id); found != readOnlyFonts().end()) {
            // A copy: the body may run a script's call that releases the font.
            const auto reader = found->second.reader;
            return reader(body);
        }
        // The temporary pointer from document() lives until the whole expression ends, so the
        // document is held while `body` runs.
        return body(*document()->font());
    }
    // The overloads that take a font work within readFont() and so for read-only fonts too; those
    // without one go through document() and serve edits.
    std::shared_ptr<GSGlyph> glyph(const GSFont& font) const {
        const auto name = string(1);
        if (auto glyph = font.glyphForName(name)) {
            return glyph;
        }
        throw Error(std::string(function_) + ": the font has no glyph “" + name + "”");
    }
    std::shared_ptr<GSGlyph> glyph() const { return glyph(*document()->font()); }
    std::shared_ptr<GSLayer> layer(const GSFont& font) const {
        const auto glyph = this->glyph(font);
        const auto id = string(2);
        if (auto layer = glyph->layerForId(id)) {
            return layer;
        }
        throw Error(std::string(function_) + ": the glyph “" + glyph->name().value_or("") + "” has no layer “" + id +
                    "”");
    }
    std::shared_ptr<GSLayer> layer() const { return layer(*document()->font()); }
    std::shared_ptr<GSPath> path() const {
        const auto paths = layer()->paths();
        return paths[index(3, paths.size(), "path")];
    }
    // Argument positions are shared by the functions: 0 font id, 1 glyph name, 2 layer id, 3 path
    // index, 4 node index. A function's own values follow the last one it needs, as the width at 3
    // or the coordinates at 5 and 6.
    std::shared_ptr<GSNode> node() const {
        const auto path = this->path();
        return path->nodes()[index(4, path->countOfNodes(), "node")];
    }

private:
    static std::string toText(double value) { return QString::number(value).toStdString(); }

    std::string_view function_;
    const QVariantList& values_;
};

QVariantMap pointMap(QPointF point) {
    return {{QStringLiteral("x"), point.x()}, {QStringLiteral("y"), point.y()}};
}

// Builds a snapshot: changing the returned maps doesn't touch the layer. Absent names are given as
// empty strings, so scripts find the same keys each time.
QVariantMap layerInfo(const GSLayer& layer) {
    QVariantList paths;
    for (const auto& path : layer.paths()) {
        QVariantList nodes;
        for (const auto& node : path->nodes()) {
            auto map = pointMap(node->position());
            map.insert(QStringLiteral("type"), node->type());
            nodes.push_back(map);
        }
        paths.push_back(QVariantMap{{QStringLiteral("closed"), path->closed()}, {QStringLiteral("nodes"), nodes}});
    }
    QVariantList components;
    for (const auto& component : layer.components()) {
        auto map = pointMap(component->position());
        map.insert(QStringLiteral("name"), text(component->componentName().value_or("")));
        components.push_back(map);
    }
    QVariantList anchors;
    for (const auto& anchor : layer.anchors()) {
        auto map = pointMap(anchor->position());
        map.insert(QStringLiteral("name"), text(anchor->name().value_or("")));
        anchors.push_back(map);
    }
    return {
        {QStringLiteral("id"), text(layer.layerId())},
        {QStringLiteral("name"), text(layer.nameUI())},
        {QStringLiteral("associatedMasterId"), text(layer.associatedMasterId())},
        {QStringLiteral("width"), layer.width()},
        {QStringLiteral("paths"), paths},
        {QStringLiteral("components"), components},
        {QStringLiteral("anchors"), anchors},
    };
}

// An edit from a script: one undo step per event-loop turn (the document's undo manager groups them), named.
template <class Edit> QVariant edit(const std::shared_ptr<GSLayer>& layer, std::string_view actionName, Edit&& change) {
    // The change comes first because, with DocumentUndoManager, the undo actions it registers open
    // the group that setActionName() then names; named earlier, the text could land on the step
    // before.
    change();
    if (auto* undo = layer->undoManager()) {
        undo->setActionName(actionName);
    }
    if (auto font = layer->font()) {
        // The layer leads to its font but the window hangs on the document, so the open documents
        // are searched for that font; those without a window are passed over.
        for (const auto& document : GSApplication::shared().fontDocuments()) {
            if (document->font() == font && document->windowController()) {
                document->windowController()->redraw();
            }
        }
    }
    return {};
}

} // namespace

unsigned long long retainReadOnlyScriptingFont(const void* identity, ReadOnlyFontReader reader) {
    // A font registered before keeps its id and its first reader; the new `reader` is dropped.
    // Each call needs its own release: after two calls, the first release leaves the entry and the
    // second erases it.
    for (auto& [id, font] : readOnlyFonts()) {
        if (font.identity == identity) {
            ++font.retainCount;
            return id;
        }
    }
    const auto id = nextScriptingId();
    readOnlyFonts().emplace(id, ReadOnlyFont{identity, std::move(reader), 1});
    return id;
}

void releaseReadOnlyScriptingFont(unsigned long long id) {
    // The id is looked up first, so an unknown or already erased id changes nothing and the count
    // is never lowered below zero.
    if (const auto found = readOnlyFonts().find(id);
        found != readOnlyFonts().end() && --found->second.retainCount == 0) {
        readOnlyFonts().erase(found);
    }
}

std::shared_ptr<GSDocument> documentWithScriptingId(unsigned long long id) {
    for (const auto& document : GSApplication::shared().fontDocuments()) {
        if (documentId(*document) == id) {
            return document;
        }
    }
    return nullptr;
}

void registerFontScriptingFunctions(GSScripting& scripting) {
    scripting.registerFunction("GSApplication.fontDocuments", [](const QVariantList&) {
        QVariantList documents;
        for (const auto& document : GSApplication::shared().fontDocuments()) {
            documents.push_back(QVariantMap{
                {QStringLiteral("id"), documentId(*document)},
                {QStringLiteral("name"), text(document->displayName())},
                {QStringLiteral("path"),
                 document->fileURL() ? QVariant(text(document->fileURL()->string())) : QVariant()},
                {QStringLiteral("edited"), document->isDocumentEdited()},
            });
        }
        return QVariant(documents);
    });
    scripting.registerFunction("GSApplication.currentFontDocument", [](const QVariantList&) {
        // The console in front still means the font the designer was working on.
        auto* document = GSApplication::shared().frontmostFontDocument();
        // No document is answered as an empty QVariant, not as id 0.
        return document ? QVariant(documentId(*document)) : QVariant();
    });
    scripting.registerFunction("GSFont.info", [](const QVariantList& values) {
        const Arguments arguments("GSFont.info", values);
        // readFont() hands over just the font, so the window is fetched beforehand. A read-only
        // font has no document here and reports masterIndex 0; `document` stays in scope to hold
        // the document while the window pointer is used.
        const auto document = documentWithScriptingId(arguments.at(0).toULongLong());
        auto* window = document ? document->windowController() : nullptr;
        return arguments.readFont([window](const GSFont& font) {
            QVariantList masters;
            for (const auto& master : font.fontMasters()) {
                masters.push_back(QVariantMap{{QStringLiteral("id"), text(master->id())},
                                              {QStringLiteral("name"), text(master->name())}});
            }
            QVariantList glyphNames;
            for (const auto& glyph : font.glyphs()) {
                glyphNames.push_back(text(glyph->name().value_or("")));
            }
            return QVariant(QVariantMap{
                {QStringLiteral("familyName"), text(font.familyName().value_or(""))},
                {QStringLiteral("unitsPerEm"), font.unitsPerEm()},
                {QStringLiteral("masters"), masters},
                {QStringLiteral("glyphNames"), glyphNames},
                {QStringLiteral("masterIndex"), window ? window->masterIndex() : 0},
            });
        });
    });
    scripting.registerFunction("GSFont.releaseReadOnly", [](const QVariantList& values) {
        releaseReadOnlyScriptingFont(Arguments("GSFont.releaseReadOnly", values).at(0).toULongLong());
        return QVariant();
    });
    scripting.registerFunction("GSDocument.save", [](const QVariantList& values) {
        Arguments("GSDocument.save", values).document()->save();
        return QVariant();
    });
    scripting.registerFunction("GSGlyph.info", [](const QVariantList& values) {
        const Arguments arguments("GSGlyph.info", values);
        // `arguments` can be captured by reference because the body runs before readFont() returns
        // its result.
        return arguments.readFont([&arguments](const GSFont& font) {
            const auto glyph = arguments.glyph(font);
            QVariantList layers;
            for (const auto& layer : glyph->layers()) {
                layers.push_back(QVariantMap{{QStringLiteral("id"), text(layer->layerId())},
                                             {QStringLiteral("name"), text(layer->nameUI())}});
            }
            QVariantList unicodes;
            // Absent unicodes give an empty list, so the key is there either way.
            for (const auto& unicode : glyph->unicodes().value_or(std::vector<std::string>{})) {
                unicodes.push_back(text(unicode));
            }
            return QVariant(QVariantMap{{QStringLiteral("name"), text(glyph->name().value_or(""))},
                                        {QStringLiteral("unicodes"), unicodes},
                                        {QStringLiteral("layers"), layers}});
        });
    });
    scripting.registerFunction("GSLayer.info", [](const QVariantList& values) {
        const Arguments arguments("GSLayer.info", values);
        return arguments.readFont(
            [&arguments](const GSFont& font) { return QVariant(layerInfo(*arguments.layer(font))); });
    });
    scripting.registerFunction("GSLayer.setWidth", [](const QVariantList& values) {
        const Arguments arguments("GSLayer.setWidth", values);
        const auto layer = arguments.layer();
        // Read before edit() starts, so a bad width throws while the layer is still unchanged.
        const double width = arguments.number(3);
        return edit(layer, "Change Width", [&] { layer->setWidth(width); });
    });
    scripting.registerFunction("GSNode.setPosition", [](const QVariantList& values) {
        const Arguments arguments("GSNode.setPosition", values);
        const auto node = arguments.node();
        const QPointF position(arguments.number(5), arguments.number(6));
        // The layer is looked up again from the same arguments, since edit() needs it for the undo
        // manager and the redraw.
        return edit(arguments.layer(), "Move Node", [&] { node->setPosition(position); });
    });
}

// "info" gives "GSGlyph+info", which can't clash with the "GSGlyph.info" registered above.
std::string glyphMethodFunctionName(std::string_view method) {
    return "GSGlyph+" + std::string(method);
}

std::string layerMethodFunctionName(std::string_view method) {
    return "GSLayer+" + std::string(method);
}

std::string_view fontScriptingPythonSource() {
    return python::fontScripting;
}

} // namespace quorvel::host
