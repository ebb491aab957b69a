#pragma once

// A font: read from a .glyphs file or a .glyphspackage folder (format versions 2 and 3) and written back through
// the parsed property list, which stays the source of truth: a font saved unchanged gives the same bytes (the
// same files for a package), and an edit changes only the values it touches.

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/GSCustomParameter.hpp"
#include "host/PlistObject.hpp"
#include "host/TempData.hpp"

namespace quorvel::host {

class FontElement;
class GSAxis;
class GSFontMaster;
class GSGlyph;
class GSInstance;
class GSMetric;
class UndoManager;
namespace ufo {
class UFOSource;
}

/// A font file or package that cannot be read or written; the message says which file and why.
class FontFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A glyph name the font cannot take: empty, or the name of another glyph.
class GlyphNameError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class GSFont : public PlistObject {
public:
    enum class StorageKind { file, package, ufo };

    /// The largest font file (or file of a package) that is read: 1 GiB.
    static constexpr std::size_t maximumFileSize = std::size_t{1} << 30;

    /// The temporary-data key of the font's file path.
    static constexpr const char* GSFontFilePathKey = "GSFontFilePathKey";

    /// A new empty font (format 3, no masters).
    GSFont();
    /// Reads a .glyphs file, a .glyphspackage folder or a .ufo folder; throws FontFileError. First removes what
    /// interrupted saves of that font left, unless a save of it is running.
    static std::shared_ptr<GSFont> open(const std::filesystem::path& path);
    /// A font from the text of a .glyphs file; throws FontFileError.
    static std::shared_ptr<GSFont> fromFileText(std::string_view text);
    /// fromFileText() keeping `text` itself as the bytes an unchanged save writes, without a copy.
    static std::shared_ptr<GSFont> fromFileBytes(std::string text);

    /// Writes the font as it was read (a file, a package or a UFO) to `path`, following a symbolic link there, as a
    /// whole or not at all, also when the process is killed (FileTransaction, FolderTransaction); throws
    /// FontFileError naming the file and the system's reason. A package folder gets only the files whose bytes
    /// differ. In the font's own folder a save removes the glyph files of its deleted and renamed glyphs and
    /// replaces those of glyphs that the order file it replaces lists and the font's last read or written order did
    /// not (another version's), and keeps every other one (never writing over it); over another package it keeps no
    /// other glyph file. What a package save wrote becomes the font's own files (file names and glyph order) for the
    /// next one.
    void save(const std::filesystem::path& path);
    /// Gives each glyph that differs from what was last read or saved (an edited or a new glyph) a new
    /// `lastChange`, as the editor's save does before writing; the other glyphs keep their bytes, and a glyph whose
    /// content is back to what it was at an earlier read or save gets that version's stamp back. save() itself
    /// writes the model as it is.
    void stampEditedGlyphs();
    /// A font that must never be written (a version read from the history); save() then throws FontFileError.
    void markUnsaveable() { unsaveable_ = true; }
    bool isSaveable() const { return !unsaveable_; }
    /// The text of the font as a .glyphs file.
    std::string fileText() const;
    /// The files of the font as a package: relative path and bytes.
    std::vector<std::pair<std::string, std::string>> packageFiles() const;

    StorageKind storageKind() const { return storageKind_; }
    /// The file the font was read from, when it was.
    const std::optional<std::filesystem::path>& filePath() const { return filePath_; }

    // Font info

    /// The file format version: 3, or 2 for files without ".formatVersion".
    int formatVersion() const { return formatVersion_; }
    unsigned unitsPerEm() const;
    std::optional<std::string> familyName() const { return textForKey("familyName"); }
    /// The family name as the interface shows it; empty when the font has none.
    std::string fontName() const { return familyName().value_or(""); }
    const std::vector<std::shared_ptr<GSFontMaster>>& fontMasters() const { return masters_; }
    std::shared_ptr<GSFontMaster> fontMasterForId(std::string_view id) const;
    /// The master at `index`; none out of range.
    std::shared_ptr<GSFontMaster> fontMasterAtIndex(std::size_t index) const;
    /// The default master: the one the "Variable Font Origin" parameter names, else the first; none without
    /// masters.
    std::shared_ptr<GSFontMaster> defaultFontMaster(int direction = 0) const;
    const std::vector<std::shared_ptr<GSInstance>>& instances() const { return instances_; }
    const std::vector<std::shared_ptr<GSAxis>>& axes() const { return axes_; }
    /// The metrics of a format 3 font; nothing for format 2, which has no metrics list.
    std::optional<std::vector<std::shared_ptr<GSMetric>>> metrics() const;
    std::vector<GSCustomParameter> customParameters() const { return GSCustomParameter::parametersIn(dict_); }

    // Glyphs

    const std::vector<std::shared_ptr<GSGlyph>>& glyphs() const { return glyphs_; }
    const std::vector<std::shared_ptr<GSGlyph>>& allGlyphs() const { return glyphs_; }
    std::size_t countOfGlyphs() const { return glyphs_.size(); }
    std::shared_ptr<GSGlyph> glyphAtIndex(std::size_t index) const;
    /// The position of `glyph` in the font; none when it is not one of the font's glyphs.
    std::optional<std::size_t> indexOfGlyph(const GSGlyph& glyph) const;
    std::shared_ptr<GSGlyph> glyphForName(std::string_view name) const;
    /// The glyph whose `id` is `id`; none when no glyph has it.
    std::shared_ptr<GSGlyph> glyphForId(std::string_view id) const;
    std::shared_ptr<GSGlyph> localGlyphForName(std::string_view name) const { return glyphForName(name); }
    /// The glyph with the code point (hexadecimal text, "00C4").
    std::shared_ptr<GSGlyph> glyphForUnicode(std::string_view unicode) const;
    /// Adds the glyph at the end (a glyph of another font is copied first); undoable. Throws GlyphNameError when
    /// the font has a glyph of that name or the name is empty.
    void addGlyph(std::shared_ptr<GSGlyph> glyph);
    /// Adds the glyph at `index` (at the end when past it), as addGlyph does.
    void insertGlyph(std::shared_ptr<GSGlyph> glyph, std::size_t index);
    void removeGlyph(const std::shared_ptr<GSGlyph>& glyph);
    /// A glyph name not used in the font: the name itself, else the name with ".001", ".002", … appended.
    std::string saveNameForName(std::string_view name) const;
    /// Points every component and corner component that refers to `oldName` at `newName`, in the layers and
    /// backgrounds of all glyphs: one undo step per layer changed (with its background). Answers how many layers
    /// changed.
    std::size_t redirectReferences(std::string_view oldName, std::string_view newName);

    // Temporary data (never saved)

    template <class T> std::optional<T> tempDataForKey(std::string_view key) const { return tempData_.get<T>(key); }
    void setTempData(std::string_view key, std::any value) { tempData_.set(key, std::move(value)); }

    // Document and editing

    /// The document the font belongs to (none for fonts read on their own).
    std::shared_ptr<void> parent() const { return parent_.lock(); }
    void setParent(std::shared_ptr<void> document) { parent_ = document; }

    UndoManager* undoManager() const { return undoManager_.get(); }
    void setUndoManager(std::shared_ptr<UndoManager> manager) { undoManager_ = std::move(manager); }
    /// Edits are no longer undoable (a font that only serves reading).
    void disableUndo() { undoManager_.reset(); }
    /// Readying a font after it was read: nothing left to do for ours.
    void postProcess() {}
    void stopUpdateInterface() { ++interfaceUpdatesStopped_; }
    /// Balances one stopUpdateInterface; the last one calls the interface-update handlers.
    void enableUpdateInterface();
    bool isUpdatingInterface() const { return interfaceUpdatesStopped_ == 0; }
    /// `handler` runs each time interface updates resume (the document redraws its views there).
    void addInterfaceUpdateHandler(std::function<void()> handler) { interfaceHandlers_.push_back(std::move(handler)); }
    /// `handler` runs after every edit of the font, its glyphs, layers, masters and instances, also edits made with
    /// undo registration off that no undo step records (the document marks itself edited there).
    void addEditHandler(std::function<void()> handler) { editHandlers_.push_back(std::move(handler)); }

    UndoManager* undoManagerForEdits() const override { return undoManager(); }

    /// A detached deep copy: no document, file, undo manager or temporary data.
    std::shared_ptr<GSFont> copy() const;

protected:
    friend class FontElement;
    friend class GSGlyph;
    friend class ufo::UFOSource;

    GSFont(plist::Value dictionary, int formatVersion);
    GSFont(const GSFont& other);
    void didChange() override { fontDidChange(); }
    void fontDidChange();
    void elementDidChange(FontElement& element);
    void glyphDidChange(GSGlyph& glyph);
    void setGlyphs(std::vector<std::shared_ptr<GSGlyph>> glyphs);
    void readElements();
    void invalidateLookups();
    static std::shared_ptr<GSFont> openPackage(const std::filesystem::path& path);
    void saveUFO(const std::filesystem::path& path);

private:
    // A file's bytes as read: written again while the value is unchanged, so an untouched file keeps them even
    // where the writer would lay the value out otherwise (a file written by hand or by another program). Shared, so
    // that copies of the font copy no text.
    struct SourceText {
        plist::Value value;
        std::shared_ptr<const void> owner; ///< Keeps `bytes` alive.
        std::string_view bytes;
        /// Read with line feeds for CRLF line breaks, and written back with them.
        bool lineBreaksWithCRLF = false;
        static SourceText of(const plist::Value& value, std::string bytes);
        static SourceText of(const plist::Value& value, std::shared_ptr<const void> owner, std::string_view bytes);
    };
    /// fromFileBytes() over `text`, which `owner` keeps alive.
    static std::shared_ptr<GSFont> fromSource(std::shared_ptr<const void> owner, std::string_view text);
    /// The text of a file holding `value`: its source's bytes while the value is the source's.
    static std::string fileTextOf(const plist::Value& value, std::string_view trailer,
                                  const std::optional<SourceText>& source);

    // What a package holds on disk as of its last reading or saving: the file and name of each glyph, the glyph
    // order file and its entries that name glyphs, the final line feeds.
    struct PackageGlyphFile {
        std::string fileName;
        std::string name;
        std::string trailer = "\n";
        std::optional<std::size_t> orderIndex;
        std::optional<SourceText> source;
    };
    struct PackageBaseline {
        /// The folder these files are in, by path and by device and inode (the same folder when renamed): only
        /// there are they the font's own.
        std::filesystem::path folder;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> folderIdentity;
        std::unordered_map<std::shared_ptr<GSGlyph>, PackageGlyphFile> glyphs;
        std::optional<plist::Value> order;
        std::string orderTrailer = "\n";
        std::optional<SourceText> orderSource;
        std::vector<bool> orderNamesGlyph;
        std::optional<plist::Value> uiState;
        std::string uiStateTrailer = "\n";
        std::optional<SourceText> uiStateSource;
        void assignOrder(const std::vector<std::shared_ptr<GSGlyph>>& glyphs);
    };
    struct PackagePlan {
        std::vector<std::pair<std::string, std::string>> files;
        PackageBaseline baseline;
    };
    /// New glyph files take no name whose case key is in `takenKeys` (files of the folder that are not the font's).
    PackagePlan packagePlan(const std::set<std::string>& takenKeys = {}) const;

    struct Lookups {
        bool valid = false;
        std::unordered_map<std::string, std::shared_ptr<GSGlyph>> byName;
        std::unordered_map<std::string, std::shared_ptr<GSGlyph>> byUnicode;
    };
    const Lookups& lookups() const;

    std::vector<std::shared_ptr<GSGlyph>> glyphs_;
    std::vector<std::shared_ptr<GSFontMaster>> masters_;
    std::vector<std::shared_ptr<GSInstance>> instances_;
    std::vector<std::shared_ptr<GSAxis>> axes_;
    std::vector<std::shared_ptr<GSMetric>> metrics_;
    bool hasMetrics_ = false;

    StorageKind storageKind_ = StorageKind::file;
    std::optional<std::filesystem::path> filePath_;
    std::string trailer_ = "\n";
    /// The file's root as read (a package's font info), where the writer lays it out otherwise.
    std::optional<SourceText> sourceText_;
    PackageBaseline package_;
    // A UFO's files as last read or written; replaced by each successful save.
    std::shared_ptr<const ufo::UFOSource> ufoSource_;

    std::weak_ptr<void> parent_;
    std::shared_ptr<UndoManager> undoManager_;
    int interfaceUpdatesStopped_ = 0;
    std::vector<std::function<void()>> interfaceHandlers_;
    std::vector<std::function<void()>> editHandlers_;
    bool unsaveable_ = false;
    /// The glyphs as read and saved since, and when last: what stampEditedGlyphs compares with. A glyph's versions
    /// are its distinct contents without the stamp, each with the stamp it was saved with, the latest last.
    struct SavedGlyph {
        struct Version {
            plist::Value content;
            std::optional<std::string> stamp;
        };
        std::weak_ptr<GSGlyph> glyph;
        std::vector<Version> versions;
    };
    std::unordered_map<const GSGlyph*, SavedGlyph> savedGlyphs_;
    std::optional<double> savedAt_;
    void rememberSavedGlyphs();
    TempData tempData_;

    mutable std::mutex lookupMutex_;
    mutable Lookups lookups_;
};

/// The bytes of a regular file (a link is followed to one) of at most GSFont::maximumFileSize bytes: a link
/// to a device or a pipe would be read for ever. Throws FontFileError.
std::string readFontFileBytes(const std::filesystem::path& path);

} // namespace quorvel::host
