#pragma once

// A UFO font source (format 2 or 3) read into the font model, and the files it writes back. The model holds the
// UFO as a format 3 font with one master, keyed by the default layer's name; each other UFO layer is a layer
// whose id is the UFO layer's name. Every file is kept as read: an unchanged font writes the same bytes, and an
// edit rewrites only the glyph files (and the lists naming them) it touched.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/Plist.hpp"
#include "host/ufo/Glif.hpp"

namespace quorvel::host {

class GSFont;
class GSGlyph;

namespace ufo {

class UFOSource {
public:
    /// A folder holding metainfo.plist.
    static bool isUFO(const std::filesystem::path& path);
    /// Reads a UFO; throws FontFileError naming the file and what is wrong.
    static std::shared_ptr<GSFont> open(const std::filesystem::path& path);

    struct Output {
        /// Relative path and bytes of every file of the UFO.
        std::vector<std::pair<std::string, std::string>> files;
        /// Files read (or last written) that the font no longer has: glyph files, a dropped layer's list.
        std::vector<std::string> stale;
        /// The folders of the glyph layers, kept or dropped: a glyph file that the list there names and the font
        /// no longer writes goes with the list it replaces.
        std::vector<std::string> glyphFolders;
        /// What the font's files are once these are written.
        std::shared_ptr<const UFOSource> baseline;
        /// Written to another folder than the font's own: a UFO there is replaced.
        bool toAnotherFolder = false;
    };
    /// The files of the UFO at `folder` in the places a UFO keeps its own (font files, glyph folders' lists and
    /// glyphs, data and images), relative to it: what a UFO saved over it replaces. Other files are never
    /// touched. Throws FontFileError when the folder cannot be read.
    static std::vector<std::string> filesOfUFO(const std::filesystem::path& folder);
    /// The files of the glyph folder `glyphFolder` of the UFO at `folder` that its contents.plist names and that
    /// are there, relative to the UFO; none when the list is missing or no dictionary. A file that no list names
    /// is the designer's, not the font's.
    static std::vector<std::string> listedGlyphFiles(const std::filesystem::path& folder,
                                                     const std::string& glyphFolder);
    /// The files of `font` (which was read from this source) to be written to `folder`. Saved to another folder
    /// than its own, a UFO also takes its files that the model does not hold (the data and images folders), as
    /// they are now. Throws FontFileError for what a UFO cannot hold and for such a file that cannot be copied.
    Output output(const GSFont& font, const std::filesystem::path& folder) const;

private:
    struct Layer {
        std::string name;
        std::string folder;
        /// Glyph name to file name, as listed (or last written).
        nlohmann::ordered_json contents;
        /// Made by a save, not read: dropped with its folder once no glyph has it.
        bool madeBySave = false;
    };
    struct GlyphFile {
        std::string file;
        std::string bytes;
        Glif glif;
        /// The layer's dictionary in the model as read: an equal layer writes `bytes` again.
        plist::Value modelLayer;
    };

    int formatVersion_ = 3;
    /// Where the files are: the folder read, or last written.
    std::filesystem::path folder_;
    std::vector<Layer> layers_;
    /// Files kept as read (metadata, font info, groups, kerning, lib, features, layer lists and infos).
    std::map<std::string, std::string> keptFiles_;
    /// layercontents.plist as read: written again once the layers are those read.
    std::optional<std::string> layerListAsRead_;
    /// (layer name, glyph name) to its file.
    std::map<std::pair<std::string, std::string>, GlyphFile> glyphFiles_;
    /// Each glyph's name as read or last written: a renamed glyph finds its files (and what they keep) by it.
    std::map<std::weak_ptr<const GSGlyph>, std::string, std::owner_less<>> glyphNames_;
    std::vector<std::string> glyphOrder_;
    std::optional<nlohmann::ordered_json> lib_;
    nlohmann::ordered_json info_;
    nlohmann::ordered_json groups_;
    /// The font's dictionary in the model as read or written: font info edits are written back from it.
    plist::Value fontDictionary_;
    /// Each glyph's kerning groups (left side, right side) as read or written.
    std::map<std::string, std::pair<std::string, std::string>> kerningGroups_;

    /// Writes edits of the font's own dictionary into `next` (font info); throws for edits a UFO cannot hold.
    void writeFontInfo(const GSFont& font, UFOSource& next) const;
    /// Rewrites the kerning groups of `next` when a glyph's groups changed.
    void writeKerningGroups(const GSFont& font, UFOSource& next) const;

    /// The layer stored in "glyphs": the master's layer.
    std::string defaultLayer_;
};

} // namespace ufo
} // namespace quorvel::host
