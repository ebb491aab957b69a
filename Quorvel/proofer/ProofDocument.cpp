/*
 * Turns a Proof value into the JSON text of the document and shortens paths for it. encode builds
 * one JSON tree from the bottom up: an overload of encoded for each structure, encodedList for the
 * vectors, and rawText for the words that stand for enumeration values. Text is checked only when
 * the finished tree is written out, so a bad string anywhere fails the whole encoding. The path
 * helpers are independent of the encoding; a caller applies them before storing a path in the
 * structures.
 */
#include "Quorvel/proofer/ProofDocument.hpp"

#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace quorvel::FontProofer {

namespace {

using json = nlohmann::json; // std::map underneath: members come out in ascending key order

// Without a value the key is not even touched: reading object[key] would already create a member
// holding null.
void putOptional(json& object, const char* key, const std::optional<std::string>& value) {
    if (value) {
        object[key] = *value;
    }
}

json encoded(const Fonts::FontProject& project) {
    // nlohmann reads a braced list as an object when each element is a pair that starts with a
    // text. Keys may stand here in whatever order, since the map sorts them.
    return {{"familyName", project.familyName},
            {"filePath", project.filePath},
            {"id", project.id},
            {"type", rawText(project.type)}};
}

json encoded(const Fonts::Style::FontProjectStyle& style) {
    return {{"active", style.active},
            {"id", style.id},
            {"project", style.project},
            {"styleName", style.styleName},
            {"type", rawText(style.type)}};
}

// The optional members are added one by one after the required one, so a style may hold a project
// style, a binary font's path, or both.
json encoded(const Fonts::Style& style) {
    json object = {{"active", style.active}};
    putOptional(object, "familyName", style.familyName);
    putOptional(object, "styleName", style.styleName);
    putOptional(object, "filePath", style.filePath);
    if (style.fontProjectStyle) {
        object["fontProjectStyle"] = encoded(*style.fontProjectStyle);
    }
    return object;
}

json encoded(const Section& section) {
    return {{"active", section.active},
            {"name", section.name},
            {"content", section.content},
            {"layout", rawText(section.layout)},
            {"design",
             {{"fontSize", section.design.fontSize}, {"styleArrangement", rawText(section.design.styleArrangement)}}}};
}

// Starts from an explicit array, so an empty vector is written as [] and not as null. Elements
// keep the vector's order.
template <class T> json encodedList(const std::vector<T>& values) {
    json list = json::array();
    for (const auto& value : values) {
        list.push_back(encoded(value));
    }
    return list;
}

} // namespace

std::string_view rawText(Fonts::FontProject::ProjectType) {
    return "GlyphsFormat3";
}

// Words of the file format: changing one changes what is written to documents, not just a label.
std::string_view rawText(Fonts::Style::FontProjectStyle::StyleType type) {
    return type == Fonts::Style::FontProjectStyle::StyleType::source ? "source" : "staticInstance";
}

std::string_view rawText(Section::Layout layout) {
    return layout == Section::Layout::simple ? "simple" : "styleComparison";
}

std::string_view rawText(Section::Design::StyleArrangement arrangement) {
    return arrangement == Section::Design::StyleArrangement::rows ? "rows" : "columns";
}

// Takes the tag that FontProoferOptions::arrangementTag returns.
Section::Design::StyleArrangement styleArrangement(long long tag) {
    return tag == 0 ? Section::Design::StyleArrangement::rows : Section::Design::StyleArrangement::columns;
}

std::string encode(const Proof& proof) {
    const json document = {
        {"info", {{"version", proof.info.version}}},
        {"fonts",
         {{"default", proof.fonts.defaultIndex},
          {"fontProjects", encodedList(proof.fonts.fontProjects)},
          {"styles", encodedList(proof.fonts.styles)}}},
        {"sections", encodedList(proof.sections)},
    };
    // The tree accepts any bytes as a text; dump is the step that finds invalid UTF-8. Its error
    // is passed on as std::invalid_argument, so callers need not know the JSON library.
    try {
        // nlohmann never escapes "/"; strict UTF-8 handling throws instead of writing a broken document.
        return document.dump(2, ' ', false, json::error_handler_t::strict);
    } catch (const json::type_error& error) {
        throw std::invalid_argument(std::string("the proof holds a text that is not UTF-8: ") + error.what());
    }
}

std::string abbreviatingWithTilde(std::string_view path, std::string_view home) {
    // A trailing slash would make the rest of the path start without one and fail the test below.
    // With "/home/ann/" trimmed, "/home/ann/a.proof" leaves "/a.proof" and becomes "~/a.proof". A
    // lone "/" is kept for the next check.
    while (home.size() > 1 && home.back() == '/') {
        home.remove_suffix(1);
    }
    if (home.empty() || home == "/" || !path.starts_with(home)) {
        return std::string(path);
    }
    const auto rest = path.substr(home.size());
    if (!rest.empty() && rest.front() != '/') {
        return std::string(path); // "/home/ann2" is not inside "/home/ann"
    }
    return "~" + std::string(rest);
}

// An unset HOME counts as an empty home, so the path comes back unchanged; a std::string_view must
// not be made from the null pointer.
std::string abbreviatingWithTilde(std::string_view path) {
    const char* home = std::getenv("HOME");
    return abbreviatingWithTilde(path, home ? std::string_view(home) : std::string_view());
}

} // namespace quorvel::FontProofer
