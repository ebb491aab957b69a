// The font-level part of DisplayNameTransformers: the table of a font's top-level dictionary and its transformers.

#include "foundation/Precondition.hpp"
#include "glyphs-format/DisplayNameTables.hpp"
#include "glyphs-format/DisplayNameTransformers.hpp"
#include "glyphs-format/NumberText.hpp"

namespace quorvel {

using namespace display_names;

// MARK: Transformers

DisplayName DisplayNameTransformers::className(const Difference& difference, const DisplayName& proposed,
                                               const DiffUserInfo&) {
    // A class called "Uppercase" is shown as "@Uppercase". The name comes from the class's own
    // dictionary, so no summary is needed.
    auto dictionary = dictionaryOf(difference);
    auto name = dictionary ? stringAt(*dictionary, "name") : std::nullopt;
    return name ? DisplayName::string("@" + name->str(), FontStyle::highLegibilityName) : proposed;
}

// Works where the proposed text is itself a master id, as with the first level of kerning or the
// keys of "instanceInterpolations". The difference is not read at all.
DisplayNameTransformer DisplayNameTransformers::masterName(FontStyle fontStyle) {
    return [fontStyle](const Difference&, const DisplayName& proposed, const DiffUserInfo& userInfo) {
        const auto* id = proposed.asString();
        // The summary is fetched only for a textual name, so the one null test below covers both a
        // missing id and a missing summary.
        const FontInfoSummary* summary = id ? summaryOf(userInfo) : nullptr;
        if (!summary || !summary->masters()) {
            return proposed;
        }
        // An id that the summary does not know stays visible as it is.
        const auto* master = summary->masters()->find(id->text);
        return master ? DisplayName::string(master->name, fontStyle) : proposed;
    };
}

namespace {

/// A master by its "name", or (format 2 masters have none) by the name the summary gives its "id".
DisplayName masterEntry(const DisplayNameTransformers::Difference& difference, const DisplayName& proposed,
                        const DiffUserInfo& userInfo) {
    auto master = display_names::dictionaryOf(difference);
    if (!master) {
        return proposed;
    }
    // The entry's own name comes first, because it needs no summary and belongs to the very data
    // being shown.
    if (auto name = display_names::stringAt(*master, "name")) {
        return DisplayName::string(name->str(), DisplayName::FontStyle::emphasized);
    }
    const auto id = display_names::stringAt(*master, "id");
    // Each step depends on the one before: without an id there is no summary, and without a
    // summary no lookup. This is why `id` can be dereferenced in the next line without another
    // test.
    const FontInfoSummary* summary = id ? display_names::summaryOf(userInfo) : nullptr;
    const auto* named = summary && summary->masters() ? summary->masters()->find(id->value()) : nullptr;
    return named ? DisplayName::string(named->name, DisplayName::FontStyle::emphasized) : proposed;
}

} // namespace

DisplayName DisplayNameTransformers::monospacedCode(const Difference&, const DisplayName& proposed,
                                                    const DiffUserInfo&) {
    const auto* string = proposed.asString();
    // Changes only the style, never the text. Array positions are no text and pass through
    // untouched.
    return string ? DisplayName::string(string->text, FontStyle::monospaced) : proposed;
}

DisplayName DisplayNameTransformers::metricName(const Difference&, const DisplayName& proposed,
                                                const DiffUserInfo& userInfo) {
    // Reads the summaries of both sides instead of calling summaryOf, because a removed value can
    // only be named by the metrics of the source side.
    const auto* summaries = userInfo.find<DiffUserInfo::FontInfoSummaryKey>();
    const auto* index = proposed.asIndex();
    if (!summaries || !index) {
        return proposed;
    }
    auto metricAt = [](const std::optional<FontInfoSummary>& summary,
                       std::optional<std::int64_t> position) -> const FontInfoSummary::Metric* {
        // The order matters: the optionals are tested before they are dereferenced, and the sign
        // before the cast to an unsigned type. A position past the end gives nullptr, as does a
        // missing one.
        if (!summary || !position || !summary->metrics() || *position < 0 ||
            static_cast<std::size_t>(*position) >= summary->metrics()->size()) {
            return nullptr;
        }
        return &(*summary->metrics())[static_cast<std::size_t>(*position)];
    };
    // Each position is paired with the summary of its own side, since the metric at position 2 may
    // differ between the two files. The target is tried first, the source only when the target
    // gives no metric.
    const FontInfoSummary::Metric* metric = metricAt(summaries->target(), index->targetPosition());
    if (!metric) {
        metric = metricAt(summaries->source(), index->sourcePosition());
    }
    if (!metric) {
        return proposed;
    }
    std::vector<std::string> texts;
    if (metric->type) {
        // A type without a known display name adds nothing here, so the metric's own name can
        // still stand alone.
        if (auto field = DisplayMetricNames::field(*metric->type)) {
            texts.push_back(display_names::metricNamesOf(userInfo).*(*field));
        }
    }
    if (metric->name && !metric->name->empty()) {
        texts.push_back(*metric->name);
    }
    if (texts.empty()) {
        return proposed;
    }
    // At most two texts were collected, type before name. The type "cap height" with the name
    // "Small" gives "Cap Height, Small" in English; either one alone appears without a comma.
    return DisplayName::string(texts.size() == 1 ? texts[0] : texts[0] + ", " + texts[1], FontStyle::standard);
}

std::optional<char32_t> DisplayNameTransformers::codePoint(std::string_view text, unsigned formatVersion) {
    std::uint64_t value = 0;
    if (formatVersion >= 3) {
        // The same text means different things in the two formats: "65" is 65, the letter A, here,
        // but hexadecimal 65, the letter e, in the branch below.
        auto decimal = number_text::parseUnsigned(text, 0xFFFF'FFFFu);
        if (!decimal) {
            return std::nullopt;
        }
        value = *decimal;
    } else {
        // Hexadecimal text, several code points separated by commas: the first one.
        text = text.substr(0, text.find(','));
        // Catches an empty text and one that starts with a comma. Without this test the loop would
        // not run and the result would be code point 0.
        if (text.empty()) {
            return std::nullopt;
        }
        for (char c : text) {
            unsigned digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else {
                return std::nullopt;
            }
            // Adds one hexadecimal digit at a time: "0041" goes 0, 0, 4 and then 4 * 16 + 1 = 65.
            // Spaces and signs are not digits and have already ended the parse.
            value = value * 16 + digit;
            // Tested after every digit, so the value before a step fits 32 bits and the step
            // itself cannot overflow 64 bits, however long the text is.
            if (value > 0xFFFF'FFFFu) {
                return std::nullopt;
            }
        }
    }
    // Applies to both formats. Numbers above the Unicode range, such as 0x110000, and the
    // surrogates 0xD800 to 0xDFFF are not scalar values and must not reach the cast.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return static_cast<char32_t>(value);
}

DisplayName DisplayNameTransformers::glyphEntry(const Difference& difference, const DisplayName& proposed,
                                                const DiffUserInfo& userInfo) {
    auto glyph = dictionaryOf(difference);
    // The glyph's name is the one thing this needs; the code point and the document are optional
    // extras.
    auto name = glyph ? stringAt(*glyph, "glyphname") : std::nullopt;
    if (!name) {
        return proposed;
    }
    std::optional<ByteString> text;
    bool listed = false;
    if (auto unicode = glyph->find("unicode")) {
        text = unicode->stringValue();
        // A single code point has a string form, several come as an array. Only the first element
        // of the array is used, and an empty array leaves the glyph without a code point.
        if (!text) {
            if (auto elements = unicode->arrayElements(); elements && !elements->empty()) {
                text = elements->front()->stringValue();
                listed = true;
            }
        }
    }
    // Format 2 files write code points as hexadecimal text, format 3 files as decimal numbers. A file without a
    // summary has no ".formatVersion" and is of format 2, unless it lists its code points, which only format 3 does.
    const FontInfoSummary* summary = summaryOf(userInfo);
    // A summary always decides. Without one, the text "0041" is read as hexadecimal, while a list
    // of 65 and 97 is read as decimal and gives 65.
    const unsigned formatVersion = summary ? summary->formatVersion() : (listed ? 3 : 2);
    // A text that cannot be read as a code point does not spoil the entry: the glyph is still
    // shown by name.
    std::optional<char32_t> scalar = text ? codePoint(text->value(), formatVersion) : std::nullopt;
    std::optional<AbsoluteFilePath> document;
    if (const auto* documents = userInfo.find<DiffUserInfo::FontDocumentFilePathKey>()) {
        document = documents->resolve(DeltaSide::target);
    }
    return DisplayName::glyph(name->str(), scalar, std::move(document));
}

// MARK: Tables

const DisplayNameTransformers::Table& DisplayNameTransformers::kerning() {
    // Three wildcard levels follow the path: the master id becomes the master's name, then the
    // first and the second side each go through kerningGroup. The path ends at the second side,
    // where the kerning value sits.
    static const Table table = anyElement(Router::continuation(
        masterName(FontStyle::emphasized),
        anyElement(Router::continuation(DisplayNameTransformer(kerningGroup),
                                        anyElement(Router::terminal(DisplayNameTransformer(kerningGroup)))))));
    return table;
}

const DisplayNameTransformers::Table& DisplayNameTransformers::font() {
    // The first call also builds the glyph, layer, guide, background image and kerning tables,
    // because their routers are put into this one.
    static const Table table = [] {
        const auto below = [](std::string_view key, Table table) {
            return Router::continuation(keyNameOf(key), std::move(table));
        };
        // For arrays whose elements have a name of their own: the transformer names the element,
        // the table names what lies inside it.
        const auto elements = [](DisplayNameTransformer transformer, Table table) {
            return anyElement(Router::continuation(std::move(transformer), std::move(table)));
        };
        // Used for "classes" and for "featurePrefixes", so a change to these keys affects both.
        const Table classKeys = Level().keys({"automatic", "code", "disabled", "file", "name", "notes"}).table();
        const Table featureKeys =
            Level().keys({"automatic", "code", "disabled", "file", "labels", "notes", "tag"}).table();
        // Under "metricValues" the position of a value picks the font metric that names it. The
        // key "over" is tied directly to the overshoot field instead of being looked up by its
        // file key.
        const Table masterKeys =
            Level()
                .keys({"axesValues", "customParameters", "iconName", "id", "name", "numberValues", "properties",
                       "stemValues", "userData", "verticalStems", "visible"})
                .add("guideLines", below("guideLines", anyElement(Router::mapping(guide()))))
                .add("guides", below("guides", anyElement(Router::mapping(guide()))))
                .add("metricValues",
                     below("metricValues",
                           elements(metricName, Level()
                                                    .add("over", Router::terminal(keyName(&DisplayKeyNames::overshoot)))
                                                    .keys({"pos"})
                                                    .table())))
                .table();
        // The entries of "instanceInterpolations" are keyed by master id, so masterName can turn
        // each key into a name.
        const Table instanceKeys =
            Level()
                .keys({"axesValues", "customParameters", "exports", "isBold", "isItalic", "linkStyle",
                       "manualInterpolation", "name", "properties", "type", "userData", "visible", "weightClass",
                       "widthClass"})
                .add("instanceInterpolations",
                     below("instanceInterpolations", anyElement(Router::terminal(masterName(FontStyle::standard)))))
                .table();
        // A path such as "glyphs", position, "layers", position, "width" passes from this table
        // into the glyph table and then the layer table. Keys not listed have no transformer and
        // keep their proposed name; the same goes for "Axis Mappings" itself, which only leads on
        // to its entries.
        return Level()
            .keys({".appVersion",
                   ".formatVersion",
                   "axes",
                   "date",
                   "disablesNiceNames",
                   "disablesAutomaticAlignment",
                   "familyName",
                   "gridLength",
                   "gridSubDivision",
                   "keepAlternatesTogether",
                   "keyboardIncrement",
                   "keyboardIncrementBig",
                   "keyboardIncrementHuge",
                   "metrics",
                   "numbers",
                   "properties",
                   "stems",
                   "userData",
                   "unitsPerEm",
                   "versionMajor",
                   "versionMinor"})
            .add("DisplayStrings", Router::terminal(keyName(&DisplayKeyNames::displayStrings)))
            .add("classes", below("classes", elements(className, classKeys)))
            .add("customParameters",
                 below("customParameters",
                       Level()
                           .add("Axis Mappings",
                                Router::mapping(anyElement(Router::terminal(DisplayNameTransformer(monospacedCode)))))
                           .keys({"glyphOrder"})
                           .table()))
            .add("featurePrefixes",
                 below("featurePrefixes", elements(value("name", FontStyle::highLegibilityName), classKeys)))
            .add("features", below("features", elements(value("tag", FontStyle::monospacedName), featureKeys)))
            .add("fontMaster", below("fontMaster", elements(masterEntry, masterKeys)))
            .add("glyphs", below("glyphs", elements(glyphEntry, glyph())))
            .add("instances", below("instances", elements(value("name", FontStyle::emphasized), instanceKeys)))
            .add("kerning", below("kerning", kerning())) // format 2
            .add("kerningLTR", below("kerningLTR", kerning()))
            .add("kerningRTL", below("kerningRTL", kerning()))
            .add("kerningVertical", below("kerningVertical", kerning()))
            .table();
    }();
    return table;
}

} // namespace quorvel
