// The OpenStep property-list parser. Oracle: a text that parses writes back to a text that parses to an equal
// value and writes back to itself byte for byte (the writer's form is a fixed point). A parse may refuse the
// input only with PropertyList::DecodingError. Byte-for-byte equality with the input itself is not asked:
// comments, and white space outside the writer's styles, are read and dropped by design.

#include "fuzz/FuzzSupport.hpp"
#include "plist/PropertyList.hpp"

using quorvel::PropertyList;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = quorvel::fuzz::text(data, size);
    PropertyList value;
    try {
        value = PropertyList::decode(input);
    } catch (const PropertyList::DecodingError&) {
        return 0;
    }
    const std::string written = value.encoded();
    PropertyList reread;
    try {
        reread = PropertyList::decode(written);
    } catch (const PropertyList::DecodingError&) {
        QUORVEL_FUZZ_CHECK(false, "the writer's text does not parse");
    }
    QUORVEL_FUZZ_CHECK(reread.valueEquals(value), "the written text parses to another value");
    QUORVEL_FUZZ_CHECK(reread.encoded() == written, "the writer's text does not write back to itself");
    return 0;
}
