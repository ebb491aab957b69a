#pragma once

// Small values that tests of several layers write by hand.

#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "git/OID.hpp"

#include <filesystem>
#include <string>

namespace quorvel::testing {

/// An object id of forty times one hex digit ('a' gives aaaa…): distinct ids that read well in a failure.
inline git::OID oid(char fill) {
    return *git::OID::parseFull(std::string(40, fill));
}

/// A relative path taken as written.
inline RelativeFilePath rel(const char* text) {
    return *RelativeFilePath::raw(text);
}

/// A path of the test's own folders (never outside input).
inline AbsoluteFilePath pathOf(const std::filesystem::path& path) {
    return *AbsoluteFilePath::precomposing(path.string());
}

} // namespace quorvel::testing
