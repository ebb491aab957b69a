#pragma once

// Display texts compiled into the program, one table per area, looked up by key. Only English texts exist on
// this platform, so a lookup answers the English text of the key, or the caller's default for a key the table
// does not hold.

#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

namespace quorvel {

class StringTable {
public:
    struct Entry {
        std::string_view key;
        std::string_view text;
        std::string_view comment; ///< For translators; empty for most entries.
    };

    StringTable(std::string_view name, std::span<const Entry> entries);

    std::string_view name() const { return name_; }

    /// The entry of a key; none when the table has no such key.
    std::optional<Entry> entry(std::string_view key) const;

    /// The text of a key, or `defaultValue` when the table has no such key.
    std::string_view text(std::string_view key, std::string_view defaultValue) const;

    /// "GlyphsFileKey": the display names of Glyphs file keys and metric types.
    static const StringTable& glyphsFileKey();

private:
    std::string_view name_;
    std::unordered_map<std::string_view, Entry> entries_;
};

} // namespace quorvel
