#pragma once

// A structural difference of property-list data with everything the views need to show and act on it.

#include "Quorvel/model/VirtualFile.hpp"
#include "diff-tree/DiffItem.hpp"
#include "foundation/Delta.hpp"
#include "plist/PropertyListDiff.hpp"

#include <memory>
#include <optional>
#include <string>

namespace quorvel {

// Defined by the plug-in core and the structural diff view; an outline diff only holds them.
namespace core {
class Session;
}
class DiffItemMappings;

/// What the root of a diff is in a font's data: one glyph (by its name on each side), a whole font, or the glyph
/// order file of a package.
struct DiffBaseLocation {
    enum class Kind : std::uint8_t { glyph, font, fontOrder };
    Kind kind = Kind::font;
    std::optional<Delta<std::string>> glyphNames; // only for `glyph`

    static DiffBaseLocation glyph(Delta<std::string> names) { return {Kind::glyph, std::move(names)}; }
    static DiffBaseLocation font() { return {Kind::font, std::nullopt}; }
    static DiffBaseLocation fontOrder() { return {Kind::fontOrder, std::nullopt}; }
};

struct OutlineDiff {
    struct Environment {
        /// The layer a diff was asked for, by the host's layer id.
        struct PresentationAffinity {
            std::string layerID;
        };

        DiffBaseLocation baseLocation;
        /// Only for diffs against an open document.
        std::shared_ptr<core::Session> session;
        std::optional<PresentationAffinity> presentationAffinity;
        /// The part of the file that is shown; its key set selects the top-level items. None: the whole file.
        std::optional<VirtualFile> virtualFile;
        DiffItem::Context itemContext;
        std::shared_ptr<const DiffItemMappings> mappings;
    };

    PropertyList::Diff diff;
    Environment environment;
};

} // namespace quorvel
