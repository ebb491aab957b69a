/*
 * Reads a UFO folder into a font, and works out the files that write the edited font back, reusing
 * the bytes read where the model did not change. open() fills a UFOSource that stays attached to
 * the font and remembers, beside each glif, the model value made from it. output() leaves that
 * record alone: it works on a copy, compares the font's layers with the remembered values,
 * rewrites what differs and returns the copy as the baseline of the new state. Layers are keyed by
 * UFO layer name, and the default layer's name doubles as the master's id in both directions.
 */
#include "host/ufo/UFOSource.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "foundation/DecodingError.hpp"
#include "foundation/UFOLayerContents.hpp"
#include "foundation/UFOMetaInfo.hpp"
#include "foundation/XMLPropertyList.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GlyphFileName.hpp"
#include "host/ufo/UFOWriting.hpp"

namespace quorvel::host::ufo {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;
using Value = plist::Value;

/// None when nothing is there; else the bytes of a regular file of bounded size, or FontFileError.
std::optional<std::string> readIfPresent(const fs::path& path) {
    // With an error code exists() returns false on a failure instead of throwing, so a path that
    // cannot be looked up counts as absent.
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return std::nullopt;
    }
    return readFontFileBytes(path);
}

Json decodePlist(const std::string& bytes, const fs::path& path) {
    try {
        return XMLPropertyList::decode(bytes);
    } catch (const DecodingError& error) {
        throw FontFileError(path.string() + " is not a valid XML property list: " + error.what());
    }
}

/// Whether a file or folder name from a UFO's own lists is one component: never "." or "..", no separator.
bool isOneComponent(const std::string& name) {
    // The backslash separates folders on Windows, and a zero byte would end the name early in a
    // system call. An empty name would lead to the folder itself.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// Has to run before a listed name is joined to a path. listedIn is the list that holds the name,
// so that the message points there.
void checkComponent(const std::string& name, const fs::path& listedIn) {
    if (!isOneComponent(name)) {
        throw FontFileError(listedIn.string() + " names \"" + name + "\", which is not a file name in the folder");
    }
}

// Converts recursively, and not without loss: once converted, a boolean looks like a text. The lib
// is therefore saved from the JSON that was read, not from the value made here.
Value plistValue(const Json& value) {
    switch (value.type()) {
    case Json::value_t::object: {
        std::vector<std::pair<Value::Key, Value>> entries;
        for (const auto& [key, element] : value.items()) {
            entries.emplace_back(Value::Key(key), plistValue(element));
        }
        return Value::dictionary(entries, Value::DictionaryOptions::breakElementsOntoLines);
    }
    case Json::value_t::array: {
        std::vector<Value> elements;
        for (const auto& element : value) {
            elements.push_back(plistValue(element));
        }
        return plist::makeList(elements);
    }
    case Json::value_t::string:
        return plist::makeString(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return plist::makeString(value.get<bool>() ? "1" : "0");
    case Json::value_t::number_integer:
        return Value::integer(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        // A text keeps the digits of values above the signed 64-bit range, such as
        // 18446744073709551615.
        return plist::makeString(std::to_string(value.get<std::uint64_t>()));
    case Json::value_t::number_float:
        return Value::number(value.get<double>()).value_or(plist::makeString("0"));
    case Json::value_t::binary:
        return Value::data(value.get_binary());
    default:
        return Value();
    }
}

// A missing key and a value of another type both give none, so a font info entry of the wrong type
// reads as absent. jsonText() does the same for texts.
std::optional<double> jsonNumber(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? std::optional(it->get<double>()) : std::nullopt;
}

std::optional<std::string> jsonText(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? std::optional(it->get<std::string>()) : std::nullopt;
}

/// The UFO layer that holds the background of the layer `name`, as Glyphs and glyphsLib name it: the default
/// layer's is "public.background", any other's its name with ".background".
std::string backgroundLayerName(const std::string& name, const std::string& defaultLayer) {
    return name == defaultLayer ? std::string("public.background") : name + ".background";
}

// One code point becomes a plain number, several an inline array: 65 alone gives 65, while 65 and
// 97 give an array of both.
Value unicodeValue(const std::vector<std::uint32_t>& codePoints) {
    if (codePoints.size() == 1) {
        return plist::makeNumber(codePoints.front());
    }
    std::vector<Value> numbers;
    for (auto codePoint : codePoints) {
        numbers.push_back(plist::makeNumber(codePoint));
    }
    return plist::makeInlineArray(std::move(numbers));
}

/// The font's dictionary (format 3) from font info, groups, kerning, features and lib.
Value fontDictionary(const Json& info, const std::string& masterId, const Json& groups, const Json& kerning,
                     const std::optional<std::string>& features, const std::optional<Json>& lib) {
    // What is built here is also the baseline that writeFontInfo() compares the edited font with.
    // A key added here that an edit may change needs its way back there, or the save refuses the
    // edit.
    Value font = plist::makeDictionary();
    plist::setValueForKey(font, ".formatVersion", plist::makeString("3"));
    if (auto family = jsonText(info, "familyName")) {
        plist::setValueForKey(font, "familyName", plist::makeString(*family));
    }
    if (auto copyright = jsonText(info, "copyright")) {
        plist::setValueForKey(font, "copyright", plist::makeString(*copyright));
    }
    if (auto designer = jsonText(info, "openTypeNameDesigner")) {
        plist::setValueForKey(font, "designer", plist::makeString(*designer));
    }
    plist::setValueForKey(font, "unitsPerEm", plist::makeNumber(jsonNumber(info, "unitsPerEm").value_or(1000)));
    for (const char* key : {"versionMajor", "versionMinor"}) {
        if (auto version = jsonNumber(info, key)) {
            plist::setValueForKey(font, key, plist::makeNumber(*version));
        }
    }
    // Types and values are matched by position, and writeFontInfo() reads the values back by the
    // same five positions, so this table and its metricKeys must change together. The baseline has
    // no font info key but still takes up a place, with an empty value.
    const std::pair<const char*, const char*> metrics[] = {{"ascender", "ascender"},
                                                           {"baseline", nullptr},
                                                           {"descender", "descender"},
                                                           {"cap height", "capHeight"},
                                                           {"x-height", "xHeight"}};
    std::vector<Value> metricTypes;
    std::vector<Value> metricValues;
    for (const auto& [type, key] : metrics) {
        metricTypes.push_back(Value::dictionary({{"type", plist::makeString(type)}}));
        Value value = Value::dictionary({});
        if (key) {
            if (auto position = jsonNumber(info, key)) {
                plist::setValueForKey(value, "pos", plist::makeNumber(*position));
            }
        }
        metricValues.push_back(value);
    }
    plist::setValueForKey(font, "metrics", plist::makeList(metricTypes));
    Value master = plist::makeDictionary();
    plist::setValueForKey(master, "id", plist::makeString(masterId));
    plist::setValueForKey(master, "metricValues", plist::makeList(metricValues));
    // A missing style name reads as Regular; writeFontInfo() knows this and does not add the name
    // to a file that had none.
    plist::setValueForKey(master, "name", plist::makeString(jsonText(info, "styleName").value_or("Regular")));
    plist::setValueForKey(font, "fontMaster", plist::makeList({master}));

    // Kerning groups become the glyphs' kerning keys; other groups are classes.
    std::vector<Value> classes;
    for (const auto& [name, members] : groups.items()) {
        // The test is on the shorter prefix, so names beginning with public.kern that are neither
        // kern1 nor kern2 groups are no classes either.
        if (name.starts_with("public.kern")) {
            continue;
        }
        // Members are joined by single spaces: A, B and C give the text "A B C". Members that are
        // not texts are passed over.
        std::string code;
        for (const auto& member : members) {
            if (member.is_string()) {
                code += (code.empty() ? "" : " ") + member.get<std::string>();
            }
        }
        classes.push_back(
            Value::dictionary({{"code", Value(std::string_view(code))}, {"name", plist::makeString(name)}}));
    }
    if (!classes.empty()) {
        plist::setValueForKey(font, "classes", plist::makeList(classes));
    }
    // Both prefixes are 13 characters long: public.kern1.O becomes @MMK_L_O and public.kern2.O
    // becomes @MMK_R_O. The name of a single glyph passes through unchanged.
    auto kerningName = [](const std::string& name) {
        if (name.starts_with("public.kern1.")) {
            return "@MMK_L_" + name.substr(13);
        }
        if (name.starts_with("public.kern2.")) {
            return "@MMK_R_" + name.substr(13);
        }
        return name;
    };
    if (kerning.is_object() && !kerning.empty()) {
        std::vector<std::pair<Value::Key, Value>> lefts;
        for (const auto& [left, pairs] : kerning.items()) {
            std::vector<std::pair<Value::Key, Value>> rights;
            // A left side whose value is no dictionary still gets an entry, without pairs. Amounts
            // that are not numbers are dropped.
            if (pairs.is_object()) {
                for (const auto& [right, amount] : pairs.items()) {
                    if (amount.is_number()) {
                        rights.emplace_back(Value::Key(kerningName(right)), plist::makeNumber(amount.get<double>()));
                    }
                }
            }
            lefts.emplace_back(Value::Key(kerningName(left)), Value::dictionary(rights));
        }
        plist::setValueForKey(font, "kerningLTR",
                              Value::dictionary({{Value::Key(masterId), Value::dictionary(lefts)}}));
    }
    // The feature text goes whole into one prefix. An empty features.fea still gives one, since
    // only a missing file is none.
    if (features) {
        plist::setValueForKey(font, "featurePrefixes",
                              plist::makeList({Value::dictionary({{"code", Value(std::string_view(*features))},
                                                                  {"name", plist::makeString("features.fea")}})}));
    }
    if (lib && lib->is_object() && !lib->empty()) {
        plist::setValueForKey(font, "userData", plistValue(*lib));
    }
    return font;
}

} // namespace

// Decided by the presence of metainfo.plist alone, without reading it. An error in looking it up
// gives false rather than an exception.
bool UFOSource::isUFO(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path / "metainfo.plist", ec);
}

std::shared_ptr<GSFont> UFOSource::open(const fs::path& path) {
    auto source = std::make_shared<UFOSource>();
    source->folder_ = path;
    // Remembers the bytes under the path relative to the UFO. output() hands them out again unless
    // it replaces them, and a file that was absent leaves no entry, so a save does not invent it.
    auto keep = [&](const std::string& relative) -> std::optional<std::string> {
        auto bytes = readIfPresent(path / relative);
        if (bytes) {
            source->keptFiles_[relative] = *bytes;
        }
        return bytes;
    };
    auto plistFile = [&](const std::string& relative) -> std::optional<Json> {
        auto bytes = keep(relative);
        return bytes ? std::optional(decodePlist(*bytes, path / relative)) : std::nullopt;
    };

    UFO::MetaInfo meta;
    try {
        meta = UFO::MetaInfo::decode(*plistFile("metainfo.plist"));
    } catch (const DecodingError& error) {
        throw FontFileError((path / "metainfo.plist").string() + ": " + error.what());
    }
    if (meta.formatVersion.major != 2 && meta.formatVersion.major != 3) {
        throw FontFileError(path.string() + " is a UFO of format " + std::to_string(meta.formatVersion.major) +
                            "; formats 2 and 3 can be read");
    }
    source->formatVersion_ = static_cast<int>(meta.formatVersion.major);
    const Json info = plistFile("fontinfo.plist").value_or(Json::object());
    const Json groups = plistFile("groups.plist").value_or(Json::object());
    source->info_ = info;
    source->groups_ = groups;
    const Json kerning = plistFile("kerning.plist").value_or(Json::object());
    // Stays optional, while font info, groups and kerning read as empty dictionaries when absent:
    // a font without a lib is not given one by a save.
    source->lib_ = plistFile("lib.plist");
    const auto features = keep("features.fea");
    // Checked before the loops below, which go through these values by key.
    if (!info.is_object() || !groups.is_object() || !kerning.is_object() ||
        (source->lib_ && !source->lib_->is_object())) {
        throw FontFileError(path.string() + ": font info, groups, kerning and lib must be dictionaries");
    }

    UFO::LayerContents layerContents;
    if (source->formatVersion_ >= 3) {
        auto list = plistFile("layercontents.plist");
        if (!list) {
            throw FontFileError((path / "layercontents.plist").string() + " is missing");
        }
        // Held apart from keptFiles_, whose copy is replaced when a save adds a layer. Once the
        // added layers are gone again, output() goes back to these bytes.
        source->layerListAsRead_ = source->keptFiles_.at("layercontents.plist");
        try {
            layerContents = UFO::LayerContents::decode(*list);
        } catch (const DecodingError& error) {
            throw FontFileError((path / "layercontents.plist").string() + ": " + error.what());
        }
        // A layer or folder listed twice would be read as one (the decoding keeps a name's last folder), and the
        // other's glyphs saved over or dropped from the list.
        std::set<std::string> layerNames;
        std::set<std::string> layerFolders;
        for (const auto& entry : *list) {
            const auto& name = entry.at(0).get_ref<const std::string&>();
            const auto& folder = entry.at(1).get_ref<const std::string&>();
            if (!layerNames.insert(name).second || !layerFolders.insert(folder).second) {
                throw FontFileError((path / "layercontents.plist").string() + " lists the layer \"" + name +
                                    "\" or the folder \"" + folder + "\" twice");
            }
        }
    } else {
        // Format 2 has no list of layers, only the one folder, so the list is made up here and the
        // rest works alike for both formats.
        layerContents.definitions = {{"public.default", "glyphs"}};
    }
    for (const auto& [name, folder] : layerContents.definitions) {
        checkComponent(folder, path / "layercontents.plist");
        Layer layer{name, folder, Json::object()};
        const std::string contentsPath = folder + "/contents.plist";
        auto contents = plistFile(contentsPath);
        if (!contents || !contents->is_object()) {
            throw FontFileError((path / contentsPath).string() + " is missing or not a dictionary");
        }
        // Remembered for its bytes only; nothing in it reaches the model.
        keep(folder + "/layerinfo.plist");
        for (const auto& [glyphName, file] : contents->items()) {
            if (!file.is_string()) {
                throw FontFileError((path / contentsPath).string() + ": the file of " + glyphName + " is not a text");
            }
            const std::string fileName = file.get<std::string>();
            checkComponent(fileName, path / contentsPath);
            const fs::path glifPath = path / folder / fileName;
            auto bytes = readIfPresent(glifPath);
            if (!bytes) {
                throw FontFileError(glifPath.string() + " is missing");
            }
            // The bytes allow an unchanged layer to be saved without passing through the writer.
            // The last member, the model's value to compare with, is filled in when the glyphs are
            // built below.
            GlyphFile glyphFile{fileName, *bytes, readGlif(*bytes, glifPath.string()), {}};
            source->glyphFiles_[{name, glyphName}] = std::move(glyphFile);
            layer.contents[glyphName] = fileName;
        }
        // The default layer is known by its folder, whatever its name or its place in the list.
        if (folder == "glyphs") {
            source->defaultLayer_ = name;
        }
        source->layers_.push_back(std::move(layer));
    }
    if (source->defaultLayer_.empty()) {
        throw FontFileError(path.string() + " has no default layer (no \"glyphs\" folder is listed)");
    }
    // The master takes the default layer's name as its id. Layers, kerning and backgrounds below
    // are all tied to it, and writeFontInfo() refuses a font whose master has another id.
    const std::string masterId = source->defaultLayer_;

    // Glyph order: the lib's, then the default layer's list, then glyphs found only in other layers.
    std::vector<std::string> order;
    std::set<std::string> placed;
    auto place = [&](const std::string& name) {
        // insert() tells whether the name is new, so the first place counts: a lib order of B, A
        // and a default layer listing A, B, C give B, A, C.
        if (placed.insert(name).second) {
            order.push_back(name);
        }
    };
    std::set<std::string> known;
    for (const auto& [key, file] : source->glyphFiles_) {
        known.insert(key.second);
    }
    if (source->lib_) {
        if (auto it = source->lib_->find("public.glyphOrder"); it != source->lib_->end() && it->is_array()) {
            for (const auto& name : *it) {
                // The lib may list names that have no glif here; they are passed over.
                if (name.is_string() && known.count(name.get<std::string>())) {
                    place(name.get<std::string>());
                }
            }
        }
    }
    for (const auto& layer : source->layers_) {
        if (layer.name == masterId) {
            for (const auto& [name, file] : layer.contents.items()) {
                place(name);
            }
        }
    }
    // The default layer is visited again, but its names are already placed, so only glyphs missing
    // from it are added.
    for (const auto& layer : source->layers_) {
        for (const auto& [name, file] : layer.contents.items()) {
            place(name);
        }
    }
    source->glyphOrder_ = order;

    // Kerning groups of each glyph: the first group (kern1) is its right side, the second its left. A member that
    // is no glyph of the font (a sparse master, a thinned UFO) has no sides; the save keeps it as listed.
    std::map<std::string, std::pair<std::string, std::string>> kerningGroups;
    for (const auto& [name, members] : groups.items()) {
        const bool first = name.starts_with("public.kern1.");
        if (!first && !name.starts_with("public.kern2.")) {
            continue;
        }
        for (const auto& member : members) {
            if (member.is_string() && placed.count(member.get<std::string>())) {
                // The pair holds the left group, then the right one. A member of public.kern1.O
                // gets O as second, a member of public.kern2.H gets H as first. When two groups of
                // one side list a glyph, the later one replaces the earlier.
                auto& sides = kerningGroups[member.get<std::string>()];
                (first ? sides.second : sides.first) = name.substr(13);
            }
        }
    }

    source->kerningGroups_ = kerningGroups;
    source->fontDictionary_ = fontDictionary(info, masterId, groups, kerning, features, source->lib_);
    // Built without glyphs. They are attached one at a time below, so that each glyph object can
    // be recorded with the name its files were read under.
    std::shared_ptr<GSFont> font(new GSFont(source->fontDictionary_, 3));
    font->storageKind_ = GSFont::StorageKind::ufo;
    font->readElements();
    for (const auto& name : order) {
        Value glyph = plist::makeDictionary();
        plist::setValueForKey(glyph, "glyphname", plist::makeString(name));
        if (auto it = kerningGroups.find(name); it != kerningGroups.end()) {
            if (!it->second.first.empty()) {
                plist::setValueForKey(glyph, "kernLeft", plist::makeString(it->second.first));
            }
            if (!it->second.second.empty()) {
                plist::setValueForKey(glyph, "kernRight", plist::makeString(it->second.second));
            }
        }
        std::vector<Value> layers;
        // UFO layers read as the background of another layer of this glyph, not as layers of their own.
        std::set<std::string> backgrounds;
        // Decided for each glyph: a layer is a background only where this glyph has a glif both in
        // it and in the layer it belongs to. Without that partner it stays a layer of its own.
        // Bold.background is thus folded into Bold only for glyphs that Bold holds.
        for (const auto& layer : source->layers_) {
            const std::string backgroundName = backgroundLayerName(layer.name, masterId);
            if (source->glyphFiles_.count({layer.name, name}) && source->glyphFiles_.count({backgroundName, name})) {
                backgrounds.insert(backgroundName);
            }
        }
        for (const auto& layer : source->layers_) {
            auto found = source->glyphFiles_.find({layer.name, name});
            if (found == source->glyphFiles_.end() || backgrounds.count(layer.name)) {
                continue;
            }
            Value value = found->second.glif.layer;
            // The keys added from here belong to the model, not to the glif. output() takes
            // layerId, associatedMasterId and name off again before a layer goes to the writer.
            plist::setValueForKey(value, "layerId", plist::makeString(layer.name));
            if (layer.name != masterId) {
                plist::setValueForKey(value, "associatedMasterId", plist::makeString(masterId));
                plist::setValueForKey(value, "name", plist::makeString(layer.name));
            } else if (!found->second.glif.unicodes.empty()) {
                // Only the default layer's code points reach the glyph. Those of other layers stay
                // in their glif records, and output() takes them from there.
                plist::setValueForKey(glyph, "unicode", unicodeValue(found->second.glif.unicodes));
            }
            // Recorded before the background is added, because the background has its own file and
            // output() compares the two separately.
            found->second.modelLayer = value;
            const std::string backgroundName = backgroundLayerName(layer.name, masterId);
            if (backgrounds.count(backgroundName)) {
                auto& backgroundFile = source->glyphFiles_.at({backgroundName, name});
                Value background = GSBackgroundLayer::backgroundDictionary(backgroundFile.glif.layer);
                // The same value that goes into the model, so that an untouched background later
                // compares equal and keeps its bytes.
                backgroundFile.modelLayer = background;
                plist::setValueForKey(value, "background", std::move(background));
            }
            layers.push_back(std::move(value));
        }
        plist::setValueForKey(glyph, "layers", plist::makeList(layers));
        auto object = GSGlyph::make(glyph, 3);
        object->setParent(font);
        // Keyed by the glyph object and not by its name, so a glyph that is renamed still finds
        // its files.
        source->glyphNames_[object] = name;
        font->glyphs_.push_back(std::move(object));
    }
    // Comes last, since source is given up here.
    font->ufoSource_ = std::move(source);
    return font;
}

namespace {

/// The files of a UFO's data and images folders: relative path and bytes. Links and special files are refused
/// rather than left behind or followed out of the font.
std::vector<std::pair<std::string, std::string>> filesBesideTheModel(const fs::path& ufo) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* folder : {"data", "images"}) {
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(ufo / folder, ec))) {
            continue;
        }
        fs::recursive_directory_iterator it(ufo / folder, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const auto status = it->symlink_status(ec);
            if (ec || fs::is_directory(status)) {
                continue;
            }
            if (!fs::is_regular_file(status)) {
                throw FontFileError("cannot copy " + it->path().string() +
                                    ": only regular files of a UFO's data and images folders are copied");
            }
            // The path is relative to the UFO and uses forward slashes on each platform, like the
            // other paths in the output.
            files.emplace_back(it->path().lexically_relative(ufo).generic_string(), readFontFileBytes(it->path()));
        }
        // A failed step ends the loop just as the last entry does; ec tells the two apart.
        if (ec) {
            throw FontFileError("cannot read " + (ufo / folder).string() + ": " + ec.message());
        }
    }
    return files;
}

/// A regular file or a link, which a save replaces or removes; never a folder or a special file.
bool isFileOrLink(const fs::path& path) {
    std::error_code ec;
    // Looks at the link itself and not at its target, so a link counts even when the target is
    // gone.
    const auto status = fs::symlink_status(path, ec);
    return fs::is_regular_file(status) || fs::is_symlink(status);
}

/// A number of font info, written as the file wrote it before (a real stays a real).
Json infoNumber(const Json* previous, double value) {
    // A whole value becomes an integer unless the entry was a real: 750 replacing 700 is written
    // as 750, but replacing 700.5 it stays a real. The bound lies just under 2 to the power of 53,
    // up to which a double holds whole numbers exactly, and keeps the cast in range.
    if ((!previous || !previous->is_number_float()) && value == std::floor(value) && std::fabs(value) < 9e15) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

} // namespace

// Goes by what is on disk and not by a font: the known files at the top, the lists and listed
// glifs of each glyph folder, and what lies in data and images. Other files in the folder are not
// named.
std::vector<std::string> UFOSource::filesOfUFO(const fs::path& folder) {
    std::vector<std::string> files;
    for (const char* name : {"metainfo.plist", "fontinfo.plist", "groups.plist", "kerning.plist", "lib.plist",
                             "features.fea", "layercontents.plist"}) {
        if (isFileOrLink(folder / name)) {
            files.emplace_back(name);
        }
    }
    std::error_code ec;
    // Reads ec when called, so the message carries the latest error.
    auto fail = [&](const fs::path& path) {
        throw FontFileError("cannot read " + path.string() + ": " + ec.message());
    };
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The entry's own status is used, so a link to a folder is not entered.
        if (!fs::is_directory(it->symlink_status(ec))) {
            continue;
        }
        // Chosen by the folder's name and not through layercontents.plist, so a glyph folder that
        // the list leaves out is covered as well.
        if (name == "glyphs" || name.starts_with("glyphs.")) {
            for (const char* list : {"contents.plist", "layerinfo.plist"}) {
                if (isFileOrLink(it->path() / list)) {
                    files.push_back(name + "/" + list);
                }
            }
            const auto listed = listedGlyphFiles(folder, name);
            files.insert(files.end(), listed.begin(), listed.end());
        } else if (name == "data" || name == "images") {
            fs::recursive_directory_iterator inner(it->path(), ec);
            for (; !ec && inner != fs::recursive_directory_iterator(); inner.increment(ec)) {
                if (isFileOrLink(inner->path())) {
                    files.push_back(inner->path().lexically_relative(folder).generic_string());
                }
            }
        }
        // Has to be checked before the loop advances, because the next step uses the same error
        // code and would overwrite it.
        if (ec) {
            fail(it->path());
        }
    }
    if (ec) {
        fail(folder);
    }
    return files;
}

std::vector<std::string> UFOSource::listedGlyphFiles(const fs::path& folder, const std::string& glyphFolder) {
    std::vector<std::string> files;
    Json contents;
    // Unlike open(), a missing, unreadable or malformed list is no error here: the folder then
    // simply has no listed files, and the caller can go on.
    try {
        const auto bytes = readIfPresent(folder / glyphFolder / "contents.plist");
        if (!bytes) {
            return files;
        }
        contents = XMLPropertyList::decode(*bytes);
    } catch (const FontFileError&) {
        return files;
    } catch (const DecodingError&) {
        return files;
    }
    if (!contents.is_object()) {
        return files;
    }
    for (const auto& file : contents) {
        // A file of the folder itself, never its lists nor a path out of it.
        const std::string* name = file.is_string() ? &file.get_ref<const std::string&>() : nullptr;
        if (!name || !isOneComponent(*name) || *name == "contents.plist" || *name == "layerinfo.plist") {
            continue;
        }
        if (isFileOrLink(folder / glyphFolder / *name)) {
            files.push_back(glyphFolder + "/" + *name);
        }
    }
    return files;
}

// next starts out as a copy of this source, so whatever is not set here stays as it was. An edit
// that font info cannot express throws instead of being lost in the save.
void UFOSource::writeFontInfo(const GSFont& font, UFOSource& next) const {
    const Value& now = font.propertyList();
    // Nothing was edited, so fontinfo.plist keeps its bytes.
    if (now == fontDictionary_) {
        return;
    }
    Json info = info_;
    // A key that is gone from the model is removed from the font info too; setNumber does the
    // same.
    auto setText = [&](const char* infoKey, const char* key) {
        if (auto text = plist::textForKey(now, key)) {
            info[infoKey] = *text;
        } else {
            info.erase(infoKey);
        }
    };
    auto setNumber = [&](const char* infoKey, std::optional<double> value) {
        if (value) {
            auto previous = info.find(infoKey);
            info[infoKey] = infoNumber(previous == info.end() ? nullptr : &*previous, *value);
        } else {
            info.erase(infoKey);
        }
    };
    // Font info keys and the model's keys they are.
    std::set<std::string> handled = {"familyName",   "copyright",    "designer",  "unitsPerEm",
                                     "versionMajor", "versionMinor", "fontMaster"};
    // Keys of both states are gathered, so that a key added and a key removed by an edit are both
    // looked at.
    std::set<std::string> keys;
    for (const Value* dictionary : {&now, &fontDictionary_}) {
        for (const auto& entry : dictionary->entries()) {
            keys.insert(std::string(entry.key.text()));
        }
    }
    for (const auto& key : keys) {
        const Value* before = fontDictionary_.find(key);
        const Value* after = now.find(key);
        // With one side missing the pointers differ, so an added or removed key counts as edited.
        const bool same = before && after ? before->valueEquals(*after) : before == after;
        if (!same && !handled.count(key)) {
            throw FontFileError("the font's " + key + " was edited, and a UFO cannot be written with it yet");
        }
    }
    setText("familyName", "familyName");
    setText("copyright", "copyright");
    setText("openTypeNameDesigner", "designer");
    for (const char* key : {"unitsPerEm", "versionMajor", "versionMinor"}) {
        setNumber(key, plist::numberForKey(now, key));
    }
    const auto masters = plist::elementsForKey(now, "fontMaster");
    if (masters.size() != 1) {
        throw FontFileError("a UFO holds one master; the font has " + std::to_string(masters.size()));
    }
    const Value& master = masters.front();
    // An optional is compared with a text here, so a master without an id is refused too.
    if (plist::textForKey(master, "id") != defaultLayer_) {
        throw FontFileError("the master's id was edited, and a UFO cannot be written with it");
    }
    // Regular is also what open() fills in for a missing style name. It is written only when the
    // file had the key; any other name adds the key.
    if (auto name = plist::textForKey(master, "name"); name && (info.contains("styleName") || *name != "Regular")) {
        info["styleName"] = *name;
    }
    const auto values = plist::elementsForKey(master, "metricValues");
    // The order of the metrics table in fontDictionary(); the empty place is the baseline.
    const char* metricKeys[] = {"ascender", nullptr, "descender", "capHeight", "xHeight"};
    for (std::size_t i = 0; i < std::size(metricKeys); ++i) {
        if (metricKeys[i]) {
            // A metric without a value or a position is removed from the font info.
            setNumber(metricKeys[i], i < values.size() ? plist::numberForKey(values[i], "pos") : std::nullopt);
        }
    }
    // Set even if the font info comes out equal below, so that the next save compares with the
    // font as it is now.
    next.fontDictionary_ = now;
    if (info != info_) {
        next.info_ = info;
        const auto asRead = keptFiles_.find("fontinfo.plist");
        next.keptFiles_["fontinfo.plist"] =
            xmlPropertyList(info, asRead != keptFiles_.end() ? asRead->second : std::string());
    }
}

void UFOSource::writeKerningGroups(const GSFont& font, UFOSource& next) const {
    // Has the form of kerningGroups_: left group, then right group, by glyph name. Glyphs in no
    // group are left out, as open() leaves them out; entries for them would make the comparison
    // below fail each time.
    std::map<std::string, std::pair<std::string, std::string>> now;
    for (const auto& glyph : font.glyphs()) {
        const auto& value = glyph->propertyList();
        auto left = plist::textForKey(value, "kernLeft").value_or("");
        auto right = plist::textForKey(value, "kernRight").value_or("");
        if (!left.empty() || !right.empty()) {
            now[glyph->name().value_or("")] = {left, right};
        }
    }
    if (now == kerningGroups_) {
        return;
    }
    // Members that are (or were) glyphs of the font follow the glyphs; other members stay as listed.
    std::set<std::string> glyphNames;
    for (const auto& glyph : font.glyphs()) {
        glyphNames.insert(glyph->name().value_or(""));
    }
    // Rebuilt in steps: first the groups as listed, without the members that left them, then new
    // members added at the end. Groups and members that did not change thus keep their order.
    Json groups = Json::object();
    for (const auto& [name, members] : groups_.items()) {
        const bool first = name.starts_with("public.kern1.");
        if (!first && !name.starts_with("public.kern2.")) {
            groups[name] = members;
            continue;
        }
        const std::string group = name.substr(13);
        Json kept = Json::array();
        for (const auto& member : members) {
            // kerningGroups_ names the grouped glyphs of the last state, so a member whose glyph
            // was deleted since is told from one that never was a glyph. The former goes on to the
            // test below, which drops it; the latter is kept.
            if (!member.is_string() ||
                (!glyphNames.count(member.get<std::string>()) && !kerningGroups_.count(member.get<std::string>()))) {
                kept.push_back(member);
                continue;
            }
            auto it = now.find(member.get<std::string>());
            // The member stays only while its glyph names this very group on this side, kern1
            // being the right side.
            if (it != now.end() && (first ? it->second.second : it->second.first) == group) {
                kept.push_back(member);
            }
        }
        groups[name] = kept;
    }
    for (const auto& glyph : font.glyphs()) {
        const std::string name = glyph->name().value_or("");
        auto it = now.find(name);
        if (it == now.end()) {
            continue;
        }
        // Crossed over as in open(): a glyph with left group H and right group O belongs in
        // public.kern2.H and public.kern1.O.
        for (const auto& [prefix, group] :
             {std::pair{"public.kern2.", it->second.first}, std::pair{"public.kern1.", it->second.second}}) {
            if (group.empty()) {
                continue;
            }
            Json& members = groups[prefix + group];
            // operator[] adds a null entry for a group that was not listed; it becomes a list
            // here.
            if (members.is_null()) {
                members = Json::array();
            }
            // Members kept above are already there and must not be listed twice.
            if (std::find(members.begin(), members.end(), Json(name)) == members.end()) {
                members.push_back(name);
            }
        }
    }
    for (auto it = groups.begin(); it != groups.end();) {
        const bool kerningGroup = it.key().starts_with("public.kern");
        // A kerning group that was listed before stays even when it has lost its last member.
        it = kerningGroup && it.value().empty() && !groups_.contains(it.key()) ? groups.erase(it) : std::next(it);
    }
    next.kerningGroups_ = now;
    if (groups != groups_) {
        next.groups_ = groups;
        next.keptFiles_["groups.plist"] = xmlPropertyList(groups);
    }
}

// Writes nothing to disk: the result names the files with their bytes, the files that are no
// longer needed, and the source that describes the new state. Since this source is not changed, an
// exception on the way leaves it usable for another try.
UFOSource::Output UFOSource::output(const GSFont& font, const fs::path& folder) const {
    auto next = std::make_shared<UFOSource>(*this);
    next->folder_ = folder;
    // Font info, groups, lib and kept bytes carry over from the copy. Glyph files and names are
    // collected anew from the font's glyphs, so a deleted glyph drops out by itself.
    next->glyphFiles_.clear();
    next->glyphNames_.clear();
    // The names that glyphs of the font had: a new glyph under one of them gets nothing of that glyph's files.
    std::set<std::string> namesOfKnownGlyphs;
    for (const auto& glyph : font.glyphs()) {
        if (auto known = glyphNames_.find(glyph); known != glyphNames_.end()) {
            namesOfKnownGlyphs.insert(known->second);
        }
    }
    // The name a glyph's files were read under, if it has any.
    auto nameReadOf = [&](const std::shared_ptr<GSGlyph>& glyph) -> std::optional<std::string> {
        if (auto known = glyphNames_.find(glyph); known != glyphNames_.end()) {
            return known->second;
        }
        // A glyph object this source does not know may take over the files under its name, unless
        // a known glyph had that name. If A was renamed to B and a new A was made, the new A gets
        // none of the old files.
        const std::string name = glyph->name().value_or("");
        return namesOfKnownGlyphs.count(name) ? std::nullopt : std::optional(name);
    };
    // Names whose files stay with their glyph; the files of the other names are free for a glyph taking the name.
    std::set<std::string> keptNames;
    for (const auto& glyph : font.glyphs()) {
        // A renamed glyph is not entered under either name, which leaves its old file free.
        if (auto nameRead = nameReadOf(glyph); nameRead && nameRead == glyph->name()) {
            keptNames.insert(*nameRead);
        }
    }
    for (auto& layer : next->layers_) {
        // Filled again glyph by glyph below; the layers keep their order, names and folders.
        layer.contents = Json::object();
    }
    // A new file (a restored glyph, a backup layer) writes whole numbers as most of the font's files do, so a
    // glyph restored from an older version gets that version's bytes back.
    std::ptrdiff_t filesWithFractions = 0;
    for (const auto& [key, file] : glyphFiles_) {
        // A running balance: three files with fractions and two without give 1, so new files write
        // 600.0. A tie gives 0, and new files then write 600.
        filesWithFractions += file.glif.wholeNumbersWithFraction ? 1 : -1;
    }
    const bool newFilesWriteFractions = filesWithFractions > 0;
    Output output;
    std::map<std::string, std::set<std::string>> takenFiles;   // per folder, as fileNameCaseKey gives them
    std::map<std::string, std::set<std::string>> writtenFiles; // per folder, as written
    // Finds the layer or adds one. Adding may move the others in memory, so a reference from an
    // earlier call must not be used after another call.
    auto layerFor = [&](const std::string& name) -> Layer& {
        for (auto& layer : next->layers_) {
            if (layer.name == name) {
                return layer;
            }
        }
        if (formatVersion_ < 3) {
            throw FontFileError("a UFO of format 2 holds one layer; \"" + name + "\" cannot be written");
        }
        std::set<std::string> folders;
        for (const auto& layer : next->layers_) {
            // Folders are compared by case key, so that the new one does not differ from another
            // in case alone.
            folders.insert(fileNameCaseKey(layer.folder));
        }
        // The last value marks the layer as made by a save; such a layer is dropped again once no
        // glyph uses it.
        next->layers_.push_back({name, fileNameForName(name, folders, "glyphs.", ""), Json::object(), true});
        return next->layers_.back();
    };

    std::vector<std::string> order;
    for (const auto& glyph : font.glyphs()) {
        const std::string glyphName = glyph->name().value_or("");
        if (glyphName.empty()) {
            throw FontFileError("a glyph without a name cannot be written to a UFO");
        }
        order.push_back(glyphName);
        next->glyphNames_[glyph] = glyphName;
        const std::optional<std::string> nameRead = nameReadOf(glyph);
        std::set<std::string> layersOfGlyph;
        // The glyph's layers, each with its UFO layer name, and their backgrounds, which a glif has no room for:
        // each goes to a UFO layer of its own, as Glyphs writes them.
        std::vector<std::pair<std::string, Value>> parts;
        auto isKnown = [&](const std::string& name) {
            return std::any_of(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.name == name; });
        };
        std::set<std::string> namesTaken;
        // Names of UFO layers this glyph already uses are reserved first, so that a backup coming
        // earlier in the list cannot take one of them.
        for (const auto& layer : glyph->layers()) {
            if (isKnown(layer->layerId())) {
                namesTaken.insert(layer->layerId());
            }
        }
        for (const auto& layer : glyph->layers()) {
            // Layers keyed by UFO layer name; a master layer from elsewhere goes to the default layer.
            std::string layerName = layer->layerId();
            if (!isKnown(layerName) && layer->isMasterLayer()) {
                layerName = defaultLayer_;
            } else if (!isKnown(layerName)) {
                // Two backups of a glyph may share their name (two restores within a minute); a UFO keys its
                // layers by name, so the later one takes a numbered one.
                const std::string name = layer->name().value_or(layerName);
                layerName = name;
                // Two layers both called Old become Old and Old #1.
                for (int number = 1; namesTaken.count(layerName); ++number) {
                    layerName = name + " #" + std::to_string(number);
                }
                namesTaken.insert(layerName);
            }
            // Each file is compared with the model it was written from without the other's part.
            Value model = layer->propertyList();
            const Value* background = model.find("background");
            const std::string backgroundName = backgroundLayerName(layerName, defaultLayer_);
            const bool backgroundRead = nameRead && glyphFiles_.count({backgroundName, *nameRead});
            std::optional<Value> backgroundModel;
            // An empty background counts only if a file was read for it: emptying a background
            // then rewrites that file, while one that never held anything makes none.
            if (background && background->isDictionary() && (background->count() > 0 || backgroundRead)) {
                backgroundModel = *background;
            }
            // background points into model, so its value had to be copied out before this.
            model.remove("background");
            parts.emplace_back(layerName, std::move(model));
            if (backgroundModel) {
                parts.emplace_back(backgroundName, std::move(*backgroundModel));
            }
        }
        for (const auto& part : parts) {
            // Plain names, not a structured binding: the lambdas below capture them.
            const std::string& layerName = part.first;
            const Value& model = part.second;
            // A UFO layer holds one glif for each glyph, so a second layer of the same name has
            // nowhere to go. That can happen when two master layers from elsewhere both land in
            // the default layer.
            if (!layersOfGlyph.insert(layerName).second) {
                throw FontFileError("glyph " + glyphName + " has two layers for the UFO layer \"" + layerName + "\"");
            }
            Layer& target = layerFor(layerName);
            const bool isDefault = layerName == defaultLayer_;
            // Looked up under the name the files were read with, so a renamed glyph is compared
            // with its own earlier state.
            const auto previous = nameRead ? glyphFiles_.find({layerName, *nameRead}) : glyphFiles_.end();
            std::vector<std::uint32_t> unicodes;
            // The default layer takes its code points from the glyph, as hexadecimal texts: 0041
            // gives 65. Other layers keep the ones they were read with.
            if (isDefault) {
                for (const auto& text : glyph->unicodes().value_or(std::vector<std::string>{})) {
                    unicodes.push_back(static_cast<std::uint32_t>(std::stoul(text, nullptr, 16)));
                }
            } else if (previous != glyphFiles_.end()) {
                unicodes = previous->second.glif.unicodes;
            }
            GlyphFile file;
            if (previous != glyphFiles_.end() && previous->second.modelLayer == model &&
                previous->second.glif.unicodes == unicodes && previous->second.glif.name == glyphName) {
                // Nothing changed, so the old record is taken whole, with its bytes and its file
                // name. The glyph's name is part of the test because the glif holds it.
                file = previous->second;
            } else {
                // Starting from the glif as read keeps what the model does not hold: the elements
                // kept as written, the minor version and the way of writing numbers.
                file.glif = previous != glyphFiles_.end() ? previous->second.glif : Glif{};
                if (previous == glyphFiles_.end()) {
                    file.glif.format = formatVersion_ >= 3 ? "2" : "1";
                    file.glif.wholeNumbersWithFraction = newFilesWriteFractions;
                }
                file.glif.name = glyphName;
                file.glif.unicodes = unicodes;
                Value content = model;
                // The model's own keys, which open() added; a glif has no use for them.
                for (const char* key : {"layerId", "associatedMasterId", "name"}) {
                    content.remove(key);
                }
                file.glif.layer = content;
                // Recorded with those keys, as the next save compares with the layer in this form.
                file.modelLayer = model;
                file.bytes = writeGlif(file.glif);
                // A renamed glyph moves to a file of its new name.
                if (previous != glyphFiles_.end() && nameRead == glyphName) {
                    // Otherwise the file name stays empty, which is the sign to choose one below.
                    file.file = previous->second.file;
                }
            }
            // A file that contents.plist listed for two glyphs is kept by the first; the other moves to a new
            // one rather than write over it.
            if (!file.file.empty() && !writtenFiles[target.folder].insert(file.file).second) {
                file.file.clear();
            }
            if (file.file.empty()) {
                // A new file: not a file written in this save, nor one a glyph keeps. A file given up in this save
                // may be taken under exactly its name (written over, not removed); a name differing from it only
                // in case would be removed with it on a disk that ignores case, so takes a file of its own.
                std::set<std::string> taken = takenFiles[target.folder];
                std::set<std::string> kept = taken;
                // All three sets hold case keys. taken has the files of this save and every old
                // file of the layer, kept has the files of this save and the old files whose glyph
                // keeps its name, and givenUp has the remaining old files.
                std::set<std::string> givenUp;
                for (const auto& [key, old] : glyphFiles_) {
                    if (key.first == layerName) {
                        taken.insert(fileNameCaseKey(old.file));
                        (keptNames.count(key.second) ? kept : givenUp).insert(fileNameCaseKey(old.file));
                    }
                }
                // The first try passes over the given-up files. If it lands on one, the name is
                // used only when no old file of the layer spells it in another case; otherwise a
                // second try avoids all old files. Two glyphs that swap names can thus swap files.
                file.file = fileNameForName(glyphName, kept, "", ".glif");
                const std::string key = fileNameCaseKey(file.file);
                const bool free =
                    givenUp.count(key) && std::none_of(glyphFiles_.begin(), glyphFiles_.end(), [&](const auto& entry) {
                        return entry.first.first == layerName && entry.second.file != file.file &&
                               fileNameCaseKey(entry.second.file) == key;
                    });
                if (!free) {
                    file.file = fileNameForName(glyphName, taken, "", ".glif");
                }
                writtenFiles[target.folder].insert(file.file);
            }
            // Done for reused files as well, so that a glyph coming later cannot choose the same
            // name.
            takenFiles[target.folder].insert(fileNameCaseKey(file.file));
            target.contents[glyphName] = file.file;
            // Unchanged files are handed out too, so the output holds all the glifs, which a save
            // to another folder needs.
            output.files.emplace_back(target.folder + "/" + file.file, file.bytes);
            next->glyphFiles_[{layerName, glyphName}] = std::move(file);
        }
    }

    // A layer a save made goes once no glyph has it: the font's files are again those before it came.
    for (auto layer = next->layers_.begin(); layer != next->layers_.end();) {
        // Removing the list from the copy makes it turn up among the stale files below. A layer
        // that was read from the UFO stays, even when it is empty.
        if (layer->madeBySave && layer->contents.empty()) {
            next->keptFiles_.erase(layer->folder + "/contents.plist");
            layer = next->layers_.erase(layer);
        } else {
            ++layer;
        }
    }

    // Lists: kept as read while they say the same.
    for (auto& layer : next->layers_) {
        const std::string relative = layer.folder + "/contents.plist";
        auto before =
            std::find_if(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.name == layer.name; });
        // Compared as sorted maps, because the font's glyph order may differ from the order of the
        // list. If the same names have the same files, the list keeps its own order and bytes;
        // otherwise it is written anew, sorted by name.
        std::map<std::string, std::string> now;
        for (const auto& [name, file] : layer.contents.items()) {
            now[name] = file.get<std::string>();
        }
        std::map<std::string, std::string> then;
        if (before != layers_.end()) {
            for (const auto& [name, file] : before->contents.items()) {
                then[name] = file.get<std::string>();
            }
        }
        if (before != layers_.end() && now == then && keptFiles_.count(relative)) {
            layer.contents = before->contents;
        } else {
            Json sorted = Json::object();
            for (const auto& [name, file] : now) {
                sorted[name] = file;
            }
            layer.contents = sorted;
            next->keptFiles_[relative] = xmlPropertyList(sorted);
        }
    }
    auto layerList = [](const std::vector<Layer>& layers) {
        Json list = Json::array();
        for (const auto& layer : layers) {
            list.push_back(Json::array({layer.name, layer.folder}));
        }
        return list;
    };
    const Json layerListNow = layerList(next->layers_);
    if (layerListNow != layerList(layers_)) {
        // Layers that were read are not removed, so without one made by a save the list is again
        // what it was on reading. In format 2 the layers cannot change, so no layercontents.plist
        // appears.
        const bool asRead = std::none_of(next->layers_.begin(), next->layers_.end(),
                                         [](const Layer& layer) { return layer.madeBySave; });
        next->keptFiles_["layercontents.plist"] =
            asRead && layerListAsRead_ ? *layerListAsRead_ : xmlPropertyList(layerListNow);
    }
    // Only a lib that already has a glyph order gets a new one.
    if (order != glyphOrder_ && lib_ && lib_->contains("public.glyphOrder")) {
        Json lib = *lib_;
        lib["public.glyphOrder"] = order;
        next->lib_ = lib;
        // Only the order's list is rewritten: other tools' values keep their bytes, and the types that reading
        // does not tell apart (a date reads as a text).
        const auto asRead = keptFiles_.find("lib.plist");
        std::optional<std::string> text;
        if (asRead != keptFiles_.end()) {
            text = replacingTopLevelValue(asRead->second, "public.glyphOrder", lib["public.glyphOrder"]);
            try {
                // The edited text is used only if it decodes to exactly the lib that is meant; if
                // not, the whole lib is written anew.
                if (text && XMLPropertyList::decode(*text) != lib) {
                    text.reset();
                }
            } catch (const DecodingError&) {
                text.reset();
            }
        }
        next->keptFiles_["lib.plist"] =
            text ? *text : xmlPropertyList(lib, asRead != keptFiles_.end() ? asRead->second : std::string());
    }
    next->glyphOrder_ = order;

    // Both may replace entries in the copy's kept files, so they must run before those are handed
    // out below.
    writeFontInfo(font, *next);
    writeKerningGroups(font, *next);
    for (const auto& [relative, bytes] : next->keptFiles_) {
        output.files.emplace_back(relative, bytes);
    }
    std::error_code ec;
    // equivalent() gives false for a folder that does not exist yet, so a new folder counts as
    // another one. The files of data and images are then copied along, since the model does not
    // hold them.
    if (!folder_.empty() && !fs::equivalent(folder, folder_, ec)) {
        output.toAnotherFolder = true;
        for (auto& file : filesBesideTheModel(folder_)) {
            output.files.push_back(std::move(file));
        }
    }
    // Kept files that the new state no longer has, such as the list of a layer that was dropped.
    for (const auto& [relative, bytes] : keptFiles_) {
        if (!next->keptFiles_.count(relative)) {
            output.stale.push_back(relative);
        }
    }
    for (const auto& entry : glyphFiles_) {
        // Plain names, not a structured binding: the lambda captures them, which clang 14 refuses for bindings.
        const auto& key = entry.first;
        const auto& file = entry.second;
        // The layer is found without a check because glif records exist only for listed layers:
        // layerFor() adds a layer before a file goes into it, and only layers without glyphs are
        // dropped.
        auto layer = std::find_if(layers_.begin(), layers_.end(), [&](const Layer& l) { return l.name == key.first; });
        const std::string relative = layer->folder + "/" + file.file;
        // Decided by path and not by glyph: a file that one glyph gave up may have been taken by
        // another in this save, and must then not be reported as stale.
        const bool written = std::any_of(output.files.begin(), output.files.end(),
                                         [&](const auto& entry) { return entry.first == relative; });
        if (!written) {
            output.stale.push_back(relative);
        }
    }
    // Folders from before and after the save, so that the folder of a layer dropped just now is
    // included.
    std::set<std::string> glyphFolders;
    for (const auto& layer : layers_) {
        glyphFolders.insert(layer.folder);
    }
    for (const auto& layer : next->layers_) {
        glyphFolders.insert(layer.folder);
    }
    output.glyphFolders.assign(glyphFolders.begin(), glyphFolders.end());
    // Describes the font as these files hold it, so a later save that starts from it finds only
    // newer edits.
    output.baseline = std::move(next);
    return output;
}

} // namespace quorvel::host::ufo
