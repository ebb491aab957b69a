/*
 * Holds the interface's English texts in one table per area, and fills a value into them. Each
 * table is built on the first call of its function and shared by later callers, so the returned
 * references stay valid until the program's static objects are destroyed.
 */
#include "ui-kit/StringTables.hpp"

#include <array>

namespace quorvel::strings {

const StringTable& git() {
    static constexpr std::array<StringTable::Entry, 4> entries{{
        {"error.no-working-tree-at-path", "Cannot find a Git working tree at “%@”.",
         "Error message when the user tried to open a Git repository that does not contain a working tree."},
        {"error.cannot-open-repository-at-path", "Cannot open Git repository at path.",
         "Error message when the user tried to use a folder that is not a Git repository."},
        {"error.file-not-found", "File not found at “%@”.",
         "Error message when the user tried to access a file that does not exist in the Git repository."},
        {"error.error-message-prefix", "Git error:", "Prefix for an Git error message."},
    }};
    static const StringTable table("Git", entries);
    return table;
}

const StringTable& fileActions() {
    static constexpr std::array<StringTable::Entry, 1> entries{{
        {"show-in-finder", "Show in Finder", "Title of the notification action that reveals a saved file."},
    }};
    static const StringTable table("FileActions", entries);
    return table;
}

const StringTable& standard() {
    static constexpr std::array<StringTable::Entry, 1> entries{{
        {"string.quoted", "“%@”", ""},
    }};
    static const StringTable table("Localizable", entries);
    return table;
}

// Replaces the first %@ only: “%@” with the argument a.txt gives “a.txt”. A format without the
// mark comes back unchanged and the argument is dropped; a %@ inside the argument is not expanded
// again.
std::string formatted(std::string_view format, std::string_view argument) {
    std::string text(format);
    if (const auto at = text.find("%@"); at != std::string::npos) {
        text.replace(at, 2, argument);
    }
    return text;
}

} // namespace quorvel::strings
