"""File names fontTools gives glyph and layer names, for host/tests/UFOFileNameReferenceTests.cpp.

Reads a JSON list of sequences {"prefix", "suffix", "names"} from the file named by the first argument; names each
sequence's names in turn, each new file name taken from then on (as a UFO writer names a layer's glyphs), and prints
the file names as a JSON list of lists.
"""

import json
import sys

from fontTools.misc.filenames import userNameToFileName

with open(sys.argv[1], encoding="utf-8") as f:
    sequences = json.load(f)
answers = []
for sequence in sequences:
    existing = []
    named = []
    for name in sequence["names"]:
        fileName = userNameToFileName(name, existing, sequence["prefix"], sequence["suffix"])
        existing.append(fileName.lower())
        named.append(fileName)
    answers.append(named)
print(json.dumps(answers))
