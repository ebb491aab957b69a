#pragma once

// The host application's bundle: the resource files it ships (the font-info parameter tables) and its string
// tables. Our host has English texts only, so a localized string is its key.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::host {

class GSHostBundle {
public:
    /// The path of resource `name`.`extension`, or nothing when the bundle has none.
    static std::optional<std::filesystem::path> urlForResource(std::string_view name, std::string_view extension);

    /// The localized text of `key` in `table`; the key itself when the table has no entry.
    static std::string localizedString(std::string_view key, std::string_view table);
};

} // namespace quorvel::host
