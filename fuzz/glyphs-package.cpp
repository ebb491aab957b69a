// A .glyphspackage opened in the font model from a small folder the input describes: pieces split at NUL are
// fontinfo.plist, order.plist, UIState.plist (each left out when empty), then glyph files whose first line is
// the file name below glyphs/ (a name that is not one plain component becomes "g<n>.glyph"). The font is read,
// saved as a package to a temporary folder and reopened. Oracle: bad input is refused only with FontFileError;
// no file name leaves the package; the reopened font writes the same files.

#include <fstream>

#include "fuzz/FontChecks.hpp"

using quorvel::RelativeFilePath;
using quorvel::host::FontFileError;
using quorvel::host::GSFont;
namespace fs = std::filesystem;

namespace {

void writeBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pieces = quorvel::fuzz::splitAtNul(quorvel::fuzz::text(data, size), 64);
    const auto folder = quorvel::fuzz::emptyScratchFolder("glyphs-package");
    const auto package = folder / "Font.glyphspackage";
    fs::create_directories(package / "glyphs");
    const char* fixedNames[] = {"fontinfo.plist", "order.plist", "UIState.plist"};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i < 3) {
            if (i == 0 || !pieces[i].empty()) {
                writeBytes(package / fixedNames[i], pieces[i]);
            }
            continue;
        }
        auto piece = pieces[i];
        const auto lineEnd = piece.find('\n');
        std::string name(piece.substr(0, lineEnd));
        piece.remove_prefix(lineEnd == std::string_view::npos ? piece.size() : lineEnd + 1);
        const auto checked = RelativeFilePath::checked(name);
        if (!checked || name.find('/') != std::string::npos) {
            name = "g" + std::to_string(i) + ".glyph";
        }
        writeBytes(package / "glyphs" / name, piece);
    }

    std::shared_ptr<GSFont> font;
    try {
        font = GSFont::open(package);
    } catch (const FontFileError&) {
        return 0;
    }
    quorvel::fuzz::touchGeometry(*font);
    quorvel::fuzz::checkPackageFileNames(*font);
    const auto saved = folder / "Saved.glyphspackage";
    font->save(saved);
    std::shared_ptr<GSFont> reopened;
    try {
        reopened = GSFont::open(saved);
    } catch (const FontFileError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        QUORVEL_FUZZ_CHECK(false, "a saved package does not reopen");
    }
    QUORVEL_FUZZ_CHECK(reopened->packageFiles() == font->packageFiles(), "the reopened package writes other files");
    return 0;
}
