/*
 * Decodes a property list by recursive descent over libxml2's streaming reader, building ordered
 * JSON without keeping an XML tree. One Reader serves one call: document() checks the <plist>
 * frame, and value() picks a method by element name, which for containers calls value() again. All
 * of them share the reader's single cursor: a value method starts on the opening tag and stops on
 * the matching closing tag, or stays on an empty element. The path of keys and positions is kept
 * alongside, so that an error can say where it arose.
 */
#include "foundation/XMLPropertyList.hpp"

#include "foundation/NumberText.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include "foundation/DecodingError.hpp"

namespace quorvel::XMLPropertyList {
namespace {

using Json = nlohmann::ordered_json;
using Kind = DecodingError::Kind;

std::string_view view(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Example: for " 42\n" the first kept character is at 1 and the last at 2, so the length is 2 - 1
// + 1 = 2. Text of white space alone gives an empty view.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    const auto start = text.find_first_not_of(space);
    if (start == std::string_view::npos) {
        return {};
    }
    return text.substr(start, text.find_last_not_of(space) - start + 1);
}

// Collects six bits per digit and writes three bytes for every four digits. White space is skipped
// anywhere, and empty text gives no bytes. Padding may be left out, but if present it must
// complete the last group.
std::optional<std::vector<std::uint8_t>> base64Decoded(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') {
            return c - 'A';
        }
        if (c >= 'a' && c <= 'z') {
            return c - 'a' + 26;
        }
        if (c >= '0' && c <= '9') {
            return c - '0' + 52;
        }
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;
    int padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = digit(c);
        // Once a '=' has been seen, only white space and further '=' may follow.
        if (value < 0 || padding > 0) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            bytes.push_back(static_cast<std::uint8_t>(bits >> 16));
            bytes.push_back(static_cast<std::uint8_t>(bits >> 8));
            bytes.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // A single leftover digit carries six bits, too few for a byte. With padding, "QQ==" passes as
    // 2 + 2 = 4, while "QQ=" fails as 2 + 1 = 3.
    if (count == 1 || padding > 2 || (padding > 0 && count + padding != 4)) {
        return std::nullopt;
    }
    // Two digits carry 12 bits, of which the low 4 are filler: "QQ" is 16 and 16, so bits is 1040,
    // and 1040 >> 4 is 65, the letter A.
    if (count == 2) {
        bytes.push_back(static_cast<std::uint8_t>(bits >> 4));
    } else if (count == 3) {
        // Three digits carry 18 bits, of which the low 2 are filler: "QUI" gives 66824, whose
        // shifts by 10 and by 2 leave the bytes 65 and 66.
        bytes.push_back(static_cast<std::uint8_t>(bits >> 10));
        bytes.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return bytes;
}

class Reader {
public:
    explicit Reader(std::string_view bytes) {
        static std::once_flag initialised;
        // The parser's global state is set up once for the whole process, even when several
        // threads decode their first document together.
        std::call_once(initialised, [] { xmlInitParser(); });
        // libxml2 takes the length as an int, so a larger size would be cut by the cast below.
        if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
            throw DecodingError(Kind::dataCorrupted, {}, "The property list is too large.");
        }
        // No network, no external DTD, no entity substitution: the document is read as it stands.
        reader_.reset(xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
        if (!reader_) {
            throw DecodingError(Kind::dataCorrupted, {}, "The XML reader could not be created.");
        }
        // The handler is given this object's address, so a Reader must stay where it was built for
        // as long as it reads.
        xmlTextReaderSetStructuredErrorHandler(reader_.get(), &Reader::collectError, this);
    }

    Json document() {
        const int type = nextStructural();
        if (type != XML_READER_TYPE_ELEMENT || name() != "plist") {
            fail(Kind::dataCorrupted, "Expected a <plist> document.");
        }
        if (xmlTextReaderIsEmptyElement(reader_.get())) {
            fail(Kind::dataCorrupted, "The <plist> element holds no value.");
        }
        if (nextStructural() != XML_READER_TYPE_ELEMENT) {
            fail(Kind::dataCorrupted, "The <plist> element holds no value.");
        }
        Json value = this->value(1);
        // The cursor rests on the end of the value, so the next structural node has to be
        // </plist>; a second value would show up here as an element.
        if (nextStructural() != XML_READER_TYPE_END_ELEMENT) {
            fail(Kind::dataCorrupted, "The <plist> element holds more than one value.");
        }
        if (nextStructural() != 0) {
            fail(Kind::dataCorrupted, "Content follows the <plist> element.");
        }
        return value;
    }

private:
    struct Free {
        void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
    };

    // Called by libxml2 while it reads. It only records the first message, since later ones often
    // follow from it; next() turns the record into an exception once the C code has returned.
    static void collectError(void* context, xmlErrorPtr error) {
        auto* self = static_cast<Reader*>(context);
        if (self->error_.empty() && error && error->message) {
            self->error_ = trimmed(error->message);
            self->errorLine_ = error->line;
        }
    }

    // The line is the parser's own position, which can lie beyond the node being refused.
    [[noreturn]] void fail(Kind kind, const std::string& message) const {
        const int line = xmlTextReaderGetParserLineNumber(reader_.get());
        throw DecodingError(kind, path_, "Line " + std::to_string(line) + ": " + message);
    }

    std::string_view name() const { return view(xmlTextReaderConstLocalName(reader_.get())); }

    /// The next node; 0 at the end of the document.
    int next() {
        const int result = xmlTextReaderRead(reader_.get());
        // A recorded message ends decoding even if the read itself delivered a node. The line
        // stays 0 when the read fails without any message.
        if (result < 0 || !error_.empty()) {
            throw DecodingError(Kind::dataCorrupted, path_,
                                "Line " + std::to_string(errorLine_) + ": " +
                                    (error_.empty() ? std::string("The XML is malformed.") : error_));
        }
        if (result == 0) {
            return 0;
        }
        const int type = xmlTextReaderNodeType(reader_.get());
        // As substitution is not requested, a reference to an entity the document declares arrives
        // as its own node. Built-in ones such as &amp; arrive as plain text and pass.
        if (type == XML_READER_TYPE_ENTITY_REFERENCE || type == XML_READER_TYPE_ENTITY) {
            fail(Kind::dataCorrupted, "Entity references are not allowed.");
        }
        return type;
    }

    /// The next element, end of element or end of document: skips comments, white space and declarations.
    int nextStructural() {
        for (;;) {
            const int type = next();
            switch (type) {
            case XML_READER_TYPE_COMMENT:
            case XML_READER_TYPE_PROCESSING_INSTRUCTION:
            case XML_READER_TYPE_DOCUMENT_TYPE:
            case XML_READER_TYPE_XML_DECLARATION:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                continue;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
                // Blank text between elements is mere layout; anything else there belongs to no
                // value.
                if (!trimmed(view(xmlTextReaderConstValue(reader_.get()))).empty()) {
                    fail(Kind::dataCorrupted, "Text outside a value.");
                }
                continue;
            default:
                return type;
            }
        }
    }

    /// The text of the current element, which must hold nothing else.
    std::string text() {
        std::string result;
        // An empty element has no closing node, so reading on would consume nodes that belong to
        // its parent.
        if (xmlTextReaderIsEmptyElement(reader_.get())) {
            return result;
        }
        const std::string element(name());
        for (;;) {
            const int type = next();
            switch (type) {
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                // Text can come in several pieces, split by comments or CDATA sections: a<!-- x
                // -->b yields "ab". White space is kept, and callers trim it where it has no
                // meaning.
                result += view(xmlTextReaderConstValue(reader_.get()));
                continue;
            case XML_READER_TYPE_COMMENT:
            case XML_READER_TYPE_PROCESSING_INSTRUCTION:
                continue;
            case XML_READER_TYPE_END_ELEMENT:
                return result;
            default:
                fail(Kind::dataCorrupted, "<" + element + "> holds something other than text.");
            }
        }
    }

    // Decodes the element under the cursor. The depth is 1 for the outermost value and grows by
    // one per container, so 128 nested containers pass and the 129th is refused, which also bounds
    // the recursion. Simple values are not counted.
    Json value(int depth) {
        const std::string element(name());
        if (element == "dict" || element == "array") {
            if (depth > maximumNestingDepth) {
                fail(Kind::dataCorrupted,
                     "Nested deeper than " + std::to_string(maximumNestingDepth) + " arrays and dictionaries.");
            }
            return element == "dict" ? dictionary(depth) : array(depth);
        }
        // A date stays the text it was written as; its form is not checked.
        if (element == "string" || element == "date") {
            return text();
        }
        if (element == "integer") {
            return integer(text());
        }
        if (element == "real") {
            return real(text());
        }
        if (element == "true" || element == "false") {
            // Reading the text also moves the cursor to the closing tag, so <true></true> is
            // accepted like <true/>.
            if (!trimmed(text()).empty()) {
                fail(Kind::dataCorrupted, "<" + element + "/> holds text.");
            }
            return element == "true";
        }
        if (element == "data") {
            auto bytes = base64Decoded(text());
            if (!bytes) {
                fail(Kind::dataCorrupted, "<data> is not valid base64.");
            }
            return Json::binary(std::move(*bytes));
        }
        // Also reached inside a dictionary when one key directly follows another, because the
        // second stands where a value is due.
        if (element == "key") {
            fail(Kind::typeMismatch, "<key> outside a dictionary.");
        }
        fail(Kind::dataCorrupted, "<" + element + "> is not a property list element.");
    }

    Json dictionary(int depth) {
        Json result = Json::object();
        // Without this return, an empty dictionary would take the nodes after it as its own
        // entries.
        if (xmlTextReaderIsEmptyElement(reader_.get())) {
            return result;
        }
        for (;;) {
            const int type = nextStructural();
            if (type == XML_READER_TYPE_END_ELEMENT) {
                return result;
            }
            if (type != XML_READER_TYPE_ELEMENT || name() != "key") {
                fail(Kind::typeMismatch, "Expected a <key> in a dictionary.");
            }
            std::string key = text();
            if (nextStructural() != XML_READER_TYPE_ELEMENT) {
                fail(Kind::dataCorrupted, "The key \"" + key + "\" has no value.");
            }
            // The key is on the path while its value is decoded, so that an error inside names it.
            // It is removed only on success, as an exception ends the whole decoding.
            path_.push_back(key);
            Json element = value(depth + 1);
            path_.pop_back();
            result[std::move(key)] = std::move(element);
        }
    }

    Json array(int depth) {
        Json result = Json::array();
        if (xmlTextReaderIsEmptyElement(reader_.get())) {
            return result;
        }
        for (;;) {
            const int type = nextStructural();
            if (type == XML_READER_TYPE_END_ELEMENT) {
                return result;
            }
            if (type != XML_READER_TYPE_ELEMENT) {
                fail(Kind::dataCorrupted, "Expected a value in an array.");
            }
            // The size before the append is the element's zero-based position: the third element
            // is reported as "2".
            path_.push_back(std::to_string(result.size()));
            Json element = value(depth + 1);
            path_.pop_back();
            result.push_back(std::move(element));
        }
    }

    // Accepts a sign, then decimal or 0x digits, from INT64_MIN up to the largest unsigned 64-bit
    // value. The sign and prefix are removed by hand because from_chars accepts neither a plus nor
    // 0x. Example: "-0x10" becomes negative, base 16, magnitude 16, and so -16.
    Json integer(const std::string& raw) {
        std::string_view text = trimmed(raw);
        bool negative = false;
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            negative = text.front() == '-';
            text.remove_prefix(1);
        }
        int base = 10;
        // A bare "0x" stays decimal and is refused below, where parsing stops at the x.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        std::uint64_t magnitude = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
        // Digits must fill the whole text: "12a" stops early, and a second sign as in "--5" is no
        // digit.
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            fail(Kind::dataCorrupted, "\"" + raw + "\" is not an integer in range.");
        }
        // Returned unsigned, so that values above INT64_MAX keep their magnitude.
        if (!negative) {
            return magnitude;
        }
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) {
            fail(Kind::dataCorrupted, "\"" + raw + "\" is not an integer in range.");
        }
        // The magnitude of INT64_MIN is one more than INT64_MAX, so it cannot be formed as a
        // positive signed number and then negated.
        return magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                                      : -static_cast<std::int64_t>(magnitude);
    }

    Json real(const std::string& raw) {
        const auto number = number_text::parseFiniteDouble(trimmed(raw));
        if (!number) {
            fail(Kind::dataCorrupted, "\"" + raw + "\" is not a finite number.");
        }
        return *number;
    }

    std::unique_ptr<xmlTextReader, Free> reader_;
    DecodingError::CodingPath path_;
    // Empty until libxml2 reports something; next() relies on that to detect an error.
    std::string error_;
    int errorLine_ = 0;
};

} // namespace

Json decode(std::string_view bytes) {
    return Reader(bytes).document();
}

} // namespace quorvel::XMLPropertyList
