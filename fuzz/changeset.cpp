// The changeset cache file decoder. Oracle: a file is refused only with FontChangeset::DecodingError, and what
// decodes is storable and encodes to bytes that decode to the same changeset and encode to themselves again.

#include "Quorvel/changesets/FontChangeset.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <span>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FontChangeset changeset;
    try {
        changeset = FontChangeset::decode(std::span<const std::uint8_t>(data, size));
    } catch (const FontChangeset::DecodingError&) {
        return 0;
    }
    QUORVEL_FUZZ_CHECK(changeset.isEncodable(), "a decoded changeset cannot be stored");
    const auto written = changeset.encode();
    try {
        const auto again = FontChangeset::decode(written);
        QUORVEL_FUZZ_CHECK(again == changeset, "a written changeset reads back as another one");
        QUORVEL_FUZZ_CHECK(again.encode() == written, "a written changeset does not write back to itself");
    } catch (const FontChangeset::DecodingError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        QUORVEL_FUZZ_CHECK(false, "a written changeset does not read");
    }
    return 0;
}
