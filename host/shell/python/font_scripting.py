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
