"""What fontTools' UFO reader and Python's plistlib read back, for the escaping round trips in
host/tests/UFOTests.cpp.

Arguments: a UFO folder and a property-list file. Prints JSON: {"glyphs": {glyph name: {"name": the name in its
.glif, "points": point names, "anchors": anchor names, "guidelines": guideline names}}, "plist": the file's value}.
"""

import json
import plistlib
import sys

from fontTools.ufoLib import UFOReader


class Glyph:
    pass


class PointNames:
    def __init__(self):
        self.names = []

    def beginPath(self, identifier=None, **kwargs):
        pass

    def endPath(self):
        pass

    def addPoint(self, pt, segmentType=None, smooth=False, name=None, identifier=None, **kwargs):
        if name is not None:
            self.names.append(name)

    def addComponent(self, baseGlyphName, transformation, identifier=None, **kwargs):
        pass


glyphSet = UFOReader(sys.argv[1], validate=True).getGlyphSet()
glyphs = {}
for glyphName in glyphSet.keys():
    glyph = Glyph()
    pen = PointNames()
    glyphSet.readGlyph(glyphName, glyph, pen, validate=True)
    glyphs[glyphName] = {
        "name": glyph.name,
        "points": pen.names,
        "anchors": [anchor.get("name") for anchor in getattr(glyph, "anchors", [])],
        "guidelines": [guideline.get("name") for guideline in getattr(glyph, "guidelines", [])],
    }
with open(sys.argv[2], "rb") as f:
    value = plistlib.load(f)
print(json.dumps({"glyphs": glyphs, "plist": value}))
