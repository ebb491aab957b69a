/*
 * Turns the bytes of one glif into a layer dictionary with a few facts beside it, and such a
 * record back into text. The reader walks the XML once with a pull parser, and each handler has to
 * leave the parser at the end of its element so that the loop around it meets the next sibling.
 * The writer puts elements in a fixed order whatever order was read. The two sides share two
 * conventions that must change together: a closed path's nodes are rotated by one against the
 * contour's points, and whole numbers read with a fraction are written with one.
 */
#include "host/ufo/Glif.hpp"

#include <cmath>
#include <optional>

#include <QString>
#include <QXmlStreamReader>

#include "host/FormatConversion.hpp"
#include "host/GSFont.hpp"
#include "host/GSNode.hpp"
#include "host/ufo/UFOWriting.hpp"

namespace quorvel::host::ufo {

namespace {

using Value = plist::Value;

// A point as read, held until its contour is complete: whether the contour is an anchor, an open
// path or a closed one depends on the number of points and the type of the first.
struct Point {
    double x = 0;
    double y = 0;
    std::string type;
    bool smooth = false;
    std::optional<std::string> name;
    std::optional<std::string> identifier;
};

class GlifReader {
public:
    // xml_ is built from text_, so text_ must stay declared ahead of it. kept() also cuts text_ by
    // the parser's character offsets, so both have to work on the same string.
    GlifReader(std::string_view bytes, const std::string& what)
        : text_(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))), xml_(text_), what_(what) {}

    Glif read() {
        Glif glif;
        // An empty or broken input has no first element and ends here too.
        if (!xml_.readNextStartElement() || xml_.name() != u"glyph") {
            fail("not a glyph file");
        }
        glif.name = attribute("name").value_or("");
        // A missing format counts as format 1, which also lets outline() take contours of one
        // named point as anchors.
        glif.format = attribute("format").value_or("1");
        glif.formatMinor = attribute("formatMinor").value_or("");
        if (glif.format != "1" && glif.format != "2") {
            fail("glyph format " + glif.format + " is not known");
        }
        Value layer = plist::makeDictionary();
        std::vector<Value> shapes;
        std::vector<Value> anchors;
        std::vector<Value> guides;
        double width = 0;
        std::optional<double> height;
        bool afterOutline = false;
        while (xml_.readNextStartElement()) {
            const auto element = xml_.name();
            if (element == u"advance") {
                // A missing width reads as 0, but a missing height stays none, so the vertWidth
                // key records whether the file gave a height.
                width = number("width").value_or(0);
                height = number("height");
                xml_.skipCurrentElement();
            } else if (element == u"unicode") {
                bool ok = false;
                const auto hex = attribute("hex").value_or("");
                // In base 16 the text 0041 gives 65; an empty or malformed text leaves ok false.
                // The bound is the last code point of Unicode.
                const uint codePoint = QString::fromStdString(hex).toUInt(&ok, 16);
                if (!ok || codePoint > 0x10FFFF) {
                    fail("\"" + hex + "\" is not a code point");
                }
                glif.unicodes.push_back(codePoint);
                xml_.skipCurrentElement();
            } else if (element == u"anchor") {
                anchors.push_back(anchor(number("x").value_or(0), number("y").value_or(0), attribute("name")));
                xml_.skipCurrentElement();
            } else if (element == u"guideline") {
                guides.push_back(guide());
                xml_.skipCurrentElement();
            } else if (element == u"outline") {
                // outline() reads up to the closing tag itself. A skip after it would swallow the
                // rest of the glyph.
                outline(glif.format == "1", shapes, anchors);
                // Elements unknown to the model that come later, such as the lib, go to keptAfter.
                // In a glyph without an outline they are all held in keptBefore.
                afterOutline = true;
            } else {
                (afterOutline ? glif.keptAfter : glif.keptBefore).push_back(kept());
            }
        }
        // The loop ends the same way at the closing tag and at malformed XML, so only this check
        // tells a complete glyph from a broken one.
        if (xml_.hasError()) {
            fail(xml_.errorString().toStdString());
        }
        plist::setValueForKey(layer, "width", plist::makeNumber(width));
        if (height) {
            plist::setValueForKey(layer, "vertWidth", plist::makeNumber(*height));
        }
        // Anchors can come from their own elements or from the outline, so the lists are stored
        // only once everything is read. An empty list leaves its key out.
        if (!shapes.empty()) {
            plist::setValueForKey(layer, "shapes", plist::makeList(shapes));
        }
        if (!anchors.empty()) {
            plist::setValueForKey(layer, "anchors", plist::makeList(anchors));
        }
        if (!guides.empty()) {
            plist::setValueForKey(layer, "guides", plist::makeList(guides));
        }
        glif.layer = std::move(layer);
        // Taken last, because number() may set the flag at any element above.
        glif.wholeNumbersWithFraction = wholeNumbersWithFraction_;
        return glif;
    }

private:
    [[noreturn]] void fail(const std::string& message) const {
        // The line is the parser's current one, so call this before moving on from the faulty
        // element.
        throw FontFileError(what_ + ": line " + std::to_string(xml_.lineNumber()) + ": " + message);
    }

    // Attributes belong to the start tag the parser stands on, so read them before skipping or
    // reading on. An absent attribute gives none, an empty one an empty text.
    std::optional<std::string> attribute(const char* name) const {
        const auto attributes = xml_.attributes();
        if (!attributes.hasAttribute(QLatin1String(name))) {
            return std::nullopt;
        }
        return attributes.value(QLatin1String(name)).toString().toStdString();
    }

    std::optional<double> number(const char* name) {
        auto text = attribute(name);
        if (!text) {
            return std::nullopt;
        }
        bool ok = false;
        const double value = QString::fromStdString(*text).toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            fail(std::string(name) + " \"" + *text + "\" is not a number");
        }
        // One value such as 600.0 anywhere in the glyph is enough to set the flag for the whole
        // file; 600.5 does not set it.
        if (text->ends_with(".0")) {
            wholeNumbersWithFraction_ = true;
        }
        return value;
    }

    /// The element as written, from its "<" to the end of its closing tag.
    std::pair<std::string, std::string> kept() {
        // Name and start must be taken before the skip, which moves the parser past the closing
        // tag. XML forbids a bare opening angle bracket inside a start tag, so the nearest one
        // backwards is where the element begins.
        const std::string name = xml_.name().toString().toStdString();
        const auto start = text_.lastIndexOf(u'<', xml_.characterOffset() - 1);
        xml_.skipCurrentElement();
        if (xml_.hasError()) {
            fail(xml_.errorString().toStdString());
        }
        return {name, text_.mid(start, xml_.characterOffset() - start).toStdString()};
    }

    void setOptional(Value& dictionary, const char* key, const char* attributeName) const {
        if (auto value = attribute(attributeName)) {
            plist::setValueForKey(dictionary, key, plist::makeString(*value));
        }
    }

    Value anchor(double x, double y, std::optional<std::string> name) {
        Value value = plist::makeDictionary();
        plist::setValueForKey(value, "name", plist::makeString(name.value_or("")));
        // The position 0, 0 is left out; anchorPosition() in the writer gives 0, 0 for the missing
        // key.
        if (x != 0 || y != 0) {
            plist::setValueForKey(value, "pos", plist::makePoint(x, y, 3));
        }
        setOptional(value, "color", "color");
        setOptional(value, "identifier", "identifier");
        return value;
    }

    Value guide() {
        Value value = plist::makeDictionary();
        const auto x = number("x");
        const auto y = number("y");
        auto angle = number("angle");
        if (!angle) {
            // Only x: a vertical line; only y: a horizontal one.
            angle = x && !y ? 90.0 : 0.0;
        }
        // An angle of 0 is not stored, so a written 0 and the default for a horizontal line look
        // the same in the model. A guideline with only x = 100 gets angle 90 and position 100, 0.
        if (*angle != 0) {
            plist::setValueForKey(value, "angle", plist::makeNumber(*angle));
        }
        setOptional(value, "color", "color");
        setOptional(value, "identifier", "identifier");
        setOptional(value, "name", "name");
        plist::setValueForKey(value, "pos", plist::makePoint(x.value_or(0), y.value_or(0), 3));
        return value;
    }

    // Appends contours and components to shapes in file order, and the anchors of format 1 to the
    // list that already holds those read elsewhere. Any other child element is an error.
    void outline(bool format1, std::vector<Value>& shapes, std::vector<Value>& anchors) {
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"contour") {
                const auto identifier = attribute("identifier");
                std::vector<Point> points;
                while (xml_.readNextStartElement()) {
                    if (xml_.name() != u"point") {
                        fail("a contour holds <" + xml_.name().toString().toStdString() + ">");
                    }
                    Point point;
                    point.x = number("x").value_or(0);
                    point.y = number("y").value_or(0);
                    // A point without a type is off the curve; the writer leaves the type out for
                    // such nodes in turn.
                    point.type = attribute("type").value_or("offcurve");
                    point.smooth = attribute("smooth") == "yes";
                    point.name = attribute("name");
                    point.identifier = attribute("identifier");
                    points.push_back(std::move(point));
                    xml_.skipCurrentElement();
                }
                // A single move point without a name, or any single move point in format 2, goes
                // on and becomes an open path of one node.
                if (format1 && points.size() == 1 && points[0].type == "move" && points[0].name) {
                    // Format 1 writes an anchor as a contour of one named point.
                    anchors.push_back(anchor(points[0].x, points[0].y, points[0].name));
                    continue;
                }
                shapes.push_back(path(points, identifier));
            } else if (xml_.name() == u"component") {
                Value value = plist::makeDictionary();
                plist::setValueForKey(value, "ref", plist::makeString(attribute("base").value_or("")));
                // Parts the file leaves out take the identity's values: 1 for the two scales on
                // the diagonal, 0 for the rest. component() leaves out the same values when
                // writing.
                formats::setTransformParts(value,
                                           QTransform(number("xScale").value_or(1), number("xyScale").value_or(0),
                                                      number("yxScale").value_or(0), number("yScale").value_or(1),
                                                      number("xOffset").value_or(0), number("yOffset").value_or(0)));
                setOptional(value, "identifier", "identifier");
                shapes.push_back(value);
                xml_.skipCurrentElement();
            } else {
                fail("an outline holds <" + xml_.name().toString().toStdString() + ">");
            }
        }
    }

    Value path(const std::vector<Point>& points, const std::optional<std::string>& identifier) {
        const bool open = !points.empty() && points.front().type == "move";
        std::vector<Value> nodes;
        auto add = [&](const Point& point) {
            // A move point becomes a line node as well. That the path is open is held by its
            // closed key, from which the writer makes the move again.
            int type = GSNode::line;
            if (point.type == "curve") {
                type = GSNode::curve;
            } else if (point.type == "qcurve") {
                type = GSNode::qcurve;
            } else if (point.type == "offcurve") {
                type = GSNode::offcurve;
            } else if (point.type != "line" && point.type != "move") {
                fail("point type \"" + point.type + "\" is not known");
            }
            GSNode node(QPointF(point.x, point.y), type, point.smooth ? GSNode::smooth : GSNode::sharp, 3);
            // A node has no name or identifier of its own here, so both travel in its user data,
            // where contour() looks for them.
            if (point.name || point.identifier) {
                std::vector<std::pair<Value::Key, Value>> data;
                if (point.identifier) {
                    data.emplace_back("identifier", plist::makeString(*point.identifier));
                }
                if (point.name) {
                    data.emplace_back("name", plist::makeString(*point.name));
                }
                node.setUserData(Value::dictionary(data));
            }
            nodes.push_back(node.propertyList());
        };
        // A closed path starts at its last node: the contour's first point goes last.
        for (std::size_t i = open ? 0 : 1; i < points.size(); ++i) {
            add(points[i]);
        }
        // For a closed contour with points A B C D the loop added B C D, and A follows here,
        // giving B C D A. With a single point the loop adds nothing and this adds it.
        if (!open && !points.empty()) {
            add(points.front());
        }
        Value value = plist::makeDictionary();
        plist::setValueForKey(value, "closed", plist::makeString(open ? "0" : "1"));
        if (identifier) {
            plist::setValueForKey(value, "identifier", plist::makeString(*identifier));
        }
        plist::setValueForKey(value, "nodes", plist::makeList(nodes));
        return value;
    }

    QString text_;
    QXmlStreamReader xml_;
    std::string what_;
    bool wholeNumbersWithFraction_ = false;
};

// Keeps only a reference to the glif, so the glif has to outlive the writer.
class GlifWriter {
public:
    explicit GlifWriter(const Glif& glif) : glif_(glif) {}

    std::string write() {
        const Value& layer = glif_.layer;
        out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<glyph name=\"" + xmlAttributeEscaped(glif_.name) +
               "\" format=\"" + xmlAttributeEscaped(glif_.format) + "\"";
        if (!glif_.formatMinor.empty()) {
            out_ += " formatMinor=\"" + xmlAttributeEscaped(glif_.formatMinor) + "\"";
        }
        out_ += ">\n";
        const double width = plist::numberForKey(layer, "width").value_or(0);
        const auto height = plist::numberForKey(layer, "vertWidth");
        // Width 0 is what the reader assumes, so it need not be written. A height is written
        // whenever the key exists, even as 0.
        if (width != 0 || height) {
            out_ += "  <advance";
            if (width != 0) {
                out_ += " width=\"" + number(width) + "\"";
            }
            if (height) {
                out_ += " height=\"" + number(*height) + "\"";
            }
            out_ += "/>\n";
        }
        for (auto codePoint : glif_.unicodes) {
            char hex[16];
            // At least four uppercase digits: 65 gives 0041, and 128512 gives 1F600.
            std::snprintf(hex, sizeof hex, "%04X", codePoint);
            out_ += std::string("  <unicode hex=\"") + hex + "\"/>\n";
        }
        // These come after the code points and before guidelines and anchors, wherever among them
        // the file had them.
        for (const auto& [name, text] : glif_.keptBefore) {
            out_ += "  " + text + "\n";
        }
        const bool format1 = glif_.format == "1";
        // Format 1 has no guideline or anchor elements: anchors are written as contours below, and
        // guides are not written.
        if (!format1) {
            for (const auto& guide : plist::elementsForKey(layer, "guides")) {
                const auto pos =
                    plist::point(guide.find("pos") ? *guide.find("pos") : Value()).value_or(std::pair{0.0, 0.0});
                out_ += "  <guideline x=\"" + number(pos.first) + "\" y=\"" + number(pos.second) + "\" angle=\"" +
                        number(plist::numberForKey(guide, "angle").value_or(0)) + "\"" +
                        attributes(guide, {"name", "color", "identifier"}) + "/>\n";
            }
            for (const auto& anchor : plist::elementsForKey(layer, "anchors")) {
                const auto pos = anchorPosition(anchor);
                out_ += "  <anchor x=\"" + number(pos.first) + "\" y=\"" + number(pos.second) + "\"" +
                        attributes(anchor, {"name", "color", "identifier"}) + "/>\n";
            }
        }
        // Collected apart from out_, so that an outline element is written only when something
        // goes into it.
        std::string outline;
        for (const auto& shape : plist::elementsForKey(layer, "shapes")) {
            outline += shape.find("ref") ? component(shape) : contour(shape);
        }
        if (format1) {
            for (const auto& anchor : plist::elementsForKey(layer, "anchors")) {
                const auto pos = anchorPosition(anchor);
                // The counterpart of the one-point rule in GlifReader::outline(). Only the name
                // goes along, since a point has no color.
                outline += "    <contour>\n      <point x=\"" + number(pos.first) + "\" y=\"" + number(pos.second) +
                           "\" type=\"move\"" + attributes(anchor, {"name"}) + "/>\n    </contour>\n";
            }
        }
        if (!outline.empty()) {
            out_ += "  <outline>\n" + outline + "  </outline>\n";
        }
        for (const auto& [name, text] : glif_.keptAfter) {
            out_ += "  " + text + "\n";
        }
        return out_ + "</glyph>\n";
    }

private:
    // With the flag set 600 gives 600.0, while 600.5 stays as it is.
    std::string number(double value) const {
        std::string text = plist::numberText(value);
        if (glif_.wholeNumbersWithFraction && text.find('.') == std::string::npos) {
            text += ".0";
        }
        return text;
    }

    static std::pair<double, double> anchorPosition(const Value& anchor) {
        const Value* pos = anchor.find("pos");
        return pos ? plist::point(*pos).value_or(std::pair{0.0, 0.0}) : std::pair{0.0, 0.0};
    }

    // Each key is also the attribute's name, so this serves only keys spelled the same in the
    // model and in a glif. Missing keys leave no attribute.
    static std::string attributes(const Value& dictionary, std::initializer_list<const char*> keys) {
        std::string text;
        for (const char* key : keys) {
            if (auto value = plist::textForKey(dictionary, key)) {
                text += std::string(" ") + key + "=\"" + xmlAttributeEscaped(*value) + "\"";
            }
        }
        return text;
    }

    std::string component(const Value& shape) const {
        const QTransform t = formats::transformFromParts(shape);
        std::string text =
            "    <component base=\"" + xmlAttributeEscaped(plist::textForKey(shape, "ref").value_or("")) + "\"";
        const std::pair<const char*, double> parts[] = {{"xScale", t.m11()}, {"xyScale", t.m12()}, {"yxScale", t.m21()},
                                                        {"yScale", t.m22()}, {"xOffset", t.dx()},  {"yOffset", t.dy()}};
        for (const auto& [name, value] : parts) {
            // Parts equal to the identity's are left out.
            const bool isDiagonal = std::string_view(name) == "xScale" || std::string_view(name) == "yScale";
            // Compares the plain number text, not number(), which could give 1.0 for the
            // identity's 1.
            if (plist::numberText(value) != (isDiagonal ? "1" : "0")) {
                text += std::string(" ") + name + "=\"" + number(value) + "\"";
            }
        }
        return text + attributes(shape, {"identifier"}) + "/>\n";
    }

    std::string contour(const Value& shape) const {
        std::vector<std::shared_ptr<GSNode>> nodes;
        for (const auto& value : plist::elementsForKey(shape, "nodes")) {
            // A value that yields no node is passed over.
            if (auto node = GSNode::fromPropertyList(value, 3)) {
                nodes.push_back(std::move(node));
            }
        }
        const bool closed = plist::numberForKey(shape, "closed").value_or(0) != 0;
        // Nodes B C D A become A B C D, undoing the rotation made in path(). The insertion copies
        // the last node to the front, and the pop then removes the original.
        if (closed && !nodes.empty()) {
            // The path's last node is where the contour starts.
            nodes.insert(nodes.begin(), nodes.back());
            nodes.pop_back();
        }
        std::string text = "    <contour" + attributes(shape, {"identifier"}) + ">\n";
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const GSNode& node = *nodes[i];
            text += "      <point x=\"" + number(node.position().x()) + "\" y=\"" + number(node.position().y()) + "\"";
            switch (node.type()) {
            case GSNode::curve:
                text += " type=\"curve\"";
                break;
            case GSNode::qcurve:
                text += " type=\"qcurve\"";
                break;
            case GSNode::offcurve:
                break;
            default:
                // Only the first node of an open path is a move; the node itself is a plain line,
                // so its place decides.
                text += !closed && i == 0 ? " type=\"move\"" : " type=\"line\"";
            }
            if (node.connection() == GSNode::smooth) {
                text += " smooth=\"yes\"";
            }
            if (auto data = node.userData()) {
                text += attributes(*data, {"name", "identifier"});
            }
            text += "/>\n";
        }
        return text + "    </contour>\n";
    }

    const Glif& glif_;
    std::string out_;
};

} // namespace

Glif readGlif(std::string_view bytes, const std::string& what) {
    return GlifReader(bytes, what).read();
}

std::string writeGlif(const Glif& glif) {
    return GlifWriter(glif).write();
}

} // namespace quorvel::host::ufo
