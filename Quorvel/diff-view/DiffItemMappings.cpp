/*
 * Assembles the three shared configurations of the structural diff: for fonts, for single glyphs
 * and for other property lists. Each accessor fills a mutable object once, in the initialiser of a
 * function-local static, and from then on hands out the same pointer to const. Most fields are
 * taken from the separate schema tables; the font configuration additionally names the elements of
 * "properties" through localizeFontParameterName.
 */
#include "Quorvel/diff-view/DiffItemMappings.hpp"

#include "Quorvel/diff-view/DiffItemIcons.hpp"
#include "Quorvel/diff-view/SchemaTable.hpp"

namespace quorvel {

// Looks the proposed text up as a key in the parameter table. A missing table and an unknown key
// end alike: the text is kept and only its style becomes standard.
PropertyListDiffPathComponentDisplayName
DiffItemMappings::localizeFontParameterName(const PropertyListDiffPathComponentDisplayName& proposed,
                                            const core::GlyphsInfo::ParameterTable* fontParameters) {
    const auto* string = proposed.asString();
    if (!string) {
        return proposed;
    }
    using FontStyle = PropertyListDiffPathComponentDisplayName::FontStyle;
    if (!fontParameters) {
        return PropertyListDiffPathComponentDisplayName::string(string->text, FontStyle::standard);
    }
    const auto found = fontParameters->find(string->text);
    if (found == fontParameters->end()) {
        return PropertyListDiffPathComponentDisplayName::string(string->text, FontStyle::standard);
    }
    // The host's "FontInfoParameters" table holds English names only here: the name is its own text.
    return PropertyListDiffPathComponentDisplayName::string(found->second.name, FontStyle::standard);
}

const std::shared_ptr<const DiffItemMappings>& DiffItemMappings::font() {
    static const std::shared_ptr<const DiffItemMappings> mappings = [] {
        auto result = std::make_shared<DiffItemMappings>();
        result->childItemsDisplayModes = ChildItemsDisplayModes::font();
        result->sortDescriptors = SortDescriptors::font();
        // The parameter table is fetched at each call, not captured when the static is built. The
        // local variable holds it while the raw pointer is in use.
        DisplayNameTransformer localize = [](const auto&, const PropertyListDiffPathComponentDisplayName& proposed,
                                             const DiffUserInfo&) {
            const auto table = core::GlyphsInfo::parameterInfos(core::GlyphsInfo::ParameterDomain::font);
            return localizeFontParameterName(proposed, table.get());
        };
        // The shared display-name table is joined with a single extra entry, so only the direct
        // elements of "properties" pass through the parameter lookup.
        result->displayNameTransformers = SchemaTable<DisplayNameTransformer>::merged(
            DisplayNameTransformers::font(), SchemaTable<DisplayNameTransformer>::build({{"properties/*", localize}}));
        result->stringValueTransformers = StringValueTransformers::font();
        result->dictionaryValueTransformers = DictionaryValueTransformers::font();
        result->icons = Icons::font();
        return result;
    }();
    return mappings;
}

const std::shared_ptr<const DiffItemMappings>& DiffItemMappings::glyph() {
    static const std::shared_ptr<const DiffItemMappings> mappings = [] {
        auto result = std::make_shared<DiffItemMappings>();
        result->childItemsDisplayModes = ChildItemsDisplayModes::glyph();
        result->sortDescriptors = SortDescriptors::glyph();
        // Used as it stands, because the parameter names concern only a font's "properties".
        result->displayNameTransformers = DisplayNameTransformers::glyph();
        result->stringValueTransformers = StringValueTransformers::glyph();
        result->dictionaryValueTransformers = DictionaryValueTransformers::glyph();
        result->icons = Icons::glyph();
        return result;
    }();
    return mappings;
}

const std::shared_ptr<const DiffItemMappings>& DiffItemMappings::empty() {
    static const std::shared_ptr<const DiffItemMappings> mappings = [] {
        auto result = std::make_shared<DiffItemMappings>();
        // Set at the root, not for a named path, since nothing is known about the structure of
        // these files. Sort descriptors, display names, dictionary summaries and icons are left as
        // constructed.
        result->childItemsDisplayModes =
            Table<ArrayDiffItem::ItemsDisplayMode>::withRoot(ArrayDiffItem::ItemsDisplayMode::changedWithContext(1));
        result->stringValueTransformers = SchemaTable<StringValueTransformer>::build({
            {"*", StringValueTransformer([](const PropertyListString& s) {
                 return DiffOutlineValue::string(s, DiffOutlineValue::FontStyle::highLegibility);
             })},
        });
        return result;
    }();
    return mappings;
}

} // namespace quorvel
