/*
 * Translates glyph property lists between format 2 and format 3, in both directions. The public
 * functions hand their input back when both versions lie on the same side of 3; otherwise `glyph`
 * works down through its layers to paths, nodes, components, anchors, guides and hints. Nearly all
 * of them go through `rebuilt`, giving it a callback that renames, converts or drops one entry at
 * a time. What a callback does not recognise is copied as it is, so unknown keys survive the
 * conversion. Nothing is changed in place in the input, and the only shared data are constant
 * tables.
 */
#include "host/FormatConversion.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/GSGlyphsInfo.hpp"
#include "host/GSNode.hpp"

namespace quorvel::host::formats {

namespace {

using Value = plist::Value;

/// Format 2 name, format 3 name.
using KeyNames = std::vector<std::pair<std::string_view, std::string_view>>;

// Read in both directions by `renamed`, for glyph and layer keys alike, so one new pair here
// covers both levels and both conversions.
const KeyNames metricsAndKerningKeys = {
    {"leftMetricsKey", "metricLeft"},     {"rightMetricsKey", "metricRight"},
    {"widthMetricsKey", "metricWidth"},   {"vertWidthMetricsKey", "metricVertWidth"},
    {"leftKerningGroup", "kernLeft"},     {"rightKerningGroup", "kernRight"},
    {"topKerningGroup", "kernTop"},       {"bottomKerningGroup", "kernBottom"},
    {"leftKerningGroupId", "kernLeftId"}, {"rightKerningGroupId", "kernRightId"},
};

/// Rebuilds a dictionary entry by entry: `convert` answers the new key and value for an entry, or nothing to drop
/// it. Keys end up in ascending order.
Value rebuilt(
    const Value& dictionary,
    const std::function<std::optional<std::pair<std::string, Value>>(std::string_view, const Value&)>& convert) {
    // Callers need not check the type first: anything but a dictionary comes back as it is.
    if (!dictionary.isDictionary()) {
        return dictionary;
    }
    std::vector<Value::Entry> entries;
    for (const auto& entry : dictionary.entries()) {
        if (auto converted = convert(entry.key.text(), entry.value)) {
            auto same = std::find_if(entries.begin(), entries.end(),
                                     [&](const Value::Entry& e) { return e.key.text() == converted->first; });
            // A key that both names give (both spellings in one file) keeps the one in the target's spelling.
            if (same != entries.end()) {
                // The result does not depend on the order of the entries. Going to format 3 with
                // both leftMetricsKey and metricLeft present, leftMetricsKey is skipped if it
                // comes second, and overwritten by metricLeft if it comes first.
                if (converted->first != entry.key.text()) {
                    continue;
                }
                same->value = std::move(converted->second);
                continue;
            }
            entries.push_back({Value::Key(converted->first, Value::StringOptions::unquoted), converted->second});
        }
    }
    // Sorting here means callbacks may rename freely without caring where the new key belongs.
    std::sort(entries.begin(), entries.end(),
              [](const Value::Entry& a, const Value::Entry& b) { return a.key.text() < b.key.text(); });
    return Value::dictionary(entries, std::nullopt, dictionary.dictionaryOptions());
}

// A key already in the target's spelling matches nothing and is returned as it is, which is what
// lets `rebuilt` recognise it.
std::string renamed(std::string_view key, const KeyNames& names, int to) {
    for (const auto& [v2, v3] : names) {
        if (to >= 3 && key == v2) {
            return std::string(v3);
        }
        if (to < 3 && key == v3) {
            return std::string(v2);
        }
    }
    return std::string(key);
}

std::string joinedNumbers(const std::vector<double>& numbers) {
    std::string text;
    for (double number : numbers) {
        text += (text.empty() ? "" : ", ") + plist::numberText(number);
    }
    return text;
}

/// A tuple of numbers: "{a, b, …}" in format 2, (a,b,…) in format 3. Other values (texts such as "up") are kept.
Value tuple(const Value& value, int to) {
    // Both spellings are accepted whichever way the conversion goes, so a value already in the
    // target's form is merely written again.
    const bool isTuple = value.isArray() || (value.stringView() && value.stringView()->starts_with("{"));
    if (!isTuple) {
        return value;
    }
    const auto numbers = plist::numbers(value);
    if (to >= 3) {
        std::vector<Value> elements;
        for (double number : numbers) {
            elements.push_back(plist::makeNumber(number));
        }
        return plist::makeInlineArray(std::move(elements));
    }
    return Value(std::string_view("{" + joinedNumbers(numbers) + "}"));
}

// Applies `convert` to each element, keeping their order and the array's options; a value that is
// not an array is returned as it is.
Value list(const Value& value, const std::function<Value(const Value&)>& convert) {
    if (!value.isArray()) {
        return value;
    }
    std::vector<Value> elements;
    for (const auto& element : value.elements()) {
        elements.push_back(convert(element));
    }
    return Value::array(elements, value.arrayOptions());
}

/// `position` "{x, y}" of format 2 and `pos` (x,y) of format 3, which leaves out the origin.
std::optional<std::pair<std::string, Value>> position(std::string_view key, const Value& value, int to) {
    // None means that the key is not a position and the caller must deal with the entry itself; it
    // does not mean that the entry is dropped.
    if (key != "position" && key != "pos") {
        return std::nullopt;
    }
    // A value that does not parse as a point still gets the target's key, but keeps its own
    // content.
    auto point = plist::point(value);
    if (!point) {
        return std::pair{std::string(to >= 3 ? "pos" : "position"), value};
    }
    return std::pair{std::string(to >= 3 ? "pos" : "position"), plist::makePoint(point->first, point->second, to)};
}

/// Elements that leave out `pos` at the origin in format 3 write it in format 2.
Value withOrigin(Value value, int to) {
    // Must run after the keys are renamed: a `pos` that is present has become `position` by then,
    // so only a truly absent one is filled in with the origin.
    if (to < 3 && value.isDictionary() && !value.find("position")) {
        plist::setValueForKey(value, "position", plist::makePoint(0, 0, 2));
    }
    return value;
}

// Converts anchors and guides, so that a point at the origin survives both ways: a `position` of
// {0, 0} is dropped going to format 3, and its absence is turned back into {0, 0} going to format
// 2.
Value pointElement(const Value& value, int to) {
    auto converted = rebuilt(value, [to](std::string_view key, const Value& v) {
        if (auto moved = position(key, v, to)) {
            if (to >= 3 && plist::point(v) == std::pair{0.0, 0.0}) {
                return std::optional<std::pair<std::string, Value>>();
            }
            return moved;
        }
        return std::optional(std::pair{std::string(key), v});
    });
    return withOrigin(std::move(converted), to);
}

struct HintType {
    int number;
    std::string_view name;
};
// Searched by number when going to format 3 and by name when going to format 2. The numbers are
// not consecutive, so they cannot serve as indexes.
constexpr HintType hintTypes[] = {
    {-1, "TopGhost"},     {0, "Stem"},       {1, "BottomGhost"}, {2, "TTAnchor"}, {3, "TTStem"}, {4, "TTAlign"},
    {5, "TTInterpolate"}, {6, "TTDiagonal"}, {7, "TTDelta"},     {16, "Corner"},  {17, "Cap"},
};

/// Format 2 writes the types the host numbers (corners as 16), format 3 their names.
Value hintType(const Value& value, int to) {
    if (to >= 3) {
        // A number that is not in the table, or a type that is already a name, falls through and
        // is kept.
        if (auto number = plist::number(value)) {
            for (const auto& type : hintTypes) {
                if (type.number == *number) {
                    return plist::makeString(type.name);
                }
            }
        }
        return value;
    }
    if (auto name = value.stringView()) {
        for (const auto& type : hintTypes) {
            // Only these two names turn back into numbers, 16 and 17; a name such as Stem stays a
            // name in format 2.
            if ((type.name == "Corner" || type.name == "Cap") && *name == type.name) {
                return plist::makeNumber(type.number);
            }
        }
    }
    return value;
}

struct AnnotationType {
    int number;
    std::string_view name;
};
constexpr AnnotationType annotationTypes[] = {{1, "Text"}, {2, "Arrow"}, {3, "Circle"}, {4, "Plus"}, {5, "Minus"}};

// Takes no source version because `layerValue` calls it only once the two versions are known to
// differ.
Value annotation(const Value& value, int to) {
    return rebuilt(value, [to](std::string_view key, const Value& v) -> std::optional<std::pair<std::string, Value>> {
        if (auto moved = position(key, v, to)) {
            return moved;
        }
        if (key == "type") {
            for (const auto& type : annotationTypes) {
                // An unreadable number is an empty optional and equals no table entry, so a type
                // already given as text passes through unchanged; the reverse holds for the name
                // below.
                if (to >= 3 && plist::number(v) == type.number) {
                    return std::pair{std::string(key), plist::makeString(type.name)};
                }
                if (to < 3 && v.stringView() == type.name) {
                    return std::pair{std::string(key), plist::makeNumber(type.number)};
                }
            }
        }
        return std::pair{std::string(key), v};
    });
}

/// Decomposes a matrix into format 3's parts: translation, rotation, then scale (a skew cannot be kept).
void addTransformParts(const QTransform& t, std::vector<Value::Entry>& entries) {
    // For the matrix {0, 2, -2, 0, 10, 0} the angle is atan2(2, 0), or 90 degrees, scaleX is 2,
    // scaleY is (0 * 0 - 2 * -2) / 2 = 2, and the position is (10, 0).
    const double angle = std::atan2(t.m12(), t.m11()) * 180 / M_PI;
    const double scaleX = std::hypot(t.m11(), t.m12());
    // Dividing the determinant by scaleX puts any mirroring into scaleY, as scaleX is a length and
    // cannot be negative: {-1, 0, 0, 1, 0, 0} becomes an angle of 180 with the scale (1, -1). A
    // scaleX of zero would divide by zero, so m22 is taken instead.
    const double scaleY = scaleX == 0 ? t.m22() : (t.m11() * t.m22() - t.m12() * t.m21()) / scaleX;
    auto add = [&](std::string_view key, Value value) {
        entries.push_back({Value::Key(key, Value::StringOptions::unquoted), std::move(value)});
    };
    if (t.dx() != 0 || t.dy() != 0) {
        add("pos", plist::makePoint(t.dx(), t.dy(), 3));
    }
    // The texts are compared rather than the numbers, so a rounding remainder that would be
    // written as 0 is left out as well. The scale below is tested against 1 in the same way.
    if (plist::numberText(angle) != "0") {
        add("angle", plist::makeNumber(angle));
    }
    if (plist::numberText(scaleX) != "1" || plist::numberText(scaleY) != "1") {
        add("scale", plist::makePoint(scaleX, scaleY, 3));
    }
}

/// A dictionary with a format 2 `transform` (components, background images) in the other version.
Value transformed(
    const Value& value, int to,
    const std::function<std::optional<std::pair<std::string, Value>>(std::string_view, const Value&)>& other) {
    // Works in three steps: the new parts are computed from the untouched input, the old matrix
    // keys are dropped while `other` converts the remaining entries, and the new parts are added
    // to the result.
    if (!value.isDictionary()) {
        return value;
    }
    std::vector<Value::Entry> parts;
    if (to >= 3) {
        if (const Value* matrix = value.find("transform")) {
            auto n = plist::numbers(*matrix);
            if (n.size() == 6) {
                addTransformParts(QTransform(n[0], n[1], n[2], n[3], n[4], n[5]), parts);
            }
        }
    } else if (value.find("pos") || value.find("angle") || value.find("scale")) {
        const QTransform t = transformFromParts(value);
        // An identity matrix is not written in format 2, just as default parts are left out in
        // format 3.
        if (!t.isIdentity()) {
            parts.push_back({Value::Key("transform", Value::StringOptions::unquoted), transformText(t)});
        }
    }
    Value result = rebuilt(value, [&](std::string_view key, const Value& v) {
        // Only the source format's keys are dropped here. They never reach `other`, so callers
        // need no case for them.
        const bool matrixKey = to >= 3 ? key == "transform" : (key == "pos" || key == "angle" || key == "scale");
        return matrixKey ? std::optional<std::pair<std::string, Value>>() : other(key, v);
    });
    for (auto& part : parts) {
        plist::setValueForKey(result, part.key.text(), part.value);
    }
    // The second pass changes no entry; it puts the keys back in ascending order after the parts
    // were added.
    return parts.empty() ? result : rebuilt(result, [](std::string_view key, const Value& v) {
        return std::optional(std::pair{std::string(key), v});
    });
}

Value backgroundImage(const Value& value, int to) {
    return transformed(value, to, [to](std::string_view key, const Value& v) {
        if (key == "crop") {
            // "{{x, y}, {w, h}}" and ((x,y),(w,h))
            auto n = plist::numbers(v);
            // Both spellings flatten to four numbers: "{{0, 0}, {100, 50}}" gives 0, 0, 100, 50
            // and is written as ((0,0),(100,50)). With any other count the crop is kept as it is.
            if (n.size() == 4) {
                Value crop =
                    to >= 3 ? plist::makeInlineArray({plist::makePoint(n[0], n[1], 3), plist::makePoint(n[2], n[3], 3)})
                            : Value(std::string_view("{{" + joinedNumbers({n[0], n[1]}) + "}, {" +
                                                     joinedNumbers({n[2], n[3]}) + "}}"));
                return std::optional(std::pair{std::string(key), crop});
            }
        }
        return std::optional(std::pair{std::string(key), v});
    });
}

/// Brace, bracket and colour layers: named in format 2, attributes in format 3.
void convertLayerAttributes(Value& layer, int to) {
    if (to >= 3) {
        auto name = plist::textForKey(layer, "name");
        // Attributes that are already there take precedence over what the name would say, and a
        // layer without a name has nothing to derive.
        if (!name || layer.find("attr")) {
            return;
        }
        Value attr = plist::makeDictionary();
        // The first bracket in the name picks the case: "Light {120, 80}" gives the coordinates
        // (120,80), "Bold [100]" a rule with min 100, and "Bold ]100]" a rule with max 100. The
        // name itself stays on the layer.
        const auto open = name->find_first_of("{[]");
        if (open != std::string::npos && (*name)[open] == '{' && name->find('}', open) != std::string::npos) {
            std::vector<Value> coordinates;
            for (double n : plist::numbers(Value(std::string_view(name->substr(open))))) {
                coordinates.push_back(plist::makeNumber(n));
            }
            plist::setValueForKey(attr, "coordinates", plist::makeInlineArray(std::move(coordinates)));
        } else if (open != std::string::npos && (*name)[open] != '{') {
            // The search starts after the opening bracket, because "]100]" opens and closes with
            // the same character. Without a closing one the text runs to the end of the name, and
            // the test below then makes no rule.
            const auto close = name->find_first_of("[]", open + 1);
            auto numbers = plist::numbers(Value(std::string_view(name->substr(open + 1, close - open - 1))));
            if (close != std::string::npos && !numbers.empty()) {
                Value rule = plist::makeDictionary();
                plist::setValueForKey(rule, (*name)[open] == '[' ? "min" : "max", plist::makeNumber(numbers[0]));
                plist::setValueForKey(attr, "axisRules", plist::makeList({rule}));
            }
        } else if (name->starts_with("Color ")) {
            // "Color 3" gives palette 3. A name such as "Color Red" is meant to yield no number
            // and so adds nothing.
            if (auto index = plist::number(plist::makeString(name->substr(6)))) {
                plist::setValueForKey(attr, "colorPalette", plist::makeNumber(*index));
            }
        } else if (*name == "Color") {
            plist::setValueForKey(attr, "color", plist::makeString("1"));
        }
        // An ordinary layer name leaves `attr` empty, and no empty dictionary is written.
        if (attr.count() > 0) {
            plist::setValueForKey(layer, "attr", attr);
        }
        return;
    }
    const Value* attr = layer.find("attr");
    if (!attr || !attr->isDictionary()) {
        return;
    }
    std::string name = plist::textForKey(layer, "name").value_or("");
    // At most one attribute goes into the name, the first whose condition holds. Coordinates
    // (120,80) turn "Light" into "Light {120, 80}" and an empty name into "{120, 80}"; a name that
    // already has a brace is not given a second one, which matters because the conversion to
    // format 3 leaves the name in place.
    if (const Value* coordinates = attr->find("coordinates"); coordinates && name.find('{') == std::string::npos) {
        name += (name.empty() ? "{" : " {") + joinedNumbers(plist::numbers(*coordinates)) + "}";
    } else if (const Value* rules = attr->find("axisRules");
               rules && rules->count() > 0 && name.find_first_of("[]") == std::string::npos) {
        const Value& rule = rules->elements()[0];
        // Only the first rule is looked at, and min goes before max: min 100 appends "[100]", max
        // 100 appends "]100]".
        if (auto min = plist::numberForKey(rule, "min")) {
            name += (name.empty() ? "[" : " [") + plist::numberText(*min) + "]";
        } else if (auto max = plist::numberForKey(rule, "max")) {
            name += (name.empty() ? "]" : " ]") + plist::numberText(*max) + "]";
        }
    } else if (auto palette = plist::numberForKey(*attr, "colorPalette"); palette && !name.starts_with("Color")) {
        // Unlike the cases above, the palette replaces the name instead of extending it.
        name = "Color " + plist::numberText(*palette);
    } else if (attr->find("color") && !name.starts_with("Color")) {
        name = "Color";
    }
    if (!name.empty()) {
        plist::setValueForKey(layer, "name", plist::makeString(name));
    }
    layer.remove("attr");
}

// Converts a layer or, with `isBackground`, the background inside one. Paths and components are
// taken out first, converted and put in the target's lists; the other entries go through
// `rebuilt`, and the lists are added at the end.
Value layerValue(const Value& value, int from, int to, bool isBackground) {
    if (!value.isDictionary()) {
        return value;
    }
    std::vector<Value> shapes;
    std::vector<Value> paths;
    std::vector<Value> components;
    // Points at the first source list found, which is passed to `makeList` along with the new
    // elements. It points into `value`, so it is valid only as long as that is.
    const Value* like = nullptr;
    if (to >= 3) {
        // Paths come before components in the merged list, each group in its own order.
        for (const char* key : {"paths", "components"}) {
            if (const Value* list = value.find(key)) {
                like = like ? like : list;
                for (const auto& element : list->elements()) {
                    shapes.push_back(std::string_view(key) == "paths" ? path(element, from, to)
                                                                      : component(element, from, to));
                }
            }
        }
    } else if (const Value* list = value.find("shapes")) {
        like = list;
        for (const auto& element : list->elements()) {
            // A `ref` is what marks a shape as a component. The shapes path, component, path
            // become two paths and one component: order is kept within each list, but the
            // interleaving has no place in format 2.
            if (element.isDictionary() && element.find("ref")) {
                components.push_back(component(element, from, to));
            } else {
                paths.push_back(path(element, from, to));
            }
        }
    }
    Value result =
        rebuilt(value, [&](std::string_view key, const Value& v) -> std::optional<std::pair<std::string, Value>> {
            // The old lists are dropped here because their converted elements are already
            // collected above.
            if (key == "paths" || key == "components" || key == "shapes") {
                return std::nullopt;
            }
            if (key == "anchors") {
                return std::pair{std::string(key), list(v, [&](const Value& e) { return anchor(e, from, to); })};
            }
            if (key == "guideLines" || key == "guides") {
                return std::pair{std::string(to >= 3 ? "guides" : "guideLines"),
                                 list(v, [&](const Value& e) { return guide(e, from, to); })};
            }
            if (key == "hints") {
                return std::pair{std::string(key), list(v, [&](const Value& e) { return hint(e, from, to); })};
            }
            if (key == "annotations") {
                return std::pair{std::string(key), list(v, [&](const Value& e) { return annotation(e, to); })};
            }
            // Recursion goes one level deep: a `background` found inside a background is copied as
            // it is.
            if (key == "background" && !isBackground) {
                return std::pair{std::string(key), layerValue(v, from, to, true)};
            }
            if (key == "backgroundImage") {
                return std::pair{std::string(key), backgroundImage(v, to)};
            }
            return std::pair{renamed(key, metricsAndKerningKeys, to), v};
        });
    auto setList = [&](std::string_view key, const std::vector<Value>& elements) {
        // An empty list writes no key at all, so the target's lists can all be set here without
        // asking which version is wanted.
        if (!elements.empty()) {
            plist::setValueForKey(result, key, plist::makeList(elements, like));
        }
    };
    setList("shapes", shapes);
    setList("paths", paths);
    setList("components", components);
    // Backgrounds keep their name and attributes as they are. For layers this works on the result,
    // after the renaming.
    if (!isBackground) {
        convertLayerAttributes(result, to);
    }
    // The lists and attributes were added after the sort, so one more pass that changes nothing
    // puts the keys in order.
    return rebuilt(result, [](std::string_view key, const Value& v) {
        return std::optional(std::pair{std::string(key), v});
    });
}

/// Code points: hexadecimal texts separated by commas in format 2; a decimal number or a list of them in format 3.
Value unicodes(const Value& value, int to) {
    std::vector<std::uint32_t> codePoints;
    if (to >= 3) {
        std::string_view rest = value.stringView().value_or("");
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            // "0041,0061" becomes (65,97) and "0041" alone the plain number 65. A piece that does
            // not parse is skipped, and if none does the original value is kept.
            if (auto codePoint = GSGlyphsInfo::parseCodePoint(rest.substr(0, comma))) {
                codePoints.push_back(*codePoint);
            }
            // Without a further comma the whole rest is consumed, which ends the loop; otherwise
            // the piece goes together with its comma.
            rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        }
        if (codePoints.size() == 1) {
            return plist::makeNumber(codePoints.front());
        }
        std::vector<Value> numbers;
        for (auto codePoint : codePoints) {
            numbers.push_back(plist::makeNumber(codePoint));
        }
        return codePoints.empty() ? value : plist::makeInlineArray(std::move(numbers));
    }
    auto add = [&](const Value& element) {
        // The range is tested before the cast, so a negative or too large number is skipped
        // instead of being forced into 32 bits.
        if (auto number = plist::number(element); number && *number >= 0 && *number <= 0x10FFFF) {
            codePoints.push_back(static_cast<std::uint32_t>(*number));
        }
    };
    if (value.isArray()) {
        for (const auto& element : value.elements()) {
            add(element);
        }
    } else {
        add(value);
    }
    std::string text;
    for (auto codePoint : codePoints) {
        text += (text.empty() ? "" : ",") + GSGlyphsInfo::hexCodePoint(codePoint);
    }
    return codePoints.empty() ? value : plist::makeString(text);
}

} // namespace

// Only parts that differ from their default are set, so an identity transform adds nothing.
void setTransformParts(Value& dictionary, const QTransform& transform) {
    std::vector<Value::Entry> parts;
    addTransformParts(transform, parts);
    for (auto& part : parts) {
        plist::setValueForKey(dictionary, part.key.text(), part.value);
    }
}

// The order of the six numbers has to match the one in which `transformed` passes them to the
// QTransform constructor.
Value transformText(const QTransform& t) {
    return Value(std::string_view("{" + joinedNumbers({t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()}) + "}"));
}

// The calls must stay in this order. QTransform applies the last one to a point first, so points
// are scaled, then rotated, then moved, and the position is not itself scaled. A position of
// (10,0), an angle of 90 and a scale of (2,2) give {0, 2, -2, 0, 10, 0}, the matrix that
// `addTransformParts` takes apart into the same values. A missing part leaves the transform as it
// is.
QTransform transformFromParts(const Value& dictionary) {
    QTransform transform;
    if (const Value* pos = dictionary.find("pos")) {
        if (auto point = plist::point(*pos)) {
            transform.translate(point->first, point->second);
        }
    }
    if (auto angle = plist::numberForKey(dictionary, "angle")) {
        transform.rotate(*angle);
    }
    if (const Value* scale = dictionary.find("scale")) {
        if (auto factors = plist::point(*scale)) {
            transform.scale(factors->first, factors->second);
        }
    }
    return transform;
}

Value glyph(const Value& value, int from, int to) {
    // Versions are compared only by their side of 3, so 1 and 2 count as the same format here.
    if ((from >= 3) == (to >= 3)) {
        return value;
    }
    return rebuilt(value, [&](std::string_view key, const Value& v) -> std::optional<std::pair<std::string, Value>> {
        if (key == "layers") {
            return std::pair{std::string(key), list(v, [&](const Value& e) { return layer(e, from, to); })};
        }
        if (key == "unicode") {
            return std::pair{std::string(key), unicodes(v, to)};
        }
        return std::pair{renamed(key, metricsAndKerningKeys, to), v};
    });
}

// Starts every layer as a foreground one; `layerValue` switches to the background rules by itself
// when it meets a background.
Value layer(const Value& value, int from, int to) {
    if ((from >= 3) == (to >= 3)) {
        return value;
    }
    return layerValue(value, from, to, false);
}

// Only the nodes differ between the formats; the path's other entries are copied.
Value path(const Value& value, int from, int to) {
    if ((from >= 3) == (to >= 3)) {
        return value;
    }
    return rebuilt(value, [&](std::string_view key, const Value& v) {
        if (key == "nodes") {
            return std::optional(
                std::pair{std::string(key), list(v, [&](const Value& e) { return node(e, from, to); })});
        }
        return std::optional(std::pair{std::string(key), v});
    });
}

Value node(const Value& value, int from, int to) {
    if ((from >= 3) == (to >= 3)) {
        return value;
    }
    // Nodes are converted through the model, not entry by entry: `from` tells how to read the
    // value, and the new node is built with `to`. Position, type, connection and user data are
    // what is carried across.
    auto read = GSNode::fromPropertyList(value, from);
    if (!read) {
        return value; // kept as written: the model keeps what it cannot read
    }
    GSNode converted(read->position(), read->type(), read->connection(), to);
    converted.setUserData(read->userData());
    return converted.propertyList();
}

Value component(const Value& value, int from, int to) {
    if ((from >= 3) == (to >= 3)) {
        return value;
    }
    // The matrix is handled by `transformed`, so only the name of the glyph referred to is left to
    // rename. In format 3 it must be `ref`, by which `layerValue` tells components from paths.
    return transformed(value, to, [to](std::string_view key, const Value& v) {
        if (key == "name" || key == "ref") {
            return std::optional(std::pair{std::string(to >= 3 ? "ref" : "name"), v});
        }
        return std::optional(std::pair{std::string(key), v});
    });
}

Value anchor(const Value& value, int from, int to) {
    if ((from >= 3) == (to >= 3)) {
        return value;
    }
    return pointElement(value, to);
}

Value guide(const Value& value, int from, int to) {
    if ((from >= 3) == (to >= 3)) {
        return value;
    }
    return pointElement(value, to);
}

Value hint(const Value& value, int from, int to) {
    if ((from >= 3) == (to >= 3)) {
        return value;
    }
    return rebuilt(value, [to](std::string_view key, const Value& v) {
        // Each of these may hold a tuple or a plain text, and `tuple` tells them apart. The
        // `scale` here belongs to the hint and has nothing to do with the transform parts of
        // components.
        if (key == "origin" || key == "target" || key == "other1" || key == "other2" || key == "place" ||
            key == "scale") {
            return std::optional(std::pair{std::string(key), tuple(v, to)});
        }
        if (key == "type") {
            return std::optional(std::pair{std::string(key), hintType(v, to)});
        }
        return std::optional(std::pair{std::string(key), v});
    });
}

} // namespace quorvel::host::formats
