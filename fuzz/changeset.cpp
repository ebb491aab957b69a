// The changeset cache file decoder. The input is read twice: as it is (the end check refuses nearly all of it),
// and as sections sealed with a good end check, so that the section reader meets every input. Oracle: a file is
// refused only with FontChangeset::DecodingError, and what decodes is storable and encodes to bytes that decode
// to the same changeset and encode to themselves again, and what decodes takes memory in proportion to the file.

#include "Quorvel/changesets/FontChangeset.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <span>
#include <vector>

using namespace quorvel;

namespace {

void checkChangesetFile(std::span<const std::uint8_t> bytes) {
    FontChangeset changeset;
    try {
        changeset = FontChangeset::decode(bytes);
    } catch (const FontChangeset::DecodingError&) {
        return;
    }
    QUORVEL_FUZZ_CHECK(changeset.isEncodable(), "a decoded changeset cannot be stored");
    // A byte may stand for a whole layer, never for more memory than a small multiple of itself.
    QUORVEL_FUZZ_CHECK(changeset.memoryCost() <= std::int64_t(64 + 48 * bytes.size()),
                       "a decoded changeset takes memory out of proportion to its file");
    const auto written = changeset.encode();
    try {
        const auto again = FontChangeset::decode(written);
        QUORVEL_FUZZ_CHECK(again == changeset, "a written changeset reads back as another one");
        QUORVEL_FUZZ_CHECK(again.encode() == written, "a written changeset does not write back to itself");
    } catch (const FontChangeset::DecodingError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        QUORVEL_FUZZ_CHECK(false, "a written changeset does not read");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    checkChangesetFile(input);
    std::vector<std::uint8_t> sealed(input.begin(), input.end());
    FontChangeset::appendEndCheck(sealed);
    checkChangesetFile(sealed);
    return 0;
}
