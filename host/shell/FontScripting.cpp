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

qulonglong documentId(GSDocument& document) {
    const char* key = "quorvelScriptingId";
    if (!document.property(key).isValid()) {
        document.setProperty(key, nextScriptingId());
    }
    return document.property(key).toULongLong();
}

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
    Arguments(std::string_view function, const QVariantList& values) : function_(function), values_(values) {}

    const QVariant& at(qsizetype index) const {
        if (index >= values_.size()) {
            throw Error(std::string(function_) + " needs " + std::to_string(index + 1) + " arguments");
        }
        return values_[index];
    }
    std::string string(qsizetype index) const {
        const auto& value = at(index);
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
        if (value < 0 || value >= static_cast<double>(count) || value != std::floor(value)) {
            throw Error(std::string(function_) + ": no " + std::string(what) + " at index " + toText(value));
        }
        return static_cast<std::size_t>(value);
    }

    std::shared_ptr<GSDocument> document() const {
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
        return body(*document()->font());
    }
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
    change();
    if (auto* undo = layer->undoManager()) {
        undo->setActionName(actionName);
    }
    if (auto font = layer->font()) {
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
        return document ? QVariant(documentId(*document)) : QVariant();
    });
    scripting.registerFunction("GSFont.info", [](const QVariantList& values) {
        const Arguments arguments("GSFont.info", values);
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
        return arguments.readFont([&arguments](const GSFont& font) {
            const auto glyph = arguments.glyph(font);
            QVariantList layers;
            for (const auto& layer : glyph->layers()) {
                layers.push_back(QVariantMap{{QStringLiteral("id"), text(layer->layerId())},
                                             {QStringLiteral("name"), text(layer->nameUI())}});
            }
            QVariantList unicodes;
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
        const double width = arguments.number(3);
        return edit(layer, "Change Width", [&] { layer->setWidth(width); });
    });
    scripting.registerFunction("GSNode.setPosition", [](const QVariantList& values) {
        const Arguments arguments("GSNode.setPosition", values);
        const auto node = arguments.node();
        const QPointF position(arguments.number(5), arguments.number(6));
        return edit(arguments.layer(), "Move Node", [&] { node->setPosition(position); });
    });
}

std::string glyphMethodFunctionName(std::string_view method) {
    return "GSGlyph+" + std::string(method);
}

std::string layerMethodFunctionName(std::string_view method) {
    return "GSLayer+" + std::string(method);
}

std::string_view fontScriptingPythonSource() {
    return R"PY(
class _Ref:
    __slots__ = ()
    def __eq__(self, other):
        return type(self) is type(other) and self._key() == other._key()
    def __hash__(self):
        return hash(self._key())
    def __getattr__(self, name):
        # Methods that plug-ins add to the class, registered as "GSGlyph+name" or "GSLayer+name".
        host_class = getattr(type(self), "_host_class", None)
        function = "%s+%s" % (host_class, name)
        if name.startswith("_") or host_class is None or function not in functions():
            raise AttributeError("%r object has no attribute %r" % (type(self).__name__, name))
        return lambda *arguments: call(function, *self._args(), *arguments)

class Font(_Ref):
    """An open font. Its glyphs are looked up by name or index."""
    __slots__ = ("_id",)
    def __init__(self, document_id):
        self._id = document_id
    def _key(self):
        return self._id
    def _info(self):
        return call("GSFont.info", self._id)
    @property
    def familyName(self):
        return self._info()["familyName"]
    @property
    def unitsPerEm(self):
        return self._info()["unitsPerEm"]
    @property
    def masters(self):
        return [Master(m["id"], m["name"]) for m in self._info()["masters"]]
    @property
    def selectedMaster(self):
        info = self._info()
        m = info["masters"][info["masterIndex"]] if info["masters"] else None
        return Master(m["id"], m["name"]) if m else None
    @property
    def glyphs(self):
        return _Glyphs(self)
    def save(self):
        call("GSDocument.save", self._id)
    def __repr__(self):
        return "<Font %r>" % self.familyName

class Master:
    __slots__ = ("id", "name")
    def __init__(self, id, name):
        self.id, self.name = id, name
    def __repr__(self):
        return "<Master %r>" % self.name

class _Glyphs:
    __slots__ = ("_font",)
    def __init__(self, font):
        self._font = font
    def _names(self):
        return self._font._info()["glyphNames"]
    def __len__(self):
        return len(self._names())
    def __iter__(self):
        return (Glyph(self._font, n) for n in self._names())
    def __contains__(self, name):
        try:
            self[name]
        except KeyError:
            return False
        return True
    def __getitem__(self, key):
        if isinstance(key, int):
            return Glyph(self._font, self._names()[key])
        # One glyph is looked up alone: scripts that visit many by name stay fast in large fonts.
        try:
            call("GSGlyph.info", self._font._id, key)
        except RuntimeError as error:
            if "has no glyph" in str(error):
                raise KeyError(key) from None
            raise
        return Glyph(self._font, key)

class Glyph(_Ref):
    __slots__ = ("font", "name")
    _host_class = "GSGlyph"
    def __init__(self, font, name):
        self.font, self.name = font, name
    def _key(self):
        return (self.font._id, self.name)
    def _args(self):
        return (self.font._id, self.name)
    @property
    def unicodes(self):
        return call("GSGlyph.info", self.font._id, self.name)["unicodes"]
    @property
    def layers(self):
        info = call("GSGlyph.info", self.font._id, self.name)
        return [Layer(self, l["id"]) for l in info["layers"]]
    def __repr__(self):
        return "<Glyph %r>" % self.name

class Layer(_Ref):
    __slots__ = ("glyph", "id")
    _host_class = "GSLayer"
    def __init__(self, glyph, id):
        self.glyph, self.id = glyph, id
    def _key(self):
        return (self.glyph._key(), self.id)
    def _args(self):
        return (self.glyph.font._id, self.glyph.name, self.id)
    def _info(self):
        return call("GSLayer.info", *self._args())
    @property
    def name(self):
        return self._info()["name"]
    @property
    def associatedMasterId(self):
        return self._info()["associatedMasterId"]
    @property
    def width(self):
        return self._info()["width"]
    @width.setter
    def width(self, value):
        call("GSLayer.setWidth", *self._args(), value)
    @property
    def paths(self):
        return [Path(self, i) for i in range(len(self._info()["paths"]))]
    @property
    def components(self):
        return [Component(c["name"], (c["x"], c["y"])) for c in self._info()["components"]]
    @property
    def anchors(self):
        return [Anchor(a["name"], (a["x"], a["y"])) for a in self._info()["anchors"]]
    def __repr__(self):
        return "<Layer %r of %r>" % (self.name, self.glyph.name)

class Path:
    __slots__ = ("layer", "index")
    def __init__(self, layer, index):
        self.layer, self.index = layer, index
    def _info(self):
        return self.layer._info()["paths"][self.index]
    @property
    def closed(self):
        return self._info()["closed"]
    @property
    def nodes(self):
        return [Node(self, i) for i in range(len(self._info()["nodes"]))]
    def __repr__(self):
        return "<Path %d of %r>" % (self.index, self.layer)

class Node:
    __slots__ = ("path", "index")
    _types = {1: "line", 35: "curve", 36: "qcurve", 65: "offcurve"}
    def __init__(self, path, index):
        self.path, self.index = path, index
    def _info(self):
        return self.path._info()["nodes"][self.index]
    @property
    def position(self):
        info = self._info()
        return (info["x"], info["y"])
    @position.setter
    def position(self, value):
        x, y = value
        call("GSNode.setPosition", *self.path.layer._args(), self.path.index, self.index, x, y)
    @property
    def x(self):
        return self.position[0]
    @property
    def y(self):
        return self.position[1]
    @property
    def type(self):
        t = self._info()["type"]
        return self._types.get(t, t)
    def __repr__(self):
        return "<Node %s (%g, %g)>" % ((self.type,) + self.position)

class _NamedPoint:
    __slots__ = ("name", "position")
    def __init__(self, name, position):
        self.name, self.position = name, position
    def __repr__(self):
        return "<%s %r>" % (type(self).__name__, self.name)

class Component(_NamedPoint):
    """A component: the name of the glyph it uses and its position (read only)."""
    __slots__ = ()

class Anchor(_NamedPoint):
    """An anchor: its name and position (read only)."""
    __slots__ = ()

def fonts():
    """The open fonts, in the order they were opened."""
    return [Font(d["id"]) for d in call("GSApplication.fontDocuments")]

def font():
    """The font of the key window; None when no font window is key."""
    document_id = call("GSApplication.currentFontDocument")
    return Font(document_id) if document_id is not None else None
)PY";
}

} // namespace quorvel::host
