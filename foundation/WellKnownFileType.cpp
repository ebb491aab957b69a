/*
 * Recognises font source files and package members by the last names of their path, and checks on
 * disk whether such a file is there. Name matching reduces a path to its last three components and
 * tests them against one rule per type; the lookup takes the first type in allWellKnownFileTypes
 * whose rule holds. The disk check judges a package by a required member file, not by the package
 * folder itself. The text form of each type doubles as its JSON form and is read back by searching
 * the same list.
 */
#include "foundation/WellKnownFileType.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "foundation/DecodingError.hpp"

namespace quorvel {
namespace {

// The last three components of a path, the last one first; absent where the path is shorter.
struct TrailingNames {
    std::optional<std::string_view> last;
    std::optional<std::string_view> parent;
    std::optional<std::string_view> grandparent;
};

// Keeps a sliding window of three while walking the path: for a/B.ufo/glyphs/contents.plist it
// ends with last contents.plist, parent glyphs and grandparent B.ufo. The names are views and own
// no characters, so they must not outlive the text they point into.
TrailingNames trailingNames(const FilePath& path) noexcept {
    TrailingNames names;
    for (const auto component : path.components()) {
        // The oldest name moves first; in the reverse order each assignment would overwrite a name
        // still needed.
        names.grandparent = names.parent;
        names.parent = names.last;
        names.last = component;
    }
    return names;
}

std::optional<std::string_view> extensionOf(std::optional<std::string_view> component) noexcept {
    if (!component) {
        return std::nullopt;
    }
    return FilePath::extension(*component);
}

bool hasExtension(std::optional<std::string_view> component, std::string_view extension) noexcept {
    const auto found = extensionOf(component);
    // A missing component or a component without an extension matches nothing, not even an empty
    // extension.
    return found && *found == extension;
}

bool isMember(const TrailingNames& names, std::string_view name, std::string_view packageExtension) noexcept {
    // An empty optional never equals a name, so a path too short to have the component fails
    // without a separate check.
    return names.last == name && hasExtension(names.parent, packageExtension);
}

} // namespace

// These texts are also the stored form read by wellKnownFileTypeFromString, so changing one makes
// data written earlier unreadable, and two types must not share a text.
std::string_view toString(WellKnownFileType type) noexcept {
    switch (type) {
    case WellKnownFileType::glyphs:
        return "glyphs";
    case WellKnownFileType::glyphspackage:
        return "glyphspackage";
    case WellKnownFileType::glyphspackageGlyphs:
        return "glyphspackage/glyphs";
    case WellKnownFileType::glyph:
        return "glyph";
    case WellKnownFileType::glyphspackageFontInfo:
        return "glyphspackage/fontinfo";
    case WellKnownFileType::glyphspackageOrder:
        return "glyphspackage/order";
    case WellKnownFileType::ufo:
        return "ufo";
    case WellKnownFileType::ufoz:
        return "ufoz";
    case WellKnownFileType::glif:
        return "glif";
    case WellKnownFileType::ufoMetaInfo:
        return "ufo/metainfo";
    case WellKnownFileType::ufoLayerContents:
        return "ufo/layercontents";
    case WellKnownFileType::ufoGlyphsContents:
        return "ufo/glyphs/contents";
    case WellKnownFileType::designspace:
        return "designspace";
    }
    // Reached only for a value that is none of the enumerators, such as one cast from an integer.
    return {};
}

std::optional<WellKnownFileType> wellKnownFileTypeFromString(std::string_view text) noexcept {
    // A type can be read back only if it is in this list, so a new enumerator needs an entry there
    // as well as a text above.
    for (const auto type : allWellKnownFileTypes) {
        if (toString(type) == text) {
            return type;
        }
    }
    return std::nullopt;
}

void to_json(nlohmann::json& coded, WellKnownFileType type) {
    coded = std::string(toString(type));
}

void from_json(const nlohmann::json& coded, WellKnownFileType& type) {
    // get_ptr gives null when the JSON value is not a string, which lets this code throw its own
    // DecodingError in place of the library's exception.
    const auto* text = coded.get_ptr<const nlohmann::json::string_t*>();
    if (!text) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, "Expected a text for a file type.");
    }
    const auto found = wellKnownFileTypeFromString(*text);
    if (!found) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            "Cannot initialize WellKnownFileType from invalid value " + *text);
    }
    // Assigned only after both checks, so a failed decoding leaves the caller's value as it was.
    type = *found;
}

namespace {

bool matchesNameRule(WellKnownFileType type, const TrailingNames& names) noexcept {
    switch (type) {
    case WellKnownFileType::glyphs:
        return hasExtension(names.last, "glyphs");
    case WellKnownFileType::glyphspackage:
        return hasExtension(names.last, "glyphspackage");
    case WellKnownFileType::glyphspackageGlyphs:
        return isMember(names, "glyphs", "glyphspackage");
    case WellKnownFileType::glyph:
        return hasExtension(names.last, "glyph");
    case WellKnownFileType::glyphspackageFontInfo:
        return isMember(names, "fontinfo.plist", "glyphspackage");
    case WellKnownFileType::glyphspackageOrder:
        return isMember(names, "order.plist", "glyphspackage");
    case WellKnownFileType::ufo:
        return hasExtension(names.last, "ufo");
    case WellKnownFileType::ufoz:
        return hasExtension(names.last, "ufoz");
    case WellKnownFileType::glif:
        return hasExtension(names.last, "glif");
    case WellKnownFileType::ufoMetaInfo:
        return isMember(names, "metainfo.plist", "ufo");
    case WellKnownFileType::ufoLayerContents:
        return isMember(names, "layercontents.plist", "ufo");
    case WellKnownFileType::ufoGlyphsContents:
        // The prefix test admits every layer folder whose name begins with glyphs:
        // B.ufo/glyphs/contents.plist and B.ufo/glyphs.background/contents.plist both match, while
        // B.ufo/data/contents.plist does not.
        return names.last == "contents.plist" && names.parent && names.parent->starts_with("glyphs") &&
               hasExtension(names.grandparent, "ufo");
    case WellKnownFileType::designspace:
        return hasExtension(names.last, "designspace");
    }
    return false;
}

} // namespace

bool matchesNameRule(WellKnownFileType type, const FilePath& path) noexcept {
    // Picks the overload on TrailingNames above, so this is not a recursion.
    return matchesNameRule(type, trailingNames(path));
}

std::optional<WellKnownFileType> wellKnownFileType(const FilePath& path) noexcept {
    // Split once here, so that trying every type does not walk the path again.
    const auto names = trailingNames(path);
    for (const auto type : allWellKnownFileTypes) {
        if (matchesNameRule(type, names)) {
            return type;
        }
    }
    return std::nullopt;
}

bool fileConforms(const AbsoluteFilePath& path, WellKnownFileType type) {
    if (!path.describes(type)) {
        return false;
    }
    switch (type) {
    case WellKnownFileType::glyphspackage:
        // A package conforms when its member does: A.glyphspackage needs
        // A.glyphspackage/fontinfo.plist. The recursion ends after one step, because the member
        // types take the default branch.
        return fileConforms(path.appending(std::string_view("fontinfo.plist")),
                            WellKnownFileType::glyphspackageFontInfo);
    case WellKnownFileType::ufo:
        return fileConforms(path.appending(std::string_view("metainfo.plist")), WellKnownFileType::ufoMetaInfo);
    default:
        break;
    }
    std::error_code error;
    // The overload with an error code reports failure without throwing, so an unreadable location
    // answers false like a missing file. Symbolic links are followed, and the target decides.
    const auto status = std::filesystem::status(std::filesystem::path(std::string(path.bytes())), error);
    if (error || !std::filesystem::exists(status)) {
        return false;
    }
    const bool isDirectory = std::filesystem::is_directory(status);
    // The glyphs member of a package is the one type that must be a directory here; for the others
    // a directory of the right name is refused.
    return type == WellKnownFileType::glyphspackageGlyphs ? isDirectory : !isDirectory;
}

} // namespace quorvel
