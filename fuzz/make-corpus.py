#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: whole font files and pieces of them from the shared fixtures,
and small hand-made forms for the targets whose input is not a font.

    python3 fuzz/make-corpus.py build/fuzz/corpus [fixtures folder]

The fixtures folder defaults to $QUORVEL_FIXTURES, else ../shared/fixtures beside the repository. Each target's
regression inputs (fuzz/regressions/<target>/) are added to its corpus too.
"""

import hashlib
import os
import pathlib
import struct
import sys

WHOLE_FILE_LIMIT = 64 * 1024
PIECE_MIN, PIECE_MAX = 40, 16 * 1024
PIECES_PER_FILE = 40


def blocks(text):
    """Balanced {…} and (…) blocks outside quoted strings, innermost last."""
    found, stack, quoted, escaped = [], [], False, False
    for i, c in enumerate(text):
        if quoted:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
        elif c in "{(":
            stack.append(i)
        elif c in "})" and stack:
            start = stack.pop()
            if PIECE_MIN <= i + 1 - start <= PIECE_MAX:
                found.append(text[start:i + 1])
    return found


def spread(items, count):
    if len(items) <= count:
        return items
    step = len(items) / count
    return [items[int(i * step)] for i in range(count)]


class Corpus:
    def __init__(self, root):
        self.root = root

    def add(self, target, data):
        if isinstance(data, str):
            data = data.encode("utf-8", "surrogateescape")
        folder = self.root / target
        folder.mkdir(parents=True, exist_ok=True)
        (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def record(kind, name=b"", content=b""):
    return bytes([kind, len(name)]) + name + struct.pack("<H", len(content)) + content


def main():
    out = pathlib.Path(sys.argv[1])
    repo = pathlib.Path(__file__).resolve().parent.parent
    fixtures = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else
                            os.environ.get("QUORVEL_FIXTURES") or repo.parent / "shared" / "fixtures")
    corpus = Corpus(out)
    fonts = sorted((fixtures / "glyphs").glob("*.glyphs")) if fixtures.is_dir() else []
    if not fonts:
        print(f"make-corpus: no fonts in {fixtures}; only hand-made seeds", file=sys.stderr)

    glyph_pieces = []
    for font in fonts:
        text = font.read_text("utf-8", "surrogateescape")
        if len(text) <= WHOLE_FILE_LIMIT:
            corpus.add("plist", text)
            corpus.add("glyphs-file", text)
        pieces = spread(blocks(text), PIECES_PER_FILE)
        for piece in pieces:
            corpus.add("plist", piece)
            if "glyphname" in piece:
                glyph_pieces.append(piece)
                version = ".formatVersion = 3;\n" if "3" in font.stem or "v3" in font.stem else ""
                corpus.add("glyphs-file", "{\n" + version + "glyphs = (\n" + piece + "\n);\nunitsPerEm = 1000;\n}\n")
        for i, (a, b) in enumerate(zip(pieces, pieces[1:])):
            corpus.add("diff", a + "\0" + b + "\0" + chr(i % 4) + "\x01\x83\x05")

    package = fixtures / "glyphs" / "GlyphsUnitTestSans3.glyphspackage"
    if package.is_dir():
        parts = [(package / name).read_bytes() if (package / name).exists() else b""
                 for name in ("fontinfo.plist", "order.plist", "UIState.plist")]
        glyphs = sorted((package / "glyphs").glob("*.glyph"))
        whole = parts + [g.name.encode() + b"\n" + g.read_bytes() for g in glyphs]
        corpus.add("glyphs-package", b"\0".join(whole))
        for g in glyphs:
            corpus.add("glyphs-package", b"\0".join(parts[:1] + [b"", b"", g.name.encode() + b"\n" + g.read_bytes()]))

    for ufo in sorted((fixtures / "glyphs").glob("*.ufo")) if fixtures.is_dir() else []:
        for path in sorted(ufo.rglob("*")):
            if path.suffix == ".plist":
                corpus.add("xml-plist", path.read_bytes())
            elif path.suffix == ".glif":
                corpus.add("glif", path.read_bytes())

    for form, text in [
        (0, '{"A":1,"B":2}'), (0, '{"A":3.0}'), (1, '{"A":"a","B":"b"}'), (2, '{"A":null,"B":5}'),
        (3, '{"B":255}'), (4, '{"hiw":{"head":"' + "a" * 40 + '","index":"' + "b" * 40 + '","workingTree":"' +
                           "c" * 40 + '"}}'),
        (5, '{"w":{"workingTree":"x"}}'), (5, '{"hi":{"head":"x","index":"y"}}'),
        (6, '{"remove":{"sourceIndex":3,"moveTargetIndex":5}}'), (6, '{"insert":{"targetIndex":0}}'),
        (6, '{"maintain":{"sourceIndex":1,"targetIndex":2}}'),
        (7, '{"id":"' + "a" * 40 + '","author":{"name":"A","emailAddress":"a@b","date":1.5,"timeZoneOffset":60},'
            '"committer":{"name":"C","emailAddress":"c@d","date":0},"summary":"s"}'),
        (8, '{"version":{"major":1,"minor":0},"fileOID":"' + "a" * 40 + '","glyphs":{}}'),
        (9, '{"common":{"_0":3}}'), (9, '{"multiple":{}}'),
    ]:
        corpus.add("coded-forms", bytes([form]) + text.encode())
    corpus.add("coded-forms", b"\x0as" + "layer".encode())
    corpus.add("coded-forms", b"\x0au" + bytes(range(16)))
    corpus.add("coded-forms", b"\x0b#FF112233")

    for seed in [b"a" * 40 + b"\0dir/file.glyphs", b"ABCDEF0123\0../x", b"\0/etc/passwd", b"0\0a//b", b"\0a/./b",
                 b"f" * 41 + b"\0a\xff\xfe/b"]:
        corpus.add("paths", seed)

    # Ignore files, then after a NUL the paths matched against them.
    for seed in (b"*.glyphs\n!Keep.glyphs\nbuild/\n\0a.glyphs\nKeep.glyphs\nbuild\nsub/x.glyphs",
                 b"/fonts/**/[A-Z]?.ufo\n\\#x \\ \n**/cache\n\0fonts/a/b/Ab.ufo\n#x  \nsub/deep/cache"):
        corpus.add("ignore-rules", seed)

    corpus.add("git-repository", record(0, b"a.glyphs", b"{}\n") + record(7, b"a.glyphs", b"{x=1;}\n"))
    corpus.add("git-repository", record(0, b"dir/b", b"b") + record(1, b"link", b"../../outside"))
    corpus.add("git-repository", record(0, b"x", b"xx") + record(3, b"t", b"40000") + record(2, b"e", b"#!"))
    # Changeset cache files without their end check (the target adds it): a version byte, then sections of glyph
    # records, texts and layer patterns.
    uuid = bytes([0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, 7])
    for seed in (b"\x02", b"\x02G", b"\x02G" + b"a\x00\x8f.", b"\x02Ga\x00\x83sm01\x00.\x82sm02\x00.\x0f",
                 b"\x02Tsm01\x00u" + uuid + b".Ga\x00\x8ft\x00\x01.\x8fb\x00\x03t\x01\x00.\x0e",
                 b"\x02Tsm01\x00.P\x01\x00\x01\x00Ga\x00\x8fp\x00.\x8fb\x00\x8fp\x00.\x0f"):
        corpus.add("changeset", seed)

    for target_dir in (repo / "fuzz" / "regressions").glob("*"):
        for path in target_dir.glob("*"):
            if path.is_file():
                corpus.add(target_dir.name, path.read_bytes())
    for target in sorted(p.name for p in out.iterdir()):
        print(f"make-corpus: {target}: {len(list((out / target).iterdir()))} seeds")


if __name__ == "__main__":
    main()
