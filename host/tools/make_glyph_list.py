#!/usr/bin/env python3
"""Turns the Adobe Glyph List shipped with fontTools into C++ data: name -> code points.

Reads agl.py as text (no import), so any Python 3 can run it whether or not fontTools is importable."""
import re
import sys


def main(source, target):
    text = open(source, encoding="utf-8").read()
    match = re.search(r'_aglText = """\\\n(.*?)"""', text, re.S)
    if not match:
        sys.exit("make_glyph_list: no glyph list in " + source)
    entries = {}
    order = []
    for line in match.group(1).splitlines():
        if not line or line.startswith("#"):
            continue
        name, codes = line.split(";")
        points = codes.split()
        if len(points) != 1:
            continue  # multi-character sequences name no single code point
        if name not in entries:
            entries[name] = []
            order.append(name)
        if points[0] not in entries[name]:
            entries[name].append(points[0])
    with open(target, "w", encoding="utf-8") as out:
        out.write("// Generated from the Adobe Glyph List by host/tools/make_glyph_list.py. Do not edit.\n")
        out.write("#include \"host/GlyphListData.hpp\"\n\n")
        out.write("namespace quorvel::host {\n\n")
        out.write("const GlyphListEntry glyphListEntries[] = {\n")
        for name in sorted(order):
            points = entries[name][:2]
            second = points[1] if len(points) > 1 else "0"
            out.write('    {"%s", 0x%s, 0x%s},\n' % (name, points[0], second))
        out.write("};\n\n")
        out.write("const std::size_t glyphListEntryCount = sizeof(glyphListEntries) / sizeof(glyphListEntries[0]);\n\n")
        out.write("} // namespace quorvel::host\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
