/*
 * Keeps one glyph in two forms that must agree: the dictionary that goes to the file and the list
 * of layer objects, where position i of one stands for position i of the other. Changes to the
 * layer list go through setLayers, which rebuilds the stored list, while a change inside a layer
 * comes back through layerDidChange, which replaces one element. Both stamp the glyph, renew its
 * change count and then tell the font. Layers point back at the glyph through shared_from_this, so
 * make and copy attach them only once a shared pointer owns the glyph.
 */
#include "host/GSGlyph.hpp"

#include <algorithm>
#include <cstdlib>

#include <QUuid>

#include "foundation/CheckedConversion.hpp"
#include "host/ChangeStamp.hpp"
#include "host/FormatConversion.hpp"
#include "host/GSCustomParameter.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyphsInfo.hpp"
#include "host/GSLayer.hpp"
#include "host/ObjectMemory.hpp"
#include "host/StoredValues.hpp"
#include "host/UndoManager.hpp"

namespace quorvel::host {

namespace {

std::string makeGlyphId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

} // namespace

GSGlyph::GSGlyph(int formatVersion) : PlistObject(plist::makeDictionary(), formatVersion) {
    plist::setValueForKey(dict_, "layers", plist::makeList({}));
}

// The layers have no parent after this constructor, because shared_from_this does not work until a
// shared pointer owns the object. make calls adoptLayers to finish the job.
GSGlyph::GSGlyph(plist::Value dictionary, int formatVersion) : PlistObject(std::move(dictionary), formatVersion) {
    const auto layers = plist::elementsAt(dict_, "layers");
    layers_.reserve(layers.size());
    for (const auto& value : layers) {
        // Layers are kept position for position with the file's list: one that is no layer cannot be edited
        // around without losing it.
        if (!value.isDictionary()) {
            throw FontFileError("glyph " + name().value_or("without name") + " has a layer that is not a dictionary");
        }
        layers_.push_back(ObjectMemory::make<GSLayer>(value, formatVersion));
    }
}

std::shared_ptr<GSGlyph> GSGlyph::make(plist::Value dictionary, int formatVersion) {
    auto glyph = ObjectMemory::make<GSGlyph>(std::move(dictionary), formatVersion);
    glyph->adoptLayers();
    return glyph;
}

// Throws std::bad_weak_ptr when no shared pointer owns the glyph, so it cannot be called from a
// constructor.
void GSGlyph::adoptLayers() {
    auto self = std::static_pointer_cast<GSGlyph>(shared_from_this());
    for (const auto& layer : layers_) {
        layer->setParent(self);
    }
}

// Asking the original for madeId makes its id now if it had none, so both glyphs carry the same
// one. Members not named here start afresh: no font, no undo manager, no cached user data, a new
// change count, and no mark of a restored stamp.
GSGlyph::GSGlyph(const GSGlyph& other) : PlistObject(other), madeId_(other.madeId()) {
    lastOperation_.store(other.lastOperation_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    for (const auto& layer : other.layers_) {
        layers_.push_back(layer->copy());
    }
}

std::shared_ptr<GSGlyph> GSGlyph::copy() const {
    // Uses new because std::make_shared cannot reach the protected copy constructor.
    std::shared_ptr<GSGlyph> glyph(new GSGlyph(*this));
    glyph->adoptLayers();
    return glyph;
}

void GSGlyph::adoptFormatVersion(int formatVersion) {
    if (formatVersion == formatVersion_) {
        return;
    }
    // The dictionary must be converted while formatVersion_ still names the old format, since the
    // conversion needs both ends. Only the change count is renewed here; this method does not set
    // lastOperation_ itself.
    dict_ = formats::glyph(dict_, formatVersion_, formatVersion);
    formatVersion_ = formatVersion;
    countChange();
    for (const auto& layer : layers_) {
        layer->adoptFormatVersion(formatVersion);
    }
    // The converted dictionary and the layer objects were converted separately, so the objects'
    // own lists are put in to make both forms agree again. The count check keeps setElement within
    // the stored list.
    if (auto* layers = dict_.findMutable("layers"); layers && layers->isArray() && layers->count() == layers_.size()) {
        for (std::size_t i = 0; i < layers_.size(); ++i) {
            layers->setElement(i, layers_[i]->propertyList());
        }
    }
}

// MARK: Name and code points

void GSGlyph::setName(std::string_view name) {
    // Both checks come before the write, so a throw leaves the glyph as it was. Setting the name
    // the glyph already has passes, because a lookup that finds this glyph itself is no clash.
    if (name.empty()) {
        throw GlyphNameError("a glyph cannot be renamed to an empty name");
    }
    // Only a glyph of the font clashes: a copy prepared with the font as its parent is not in it yet.
    if (auto font = this->font(); font && font->indexOfGlyph(*this)) {
        if (auto other = font->glyphForName(name); other && other.get() != this) {
            throw GlyphNameError("the font already has a glyph named " + std::string(name));
        }
    }
    writeText("glyphname", name);
}

void GSGlyph::setNameFast(std::string_view name) {
    UndoRegistrationPause pause(undoManager());
    setName(name);
}

// Entries that cannot be read as a code point are skipped. The result is either nothing or a list
// with at least one text, never an empty list.
std::optional<std::vector<std::string>> GSGlyph::unicodes() const {
    auto value = valueForKey("unicode");
    if (!value) {
        return std::nullopt;
    }
    std::vector<std::string> result;
    if (formatVersion_ >= 3) {
        // Decimal numbers: one, or a list.
        auto add = [&](const plist::Value& element) {
            // The number 196 becomes "00C4".
            if (auto number = plist::number(element)) {
                if (auto codePoint = integralPart<std::uint32_t>(*number)) {
                    result.push_back(GSGlyphsInfo::hexCodePoint(*codePoint));
                }
            }
        };
        if (value->isArray()) {
            for (const auto& element : value->elements()) {
                add(element);
            }
        } else {
            add(*value);
        }
    } else if (auto text = plist::text(*value)) {
        // Hexadecimal texts separated by commas.
        std::string_view rest = *text;
        // For "0041,0061" the first round takes "0041" and drops five characters, comma included.
        // The second finds no comma, takes "0061" and empties the rest, which ends the loop. A
        // trailing comma adds no further round.
        while (!rest.empty()) {
            auto comma = rest.find(',');
            auto part = rest.substr(0, comma);
            if (auto codePoint = GSGlyphsInfo::parseCodePoint(part)) {
                result.push_back(GSGlyphsInfo::hexCodePoint(*codePoint));
            }
            rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        }
    }
    // unicode() calls front() on the list without checking its size, so an empty list must not
    // leave this method.
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

// An empty stored id counts as missing.
std::string GSGlyph::id() const {
    auto stored = textForKey("id");
    return stored && !stored->empty() ? *stored : madeId();
}

std::string GSGlyph::madeId() const {
    // This const method writes madeId_, so the lock makes concurrent first calls agree on one id.
    // The id goes into the member only, not into the dictionary.
    std::lock_guard lock(madeIdMutex_);
    if (madeId_.empty()) {
        madeId_ = makeGlyphId();
    }
    return madeId_;
}

// A result of 0 can also mean code point zero, so callers that must tell the two apart should ask
// unicode().
std::uint32_t GSGlyph::unicodeChar() const {
    auto primary = unicode();
    return primary ? GSGlyphsInfo::parseCodePoint(*primary).value_or(0) : 0;
}

std::optional<std::string> GSGlyph::unicode() const {
    auto all = unicodes();
    return all ? std::optional(all->front()) : std::nullopt;
}

// Unreadable texts are dropped, order and duplicates are kept, and the first one left is the
// primary. With "0041" and "0061", format 3 stores the numbers 65 and 97 as a list, and format 2
// the text "0041,0061". A single code point in format 3 is stored as a bare number.
void GSGlyph::setUnicodes(const std::vector<std::string>& unicodes) {
    std::vector<std::uint32_t> codePoints;
    for (const auto& text : unicodes) {
        if (auto codePoint = GSGlyphsInfo::parseCodePoint(text)) {
            codePoints.push_back(*codePoint);
        }
    }
    if (codePoints.empty()) {
        writeKey("unicode", std::nullopt);
        return;
    }
    if (formatVersion_ >= 3) {
        if (codePoints.size() == 1) {
            writeKey("unicode", plist::makeNumber(codePoints.front()));
            return;
        }
        std::vector<plist::Value> values;
        for (auto codePoint : codePoints) {
            values.push_back(plist::makeNumber(codePoint));
        }
        writeKey("unicode", plist::makeInlineArray(std::move(values)));
        return;
    }
    std::string text;
    for (auto codePoint : codePoints) {
        text += (text.empty() ? "" : ",") + GSGlyphsInfo::hexCodePoint(codePoint);
    }
    writeKey("unicode", plist::makeString(text));
}

// MARK: Colour

std::optional<int> GSGlyph::colorIndex() const {
    return storedColorIndex(dict_);
}

std::optional<QColor> GSGlyph::color() const {
    return storedColor(dict_);
}

// The index and the free colour of setColor share the key "color", so setting one replaces the
// other.
void GSGlyph::setColorIndex(int index) {
    writeKey("color", colorIndexValue(index));
}

void GSGlyph::setColor(std::optional<QColor> color) {
    writeKey("color", color ? std::optional(GSCustomParameter::valueFromColor(*color)) : std::nullopt);
}

// MARK: Layers

std::shared_ptr<GSLayer> GSGlyph::objectInLayersAtIndex(std::size_t index) const {
    return index < layers_.size() ? layers_[index] : nullptr;
}

std::shared_ptr<GSLayer> GSGlyph::layerForId(std::string_view layerId) const {
    for (const auto& layer : layers_) {
        if (layer->layerId() == layerId) {
            return layer;
        }
    }
    return nullptr;
}

// With masters M1, M2 and layers in file order M2, a (of M1), M1, x (of neither), the result is
// M1, a, M2, x. The taken flags put each position in the result exactly once, even when a layer
// matches both by its own id and by its association. Without a font the file order stays.
std::vector<std::shared_ptr<GSLayer>> GSGlyph::sortedLayers() const {
    std::vector<std::shared_ptr<GSLayer>> sorted;
    std::vector<bool> taken(layers_.size(), false);
    if (auto font = this->font()) {
        for (const auto& master : font->fontMasters()) {
            const auto masterId = master->id();
            // A pass of its own for the master's layer puts it ahead of its companions even when
            // they come earlier in the file.
            for (std::size_t i = 0; i < layers_.size(); ++i) {
                if (!taken[i] && layers_[i]->layerId() == masterId) {
                    sorted.push_back(layers_[i]);
                    taken[i] = true;
                }
            }
            for (std::size_t i = 0; i < layers_.size(); ++i) {
                if (!taken[i] && layers_[i]->associatedMasterId() == masterId) {
                    sorted.push_back(layers_[i]);
                    taken[i] = true;
                }
            }
        }
    }
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        if (!taken[i]) {
            sorted.push_back(layers_[i]);
        }
    }
    return sorted;
}

void GSGlyph::setLayers(std::vector<std::shared_ptr<GSLayer>> layers, LayerDictionaries dictionaries) {
    auto self = std::static_pointer_cast<GSGlyph>(shared_from_this());
    auto old = layers_;
    // The layers' own dictionaries (ids) change with the list, in one step that undo reverses as a whole.
    LayerDictionaries previous;
    // The dictionaries are swapped directly, without an edit of each layer, so that one undo step
    // covers ids and list together. The old ones are kept for that step.
    for (auto& [layer, dictionary] : dictionaries) {
        previous.emplace_back(layer, layer->dict_);
        layer->dict_ = std::move(dictionary);
    }
    for (const auto& layer : layers) {
        layer->setParent(self);
    }
    for (const auto& layer : old) {
        // A removed layer is detached only while it still names this glyph as its parent; one that
        // has since joined another glyph keeps that link.
        if (std::find(layers.begin(), layers.end(), layer) == layers.end() && layer->glyph() == self) {
            layer->setParent(nullptr);
        }
    }
    layers_ = std::move(layers);
    if (auto* undo = undoManager(); undo && undo->isUndoRegistrationEnabled()) {
        // The weak pointer keeps the undo step from holding the glyph alive, and the step does
        // nothing once the glyph is gone. The removed layers are held strongly, so they can come
        // back. Undoing runs setLayers again, which can register the opposite step.
        std::weak_ptr<GSGlyph> weak = self;
        undo->registerUndo([weak, old, previous] {
            if (auto glyph = weak.lock()) {
                glyph->setLayers(old, previous);
            }
        });
    }
    // Built after the swap above, so the stored list carries the layers' new ids. didChange comes
    // last, when both forms agree and the font may look at the glyph.
    std::vector<plist::Value> values;
    for (const auto& layer : layers_) {
        values.push_back(layer->propertyList());
    }
    plist::setValueForKey(dict_, "layers", plist::makeList(values, dict_.find("layers")));
    didChange();
}

void GSGlyph::setLayer(const std::shared_ptr<GSLayer>& joining, std::string_view layerId) {
    if (!joining) {
        return;
    }
    auto layer = joining;
    if (layer->formatVersion() != formatVersion_) {
        // A layer that another glyph still holds joins as a copy, so that glyph keeps its own format.
        if (auto owner = layer->glyph(); owner && owner.get() != this && owner->layerForId(layer->layerId()) == layer) {
            layer = layer->copy();
        }
        // Conversion comes before the dictionary is copied below, so the ids are written into the
        // glyph's own format.
        layer->adoptFormatVersion(formatVersion_);
    }
    // The layer keeps its master: a layer moving off its master's id records the association.
    plist::Value dictionary = layer->dict_;
    const std::string master = layer->associatedMasterId();
    // Works on a copy, because setLayers must still find the old ids in the layer to save them for
    // undo.
    plist::setValueForKey(dictionary, "layerId", plist::makeString(layerId));
    // A layer of master "M1" put under "L2" stores "M1" as its association. Put under "M1" it is
    // the master's own layer, and the key is left out.
    plist::setValueForKey(dictionary, "associatedMasterId",
                          master.empty() || master == layerId ? std::nullopt
                                                              : std::optional(plist::makeString(master)));
    auto layers = layers_;
    // Taking the layer out first keeps it from being listed twice when it is already in this
    // glyph. With layers A, B, C, putting A under C's id leaves B, C, and A then takes C's place:
    // B, A.
    std::erase(layers, layer);
    auto same = std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l->layerId() == layerId; });
    if (same != layers.end()) {
        *same = layer;
    } else {
        layers.push_back(layer);
    }
    // Has to run before the stamp is copied, because it ends in didChange, which sets
    // lastOperation_.
    setLayers(std::move(layers), {{layer, std::move(dictionary)}});
    // The new layer's content is new to the glyph: it carries the glyph's stamp.
    layer->lastUpdate_.store(lastOperation_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void GSGlyph::removeLayerForId(std::string_view layerId) {
    auto layers = layers_;
    // Removes every layer with the id. When none matches, there is no stamp and no undo step.
    if (std::erase_if(layers, [&](const auto& layer) { return layer->layerId() == layerId; }) > 0) {
        setLayers(std::move(layers));
    }
}

void GSGlyph::layerDidChange(const GSLayer& layer, double time) {
    // Compares addresses, not ids, since a copy being prepared can have the same id as a layer of
    // the list.
    auto it = std::find_if(layers_.begin(), layers_.end(), [&](const auto& l) { return l.get() == &layer; });
    if (it == layers_.end()) {
        return; // a layer that only borrows the glyph (a copy being prepared)
    }
    const auto index = static_cast<std::size_t>(it - layers_.begin());
    if (auto* layers = dict_.findMutable("layers"); layers && layers->isArray() && index < layers->count()) {
        layers->setElement(index, layer.propertyList());
    }
    // Takes the layer's time instead of reading the clock again, so both carry the same instant.
    lastOperation_.store(time, std::memory_order_relaxed);
    countChange();
    if (auto font = this->font()) {
        font->glyphDidChange(*this);
    }
}

plist::Value GSGlyph::dictionaryWithLastChange(std::optional<std::string_view> text) const {
    plist::Value dictionary = dict_;
    if (!text) {
        dictionary.remove("lastChange");
        return dictionary;
    }
    // A new entry goes after the others: the ones from "layers" on are moved behind it, keeping their bytes.
    std::vector<plist::Value::Entry> behind;
    // With the keys glyphname, layers, unicode, the last two are set aside and removed, lastChange
    // is added, and they are put back: glyphname, lastChange, layers, unicode. Without a "layers"
    // key nothing is moved. An entry that already exists needs no reordering.
    if (!dictionary.find("lastChange")) {
        bool fromLayers = false;
        for (const auto& entry : dictionary.entries()) {
            fromLayers = fromLayers || entry.key == "layers";
            if (fromLayers) {
                behind.push_back(entry);
            }
        }
        for (const auto& entry : behind) {
            dictionary.remove(entry.key.text());
        }
    }
    plist::setValueForKey(dictionary, "lastChange", plist::makeString(*text));
    for (auto& entry : behind) {
        dictionary.set(entry.key, std::move(entry.value));
    }
    return dictionary;
}

void GSGlyph::setLastChange(std::optional<std::string_view> text) {
    // Equal texts are not enough when the stamp is to be removed: a value that is not text also
    // reads as none, so the key itself must be absent before the call can be skipped.
    if (!dict_.isDictionary() || (textForKey("lastChange") == text && (text || !dict_.find("lastChange")))) {
        return;
    }
    UndoRegistrationPause pause(undoManagerForEdits());
    replaceDictionary(dictionaryWithLastChange(text));
}

void GSGlyph::restoreLastChange(std::optional<std::string_view> text) {
    if (!dict_.isDictionary()) {
        return;
    }
    if (textForKey("lastChange") != text || (!text && dict_.find("lastChange"))) {
        replaceDictionary(dictionaryWithLastChange(text));
    }
    // Recorded after the replacement, and also when the text already matched. A later edit stamps
    // lastOperation_ anew, the two values differ, and keepsRestoredLastChange turns false. In a
    // glyph never changed both are NaN, which also gives false.
    lastChangeRestoredAt_.store(lastOperation_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// Stamp and count are set before the font is told, so the font sees the new values.
void GSGlyph::didChange() {
    lastOperation_.store(ChangeStamp::now(), std::memory_order_relaxed);
    countChange();
    if (auto font = this->font()) {
        font->glyphDidChange(*this);
    }
}

// MARK: Undo

UndoManager* GSGlyph::undoManager() const {
    // The flag tells a manager set to null from one never set: setUndoManager(nullptr) leaves the
    // glyph without undo even when its font has a manager.
    if (hasOwnUndoManager_) {
        return ownUndoManager_.get();
    }
    auto font = this->font();
    return font ? font->undoManager() : nullptr;
}

void GSGlyph::setUndoManager(std::shared_ptr<UndoManager> manager) {
    ownUndoManager_ = std::move(manager);
    hasOwnUndoManager_ = true;
}

// MARK: File representation

std::string GSGlyph::representation(int options) const {
    // Any option other than withoutLayers gives the full glyph; saveToFile is the one that rejects
    // unknown options.
    if (options == withoutLayers) {
        plist::Value rest = dict_;
        rest.remove("layers");
        return plist::dictionaryBody(rest);
    }
    return plist::dictionaryBody(dict_);
}

bool GSGlyph::saveToFile(std::FILE* file, int formatVersion, int options, std::string* error) const {
    // Nothing is converted here, so a glyph of another format must go through adoptFormatVersion
    // first. A refusal comes before any byte is written.
    if (formatVersion != formatVersion_ || (options != withLayers && options != withoutLayers)) {
        if (error) {
            *error = "cannot write a glyph of format " + std::to_string(formatVersion_) + " as format " +
                     std::to_string(formatVersion) + " with options " + std::to_string(options);
        }
        return false;
    }
    const std::string bytes = representation(options);
    // A short write can leave part of the glyph in the file. Success means the stream took the
    // bytes; flushing and closing are left to the caller.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        if (error) {
            *error = "writing the glyph failed";
        }
        return false;
    }
    return true;
}

std::string GSGlyph::description() const {
    return "<GSGlyph \"" + name().value_or("") + "\">";
}

} // namespace quorvel::host
