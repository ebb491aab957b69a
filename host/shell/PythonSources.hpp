#pragma once

// The Python programs of the scripting surface, kept as .py files in python/ and compiled in by CMake (each file's
// text, unchanged, as one string).

namespace quorvel::host::python {

/// python/font_scripting.py: the `quorvel_host` module's font classes over the registered functions.
extern const char* const fontScripting;
/// python/console_runner.py: runs console code and calls with output and tracebacks collected.
extern const char* const consoleRunner;

} // namespace quorvel::host::python
