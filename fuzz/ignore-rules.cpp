// Ignore files and Git's wildcard match. The input is the text of an ignore file and a list of paths (one per
// line) split at the first NUL. Every pattern is matched against every path, as a file and as a folder, from the
// top folder and from one below it. Oracle: every path matches itself written as a pattern with each character
// escaped, and "*" without folders, "**" with them, match any path.

#include "fuzz/FuzzSupport.hpp"
#include "git/detail/IgnoreRules.hpp"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto pieces = fuzz::splitAtNul(fuzz::text(data, size), 2);
    const auto top = git::detail::IgnorePatterns::parse(pieces[0], "");
    const auto below = git::detail::IgnorePatterns::parse(pieces[0], "sub/");
    auto paths = pieces.size() > 1 ? pieces[1] : pieces[0];
    while (!paths.empty()) {
        const auto end = std::min(paths.find('\n'), paths.size());
        const auto path = paths.substr(0, end);
        paths.remove_prefix(std::min(end + 1, paths.size()));
        for (const bool folder : {false, true}) {
            (void)top.verdict(path, folder);
            (void)below.verdict("sub/" + std::string(path), folder);
        }
        std::string escaped;
        for (const char c : path) {
            escaped += '\\';
            escaped += c;
        }
        for (const bool pathname : {false, true}) {
            QUORVEL_FUZZ_CHECK(git::detail::wildmatch(escaped, path, pathname), "a path misses its escaped self");
        }
        QUORVEL_FUZZ_CHECK(git::detail::wildmatch("*", path, false), "\"*\" misses a path");
        QUORVEL_FUZZ_CHECK(git::detail::wildmatch("**", path, true), "\"**\" misses a path");
    }
    return 0;
}
