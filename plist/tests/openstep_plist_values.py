"""The values python's openstep_plist reads from property-list files, for plist/tests/ReferenceValuesTests.cpp.

One JSON line per file: {"file": path, "value": tagged} or {"file": path, "error": text}, where a tagged value is
["s", text] (with "int"/"float" and the number's text added when openstep_plist reads the string as a number),
["d", hex], ["a", [elements]] or ["k", [[key, value], ...]] in the dictionary's order.
"""

import json
import sys

import openstep_plist


def tagged(plain, typed):
    if isinstance(plain, str):
        if isinstance(typed, bool) or not isinstance(typed, (int, float)):
            return ["s", plain]
        return ["s", plain, "int" if isinstance(typed, int) else "float", repr(typed)]
    if isinstance(plain, bytes):
        return ["d", plain.hex()]
    if isinstance(plain, list):
        return ["a", [tagged(p, t) for p, t in zip(plain, typed)]]
    # Keys stay strings in both readings.
    return ["k", [[key, tagged(value, typed[key])] for key, value in plain.items()]]


for path in sys.argv[1:]:
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        value = tagged(openstep_plist.loads(text, use_numbers=False), openstep_plist.loads(text, use_numbers=True))
        line = {"file": path, "value": value}
    except Exception as error:  # a file the reference refuses is reported, not fatal
        line = {"file": path, "error": "%s: %s" % (type(error).__name__, error)}
    print(json.dumps(line, ensure_ascii=True))
