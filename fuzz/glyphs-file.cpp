// A .glyphs file opened in the font model, its geometry read, saved to a temporary folder and reopened.
// Oracle: the model refuses bad input only with FontFileError; a font that opens saves, reopens, and writes
// the same text again; saved as a package, no file name leaves the package.

#include "fuzz/FontChecks.hpp"

using quorvel::host::FontFileError;
using quorvel::host::GSFont;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::shared_ptr<GSFont> font;
    try {
        font = GSFont::fromFileText(quorvel::fuzz::text(data, size));
    } catch (const FontFileError&) {
        return 0;
    }
    quorvel::fuzz::touchGeometry(*font);
    quorvel::fuzz::checkPackageFileNames(*font);
    const auto folder = quorvel::fuzz::emptyScratchFolder("glyphs-file");
    const auto path = folder / "Font.glyphs";
    font->save(path);
    std::shared_ptr<GSFont> reopened;
    try {
        reopened = GSFont::open(path);
    } catch (const FontFileError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        QUORVEL_FUZZ_CHECK(false, "a saved font does not reopen");
    }
    QUORVEL_FUZZ_CHECK(reopened->fileText() == font->fileText(), "the reopened font writes another text");
    return 0;
}
