// The XML property-list reader of UFO sources. Oracle: a document is refused only with DecodingError; what
// reads writes back (the UFO writer) to a document that reads as the same value.

#include "foundation/DecodingError.hpp"
#include "foundation/XMLPropertyList.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "host/ufo/UFOWriting.hpp"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::ordered_json value;
    try {
        value = XMLPropertyList::decode(fuzz::text(data, size));
    } catch (const DecodingError&) {
        return 0;
    }
    const std::string written = host::ufo::xmlPropertyList(value);
    try {
        QUORVEL_FUZZ_CHECK(XMLPropertyList::decode(written) == value, "a written document reads as another value");
    } catch (const DecodingError& error) {
        std::fprintf(stderr, "%s\n%s\n", error.what(), written.c_str());
        QUORVEL_FUZZ_CHECK(false, "a written document does not read");
    }
    return 0;
}
