/*
 * Builds a font summary either from a parsed property list or from its JSON coded form, and writes
 * that coded form back out. Reading a property list settles the format version first, because the
 * naming of masters depends on it, then reads axes, metrics and masters with one helper each. A
 * section that is absent or not an array stays empty as an optional, while a malformed axis,
 * master or axis value throws `Error` and abandons the whole summary. Decoding reports its
 * failures as `DecodingError` instead. Both paths add masters through `insertOrAssign`, so
 * repeated identifiers collapse in the same way.
 */
#include "glyphs-format/FontInfoSummary.hpp"

#include <nlohmann/json.hpp>

#include "foundation/DecodingError.hpp"
#include "foundation/JSONInteger.hpp"

#include "glyphs-format/NumberText.hpp"

namespace quorvel {

using namespace std::string_view_literals;

// Takes the parts as they are, without checks; `decodedUnchecked` ends here once it has validated
// its input.
FontInfoSummary::FontInfoSummary(std::uint8_t formatVersion, std::optional<std::vector<Axis>> axes,
                                 std::optional<std::vector<Metric>> metrics, std::optional<Masters> masters)
    : formatVersion_(formatVersion), axes_(std::move(axes)), metrics_(std::move(metrics)),
      masters_(std::move(masters)) {}

// MARK: Masters

FontInfoSummary::Masters::Masters(std::initializer_list<Entry> entries) {
    // Going through `insertOrAssign` gives a list with repeats the usual rule: {a, X}, {b, Y}, {a,
    // Z} becomes a with Z, then b with Y.
    for (const auto& [id, master] : entries) {
        insertOrAssign(id, master);
    }
}

// `positions_` maps each identifier to its index in `entries_`, so the two must change together.
// Entries are not removed or reordered here, which keeps the stored indexes valid.
void FontInfoSummary::Masters::insertOrAssign(std::string id, Master master) {
    if (auto found = positions_.find(id); found != positions_.end()) {
        entries_[found->second].second = std::move(master);
        return;
    }
    // The index is taken before `entries_` grows, so it is that of the entry about to be appended.
    // The identifier is copied here because the next line moves it away.
    positions_.emplace(id, entries_.size());
    entries_.emplace_back(std::move(id), std::move(master));
}

// The result points into `entries_`: inserting a new identifier may reallocate the vector and
// leave the pointer dangling.
const FontInfoSummary::Master* FontInfoSummary::Masters::find(std::string_view id) const {
    // Few masters: a scan beats hashing a temporary string.
    for (const auto& [key, master] : entries_) {
        if (key == id) {
            return &master;
        }
    }
    return nullptr;
}

// MARK: Errors

FontInfoSummary::Error FontInfoSummary::Error::nonStringAxisValue(PropertyList value) {
    Error error(Kind::nonStringAxisValue);
    error.value_ = std::move(value);
    return error;
}

FontInfoSummary::Error FontInfoSummary::Error::nonDoubleAxisValue(std::string text) {
    Error error(Kind::nonDoubleAxisValue);
    error.text_ = std::move(text);
    return error;
}

// Returns string literals, so nothing is allocated and the pointer outlives the error. The
// offending value or text is not part of the message; callers get it from `value()` or `text()`.
const char* FontInfoSummary::Error::what() const noexcept {
    switch (kind_) {
    case Kind::nonStringAxisValue:
        return "FontInfoSummary.Error.nonStringAxisValue";
    case Kind::nonDoubleAxisValue:
        return "FontInfoSummary.Error.nonDoubleAxisValue";
    case Kind::nonDictionaryTopLevel:
        return "FontInfoSummary.Error.nonDictionaryTopLevel";
    case Kind::missingFormatVersion:
        return "FontInfoSummary.Error.missingFormatVersion";
    case Kind::unexpectedAxisFormat:
        return "FontInfoSummary.Error.unexpectedAxisFormat";
    case Kind::missingAxisTag:
        return "FontInfoSummary.Error.missingAxisTag";
    case Kind::unexpectedMasterFormat:
        return "FontInfoSummary.Error.unexpectedMasterFormat";
    case Kind::missingMasterId:
        return "FontInfoSummary.Error.missingMasterId";
    case Kind::missingMasterName:
        return "FontInfoSummary.Error.missingMasterName";
    }
    return "FontInfoSummary.Error";
}

// MARK: Reading a font

namespace {

using Kind = FontInfoSummary::Error::Kind;

// 255 is the largest value a `std::uint8_t` holds, the type the parsed number is narrowed to.
std::optional<std::uint8_t> formatVersionOf(std::string_view text) {
    auto value = number_text::parseUnsigned(text, 255);
    return value ? std::optional(static_cast<std::uint8_t>(*value)) : std::nullopt;
}

std::optional<std::string> stringAt(const PropertyList& dictionary, std::string_view key) {
    if (auto text = dictionary.stringAt(key)) {
        return std::string(*text);
    }
    return std::nullopt;
}

// An empty array gives an empty list, not nullopt, and the coded form keeps the two apart: "axes"
// is written as [] in one case and left out in the other.
std::optional<std::vector<FontInfoSummary::Axis>> readAxes(const PropertyList& font) {
    const PropertyList* axes = font.find("axes"sv);
    if (!axes || !axes->isArray()) {
        return std::nullopt;
    }
    std::vector<FontInfoSummary::Axis> result;
    result.reserve(axes->count());
    for (const auto& axis : axes->elements()) {
        if (!axis.isDictionary()) {
            throw FontInfoSummary::Error(Kind::unexpectedAxisFormat);
        }
        auto tag = stringAt(axis, "tag");
        if (!tag) {
            throw FontInfoSummary::Error(Kind::missingAxisTag);
        }
        result.push_back({std::move(*tag)});
    }
    return result;
}

std::optional<std::vector<FontInfoSummary::Metric>> readMetrics(const PropertyList& font) {
    const PropertyList* metrics = font.find("metrics"sv);
    if (!metrics || !metrics->isArray()) {
        return std::nullopt;
    }
    // One metric per entry, so that positions match the masters' "metricValues".
    std::vector<FontInfoSummary::Metric> result;
    result.reserve(metrics->count());
    for (const auto& metric : metrics->elements()) {
        // Name and type may both be missing and the entry is still added, unlike an axis without a
        // tag, which throws. Skipping it would shift the index of every later metric.
        result.push_back({stringAt(metric, "name"), stringAt(metric, "type")});
    }
    return result;
}

// The values are expected as text, so an entry "100" becomes 100.0. One bad entry throws rather
// than being skipped, since the remaining values would otherwise move to the wrong axes.
std::optional<std::vector<double>> readAxisValues(const PropertyList& master) {
    const PropertyList* values = master.find("axesValues"sv);
    if (!values || !values->isArray()) {
        return std::nullopt;
    }
    std::vector<double> result;
    result.reserve(values->count());
    for (const auto& value : values->elements()) {
        auto text = value.stringView();
        if (!text) {
            throw FontInfoSummary::Error::nonStringAxisValue(value);
        }
        auto number = number_text::parseDouble(*text);
        if (!number) {
            throw FontInfoSummary::Error::nonDoubleAxisValue(std::string(*text));
        }
        result.push_back(*number);
    }
    return result;
}

/// A format 2 master without a "name": its weight, width and custom names, "Regular" left out, as the editor
/// names it; "Regular" when it has none of them.
std::optional<std::string> formatTwoMasterName(const PropertyList& master) {
    // Weight "Bold" with width "Condensed" gives "Bold Condensed"; weight "Regular" with width
    // "Condensed" gives just "Condensed". The result is never nullopt, so `missingMasterName` can
    // arise only from format version 3 on.
    std::string name;
    for (const auto* key : {"weight", "width", "custom"}) {
        const auto part = master.stringAt(key);
        if (part && !part->empty() && *part != "Regular") {
            // The space goes in front of a part and only when something precedes it, so skipped
            // parts leave no stray spaces.
            name += name.empty() ? "" : " ";
            name += *part;
        }
    }
    return name.empty() ? "Regular" : name;
}

std::optional<FontInfoSummary::Masters> readMasters(const PropertyList& font, std::uint8_t formatVersion) {
    const PropertyList* masters = font.find("fontMaster"sv);
    if (!masters || !masters->isArray()) {
        return std::nullopt;
    }
    FontInfoSummary::Masters result;
    for (const auto& master : masters->elements()) {
        if (!master.isDictionary()) {
            throw FontInfoSummary::Error(Kind::unexpectedMasterFormat);
        }
        auto id = stringAt(master, "id");
        if (!id) {
            throw FontInfoSummary::Error(Kind::missingMasterId);
        }
        auto name = stringAt(master, "name");
        // An existing "name" wins in any version; the composed name is a fallback for versions
        // below 3.
        if (!name && formatVersion < 3) {
            name = formatTwoMasterName(master);
        }
        if (!name) {
            throw FontInfoSummary::Error(Kind::missingMasterName);
        }
        result.insertOrAssign(std::move(*id), {std::move(*name), readAxisValues(master)});
    }
    return result;
}

// Also checks the top level on behalf of the other readers, which look up their keys without
// testing for a dictionary.
std::uint8_t readFormatVersion(const PropertyList& font) {
    if (!font.isDictionary()) {
        throw FontInfoSummary::Error(Kind::nonDictionaryTopLevel);
    }
    // Format 2 files write no ".formatVersion".
    const PropertyList* value = font.find(".formatVersion"sv);
    if (!value) {
        return 2;
    }
    auto text = value->stringView();
    auto version = text ? formatVersionOf(*text) : std::nullopt;
    // A version that is present but not a string, or not readable as a number, ends here too; the
    // default of 2 applies only when the key is absent.
    if (!version) {
        throw FontInfoSummary::Error(Kind::missingFormatVersion);
    }
    return *version;
}

} // namespace

// Members are initialized in the order the class declares them, not the order written here.
// `formatVersion_` has to stay declared first: its reader rejects a non-dictionary before the
// other lookups run, and `readMasters` uses its value.
FontInfoSummary::FontInfoSummary(const PropertyList& propertyList)
    : formatVersion_(readFormatVersion(propertyList)), axes_(readAxes(propertyList)),
      metrics_(readMetrics(propertyList)), masters_(readMasters(propertyList, formatVersion_)) {}

// MARK: Coded form

nlohmann::json FontInfoSummary::encoded() const {
    nlohmann::json json = nlohmann::json::object();
    json["formatVersion"] = formatVersion_;
    if (axes_) {
        // The reference is to the array stored inside `json`, so the elements pushed below land in
        // the result directly.
        auto& axes = json["axes"] = nlohmann::json::array();
        for (const auto& axis : *axes_) {
            axes.push_back({{"tag", axis.tag}});
        }
    }
    if (metrics_) {
        auto& metrics = json["metrics"] = nlohmann::json::array();
        for (const auto& metric : *metrics_) {
            // Starting from an explicit object makes a metric with neither name nor type come out
            // as {} instead of null.
            nlohmann::json entry = nlohmann::json::object();
            if (metric.name) {
                entry["name"] = *metric.name;
            }
            if (metric.type) {
                entry["type"] = *metric.type;
            }
            metrics.push_back(std::move(entry));
        }
    }
    if (masters_) {
        auto& masters = json["masters"] = nlohmann::json::array();
        // Two elements are pushed per master, so two masters give four elements, identifiers at
        // the even indexes. An object keyed by identifier would be sorted by key in this JSON type
        // and lose the file order.
        for (const auto& [id, master] : *masters_) {
            nlohmann::json entry = {{"name", master.name}};
            if (master.axisValues) {
                entry["axisValues"] = *master.axisValues;
            }
            masters.push_back(id);
            masters.push_back(std::move(entry));
        }
    }
    return json;
}

// JSON library exceptions, such as a missing key or a wrong type, are turned into `DecodingError`
// here, which lets `decodedUnchecked` use throwing accessors freely.
FontInfoSummary FontInfoSummary::decoded(const nlohmann::json& json) {
    try {
        return decodedUnchecked(json);
    } catch (const DecodingError&) {
        throw;
    } catch (const nlohmann::json::exception& error) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {}, error.what());
    }
}

FontInfoSummary FontInfoSummary::decodedUnchecked(const nlohmann::json& json) {
    // `find` on a JSON value that is not an object returns `end()`, so an array or a number at the
    // top level is reported as a missing "formatVersion".
    const auto version = json.find("formatVersion"sv);
    if (version == json.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, {}, "No value associated with key formatVersion.");
    }
    std::uint8_t formatVersion = 0;
    try {
        formatVersion = decodeJSONInteger<std::uint8_t>(*version);
    } catch (const DecodingError& error) {
        // Rethrown with the key added as its path, keeping the original kind and description.
        throw DecodingError(error.kind(), {"formatVersion"}, error.debugDescription());
    }
    // A missing key and an explicit null both mean no text; a value of another type makes `get`
    // throw.
    auto optionalText = [](const nlohmann::json& object, const char* key) -> std::optional<std::string> {
        auto found = object.find(key);
        return found == object.end() || found->is_null() ? std::nullopt
                                                         : std::optional<std::string>(found->get<std::string>());
    };
    std::optional<std::vector<Axis>> axes;
    if (auto found = json.find("axes"sv); found != json.end() && !found->is_null()) {
        // Filled in before the loop so that [] decodes to a present but empty list.
        axes.emplace();
        // `get_ref` throws unless the value is an array. Looping over the JSON value itself would
        // also accept an object and walk its values.
        for (const auto& axis : found->get_ref<const nlohmann::json::array_t&>()) {
            axes->push_back({axis.at("tag").get<std::string>()});
        }
    }
    std::optional<std::vector<Metric>> metrics;
    if (auto found = json.find("metrics"sv); found != json.end() && !found->is_null()) {
        metrics.emplace();
        for (const auto& metric : found->get_ref<const nlohmann::json::array_t&>()) {
            metrics->push_back({optionalText(metric, "name"), optionalText(metric, "type")});
        }
    }
    std::optional<Masters> masters;
    if (auto found = json.find("masters"sv); found != json.end() && !found->is_null()) {
        const auto& flat = found->get_ref<const nlohmann::json::array_t&>();
        // The loop below reads `flat[i + 1]` unchecked, so an odd length such as 3 would run past
        // the end. Throwing the library's exception type lets `decoded` translate it like the
        // others.
        if (flat.size() % 2 != 0) {
            throw nlohmann::json::other_error::create(501, "masters: an identifier without its master", &json);
        }
        masters.emplace();
        for (std::size_t i = 0; i < flat.size(); i += 2) {
            const auto& entry = flat[i + 1];
            std::optional<std::vector<double>> axisValues;
            // An `entry` that is not an object finds nothing here and then fails at
            // `entry.at("name")` below.
            if (auto values = entry.find("axisValues"sv); values != entry.end() && !values->is_null()) {
                axisValues = values->get<std::vector<double>>();
            }
            masters->insertOrAssign(flat[i].get<std::string>(), {entry.at("name").get<std::string>(), axisValues});
        }
    }
    return FontInfoSummary(formatVersion, std::move(axes), std::move(metrics), std::move(masters));
}

} // namespace quorvel
