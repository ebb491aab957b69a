/*
 * Builds the sets of display names and translates between file keys and the struct members that
 * hold their names. The macro list in the header is expanded into one constant table, which both
 * the builder and the two lookups read, so a new macro row reaches all of them without a change
 * here. Each name set is built on the first call that asks for it and then shared for the rest of
 * the program.
 */
#include "glyphs-format/DisplayKeyNames.hpp"

#include <unordered_map>

#include "glyphs-format/StringTable.hpp"

namespace quorvel {

namespace {

struct FieldRow {
    DisplayKeyNames::Field field;
    std::string_view fileKey;
    std::string_view english;
};

// `field` is replaced by the macro argument, so the first row holds `&DisplayKeyNames::alignment`
// and not the address of the static function `field`. The translator comment is dropped.
#define QUORVEL_ROW(field, key, english, comment) FieldRow{&DisplayKeyNames::field, key, english},
const FieldRow rows[] = {QUORVEL_DISPLAY_KEY_NAMES(QUORVEL_ROW)};
#undef QUORVEL_ROW

// A null table yields the English names. Otherwise the English text goes along with each lookup as
// the fallback.
std::shared_ptr<const DisplayKeyNames> makeNames(const StringTable* table) {
    auto names = std::make_shared<DisplayKeyNames>();
    for (const auto& row : rows) {
        (*names).*row.field = std::string(table ? table->text(row.fileKey, row.english) : row.english);
    }
    return names;
}

} // namespace

const std::shared_ptr<const DisplayKeyNames>& DisplayKeyNames::standard() {
    static const std::shared_ptr<const DisplayKeyNames> names = makeNames(nullptr);
    return names;
}

const std::shared_ptr<const DisplayKeyNames>& DisplayKeyNames::shared() {
    // The string table is read during the first call alone, so a later change to its texts does
    // not show up in these names.
    static const std::shared_ptr<const DisplayKeyNames> names = makeNames(&StringTable::glyphsFileKey());
    return names;
}

std::optional<DisplayKeyNames::Field> DisplayKeyNames::field(std::string_view fileKey) {
    static const auto byKey = [] {
        std::unordered_map<std::string_view, Field> map;
        for (const auto& row : rows) {
            // `emplace` keeps the earlier entry, so of two rows with the same file key the first
            // would win. The map's keys are views of string literals and therefore stay valid.
            map.emplace(row.fileKey, row.field);
        }
        return map;
    }();
    if (auto found = byKey.find(fileKey); found != byKey.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::string_view DisplayKeyNames::fileKey(Field field) {
    // Compares member pointers, not texts: the member `position` gives "pos", while `positionText`
    // gives "position". A null member pointer matches no row and ends in the empty view.
    for (const auto& row : rows) {
        if (row.field == field) {
            return row.fileKey;
        }
    }
    return {};
}

} // namespace quorvel
