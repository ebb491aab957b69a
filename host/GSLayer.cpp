/*
 * Keeps a glyph layer in two forms: the dictionary that is saved, and element objects built from
 * it on first use by content(). List edits go through replaceElements, which swaps the objects,
 * registers the undo step, writes the list back to the dictionary and stamps the change. An edit
 * inside an element arrives at elementDidChange, which rewrites the list that holds it. The two
 * forms must agree after each edit, because saving uses the dictionary and drawing uses the
 * objects. The format version decides which keys are used and how shapes are ordered.
 */
#include "host/GSLayer.hpp"

#include <algorithm>

#include "host/ChangeStamp.hpp"
#include "host/ComponentResolution.hpp"
#include "host/FormatConversion.hpp"
#include "host/GSAnchor.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSComponent.hpp"
#include "host/GSCustomParameter.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSGuide.hpp"
#include "host/GSHint.hpp"
#include "host/GSPath.hpp"
#include "host/ObjectMemory.hpp"
#include "host/OverlapRemoval.hpp"
#include "host/StoredValues.hpp"
#include "host/UndoManager.hpp"

namespace quorvel::host {

namespace {

template <class T> std::vector<plist::Value> propertyLists(const std::vector<std::shared_ptr<T>>& objects) {
    std::vector<plist::Value> values;
    values.reserve(objects.size());
    for (const auto& object : objects) {
        values.push_back(object->propertyList());
    }
    return values;
}

/// The key that holds a list: set to the list, or removed when the list is empty.
std::optional<plist::Value> listValue(const plist::Value& dictionary, std::string_view key,
                                      const std::vector<plist::Value>& values) {
    // Returning nothing makes the callers' setValueForKey drop the key, so an emptied list leaves
    // no empty entry behind.
    if (values.empty()) {
        return std::nullopt;
    }
    return plist::makeList(values, dictionary.find(key));
}

} // namespace

GSLayer::GSLayer() : PlistObject(plist::makeDictionary(), 3) {}

GSLayer::GSLayer(plist::Value dictionary, int formatVersion) : PlistObject(std::move(dictionary), formatVersion) {}

GSLayer::~GSLayer() = default;

// Neither the built elements nor the glyph are taken over: the copy builds its own elements from
// its dictionary when first asked, and stays detached until setParent is called. The time stamp is
// atomic and so has to be loaded and stored by hand.
GSLayer::GSLayer(const GSLayer& other) : PlistObject(other) {
    lastUpdate_.store(other.lastUpdate(), std::memory_order_relaxed);
}

// MARK: Identity

std::string GSLayer::layerId() const {
    return textForKey("layerId").value_or("");
}

std::optional<std::string> GSLayer::name() const {
    if (auto stored = textForKey("name")) {
        return stored;
    }
    // A stored name wins. Only a master layer borrows its master's name; another layer without a
    // name stays nameless here, and nameUI then shows its id.
    if (isMasterLayer()) {
        if (auto master = associatedFontMaster()) {
            return master->name();
        }
    }
    return std::nullopt;
}

void GSLayer::setName(std::optional<std::string_view> name) {
    writeText("name", name);
}

std::string GSLayer::nameUI() const {
    if (auto name = this->name()) {
        return *name;
    }
    return layerId();
}

std::string GSLayer::associatedMasterId() const {
    // A layer without a stored association belongs to the master with its own id, which is what
    // makes it a master layer. setAssociatedMasterId relies on this when it removes the key.
    if (auto stored = textForKey("associatedMasterId")) {
        return *stored;
    }
    return layerId();
}

void GSLayer::setAssociatedMasterId(std::string_view masterId) {
    // The files leave the association out where it is the layer's own id.
    writeText("associatedMasterId", masterId == layerId() ? std::nullopt : std::optional(masterId));
}

std::shared_ptr<GSFontMaster> GSLayer::associatedFontMaster() const {
    auto font = this->font();
    return font ? font->fontMasterForId(associatedMasterId()) : nullptr;
}

bool GSLayer::isMasterLayer() const {
    const auto id = layerId();
    // Without the test for an empty id, a layer that stores neither id nor association would
    // compare two empty texts and pass for a master layer.
    return !id.empty() && associatedMasterId() == id;
}

bool GSLayer::isSpecialLayer() const {
    if (formatVersion_ >= 3) {
        auto attr = valueForKey("attr");
        return attr && (attr->find("coordinates") || attr->find("axisRules"));
    }
    auto name = textForKey("name").value_or("");
    // Format 2 has only the name to go by: "Light {120}" or "Bold [300]" counts as special,
    // "Light" does not.
    return name.find('{') != std::string::npos || name.find('[') != std::string::npos;
}

bool GSLayer::isAnyColorLayer() const {
    if (formatVersion_ >= 3) {
        auto attr = valueForKey("attr");
        return attr &&
               (attr->find("color") || attr->find("colorPalette") || attr->find("sbixSize") || attr->find("svg"));
    }
    auto name = textForKey("name").value_or("");
    // Searching backwards from position 0 tests for a prefix, so "Color 3" matches and "My Color"
    // does not.
    return name.rfind("Color", 0) == 0 || name.rfind("iColor", 0) == 0 || name.rfind("svg", 0) == 0;
}

std::shared_ptr<GSGlyph> GSLayer::glyph() const {
    // The glyph is held weakly and may be gone, so callers have to expect null, as font() does.
    return parent_.lock();
}

void GSLayer::setParent(const std::shared_ptr<GSGlyph>& glyph) {
    parent_ = glyph;
}

std::shared_ptr<GSFont> GSLayer::font() const {
    auto glyph = this->glyph();
    return glyph ? glyph->font() : nullptr;
}

// MARK: Colour

std::optional<int> GSLayer::colorIndex() const {
    return storedColorIndex(dict_);
}

std::optional<QColor> GSLayer::color() const {
    return storedColor(dict_);
}

void GSLayer::setColorIndex(int index) {
    writeKey("color", colorIndexValue(index));
}

void GSLayer::setColor(std::optional<QColor> color) {
    writeKey("color", color ? std::optional(GSCustomParameter::valueFromColor(*color)) : std::nullopt);
}

// MARK: Metrics

double GSLayer::width() const {
    return numberForKey("width").value_or(0);
}

void GSLayer::setWidth(double width) {
    // A missing width also reads as 0, so the second test lets an explicit 0 be stored. Setting
    // the width already stored writes nothing and causes no change.
    if (width != this->width() || !valueForKey("width")) {
        writeNumber("width", width);
    }
}

std::optional<double> GSLayer::vertWidth() const {
    return numberForKey("vertWidth");
}

void GSLayer::setVertWidth(std::optional<double> width) {
    writeNumber("vertWidth", width);
}

std::optional<double> GSLayer::vertOrigin() const {
    return numberForKey("vertOrigin");
}

void GSLayer::setVertOrigin(std::optional<double> origin) {
    writeNumber("vertOrigin", origin);
}

double GSLayer::ascender() const {
    // Without a font or a matching master there is nothing to measure against, and the result is
    // 0.
    auto master = associatedFontMaster();
    return master ? master->ascenderForLayer(this) : 0;
}

double GSLayer::descender() const {
    auto master = associatedFontMaster();
    return master ? master->descenderForLayer(this) : 0;
}

std::vector<GSMetricValue> GSLayer::metrics() const {
    auto master = associatedFontMaster();
    return master ? master->metricValues() : std::vector<GSMetricValue>{};
}

// MARK: Content

GSLayer::Content& GSLayer::content() const {
    // Once the elements are built, readers get by without the lock. This acquire pairs with the
    // release store at the end, so a thread that sees the flag set also sees the finished content.
    if (contentReady_.load(std::memory_order_acquire)) {
        return content_;
    }
    std::lock_guard lock(contentMutex_);
    // Another thread may have built the content while this one waited for the lock; building it
    // again would replace elements already handed out.
    if (contentReady_.load(std::memory_order_relaxed)) {
        return content_;
    }
    // The elements need a non-const parent although this method is const. The layer must already
    // be owned by a shared pointer, so content() cannot be used from a constructor.
    auto self = std::const_pointer_cast<GSLayer>(std::static_pointer_cast<const GSLayer>(shared_from_this()));
    Content content;
    auto addShapes = [&](std::string_view key, std::optional<GSShape::Type> type = std::nullopt) {
        for (const auto& value : plist::elementsAt(dict_, key)) {
            if (auto shape = GSShape::fromPropertyList(value, formatVersion_, type)) {
                shape->setParent(self);
                content.shapes.push_back(std::move(shape));
            }
        }
    };
    if (formatVersion_ >= 3) {
        addShapes("shapes");
    } else {
        // Format 2 has separate lists, so the type is passed along from the key; paths come first,
        // the order that syncShapes keeps.
        addShapes("paths", GSShape::Type::path);
        addShapes("components", GSShape::Type::component);
    }
    for (const auto& value : plist::elementsAt(dict_, "anchors")) {
        if (auto anchor = GSAnchor::fromPropertyList(value, formatVersion_)) {
            anchor->setParent(self);
            content.anchors.push_back(std::move(anchor));
        }
    }
    // Every element is kept, also one the model cannot read, so that rewriting a list never drops anything.
    for (const auto& value : plist::elementsAt(dict_, guidesKey())) {
        auto guide = ObjectMemory::make<GSGuide>(value, formatVersion_);
        guide->setParent(self);
        content.guides.push_back(std::move(guide));
    }
    for (const auto& value : plist::elementsAt(dict_, "hints")) {
        auto hint = ObjectMemory::make<GSHint>(value, formatVersion_);
        hint->setParent(self);
        content.hints.push_back(std::move(hint));
    }
    // A background takes no background of its own, which ends the nesting after one level.
    if (!isBackground()) {
        if (const plist::Value* background = dict_.find("background"); background && background->isDictionary()) {
            content.background = std::make_shared<GSBackgroundLayer>(*background, formatVersion_, self);
        }
    }
    // The content is assembled in a local and moved in complete. The flag must be set last, since
    // readers without the lock go by it alone.
    content_ = std::move(content);
    contentReady_.store(true, std::memory_order_release);
    return content_;
}

std::vector<std::shared_ptr<GSShape>> GSLayer::shapes() const {
    return content().shapes;
}

std::size_t GSLayer::countOfShapes() const {
    return content().shapes.size();
}

std::shared_ptr<GSShape> GSLayer::objectInShapesAtIndex(std::size_t index) const {
    const auto& shapes = content().shapes;
    return index < shapes.size() ? shapes[index] : nullptr;
}

std::vector<std::shared_ptr<GSPath>> GSLayer::paths() const {
    // The positions in the result count paths only: for a component followed by two paths, the
    // paths have indexes 0 and 1. The origin indexes of hints count the same way.
    std::vector<std::shared_ptr<GSPath>> result;
    for (const auto& shape : content().shapes) {
        if (auto path = std::dynamic_pointer_cast<GSPath>(shape)) {
            result.push_back(std::move(path));
        }
    }
    return result;
}

std::vector<std::shared_ptr<GSComponent>> GSLayer::components() const {
    std::vector<std::shared_ptr<GSComponent>> result;
    for (const auto& shape : content().shapes) {
        if (auto component = std::dynamic_pointer_cast<GSComponent>(shape)) {
            result.push_back(std::move(component));
        }
    }
    return result;
}

void GSLayer::decomposeCorners() {
    // hints() returns a copy of the list, so removing a hint inside the loop does not disturb the
    // iteration. A hint whose corner could not be decomposed stays.
    for (const auto& hint : hints()) {
        auto node = hint->isCorner() ? hint->originNode() : nullptr;
        auto path = node ? node->parentPath() : nullptr;
        if (path && path->decomposeCorner(hint)) {
            removeHint(hint);
        }
    }
}

std::vector<std::string> GSLayer::componentNames() const {
    std::vector<std::string> names;
    for (const auto& component : components()) {
        auto name = component->componentName();
        // Names keep the order of their first use: components A, B, A give A, B.
        if (name && std::find(names.begin(), names.end(), *name) == names.end()) {
            names.push_back(*name);
        }
    }
    return names;
}

void GSLayer::registerUndo(std::function<void()> action) {
    if (auto* undo = undoManagerForEdits(); undo && undo->isUndoRegistrationEnabled()) {
        undo->registerUndo(std::move(action));
    }
}

void GSLayer::adoptElement(LayerElement& element) {
    element.setParent(std::static_pointer_cast<GSLayer>(shared_from_this()));
}

void GSLayer::syncShapes() {
    auto& shapes = content().shapes;
    // This reorders the live list, not just what is written, so the objects stand as they would
    // after saving and loading. The partition is stable: component a, path p, component b, path q
    // become p, q, a, b.
    if (formatVersion_ < 3) {
        // Format 2 lists paths before components, and reads them back in that order.
        std::stable_partition(shapes.begin(), shapes.end(),
                              [](const auto& shape) { return shape->shapeType() == GSShape::Type::path; });
    }
    if (formatVersion_ >= 3) {
        plist::setValueForKey(dict_, "shapes", listValue(dict_, "shapes", propertyLists(shapes)));
    } else {
        std::vector<plist::Value> paths;
        std::vector<plist::Value> components;
        for (const auto& shape : shapes) {
            (shape->shapeType() == GSShape::Type::path ? paths : components).push_back(shape->propertyList());
        }
        plist::setValueForKey(dict_, "paths", listValue(dict_, "paths", paths));
        plist::setValueForKey(dict_, "components", listValue(dict_, "components", components));
    }
}

void GSLayer::syncAnchors() {
    plist::setValueForKey(dict_, "anchors", listValue(dict_, "anchors", propertyLists(content().anchors)));
}

void GSLayer::syncHints() {
    plist::setValueForKey(dict_, "hints", listValue(dict_, "hints", propertyLists(content().hints)));
}

void GSLayer::elementDidChange(LayerElement& element) {
    auto& content = this->content();
    auto contains = [&](const auto& list) {
        // The element is found by address, not by value, as two elements may have equal content.
        return std::any_of(list.begin(), list.end(), [&](const auto& item) { return item.get() == &element; });
    };
    if (contains(content.shapes)) {
        syncShapes();
    } else if (contains(content.anchors)) {
        syncAnchors();
    } else if (contains(content.hints)) {
        syncHints();
    } else if (contains(content.guides)) {
        plist::setValueForKey(dict_, guidesKey(), listValue(dict_, guidesKey(), propertyLists(content.guides)));
    } else {
        // An element that is in none of the lists, such as one removed earlier, must not write to
        // this layer or stamp it as changed.
        return;
    }
    didChange();
}

namespace {
// Shapes are copied through copyShape on the base type; the other elements have a plain copy. The
// two overloads let replaceElements treat them alike.
std::shared_ptr<GSShape> detachedCopy(const std::shared_ptr<GSShape>& shape) {
    return shape->copyShape();
}
template <class T> std::shared_ptr<T> detachedCopy(const std::shared_ptr<T>& element) {
    return element->copy();
}
} // namespace

template <class T>
void GSLayer::replaceElements(std::vector<std::shared_ptr<T>> Content::*member, std::vector<std::shared_ptr<T>> next,
                              void (GSLayer::*sync)()) {
    auto& list = content().*member;
    // This copies the list but shares its elements, so undo brings back the same objects and
    // references to them stay valid.
    auto old = list;
    for (auto& element : next) {
        // An element of another layer joins as a copy; the other layer keeps its own.
        if (element->parent() && element->parent().get() != this) {
            element = detachedCopy(element);
        }
        // The sync functions write the elements' property lists as they are, so an element of
        // another format would put foreign keys into this layer's dictionary.
        if (element->formatVersion() != formatVersion_) {
            element->adoptFormatVersion(formatVersion_);
        }
        adoptElement(*element);
    }
    // The list has to be replaced before the sync below, which writes whatever content() holds at
    // that moment.
    list = std::move(next);
    // A weak reference keeps the undo history from holding a removed layer alive; the step then
    // does nothing.
    std::weak_ptr<GSLayer> weak = weakSelf<GSLayer>();
    // Undo also brings back where the list's key stood: a list emptied and filled again would move to the end.
    registerUndo([weak, member, old, sync, previous = dict_] {
        if (auto self = weak.lock()) {
            self->replaceElements(member, old, sync);
            if (self->dict_.valueEquals(previous) && !(self->dict_ == previous)) {
                self->dict_ = previous;
                self->didChange();
            }
        }
    });
    (this->*sync)();
    didChange();
}

void GSLayer::setShapes(std::vector<std::shared_ptr<GSShape>> shapes) {
    replaceElements(&Content::shapes, std::move(shapes), &GSLayer::syncShapes);
}

void GSLayer::addShape(std::shared_ptr<GSShape> shape) {
    insertObject(std::move(shape), countOfShapes());
}

void GSLayer::insertObject(std::shared_ptr<GSShape> shape, std::size_t index) {
    if (!shape) {
        return;
    }
    // The change is made on a copy of the list, because replaceElements still has to find the old
    // one in content() for its undo step.
    auto shapes = content().shapes;
    // An index past the end appends: index 9 in a list of three inserts at 3.
    shapes.insert(shapes.begin() + static_cast<std::ptrdiff_t>(std::min(index, shapes.size())), std::move(shape));
    setShapes(std::move(shapes));
}

void GSLayer::removeObjectFromShapesAtIndex(std::size_t index) {
    auto shapes = content().shapes;
    if (index >= shapes.size()) {
        return;
    }
    shapes.erase(shapes.begin() + static_cast<std::ptrdiff_t>(index));
    setShapes(std::move(shapes));
}

std::vector<std::shared_ptr<GSAnchor>> GSLayer::anchors() const {
    return content().anchors;
}

std::shared_ptr<GSAnchor> GSLayer::anchorForName(std::string_view name) const {
    for (const auto& anchor : content().anchors) {
        if (anchor->name() == name) {
            return anchor;
        }
    }
    return nullptr;
}

void GSLayer::setAnchors(std::vector<std::shared_ptr<GSAnchor>> anchors) {
    replaceElements(&Content::anchors, std::move(anchors), &GSLayer::syncAnchors);
}

void GSLayer::addAnchor(std::shared_ptr<GSAnchor> anchor) {
    if (!anchor) {
        return;
    }
    auto anchors = content().anchors;
    auto name = anchor->name();
    // An anchor with a name already in use takes the place of the old one, keeping its position in
    // the list. Anchors without a name match nothing and are appended.
    auto same = std::find_if(anchors.begin(), anchors.end(), [&](const auto& a) { return name && a->name() == name; });
    if (same != anchors.end()) {
        *same = std::move(anchor);
    } else {
        anchors.push_back(std::move(anchor));
    }
    setAnchors(std::move(anchors));
}

void GSLayer::removeAnchorWithName(std::string_view name) {
    auto anchors = content().anchors;
    // When no anchor has the name, nothing is set, which avoids an empty undo step and a new time
    // stamp.
    if (std::erase_if(anchors, [&](const auto& anchor) { return anchor->name() == name; }) > 0) {
        setAnchors(std::move(anchors));
    }
}

std::vector<std::shared_ptr<GSGuide>> GSLayer::guides() const {
    return content().guides;
}

std::vector<std::shared_ptr<GSHint>> GSLayer::hints() const {
    return content().hints;
}

void GSLayer::setHints(std::vector<std::shared_ptr<GSHint>> hints) {
    replaceElements(&Content::hints, std::move(hints), &GSLayer::syncHints);
}

void GSLayer::removeHint(const std::shared_ptr<GSHint>& hint) {
    auto hints = content().hints;
    // The hint is compared by pointer, so another hint with the same content is left alone.
    if (std::erase(hints, hint) > 0) {
        setHints(std::move(hints));
    }
}

std::shared_ptr<GSBackgroundLayer> GSLayer::background() const {
    return content().background;
}

void GSLayer::setBackground(const std::shared_ptr<GSLayer>& layer) {
    auto& content = this->content();
    auto old = content.background;
    std::shared_ptr<GSBackgroundLayer> next;
    if (layer) {
        // The background is built from the given layer's property list, converted from that
        // layer's format to this one, so later edits of the given layer do not reach it. Undo
        // takes the same way and yields a new object, not the earlier background itself.
        next = std::make_shared<GSBackgroundLayer>(
            formats::layer(GSBackgroundLayer::backgroundDictionary(layer->propertyList()), layer->formatVersion(),
                           formatVersion_),
            formatVersion_, std::static_pointer_cast<GSLayer>(shared_from_this()));
    }
    content.background = next;
    std::weak_ptr<GSLayer> weak = weakSelf<GSLayer>();
    registerUndo([weak, old] {
        if (auto self = weak.lock()) {
            self->setBackground(old);
        }
    });
    // The dictionary takes the new background's list, or loses the key when there is none.
    plist::setValueForKey(dict_, "background", next ? std::optional(next->propertyList()) : std::nullopt);
    didChange();
}

void GSLayer::backgroundDidChange() {
    if (auto background = content().background) {
        // The background's own dictionary is copied into this layer's, without which an edit of
        // the background would be missing from what is saved.
        plist::setValueForKey(dict_, "background", background->propertyList());
        didChange();
    }
}

// MARK: Geometry

QPainterPath GSLayer::bezierPath() const {
    QPainterPath path;
    // With winding fill, overlapping outlines of the same direction stay filled; the default rule
    // of QPainterPath would leave a hole where they overlap.
    path.setFillRule(Qt::WindingFill);
    for (const auto& shape : content().shapes) {
        path.addPath(shape->bezierPath());
    }
    return path;
}

QPainterPath GSLayer::openBezierPath() const {
    QPainterPath path;
    for (const auto& shape : content().shapes) {
        path.addPath(shape->openBezierPath());
    }
    return path;
}

QRectF GSLayer::bounds() const {
    // Closed and open outlines are measured apart and united: x from 0 to 100 and from 50 to 150
    // give 0 to 150. A null rectangle is left out. boundingRect follows the curves themselves, so
    // handles lying outside them do not widen the result.
    const QRectF closed = bezierPath().boundingRect();
    const QRectF open = openBezierPath().boundingRect();
    if (closed.isNull()) {
        return open;
    }
    return open.isNull() ? closed : closed.united(open);
}

namespace {

/// A path of a component glyph's layer and where it lands, in the coordinates of the layer that draws it.
struct PlacedPath {
    // Shared with the component glyph's layer, so it is only read; decomposedPaths builds new
    // nodes from it.
    std::shared_ptr<GSPath> path;
    QTransform transform;
};

/// The paths a component draws, nested components resolved, in the coordinates of the component's layer;
/// `std::nullopt` when the resolution is refused.
std::optional<std::vector<PlacedPath>> placedPaths(const GSComponent& component) {
    // A component without a layer to draw gives an empty list, which is distinct from the empty
    // optional of a refused resolution.
    auto layer = component.componentLayer();
    if (!layer) {
        return std::vector<PlacedPath>();
    }
    auto placed = ComponentResolution::resolved<std::vector<PlacedPath>>(
        component.parent().get(), layer.get(), ComponentResolution::Outline::decomposed, [&] {
            std::vector<PlacedPath> paths;
            for (const auto& shape : layer->shapes()) {
                if (auto path = std::dynamic_pointer_cast<GSPath>(shape)) {
                    // The layer's own paths start with the identity, as they are already in its
                    // coordinates; nested ones arrive with the transform that brings them there.
                    paths.push_back({path, QTransform()});
                } else if (auto nested = std::dynamic_pointer_cast<GSComponent>(shape)) {
                    // A refused nested component adds no paths, while the others of the layer are
                    // still collected.
                    for (auto& inner : placedPaths(*nested).value_or(std::vector<PlacedPath>())) {
                        paths.push_back(std::move(inner));
                    }
                }
            }
            return paths;
        });
    if (placed) {
        const QTransform transform = component.transform();
        for (auto& path : *placed) {
            // Multiplying on the right applies this component's transform after the inner ones. If
            // the inner one moves by 10 and this one doubles, x = 5 lands at (5 + 10) * 2 = 30.
            path.transform *= transform;
        }
    }
    return placed;
}

/// The outlines a component draws, as paths of its own: the component glyph's paths in this master, nested
/// components resolved, node types kept.
void decomposedPaths(const GSComponent& component, int formatVersion, std::vector<std::shared_ptr<GSShape>>& into) {
    for (const auto& [path, transform] : placedPaths(component).value_or(std::vector<PlacedPath>())) {
        auto copy = std::make_shared<GSPath>(formatVersion);
        std::vector<std::shared_ptr<GSNode>> nodes;
        for (const auto& node : path->nodes()) {
            // Only the position is transformed. The nodes are new objects, so the component glyph
            // keeps its own, and they take the format of the layer they are made for.
            nodes.push_back(std::make_shared<GSNode>(transform.map(node->position()), node->type(), node->connection(),
                                                     formatVersion));
        }
        copy->setNodes(std::move(nodes));
        copy->setClosed(path->closed());
        into.push_back(std::move(copy));
    }
}

} // namespace

void GSLayer::decomposeComponents() {
    const auto shapes = content().shapes;
    // Without a component there is nothing to replace, and leaving here avoids an undo step and a
    // time stamp.
    if (std::none_of(shapes.begin(), shapes.end(),
                     [](const auto& shape) { return shape->shapeType() == GSShape::Type::component; })) {
        return;
    }
    std::vector<std::shared_ptr<GSShape>> next;
    for (const auto& shape : shapes) {
        if (auto component = std::dynamic_pointer_cast<GSComponent>(shape)) {
            // The paths go where the component stood, which keeps the drawing order: path A, a
            // component of two paths, path B become A, the two paths, B.
            decomposedPaths(*component, formatVersion_, next);
        } else {
            next.push_back(shape);
        }
    }
    setShapes(std::move(next));
}

void GSLayer::flattenOutlines() {
    QPainterPath closed;
    closed.setFillRule(Qt::WindingFill);
    std::vector<std::shared_ptr<GSShape>> kept;
    for (const auto& shape : content().shapes) {
        auto path = std::dynamic_pointer_cast<GSPath>(shape);
        // Only closed paths can be merged as areas. Open paths and components are kept as they
        // are, and the merged outlines follow after them.
        if (path && path->closed()) {
            path->appendTo(closed);
        } else {
            kept.push_back(shape);
        }
    }
    // With no closed outline to merge, the layer stays untouched and gets no undo step.
    if (closed.isEmpty()) {
        return;
    }
    for (auto& path : GSPath::pathsFromPainterPath(removeOverlaps(closed), formatVersion_)) {
        kept.push_back(std::move(path));
    }
    setShapes(std::move(kept));
}

std::shared_ptr<GSLayer> GSLayer::copyDecomposedLayer() const {
    auto copy = this->copy();
    // Components are resolved through the glyph and its font, so the copy needs the parent while
    // it is decomposed. It is detached again below before it is handed out.
    copy->setParent(glyph());
    {
        // The copy only borrows the glyph to resolve its components; its edits are no edits of the font.
        UndoRegistrationPause pause(copy->undoManagerForEdits());
        copy->decomposeComponents();
    }
    copy->setParent(nullptr);
    return copy;
}

std::shared_ptr<GSLayer> GSLayer::copy() const {
    return std::shared_ptr<GSLayer>(new GSLayer(*this));
}

void GSLayer::adoptFormatVersion(int formatVersion) {
    if (formatVersion == formatVersion_) {
        return;
    }
    const int from = formatVersion_;
    // The lock keeps content() from building elements while the dictionary and the version do not
    // yet match.
    std::lock_guard lock(contentMutex_);
    dict_ = formats::layer(dict_, from, formatVersion);
    formatVersion_ = formatVersion;
    // Elements not built yet need no conversion, as content() will read them from the converted
    // dictionary. The flag is tested directly because content() would try to take the lock already
    // held here.
    if (!contentReady_.load(std::memory_order_acquire)) {
        return;
    }
    auto& content = content_;
    for (const auto& shape : content.shapes) {
        shape->adoptFormatVersion(formatVersion);
    }
    // The same order that syncShapes uses for format 2, so that the objects match the separate
    // lists in the converted dictionary.
    if (formatVersion < 3) {
        std::stable_partition(content.shapes.begin(), content.shapes.end(),
                              [](const auto& shape) { return shape->shapeType() == GSShape::Type::path; });
    }
    for (const auto& anchor : content.anchors) {
        anchor->adoptFormatVersion(formatVersion);
    }
    for (const auto& guide : content.guides) {
        guide->adoptFormatVersion(formatVersion);
    }
    for (const auto& hint : content.hints) {
        hint->adoptFormatVersion(formatVersion);
    }
    if (content.background) {
        content.background->adoptFormatVersion(formatVersion);
        // The background has converted its own dictionary, and its current list replaces the one
        // inside this layer's so that both stay the same.
        plist::setValueForKey(dict_, "background", content.background->propertyList());
    }
}

// MARK: Changes

UndoManager* GSLayer::undoManagerForEdits() const {
    auto glyph = this->glyph();
    if (!glyph) {
        return nullptr;
    }
    // A layer that only borrows the glyph (a copy being prepared or measured) is no part of the font: its edits
    // are no undo steps of the font's document.
    const auto& layers = glyph->layers_;
    // Having a glyph as parent is not enough; the layer must be found by address in the glyph's
    // own list before its edits can be undone.
    const bool member =
        std::any_of(layers.begin(), layers.end(), [this](const auto& layer) { return layer.get() == this; });
    return member ? glyph->undoManager() : nullptr;
}

void GSLayer::stamp(double time) {
    // Relaxed order is enough because only the number itself is read across threads; no other data
    // is published with it. The glyph is given the same time, so both agree on when the change
    // happened.
    lastUpdate_.store(time, std::memory_order_relaxed);
    if (auto glyph = this->glyph()) {
        glyph->layerDidChange(*this, time);
    }
}

void GSLayer::didChange() {
    stamp(ChangeStamp::now());
}

bool GSLayer::saveToFile(std::FILE* file, int formatVersion, int options, std::string* error) const {
    // The dictionary is written as it stands, without conversion, so a caller that wants another
    // format has to call adoptFormatVersion first. The error text is optional and may be null.
    if (formatVersion != formatVersion_ || options != 0) {
        if (error) {
            *error = "cannot write a layer of format " + std::to_string(formatVersion_) + " as format " +
                     std::to_string(formatVersion) + " with options " + std::to_string(options);
        }
        return false;
    }
    const std::string bytes = representation();
    // A short write counts as failure, but the bytes already written stay in the file.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        if (error) {
            *error = "writing the layer failed";
        }
        return false;
    }
    return true;
}

std::string GSLayer::description() const {
    auto glyph = this->glyph();
    // A detached layer, or one whose glyph has no name, shows empty parentheses.
    std::string glyphName = glyph ? glyph->name().value_or("") : "";
    return "<GSLayer \"" + nameUI() + "\" (" + glyphName + ")>";
}

} // namespace quorvel::host
