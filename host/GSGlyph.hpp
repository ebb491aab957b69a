#pragma once

// A glyph: name, code points, colour, user data and its layers, as a view over the glyph's dictionary in the
// file (which always holds the current layers). Glyph-only edits stamp `lastOperation`; a layer edit stamps the
// layer and the glyph with the same instant.

#include <any>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <QColor>

#include "host/ChangeStamp.hpp"
#include "host/PlistObject.hpp"
#include "host/TempData.hpp"
#include "host/UserDataStore.hpp"

namespace quorvel::host {

class GSFont;
class GSLayer;
class UndoManager;

class GSGlyph : public PlistObject {
public:
    /// Options of saveToFile: the glyph with its layers, or without them.
    static constexpr int withLayers = 0;
    static constexpr int withoutLayers = 4;

    /// A new glyph without name and layers.
    explicit GSGlyph(int formatVersion = 3);
    /// A glyph read from its file value, with its layers.
    static std::shared_ptr<GSGlyph> make(plist::Value dictionary, int formatVersion);
    GSGlyph(plist::Value dictionary, int formatVersion);

    // Name, code points, colour

    std::optional<std::string> name() const { return textForKey("glyphname"); }
    /// Renames the glyph alone: components and corner components elsewhere keep the name they refer to. A
    /// rename is a change of one glyph (one stamp, one undo step); callers that want references to follow
    /// redirect them explicitly, each as an edit of its own layer. Throws GlyphNameError for an empty name or the
    /// name of another glyph of the font (`GSFont::saveNameForName` gives a free one).
    void setName(std::string_view name);
    /// Sets the name without registering undo (for glyphs being prepared outside a document).
    void setNameFast(std::string_view name);
    /// Code points as upper-case hexadecimal texts ("00C4"); nothing when the glyph has none.
    std::optional<std::vector<std::string>> unicodes() const;
    /// The primary code point.
    std::optional<std::string> unicode() const;
    /// The primary code point as a number; 0 when the glyph has none.
    std::uint32_t unicodeChar() const;
    void setUnicodes(const std::vector<std::string>& unicodes);
    std::optional<std::string> category() const { return textForKey("category"); }

    /// The glyph's identity within its font and the font's copies: the id the file stores, else one made for the
    /// glyph when it was read or made (kept by copies, never saved).
    std::string id() const;
    /// A locked glyph takes no edits in the editor's tools (the model itself does not refuse them).
    bool locked() const { return numberForKey("locked").value_or(0) != 0; }
    void setLocked(bool locked) { writeText("locked", locked ? std::optional<std::string_view>("1") : std::nullopt); }

    std::optional<int> colorIndex() const;
    std::optional<QColor> color() const;
    void setColorIndex(int index);
    void setColor(std::optional<QColor> color);

    // Layers

    /// The layers in file order.
    std::vector<std::shared_ptr<GSLayer>> layers() const { return layers_; }
    std::size_t countOfLayers() const { return layers_.size(); }
    std::shared_ptr<GSLayer> objectInLayersAtIndex(std::size_t index) const;
    std::shared_ptr<GSLayer> layerForId(std::string_view layerId) const;
    /// Master layers in master order, each followed by the other layers of its master, then the rest.
    std::vector<std::shared_ptr<GSLayer>> sortedLayers() const;
    /// Puts `layer` into the glyph under `layerId`, replacing a layer with that id.
    void setLayer(const std::shared_ptr<GSLayer>& layer, std::string_view layerId);
    void removeLayerForId(std::string_view layerId);

    // Change stamp

    /// Writes `lastChange` ("2026-12-15 13:30:10 +0000", UTC) where the editor keeps it, before "layers" (none
    /// removes it); registers no undo: the save that stamps it is not an edit.
    void setLastChange(std::optional<std::string_view> text);
    /// Puts `lastChange` back as an earlier version had it (none removes it), as an edit with undo: a change
    /// taken back takes its stamp back too. The next save keeps that stamp unless the glyph is edited again.
    void restoreLastChange(std::optional<std::string_view> text);
    /// Whether the glyph's last change was restoreLastChange, so that a save keeps its stamp.
    bool keepsRestoredLastChange() const {
        const double restored = lastChangeRestoredAt_.load(std::memory_order_relaxed);
        return !std::isnan(restored) && restored == lastOperation_.load(std::memory_order_relaxed);
    }

    /// When the glyph was last changed (seconds since 2001-01-01 UTC); nothing when never.
    std::optional<double> lastOperation() const {
        const double value = lastOperation_.load(std::memory_order_relaxed);
        return std::isnan(value) ? std::nullopt : std::optional(value);
    }

    /// A number unique within the process for the glyph object in its current state: new for each glyph and copy,
    /// and taken afresh by every change of its file value (its own or a layer's, undo included), by a change of
    /// format and of its font. Equal counts mean the same glyph, unchanged.
    std::uint64_t changeCount() const { return changeCount_.load(std::memory_order_relaxed); }

    // Font

    std::shared_ptr<GSFont> font() const { return parent_.lock(); }
    std::shared_ptr<GSFont> parent() const { return font(); }
    /// Sets the font the glyph resolves names in; does not add it to the font.
    void setParent(const std::shared_ptr<GSFont>& font) {
        parent_ = font;
        countChange();
    }

    // User data: property-list values are saved in the file; other values (caches) stay in memory.

    template <class T> std::optional<T> userDataForKey(std::string_view key) const {
        return userData_.get<T>(dict_, key);
    }
    void setUserData(std::string_view key, plist::Value value) { setUserData(key, std::any(std::move(value))); }
    void setUserData(std::string_view key, std::any value) {
        if (auto stored = userData_.set(dict_, key, std::move(value))) {
            writeKey("userData", std::move(*stored));
        }
    }
    void removeUserDataForKey(std::string_view key) {
        if (auto stored = userData_.remove(dict_, key)) {
            writeKey("userData", std::move(*stored));
        }
    }

    // Undo

    /// The glyph's own undo manager when one was set (none included), else its font's.
    UndoManager* undoManager() const;
    void setUndoManager(std::shared_ptr<UndoManager> manager);
    UndoManager* undoManagerForEdits() const override { return undoManager(); }

    /// A detached deep copy: no font, no temporary data or cached user data.
    std::shared_ptr<GSGlyph> copy() const;
    /// Rewrites the glyph and its layers in another file format version, for a font of that version that it
    /// joins.
    void adoptFormatVersion(int formatVersion);

    /// Writes the entries of the glyph as the file stores them, without the braces around them (callers wrap them
    /// in "{\n" … "}\n"): options 0 with its layers, 4 without. Fails for another format version than the glyph's
    /// or other options.
    bool saveToFile(std::FILE* file, int formatVersion, int options, std::string* error) const;
    /// The bytes saveToFile writes.
    std::string representation(int options = withLayers) const;

    std::string description() const;

protected:
    friend class GSLayer;
    friend class GSFont;

    GSGlyph(const GSGlyph& other);
    void didChange() override;
    void layerDidChange(const GSLayer& layer, double time);
    using LayerDictionaries = std::vector<std::pair<std::shared_ptr<GSLayer>, plist::Value>>;
    void setLayers(std::vector<std::shared_ptr<GSLayer>> layers, LayerDictionaries dictionaries = {});
    void adoptLayers();
    void countChange() { changeCount_.store(ChangeStamp::nextCount(), std::memory_order_relaxed); }
    /// The dictionary with `lastChange` set to `text` (none removes it), a new entry placed before "layers".
    plist::Value dictionaryWithLastChange(std::optional<std::string_view> text) const;

    std::vector<std::shared_ptr<GSLayer>> layers_;
    std::weak_ptr<GSFont> parent_;
    std::atomic<double> lastOperation_{NAN};
    /// The lastOperation_ that restoreLastChange left.
    std::atomic<double> lastChangeRestoredAt_{NAN};
    std::atomic<std::uint64_t> changeCount_{ChangeStamp::nextCount()};
    std::shared_ptr<UndoManager> ownUndoManager_;
    bool hasOwnUndoManager_ = false;
    UserDataStore userData_;
    // Made on first use (most glyphs are never asked), under the lock.
    mutable std::string madeId_;
    mutable std::mutex madeIdMutex_;
    std::string madeId() const;
};

} // namespace quorvel::host
