/*
 * Holds the English texts of three tables and turns looked-up texts into QStrings. Each table is
 * built from a constant array on the first call of its accessor, and later calls return the same
 * object. The text helpers work on a given table or on the one from git().
 */
#include "Quorvel/repository-window/RepositoryWindowStrings.hpp"

#include "Quorvel/ui-kit/StringTables.hpp"

#include <array>

namespace quorvel::strings {

const StringTable& dashboard() {
    // Each entry is key, text and description. The count is written out: an entry too many does
    // not compile, while a count too high leaves empty entries at the end.
    static constexpr std::array<StringTable::Entry, 3> entries{{
        {"section.repository.title", "Repository",
         "Heading of the sidebar's section of items related to the Git repository"},
        {"view.working-copy.title", "Working Copy",
         "Title of the row of the view where changes are diffed, staged and committed"},
        {"view.working-copy.subtitle", "Create New Versions", "Short description under that title"},
    }};
    static const StringTable table("Dashboard", entries);
    return table;
}

const StringTable& status() {
    // Added and modified each have a text for a glyph and for a layer; unknown and unmodified have
    // none here.
    static constexpr std::array<StringTable::Entry, 4> entries{{
        {"inspector-status-indicator.added-glyph.description",
         "This glyph has been added to the font since the latest version",
         "Describes that a glyph has been added since the latest version (the HEAD commit)"},
        {"inspector-status-indicator.modified-glyph.description",
         "This glyph has been modified since the latest version",
         "Describes that a glyph has been modified since the latest version (the HEAD commit)"},
        {"inspector-status-indicator.added-layer.description",
         "This layer has been added to the font since the latest version",
         "Describes that a layer has been added since the latest version (the HEAD commit)"},
        {"inspector-status-indicator.modified-layer.description",
         "This layer has been modified since the latest version",
         "Describes that a layer has been modified since the latest version (the HEAD commit)"},
    }};
    static const StringTable table("Status", entries);
    return table;
}

const StringTable& toolbar() {
    static constexpr std::array<StringTable::Entry, 1> entries{{
        {"item.title", "Repository", "Title and palette label of the repository toolbar item"},
    }};
    static const StringTable table("Toolbar", entries);
    return table;
}

QString text(const StringTable& table, std::string_view key) {
    // The key is also the fallback, so looking up an absent "item.name" shows "item.name" instead
    // of an empty label.
    const auto value = table.text(key, key);
    // The size is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QString gitText(std::string_view key) {
    return text(git(), key);
}

} // namespace quorvel::strings
