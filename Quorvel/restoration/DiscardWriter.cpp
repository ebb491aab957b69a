/*
 * Puts the base values of changed diff items back into the open font. Control enters at discard,
 * which runs the writer's performer and turns a thrown error into false. A performer resolves the
 * item's path through Info, which narrows from glyph to layer to shape and hands on the part of
 * the path not yet used. It then reads the staged value and writes it, or removes an added
 * element. Paths resolve by target positions, which count in the changed version, so items that
 * change an array's length have to be undone from the last to the first.
 */
#include "Quorvel/restoration/DiscardWriter.hpp"

#include <typeinfo>

#include "Quorvel/core/GlyphsObjectDecodeError.hpp"
#include "Quorvel/restoration/RestorationLogging.hpp"
#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "foundation/DebugText.hpp"
#include "foundation/NumberText.hpp"
#include "host/GSAnchor.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSComponent.hpp"
#include "host/GSCustomParameter.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "host/GSShape.hpp"
#include "plist/PropertyList.hpp"

namespace quorvel {

using PathComponent = PropertyList::Diff::PathComponent;
using Path = DiscardWriter::Path;

std::string pathText(const Path& path) {
    std::string text = "[";
    for (std::size_t i = 0; i < path.size(); ++i) {
        text += (i ? ", " : "") + path[i].debugDescription();
    }
    return text + "]";
}

namespace {

// An index component has no key value, so it answers false here and needs no check by the caller.
bool isKey(const PathComponent& component, std::string_view key) {
    const auto* text = component.keyValue();
    return text && text->value() == key;
}

// Nothing for a key component, and nothing for an index without a place in the changed version,
// such as that of a deleted element.
std::optional<std::int64_t> targetPosition(const PathComponent& component) {
    const auto* index = component.indexValue();
    return index ? index->targetPosition() : std::nullopt;
}

// The count is capped at the path's length, so dropping too much gives an empty path instead of an
// iterator past the end.
Path dropFirst(const Path& path, std::size_t count) {
    return Path(path.begin() + static_cast<std::ptrdiff_t>(std::min(count, path.size())), path.end());
}

/// The base value of a string item: its text in the staged version.
std::string stagedText(const std::shared_ptr<DiffItem>& item) {
    // Which side of the delta is the base depends on the item: the target when the item is itself
    // staged, the source otherwise. Callers leave out added items, which have no base text to
    // read.
    auto string = item->asItem<StringDiffItem>();
    if (!string) {
        throw DiscardWriter::Error::invalidSubjectType(*item);
    }
    return std::string(item->isStaged() ? string->target().value() : string->source().value());
}

/// The staged text of an item parsed as a property list; parse errors pass on unchanged.
PropertyList stagedPropertyList(const std::shared_ptr<DiffItem>& item) {
    return PropertyList::decode(item->openStepPropertyList(DiffItem::CodingRepresentation::staged));
}

std::string kindText(const PropertyList& value) {
    if (value.isString()) {
        return "string";
    }
    if (value.isData()) {
        return "data";
    }
    return value.isArray() ? "array" : "dictionary";
}

/// An optional sign and decimal digits within [minimum, maximum].
std::optional<std::int64_t> signedNumber(std::string_view text, std::int64_t minimum, std::int64_t maximum) {
    // The sign is taken off only for the digit check, so "+-5" fails on its second sign. Digits
    // left over also prove that text is not empty, which text.front() below relies on.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // A plus is cut off before parsing while a minus stays part of the number. With the limits
    // -128 and 127, "+12" gives 12 and "-128" passes, but "128" gives nothing.
    auto value = number_text::parseInteger(text.front() == '+' ? text.substr(1) : text);
    if (!value || *value < minimum || *value > maximum) {
        return std::nullopt;
    }
    return value;
}

/// The element that `rest` names as key / index (the target position, below `count`) and the rest after both.
template <class At>
auto element(const Path& rest, std::string_view key, std::size_t count, At at)
    -> std::optional<std::pair<std::invoke_result_t<At, std::size_t>, Path>> {
    if (rest.size() < 2 || !isKey(rest[0], key)) {
        return std::nullopt;
    }
    // The sign is tested before the cast, since a negative position would turn into a huge
    // unsigned one. With a count of 2, layers / 1 / width yields the second layer and the rest
    // [width], while layers / 2 yields nothing.
    auto position = targetPosition(rest[1]);
    if (!position || *position < 0 || static_cast<std::size_t>(*position) >= count) {
        return std::nullopt;
    }
    auto found = at(static_cast<std::size_t>(*position));
    if (!found) {
        return std::nullopt;
    }
    return std::pair{std::move(found), dropFirst(rest, 2)};
}

} // namespace

// MARK: - Info

int DiscardWriter::Info::parsingVersion() const {
    // The version of the source side comes first, then that of the target side, then 3 when
    // neither is known. discardAnchor and discardNode parse base values with it.
    return formatVersion.source() ? *formatVersion.source() : formatVersion.target().value_or(3);
}

std::optional<std::pair<std::shared_ptr<host::GSGlyph>, Path>> DiscardWriter::Info::glyph(const Path& path) const {
    if (!font) {
        return std::nullopt;
    }
    switch (baseLocation.kind) {
    case DiffBaseLocation::Kind::glyph: {
        // The diff is rooted at the glyph itself, so the path holds no glyph component and is
        // passed on whole. The glyph is looked up by its target name, because the open font has
        // the changed version.
        if (!baseLocation.glyphNames || !baseLocation.glyphNames->target()) {
            return std::nullopt;
        }
        auto glyph = font->glyphForName(*baseLocation.glyphNames->target());
        if (!glyph) {
            return std::nullopt;
        }
        return std::pair{std::move(glyph), path};
    }
    case DiffBaseLocation::Kind::font: {
        // In a whole-font diff the path starts with glyphs / index. Both components are used up
        // here, so callers see the same rest as in a diff rooted at one glyph.
        if (path.size() < 2 || !isKey(path[0], "glyphs")) {
            return std::nullopt;
        }
        auto position = targetPosition(path[1]);
        if (!position || *position < 0) {
            return std::nullopt;
        }
        auto glyph = font->glyphAtIndex(static_cast<std::size_t>(*position));
        if (!glyph) {
            return std::nullopt;
        }
        return std::pair{std::move(glyph), dropFirst(path, 2)};
    }
    case DiffBaseLocation::Kind::fontOrder:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::pair<std::shared_ptr<host::GSLayer>, Path>> DiscardWriter::Info::layer(const Path& path) const {
    auto found = glyph(path);
    if (!found) {
        return std::nullopt;
    }
    // The reference stays valid because found owns the glyph until the method returns.
    const auto& glyph = *found->first;
    auto layer = element(found->second, "layers", glyph.countOfLayers(),
                         [&](std::size_t i) { return glyph.objectInLayersAtIndex(i); });
    if (!layer) {
        return std::nullopt;
    }
    // A background is one more step below its layer. In a font diff, glyphs / 3 / layers / 0 /
    // background / width ends at the background of layer 0 with the rest [width]. When that
    // background is absent the answer is nothing, so a write meant for it cannot land on the
    // foreground layer.
    if (layer->second.size() > 0 && isKey(layer->second[0], "background")) {
        std::shared_ptr<host::GSLayer> background = layer->first->background();
        if (!background) {
            return std::nullopt;
        }
        return std::pair{std::move(background), dropFirst(layer->second, 1)};
    }
    return layer;
}

std::optional<std::pair<std::shared_ptr<host::GSShape>, Path>> DiscardWriter::Info::shapeAt(const Path& path) const {
    auto found = layer(path);
    if (!found) {
        return std::nullopt;
    }
    const auto& layer = *found->first;
    if (auto shape = element(found->second, "shapes", layer.countOfShapes(),
                             [&](std::size_t i) { return layer.objectInShapesAtIndex(i); })) {
        return shape;
    }
    // Format 2: the position counts within the paths' or the components' own list.
    const auto inList = [&](std::string_view key, const auto& list) {
        // The conversion to GSShape gives both lists the same result type, which is what element
        // deduces and this method returns. The shared pointer is a copy, so it outlives the list
        // it came from.
        return element(found->second, key, list.size(),
                       [&](std::size_t i) { return std::shared_ptr<host::GSShape>(list[i]); });
    };
    if (auto path = inList("paths", layer.paths())) {
        return path;
    }
    // For components / 1 this is the second component, however many paths the layer has.
    return inList("components", layer.components());
}

// MARK: - Errors

DiscardWriter::Error::Error(Kind kind, std::string detail)
    : std::runtime_error([&] {
          // Indexed by Kind, so the names must keep the order of the enumerators. The base class
          // is initialised before detail_, so detail has not been moved from yet when the text is
          // built.
          static constexpr const char* names[] = {"unexpected",          "unsupported",      "invalidSubjectType",
                                                  "invalidSubjectValue", "invalidContainer", "missingTargetValue"};
          std::string text = names[static_cast<int>(kind)];
          return detail.empty() ? text : text + "(" + detail + ")";
      }()),
      kind_(kind), detail_(std::move(detail)) {}

DiscardWriter::Error DiscardWriter::Error::invalidSubjectType(const DiffItem& item) {
    return {Kind::invalidSubjectType, typeid(item).name()};
}

// MARK: - Running

bool DiscardWriter::discard(const std::shared_ptr<DiffItem>& item, const Info& info) const {
    // The performers below read and parse the base value before they change the model, so an
    // unreadable value leaves the document as it was. The error goes to the log, and the false
    // result lets the caller record the failure and carry on with other items.
    try {
        discardPerformer(item, info);
        return true;
    } catch (const std::exception& error) {
        qCCritical(log::editing, "error discarding item: %s: %s: %s", debugDescription().c_str(),
                   pathText(item->path()).c_str(), error.what());
        return false;
    }
}

std::string DiscardWriter::debugDescription() const {
    return "DiscardWriter(" + debugQuoted(label) + ")";
}

// MARK: - Readers

GSLabelColor DiscardWriter::labelColor(const std::shared_ptr<DiffItem>& item) {
    // A colour comes in two forms: a string holds an index from 0 to 255, an array holds the
    // components of a custom colour. Items of another type are refused.
    if (item->asItem<StringDiffItem>()) {
        const auto text = stagedText(item);
        auto number = number_text::parseUnsigned(text, 255);
        if (!number || text.empty()) {
            throw Error::invalidSubjectValue("cannot parse " + debugQuoted(text) + " as GSLabelColor");
        }
        return GSLabelColor::index(static_cast<std::uint8_t>(*number));
    }
    if (item->asItem<ArrayDiffItem>()) {
        const auto text = item->openStepPropertyList(DiffItem::CodingRepresentation::staged);
        auto value = PropertyList::decode(text);
        if (auto color = host::GSCustomParameter::colorFromValue(value)) {
            return GSLabelColor::color(*color);
        }
        throw Error::invalidSubjectValue("Glyphs cannot create color from " + debugQuoted(text));
    }
    throw Error::invalidSubjectType(*item);
}

double DiscardWriter::doubleValue(const std::shared_ptr<DiffItem>& item) {
    const auto text = stagedText(item);
    // The empty test has to come first because front() needs a character, and the cast keeps
    // isspace defined for bytes above 127. A text such as " 12" is refused before it reaches the
    // parser.
    auto value = text.empty() || std::isspace(static_cast<unsigned char>(text.front()))
                     ? std::nullopt
                     : number_text::parseDouble(text);
    if (!value) {
        throw Error::invalidSubjectValue("cannot parse " + debugQuoted(text) + " as Double");
    }
    return *value;
}

std::int8_t DiscardWriter::int8Value(const std::shared_ptr<DiffItem>& item) {
    const auto text = stagedText(item);
    // The limits are those of int8, so the cast below cannot change the value.
    auto value = signedNumber(text, -128, 127);
    if (!value) {
        throw Error::invalidSubjectValue("cannot parse " + debugQuoted(text));
    }
    return static_cast<std::int8_t>(*value);
}

// MARK: - Anchors and nodes

std::pair<std::shared_ptr<host::GSLayer>, Delta<ByteString>>
DiscardWriter::anchorName(const std::shared_ptr<DiffItem>& item, const Info& info) {
    // Finds the layer that holds the anchor and the anchor's name on both sides of the diff. The
    // item must be the anchor's whole dictionary, with a string under name that was not replaced
    // by another type.
    auto found = info.layer(item->path());
    if (!found) {
        throw Error::invalidContainer();
    }
    auto dictionary = item->asItem<DictionaryDiffItem>();
    if (!dictionary) {
        throw Error::invalidContainer();
    }
    const auto* entry = dictionary->value("name");
    if (!entry || entry->isReplacement()) {
        throw Error::invalidContainer();
    }
    auto name = entry->source()->asItem<StringDiffItem>();
    if (!name) {
        throw Error::invalidContainer();
    }
    // The delta carries just the sides that exist. The default case also takes an unchanged name,
    // so moving the anchor "top" gives a transition from "top" to "top", and a renamed anchor
    // keeps both names.
    switch (name->status()) {
    case DiffItem::Status::added:
        return {found->first, Delta<ByteString>::target(name->target())};
    case DiffItem::Status::deleted:
        return {found->first, Delta<ByteString>::source(name->source())};
    default:
        return {found->first, Delta<ByteString>::transition(name->source(), name->target())};
    }
}

// The name given is the one the anchor has now, and the base name is written over it. For an
// anchor renamed from "top" to "_top", the lookup uses "_top" and setName brings back "top".
// Overwriting the existing object keeps its place among the layer's anchors.
void DiscardWriter::copyAnchor(std::string_view name, host::GSLayer& layer, const host::GSAnchor& source) {
    auto target = layer.anchorForName(name);
    if (!target) {
        throw Error::missingTargetValue();
    }
    target->setName(source.name().value_or(""));
    target->setPosition(source.position());
    target->setOrientation(source.orientation());
    target->setLocked(source.isLocked());
    target->setUserData(source.userData());
}

std::pair<std::shared_ptr<host::GSPath>, PathComponent::Index>
DiscardWriter::nodeIndex(const std::shared_ptr<DiffItem>& item, const Info& info) {
    // The rest must be exactly nodes / index, so an item deeper inside a node is refused. The
    // index is returned unresolved because a deleted node has no target position, which element
    // would insist on.
    auto found = info.shape<host::GSPath>(item->path());
    if (!found || found->second.size() != 2 || !isKey(found->second[0], "nodes") || !found->second[1].isIndex()) {
        throw Error::invalidContainer();
    }
    return {found->first, *found->second[1].indexValue()};
}

// Overwrites the node in place, so the positions of its neighbours stay valid for the operations
// still to run.
void DiscardWriter::copyNode(std::size_t index, host::GSPath& path, const host::GSNode& source) {
    auto target = path.nodeAtIndex(index);
    if (!target) {
        throw Error::missingTargetValue();
    }
    // The model keeps orientation and lock with the node's position and type; these setters carry all of it.
    target->setPosition(source.position());
    target->setType(source.type());
    target->setConnection(source.connection());
    target->setAttributes(source.attributes());
    target->setUserData(source.userData());
}

// MARK: - Performers

namespace {

/// What every value performer does by status: nothing for equal, the "none" value for added, the base value else.
template <class Container, class Write>
void writeByStatus(const DiffItem& item, const std::optional<Container>& container, Write write) {
    // The container is checked before the status, so even an equal item throws when its path leads
    // nowhere.
    if (!container) {
        throw DiscardWriter::Error::invalidContainer();
    }
    if (item.status() != DiffItem::Status::equal) {
        write(container->first, item.status() == DiffItem::Status::added);
    }
}

/// Where a deleted array element goes back: after the nearest earlier element that the open font still has.
std::size_t restoredPosition(const DiffItem& item) {
    // The item's place is taken from the diff's own list, where deleted elements still stand
    // between their old neighbours.
    auto core = item.coreParent();
    auto array = core ? core->parent->asItem<ArrayDiffItem>() : nullptr;
    if (!array) {
        throw DiscardWriter::Error::unexpected("non-array parent");
    }
    const auto& elements = array->items();
    auto at = std::find(elements.begin(), elements.end(), core->child);
    if (at == elements.end()) {
        throw DiscardWriter::Error::unexpected("non-array parent");
    }
    // Say B and C were deleted from A, B, C, D. For C the walk skips B, which has no target
    // position, and finds A at 0, so the result is 1. B also gets 1. Restoring C first and then B,
    // the order ObjectLane::perform uses, gives A, C, D and then A, B, C, D; the other way round
    // would swap them.
    while (at != elements.begin()) {
        --at;
        auto elementPath = (*at)->path();
        if (!elementPath.empty()) {
            if (auto position = targetPosition(elementPath.back())) {
                return static_cast<std::size_t>(*position) + 1;
            }
        }
    }
    // No earlier element is left in the open font, so the restored one goes to the front.
    return 0;
}

} // namespace

void DiscardWriter::discardLayerMetric(const std::shared_ptr<DiffItem>& item, const Info& info,
                                       LayerMetricSetter setter) {
    // An added metric had no base value, so the setter gets nullopt and the text is not read.
    // Otherwise doubleValue throws on bad text before the setter is called.
    writeByStatus(*item, info.layer(item->path()), [&](const auto& layer, bool added) {
        setter(*layer, added ? std::nullopt : std::optional<double>(doubleValue(item)));
    });
}

void DiscardWriter::discardShapeAlignment(const std::shared_ptr<DiffItem>& item, const Info& info) {
    // Zero is the alignment of a component whose base version had none written.
    writeByStatus(*item, info.shape<host::GSComponent>(item->path()),
                  [&](const auto& component, bool added) { component->setAlignment(added ? 0 : int8Value(item)); });
}

void DiscardWriter::discardLabelColor(const std::shared_ptr<DiffItem>& item, const Info& info, ColorLookup lookup) {
    const auto write = [&](const auto& object, bool added) {
        if (added) {
            // 255 is the "none" value here, written when the base version had no colour.
            object->setColorIndex(255);
            return;
        }
        // The variant keeps index and custom colour apart, as the model has a setter for each.
        auto color = labelColor(item);
        if (const auto* index = std::get_if<std::uint8_t>(&color.value)) {
            object->setColorIndex(*index);
        } else {
            object->setColor(std::get<QColor>(color.value));
        }
    };
    if (lookup == ColorLookup::layer) {
        writeByStatus(*item, info.layer(item->path()), write);
    } else {
        // Glyphs and layers share the colour setters, so one generic lambda serves both. The
        // branches cannot be merged into one expression, because the two lookups return different
        // types.
        writeByStatus(*item, info.glyph(item->path()), write);
    }
}

void DiscardWriter::discardLastChange(const std::shared_ptr<DiffItem>& item, const Info& info) {
    // The path below the glyph is ignored. The staged text is handed over unparsed, and nullopt
    // stands for a base version without a date.
    writeByStatus(*item, info.glyph(item->path()), [&](const auto& glyph, bool added) {
        glyph->restoreLastChange(added ? std::nullopt : std::optional<std::string>(stagedText(item)));
    });
}

void DiscardWriter::discardAnchor(const std::shared_ptr<DiffItem>& item, const Info& info) {
    // Runs before the status check, so an anchor without a usable name or layer throws whatever
    // its status.
    auto [layer, name] = anchorName(item, info);
    const auto status = item->status();
    if (status == DiffItem::Status::equal) {
        return;
    }
    if (status == DiffItem::Status::added) {
        // An added anchor is in the open font under its target name; the source name is the
        // fallback for a delta without a target.
        layer->removeAnchorWithName(name.target() ? name.target()->value() : name.source()->value());
        return;
    }
    auto value = stagedPropertyList(item);
    if (!value.isDictionary()) {
        throw core::GlyphsObjectDecodeError(core::GlyphsObjectDecodeError::NonDictionaryTopLevel{kindText(value)});
    }
    // The whole anchor is built before the layer is touched, so a value that cannot be decoded
    // changes nothing.
    auto anchor = host::GSAnchor::fromPropertyList(value, info.parsingVersion());
    if (!anchor) {
        throw core::GlyphsObjectDecodeError(core::GlyphsObjectDecodeError::Unknown{"GSAnchor"});
    }
    if (status == DiffItem::Status::deleted) {
        // In its base place, not last: anchors are written in their array's order.
        auto anchors = layer->anchors();
        // Clears out an anchor that already has the base name, so the insertion cannot make a
        // duplicate. The check on the anchor's own name keeps a nameless one from matching other
        // nameless anchors.
        std::erase_if(anchors, [&](const auto& other) { return anchor->name() && other->name() == anchor->name(); });
        // The position comes from the diff, but the list may be shorter by now, also through the
        // erase above, so it is capped at the end.
        anchors.insert(anchors.begin() + static_cast<std::ptrdiff_t>(std::min(restoredPosition(*item), anchors.size())),
                       anchor);
        // The changes above were made to a local copy of the list and reach the layer here in one
        // step.
        layer->setAnchors(std::move(anchors));
        return;
    }
    // For a modified anchor the open font knows the target name, so that one is looked up and
    // copyAnchor restores the base name.
    const auto& current = name.target() ? *name.target() : *name.source();
    copyAnchor(current.value(), *layer, *anchor);
}

void DiscardWriter::discardNode(const std::shared_ptr<DiffItem>& item, const Info& info) {
    auto [path, index] = nodeIndex(item, info);
    const auto status = item->status();
    if (status == DiffItem::Status::equal) {
        return;
    }
    // Handled before any parsing, since an added node has no base version to decode. The position
    // is checked against the path's current length, which earlier operations may have changed.
    if (status == DiffItem::Status::added) {
        auto position = index.targetPosition();
        if (!position || *position < 0 || static_cast<std::size_t>(*position) >= path->countOfNodes()) {
            throw Error::missingTargetValue();
        }
        path->removeObjectFromNodesAtIndex(static_cast<std::size_t>(*position));
        return;
    }
    auto node = host::GSNode::fromPropertyList(stagedPropertyList(item), info.parsingVersion());
    if (!node) {
        throw core::GlyphsObjectDecodeError(core::GlyphsObjectDecodeError::Unknown{"GSNode"});
    }
    if (status == DiffItem::Status::modified) {
        auto position = index.targetPosition();
        if (!position || *position < 0) {
            throw Error::missingTargetValue();
        }
        // A modified node keeps its place, so its values are copied over instead of removing and
        // inserting it.
        copyNode(static_cast<std::size_t>(*position), *path, *node);
        return;
    }
    // What remains is a deleted node. It goes back behind its nearest surviving predecessor: with
    // the nodes at 0 and 1 still there, the third one is inserted at 2. The cap turns a position
    // beyond the current end into an append.
    path->insertObject(node, std::min(restoredPosition(*item), path->countOfNodes()));
}

} // namespace quorvel
