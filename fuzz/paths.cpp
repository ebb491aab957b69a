// Object ids and the path checks that outside names pass before they become paths. The input is an id text and
// a path text split at the first NUL. Oracle: an id that parses prints back to its digits; a checked relative
// path keeps its bytes and stays below its base; a checked append lies below the base folder and removing the
// base gives the checked relative path back.

#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "git/OID.hpp"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pieces = fuzz::splitAtNul(fuzz::text(data, size), 2);
    const auto idText = pieces[0];
    if (const auto full = git::OID::parseFull(idText)) {
        std::string lower(idText);
        for (auto& c : lower) {
            c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        }
        QUORVEL_FUZZ_CHECK(full->description() == lower, "a full id prints other digits");
        QUORVEL_FUZZ_CHECK(git::OID::parse(idText) == full, "a full id parses differently as a prefix");
    }
    if (const auto prefix = git::OID::parse(idText)) {
        QUORVEL_FUZZ_CHECK(!idText.empty() && idText.size() <= 40, "an id prefix of the wrong length parsed");
        QUORVEL_FUZZ_CHECK(git::OID::parseFull(prefix->description()) == prefix, "an id does not print back");
    }

    const auto pathText = pieces.size() > 1 ? pieces[1] : pieces[0];
    static const auto base = *AbsoluteFilePath::platformString("/work/tree");
    const auto relative = RelativeFilePath::checked(pathText);
    const auto appended = base.appendingChecked(pathText);
    QUORVEL_FUZZ_CHECK(relative.has_value() == appended.has_value(), "the two checks disagree");
    if (relative) {
        QUORVEL_FUZZ_CHECK(relative->bytes() == pathText, "a checked path changed its bytes");
        QUORVEL_FUZZ_CHECK(relative->staysInsideBase(), "a checked path leaves its base");
        for (const auto component : relative->components()) {
            QUORVEL_FUZZ_CHECK(!component.empty() && component != "." && component != "..",
                               "a checked path holds a component that moves");
        }
        QUORVEL_FUZZ_CHECK(appended->startsWith(base) && *appended != base, "a checked append leaves its base");
        QUORVEL_FUZZ_CHECK(appended->removingPrefix(base) == relative, "a checked append loses its relative path");
    }
    return 0;
}
