/*
 * Picks how the elements of each array in a font's property list are paired between two versions.
 * A handler wraps a processor that turns the source and target arrays, and sometimes their
 * container, into edit operations, by position, by a key, by value or by best total score, and may
 * return none. Scored handlers go through one template that prepares elements once and then asks a
 * scorer about pairs. The tables route a path of keys to a handler: the font table takes in the
 * glyph table, which takes in the layer table. Tables and shared entries are function-local
 * statics, built on first use and handed out by reference.
 */
#include "glyphs-format/ArrayDiffHandlers.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <type_traits>

#include "foundation/UnifiedDifference.hpp"

namespace quorvel {

using namespace std::string_view_literals;

namespace {

using Score = ArrayDiffHandlers::Score;
using Handler = ArrayDiffHandlers::Handler;
using Table = ArrayDiffHandlers::Table;
using HandlerRouter = Table::Router;
using HandlerKey = Table::Key;

// Null on either side counts as different, so a key missing from both elements earns no points
// here. Where a shared absence should count as agreement, the scorers call equalOrBothAbsent
// instead.
bool equalValues(const PropertyList* a, const PropertyList* b) {
    return a && b && a->valueEquals(*b);
}

/// Equal values under `key`, or the key absent from both.
bool equalOrBothAbsent(const PropertyList& a, const PropertyList& b, std::string_view key) {
    const PropertyList* x = a.find(key);
    const PropertyList* y = b.find(key);
    return (!x && !y) || equalValues(x, y);
}

/// The elements of "pos", or the two strings "0" and "0" when there is no such array.
std::span<const PropertyList> positionPair(const PropertyList& element) {
    // Static because the returned span points at it; a local array would be gone by the time the
    // caller reads it. For the same reason a span over "pos" is good only while the element lives.
    static const PropertyList origin[2] = {PropertyList("0"), PropertyList("0")};
    if (const PropertyList* pos = element.find("pos"sv); pos && pos->isArray()) {
        return pos->elements();
    }
    return origin;
}

/// `points` for every position both lists have and at which their elements are equal.
Score equalPositions(std::span<const PropertyList> a, std::span<const PropertyList> b, Score points) {
    Score score = 0;
    // Positions past the shorter list neither add nor subtract. With 2 points each, (10, 20, 30)
    // against (10, 25) gives 2: the first position matches, the second differs, the third is not
    // looked at.
    const std::size_t count = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i].valueEquals(b[i])) {
            score += points;
        }
    }
    return score;
}

// The fallback for elements that lack the shape a scorer expects. One point is enough for an equal
// pair to pass the "score above 0" test in scoredOperations.
Score wholeValueScore(const PropertyList& a, const PropertyList& b) {
    return a.valueEquals(b) ? 1 : 0;
}

/// The two coordinates of format 2's "position" text "{x, y}"; "0" and "0" when it is absent or malformed.
std::array<std::string_view, 2> positionText(const PropertyList& element) {
    std::array<std::string_view, 2> result{"0", "0"};
    auto text = element.stringAt("position"sv);
    // The length test must come first: front() and back() need a non-empty text, and the size() -
    // 2 below would wrap for a single character. "{}" gets past this line but has no comma, so it
    // still ends as "0" and "0".
    if (!text || text->size() < 2 || text->front() != '{' || text->back() != '}') {
        return result;
    }
    auto inner = text->substr(1, text->size() - 2);
    // The first comma splits the text: "{10, -20}" gives "10" and "-20", while "{10, 20, 30}"
    // gives "10" and "20, 30". Only blanks are trimmed. The parts are views into the element's own
    // text, so they must not outlive it.
    const auto comma = inner.find(',');
    if (comma == std::string_view::npos) {
        return result;
    }
    const auto trimmed = [](std::string_view part) {
        while (!part.empty() && part.front() == ' ') {
            part.remove_prefix(1);
        }
        while (!part.empty() && part.back() == ' ') {
            part.remove_suffix(1);
        }
        return part;
    };
    return {trimmed(inner.substr(0, comma)), trimmed(inner.substr(comma + 1))};
}

/// `points` per equal coordinate of "pos", or of format 2's "position" where neither element has "pos".
Score positionScore(const PropertyList& a, const PropertyList& b, Score points) {
    const PropertyList* posA = a.find("pos"sv);
    const PropertyList* posB = b.find("pos"sv);
    // The text form counts only when neither side has "pos". If one side has it, the other side's
    // "position" is ignored and positionPair reads that side as "0" and "0". When both sides have
    // neither key, two origins are compared and both coordinates earn their points.
    if (!posA && !posB && (a.find("position"sv) || b.find("position"sv))) {
        const auto x = positionText(a);
        const auto y = positionText(b);
        // Coordinates are compared as text, not as numbers, so "10" and "10.0" earn nothing.
        return (x[0] == y[0] ? points : 0) + (x[1] == y[1] ? points : 0);
    }
    return equalPositions(positionPair(a), positionPair(b), points);
}

/// 2 for x, 2 for y, 1 for the type, 1 when any further part is equal; fewer than three parts by position.
template <class Parts, class Equal> Score nodePartsScore(const Parts& x, const Parts& y, Equal&& equal) {
    const std::size_t count = std::min(x.size(), y.size());
    // With a part missing, its meaning by index can't be relied on, so each equal position is
    // worth the same: (a, b) against (a, c) gives 1, and an empty list gives 0.
    if (x.size() < 3 || y.size() < 3) {
        Score score = 0;
        for (std::size_t p = 0; p < count; ++p) {
            score += equal(x[p], y[p]) ? 1 : 0;
        }
        return score;
    }
    Score score = 0;
    // Coordinates weigh more than the type, so a node that kept its place but changed type (4)
    // beats one that kept its type and one coordinate (3). For example, "10 20 l" against "10 25
    // l" gives 2 + 0 + 1 = 3.
    score += equal(x[0], y[0]) ? 2 : 0;
    score += equal(x[1], y[1]) ? 2 : 0;
    score += equal(x[2], y[2]) ? 1 : 0;
    for (std::size_t p = 3; p < count; ++p) {
        if (equal(x[p], y[p])) {
            score += 1;
            // Stopping at the first match caps the extra parts at one point together, and a whole
            // pair at 2 + 2 + 1 + 1 = 6, however many parts follow the type.
            break;
        }
    }
    return score;
}

/// A value split once for node-text scoring: the blank-separated parts of a text (at most eight; a node has four),
/// or the value itself when it is no string. Its views point into the value, which must outlive it.
struct NodeTextParts {
    explicit NodeTextParts(const PropertyList& element) : value(&element) {
        const auto text = element.stringView();
        if (!text) {
            return;
        }
        isText = true;
        std::size_t start = 0;
        // The count test keeps writes inside the array; anything after the eighth part is dropped,
        // so texts that differ only there get the same score. That is one reason scoredOperations
        // compares whole values before it aligns by position.
        while (start < text->size() && count < parts.size()) {
            // find() returns npos after the last blank, and min() turns that into the end of the
            // text. For "10 20 l" the ends are 2, 5 and 7; the start then becomes 8, past the size
            // of 7, and the loop stops. Two blanks in a row give end == start, which adds no part.
            const auto end = std::min(text->find(' ', start), text->size());
            if (end > start) {
                parts[count++] = text->substr(start, end - start);
            }
            start = end + 1;
        }
    }
    // The span points into this object's own array, so it must not be kept after the object is
    // gone or moved elsewhere.
    std::span<const std::string_view> view() const noexcept { return {parts.data(), count}; }

    // Kept for texts too, but read only when one of a pair is no string and the whole values have
    // to be compared.
    const PropertyList* value;
    // These views point at the element's text, not into this struct, so copying or moving a
    // prepared element into a vector leaves them valid.
    std::array<std::string_view, 8> parts{};
    std::size_t count = 0;
    // Tells an empty text, which has no parts, from a value that is no string. Two empty texts
    // score 0, while two equal non-strings score 1.
    bool isText = false;
};

Score nodeTextPartsScore(const NodeTextParts& a, const NodeTextParts& b) {
    if (!a.isText || !b.isText) {
        return wholeValueScore(*a.value, *b.value);
    }
    return nodePartsScore(a.view(), b.view(), std::equal_to<std::string_view>());
}

} // namespace

// MARK: Scorers

ArrayDiffHandlers::Scorer ArrayDiffHandlers::keyedScore(ByteString key) {
    // The scorer owns its key because it is stored in a handler and called long after this
    // function has returned.
    return [key = std::move(key)](const PropertyList& a, const PropertyList& b) -> Score {
        if (!a.isDictionary() || !b.isDictionary()) {
            return wholeValueScore(a, b);
        }
        Score score = 0;
        if (equalValues(a.find(key), b.find(key))) {
            score += 5;
        }
        // A missing angle on both sides counts as agreement, so two guides without angles get at
        // least 3 even when name and position differ. The highest score is 5 + 3 + 4 = 12; same
        // name, no angles and only x equal gives 5 + 3 + 2 = 10.
        if (equalOrBothAbsent(a, b, "angle")) {
            score += 3;
        }
        return score + positionScore(a, b, 2);
    };
}

// Names decide most, but hints without names can still pair up: the same type, no "origin" on
// either side and no position at all gives 1 + 0 + 3 + 4 = 8. The highest score is 13.
Score ArrayDiffHandlers::hintScore(const PropertyList& a, const PropertyList& b) {
    if (!a.isDictionary() || !b.isDictionary()) {
        return wholeValueScore(a, b);
    }
    Score score = 0;
    if (equalValues(a.find("type"sv), b.find("type"sv))) {
        score += 1;
    }
    if (equalValues(a.find("name"sv), b.find("name"sv))) {
        score += 5;
    }
    if (equalOrBothAbsent(a, b, "origin")) {
        score += 3;
    }
    return score + positionScore(a, b, 2);
}

Score ArrayDiffHandlers::nodeScore(const PropertyList& a, const PropertyList& b) {
    if (!a.isArray() || !b.isArray()) {
        return wholeValueScore(a, b);
    }
    return nodePartsScore(a.elements(), b.elements(),
                          [](const PropertyList& x, const PropertyList& y) { return x.valueEquals(y); });
}

// Splits both texts on every call. nodeTextHandler gives the same scores but splits each element
// only once, which matters when one node is scored against many.
Score ArrayDiffHandlers::nodeTextScore(const PropertyList& a, const PropertyList& b) {
    return nodeTextPartsScore(NodeTextParts(a), NodeTextParts(b));
}

Score ArrayDiffHandlers::instanceScore(const PropertyList& a, const PropertyList& b) {
    if (!a.isDictionary() || !b.isDictionary()) {
        // Unlike the other scorers, there is no whole-value fallback: even two equal elements
        // score 0 here when they are not dictionaries.
        return 0;
    }
    Score score = 0;
    const auto nameA = a.stringAt("name");
    const auto nameB = b.stringAt("name");
    if (nameA && nameB && *nameA == *nameB) {
        score += 3;
    }
    const PropertyList* valuesA = a.find("axesValues"sv);
    const PropertyList* valuesB = b.find("axesValues"sv);
    if (valuesA && valuesB && valuesA->isArray() && valuesB->isArray()) {
        // One point for each axis with an equal value at the same index, so the total grows with
        // the number of axes. The same name with values (100, 75) and (100, 80) gives 3 + 1 = 4.
        score += equalPositions(valuesA->elements(), valuesB->elements(), 1);
    }
    return score;
}

// MARK: Rules

namespace {

using Operations = std::optional<std::vector<UnifiedDifferenceOperation>>;

Handler handler(Handler::Processor processor, bool concurrent = false) {
    Handler result;
    result.prefersConcurrentProcessing = concurrent;
    result.unifiedDifferenceProcessor = std::move(processor);
    return result;
}

/// The string under `key`; none for anything else.
std::optional<ByteString> keyedElementKey(const PropertyList& element, const ByteString& key) {
    if (const PropertyList* value = element.find(key)) {
        return value->asString();
    }
    return std::nullopt;
}

/// The "name" of the container of an array, when both sides hold the same one.
std::optional<std::string_view> parentName(const std::optional<Delta<PropertyList>>& parent) {
    if (!parent) {
        // No container means no name, and the handlers that ask for a certain name then return no
        // operations.
        return std::nullopt;
    }
    const auto& source = parent->source();
    const auto& target = parent->target();
    std::optional<std::string_view> name;
    if (source) {
        name = source->stringAt("name");
        if (!name) {
            return std::nullopt;
        }
    }
    if (target) {
        auto targetName = target->stringAt("name");
        // A side that is absent does not veto the name found on the other, but a side that is
        // present without a name does. When the name itself changed, say from "panose" to "Axis
        // Location", neither one is returned.
        if (!targetName || (name && *name != *targetName)) {
            return std::nullopt;
        }
        name = targetName;
    }
    return name;
}

/// The alignment of best total score. Each element is prepared once (`prepare`), each pair scored from the prepared
/// forms: an outline of thousands of nodes scores millions of pairs. Arrays equal element by element align by
/// position when every pair scores, since no pair scores more than either element against itself.
template <class Prepare, class PreparedScore>
Operations scoredOperations(std::span<const PropertyList> source, std::span<const PropertyList> target,
                            const Prepare& prepare, const PreparedScore& score) {
    using Prepared = std::decay_t<std::invoke_result_t<const Prepare&, const PropertyList&>>;
    // A prepared form may be a pointer into its element or hold views of it, so these vectors are
    // usable only while source and target are alive.
    const auto prepared = [&prepare](std::span<const PropertyList> elements) {
        std::vector<Prepared> result;
        result.reserve(elements.size());
        for (const auto& element : elements) {
            result.push_back(prepare(element));
        }
        return result;
    };
    const auto x = prepared(source);
    const auto y = prepared(target);
    if (source.size() == target.size()) {
        bool aligned = true;
        for (std::size_t i = 0; aligned && i < source.size(); ++i) {
            // Both tests are needed. "10 20 l" and "10 25 l" score 3 without being equal, and
            // equal elements can score 0, as instances that are no dictionaries do. This check
            // scores at most one pair per position; 3,000 nodes on each side would otherwise mean
            // up to nine million pairs.
            aligned = source[i].valueEquals(target[i]) && score(x[i], y[i]) > 0;
        }
        if (aligned) {
            return positionalUnifiedDifference(source.size(), target.size());
        }
    }
    DifferenceOptions options;
    options.maxAlignedCells = ArrayDiffHandlers::scoringAlignedCellLimit;
    return scoringUnifiedDifference(x, y, Score{1}, score, options);
}

Operations keyedOperations(std::span<const PropertyList> source, std::span<const PropertyList> target,
                           const ByteString& key) {
    return unifiedDifference(source, target,
                             [&key](const PropertyList& element) { return keyedElementKey(element, key); });
}

} // namespace

ArrayDiffHandlers::Handler ArrayDiffHandlers::positionalHandler() {
    return handler([](const std::optional<Delta<PropertyList>>&, std::span<const PropertyList> source,
                      std::span<const PropertyList> target) -> Operations {
        // Only the two lengths are used; the contents of the elements are not looked at here.
        return positionalUnifiedDifference(source.size(), target.size());
    });
}

ArrayDiffHandlers::Handler ArrayDiffHandlers::keyedHandler(ByteString key) {
    // The processor takes ownership of the key, since the static tables keep it for later calls,
    // while keyedOperations only borrows it.
    return handler([key = std::move(key)](const std::optional<Delta<PropertyList>>&,
                                          std::span<const PropertyList> source,
                                          std::span<const PropertyList> target) -> Operations {
        return keyedOperations(source, target, key);
    });
}

ArrayDiffHandlers::Handler ArrayDiffHandlers::valueHandler() {
    // By value alone: a code point written "0041" in one version and 0041 in the other is the same element.
    return handler([](const std::optional<Delta<PropertyList>>&, std::span<const PropertyList> source,
                      std::span<const PropertyList> target) -> Operations {
        return unifiedDifference(source, target, [](const PropertyList& element) { return element.plain(); });
    });
}

ArrayDiffHandlers::Handler ArrayDiffHandlers::scoringHandler(Scorer scorer) {
    return handler([scorer = std::move(scorer)](const std::optional<Delta<PropertyList>>&,
                                                std::span<const PropertyList> source,
                                                std::span<const PropertyList> target) -> Operations {
        // Preparation is just taking the element's address: a scorer passed in from outside works
        // on whole values, and this avoids copying them.
        return scoredOperations(
            source, target, [](const PropertyList& element) { return &element; },
            [&scorer](const PropertyList* a, const PropertyList* b) { return scorer(*a, *b); });
    });
}

ArrayDiffHandlers::Handler ArrayDiffHandlers::nodeTextHandler() {
    return handler([](const std::optional<Delta<PropertyList>>&, std::span<const PropertyList> source,
                      std::span<const PropertyList> target) -> Operations {
        return scoredOperations(
            source, target, [](const PropertyList& element) { return NodeTextParts(element); }, nodeTextPartsScore);
    });
}

ArrayDiffHandlers::Handler ArrayDiffHandlers::panoseValueHandler() {
    return handler([](const std::optional<Delta<PropertyList>>& parent, std::span<const PropertyList> source,
                      std::span<const PropertyList> target) -> Operations {
        // A custom parameter's "value" is reached by the same path whatever the parameter is, so
        // the name in its container has to decide. An empty optional compares unequal to the text,
        // so a missing or changed name also ends here.
        if (parentName(parent) != "panose") {
            return std::nullopt;
        }
        return positionalUnifiedDifference(source.size(), target.size());
    });
}

ArrayDiffHandlers::Handler ArrayDiffHandlers::axisLocationValueHandler() {
    return handler([](const std::optional<Delta<PropertyList>>& parent, std::span<const PropertyList> source,
                      std::span<const PropertyList> target) -> Operations {
        // Returning no value differs from returning an empty list of operations: it says that this
        // rule does not apply to the array.
        if (parentName(parent) != "Axis Location") {
            return std::nullopt;
        }
        static const ByteString axis("Axis");
        return keyedOperations(source, target, axis);
    });
}

// MARK: Tables

namespace {

// A leaf of the tables: it has a rule for the array itself and none for what lies inside its
// elements.
HandlerRouter positional() {
    return HandlerRouter::terminal(ArrayDiffHandlers::positionalHandler());
}

/// Shared by a layer's guides and a master's guides.
const HandlerRouter& guidesEntry() {
    // The scorer pairs up the guides; any() then stands for whichever guide was reached, and
    // inside it "pos" and "size" are aligned by position.
    static const HandlerRouter entry = HandlerRouter::continuation(
        ArrayDiffHandlers::scoringHandler(ArrayDiffHandlers::keyedScore("name")),
        Table{{HandlerKey::any(), HandlerRouter{{"pos", positional()}, {"size", positional()}}}});
    return entry;
}

// There is no handler for the image itself, only rules for the arrays within it.
const HandlerRouter& backgroundImageEntry() {
    static const HandlerRouter entry{
        {"crop", positional()}, {"pos", positional()}, {"slant", positional()}, {"scale", positional()}};
    return entry;
}

} // namespace

const ArrayDiffHandlers::Table& ArrayDiffHandlers::layer() {
    // Entries with a continuation carry two rules, one for the array and one for what lies inside
    // its elements. Shapes and paths are paired by index, while the nodes in them are paired by
    // score, so a node inserted in the middle of an outline need not shift all those after it.
    static const Table table{
        {"anchors", HandlerRouter::continuation(keyedHandler("name"),
                                                Table{{HandlerKey::any(), HandlerRouter{{"pos", positional()}}}})},
        {"annotations", HandlerRouter::terminal(scoringHandler(keyedScore("text")))},
        {"backgroundImage", backgroundImageEntry()},
        {"color", positional()},
        // Format 2 keeps paths and components apart, nodes as texts and guides under "guideLines".
        {"components", positional()},
        {"guideLines", guidesEntry()},
        {"guides", guidesEntry()},
        {"hints", HandlerRouter::continuation(scoringHandler(hintScore),
                                              Table{{HandlerKey::any(), HandlerRouter{{"origin", positional()},
                                                                                      {"other1", positional()},
                                                                                      {"other2", positional()},
                                                                                      {"place", positional()},
                                                                                      {"scale", positional()},
                                                                                      {"target", positional()}}}})},
        {"paths",
         HandlerRouter::continuation(
             positionalHandler(),
             Table{{HandlerKey::any(), HandlerRouter{{"nodes", HandlerRouter::terminal(nodeTextHandler())}}}})},
        {"shapes",
         HandlerRouter::continuation(
             positionalHandler(),
             Table{{HandlerKey::any(),
                    HandlerRouter{{"nodes", HandlerRouter::continuation(scoringHandler(nodeScore),
                                                                        Table{{HandlerKey::any(), positional()}})},
                                  {"pos", positional()},
                                  {"scale", positional()},
                                  {"slant", positional()}}}})},
    };
    return table;
}

const ArrayDiffHandlers::Table& ArrayDiffHandlers::glyph() {
    static const Table table = [] {
        // A background gets the same rules as a layer, one level deep: the table nested here is
        // the plain layer table, which has no "background" entry of its own.
        const Table background{{"background", HandlerRouter::mapping(layer())}};
        // The callback would pick the target's handler if both tables had one for the same key.
        // The layer table has no "background" key, so here the merge only adds an entry.
        auto layerElement = layer().merging(
            background, [](const Delta<Handler>& handlers) { return handlers.resolve(DeltaSide::target); });
        // The merge can fail, and its result is dereferenced just below, so this check has to stay
        // ahead of the table.
        QUORVEL_PRECONDITION(layerElement.has_value(), "the layer table and its background fit together");
        return Table{
            {"color", positional()},
            {"layers", HandlerRouter::continuation(keyedHandler("layerId"),
                                                   Table{{HandlerKey::any(), HandlerRouter::mapping(*layerElement)}})},
            {"unicode", HandlerRouter::terminal(valueHandler())},
        };
    }();
    return table;
}

const ArrayDiffHandlers::Table& ArrayDiffHandlers::font() {
    // Each kind of element is paired by what identifies it: a name, tag, id or glyph name, and a
    // score for instances. The "glyphs" entry takes the processor out of a keyed handler and wraps
    // it again, to set the concurrency flag that stays false in the other handlers. The "value" of
    // a custom parameter follows the panose rule at the top level and the axis location rule
    // inside instances; parameters of a master have no rule for it.
    static const Table table{
        {"classes", HandlerRouter::terminal(keyedHandler("name"))},
        {"customParameters",
         HandlerRouter::continuation(
             keyedHandler("name"),
             Table{{HandlerKey::any(), HandlerRouter{{"value", HandlerRouter::terminal(panoseValueHandler())}}}})},
        {"features", HandlerRouter::terminal(keyedHandler("tag"))},
        {"featurePrefixes", HandlerRouter::terminal(keyedHandler("name"))},
        {"fontMaster", HandlerRouter::continuation(
                           keyedHandler("id"),
                           Table{{HandlerKey::any(),
                                  HandlerRouter{{"customParameters", HandlerRouter::terminal(keyedHandler("name"))},
                                                {"guideLines", guidesEntry()},
                                                {"guides", guidesEntry()},
                                                {"metricValues", positional()}}}})},
        {"glyphs", HandlerRouter::continuation(handler(keyedHandler("glyphname").unifiedDifferenceProcessor, true),
                                               Table{{HandlerKey::any(), HandlerRouter::mapping(glyph())}})},
        {"instances",
         HandlerRouter::continuation(
             scoringHandler(instanceScore),
             Table{{HandlerKey::any(),
                    HandlerRouter{{"customParameters",
                                   HandlerRouter::continuation(
                                       keyedHandler("name"),
                                       Table{{HandlerKey::any(),
                                              HandlerRouter{{"value", HandlerRouter::terminal(
                                                                          axisLocationValueHandler())}}}})}}}})},
    };
    return table;
}

} // namespace quorvel
