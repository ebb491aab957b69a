#include "Quorvel/plugin/PluginStrings.hpp"

#include <array>

namespace quorvel::plugin::strings {

const StringTable& actions() {
    static constexpr std::array<StringTable::Entry, 9> entries{{
        {"show-repository.button", "Show Repository", ""},
        {"action.new-tab-with-changed-glyphs.title", "New Tab with Changed Glyphs", ""},
        {"action.new-tab-with-changed-layers.title", "New Tab with Changed Layers", ""},
        {"action.new-tab-with-changed-glyphs.added-modified.title", "Added and Modified Glyphs", ""},
        {"action.new-tab-with-changed-glyphs.added.title", "Added Glyphs", ""},
        {"action.new-tab-with-changed-glyphs.modified.title", "Modified Glyphs", ""},
        {"action.new-tab-with-changed-layers.added-modified.title", "Added and Modified Layers", ""},
        {"action.new-tab-with-changed-layers.added.title", "Added Layers", ""},
        {"action.new-tab-with-changed-layers.modified.title", "Modified Layers", ""},
    }};
    static const StringTable table("Actions", entries);
    return table;
}

const StringTable& palette() {
    static constexpr std::array<StringTable::Entry, 3> entries{{
        {"about-quorvel.button", "About Quorvel", ""},
        {"what-is-new-in-quorvel.button", "What\u2019s New in Quorvel", ""},
        {"settings.button.continuation", "Settings\u2026", ""},
    }};
    static const StringTable table("Palette", entries);
    return table;
}

const StringTable& outlineDiff() {
    static constexpr std::array<StringTable::Entry, 4> entries{{
        {"expand-child-items.button", "Expand Entries", ""},
        {"collapse-child-items.button", "Collapse Entries", ""},
        {"select-next-item-on-same-level-above.button", "Select Next Entry on Same Level Above", ""},
        {"select-next-item-on-same-level-below.button", "Select Next Entry on Same Level Below", ""},
    }};
    static const StringTable table("OutlineDiff", entries);
    return table;
}

} // namespace quorvel::plugin::strings
