// The .glif reader of UFO sources. Oracle: a glif is refused only with FontFileError; what reads writes back to
// a glif that reads and writes the same text again (the writer's form is a fixed point).

#include "fuzz/FuzzSupport.hpp"
#include "host/GSFont.hpp"
#include "host/ufo/Glif.hpp"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    host::ufo::Glif glif;
    try {
        glif = host::ufo::readGlif(fuzz::text(data, size), "fuzz.glif");
    } catch (const host::FontFileError&) {
        return 0;
    }
    const std::string written = host::ufo::writeGlif(glif);
    try {
        const auto again = host::ufo::readGlif(written, "written.glif");
        QUORVEL_FUZZ_CHECK(again.name == glif.name && again.unicodes == glif.unicodes, "a written glif changed");
        QUORVEL_FUZZ_CHECK(host::ufo::writeGlif(again) == written, "a written glif does not write back to itself");
    } catch (const host::FontFileError& error) {
        std::fprintf(stderr, "%s\n%s\n", error.what(), written.c_str());
        QUORVEL_FUZZ_CHECK(false, "a written glif does not read");
    }
    return 0;
}
