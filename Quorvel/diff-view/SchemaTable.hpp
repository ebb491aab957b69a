/*
 * Compiles a flat list of path entries into a nested PathMapping. Each path is split at its
 * slashes; build() then groups the entries by their first component and calls itself on what is
 * left of the longer paths, so the recursion goes as deep as the longest path. Where several
 * tables meet below one component, merged() joins them into one.
 */
#pragma once

// Writing the Glyphs-data schema tables as lists of slash-separated paths: a path ends with a value, or mounts a
// whole table below it ("layers/*" mounting the layer table); "*" is the wildcard. Entries are merged level by
// level and a later entry for the same path wins, as in the table literals.
//
//     auto table = SchemaTable<int>::build({{"shapes/*/nodes", 1}, SchemaTable<int>::mount("layers/*", other)});

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PathMapping.hpp"
#include "foundation/Precondition.hpp"
#include "plist/PropertyListDiff.hpp"

namespace quorvel {

template <class Value> class SchemaTable {
public:
    using Component = PropertyList::Diff::PathComponent;
    using Table = PathMapping<Component, Value>;
    using Router = typename Table::Router;
    using Key = typename Table::Key;

    struct Entry {
        std::vector<std::string> path;
        std::optional<Value> value;
        std::optional<Table> mounted;

        Entry(std::string_view path, Value value) : path(split(path)), value(std::move(value)) {}
        Entry(std::vector<std::string> path, std::optional<Value> value, std::optional<Table> mounted)
            : path(std::move(path)), value(std::move(value)), mounted(std::move(mounted)) {}
    };

    /// The whole of `table` below `path`.
    static Entry mount(std::string_view path, Table table) {
        return Entry(split(path), std::nullopt, std::move(table));
    }
    /// The same value at several paths.
    static std::vector<Entry> each(std::initializer_list<std::string_view> paths, const Value& value) {
        std::vector<Entry> entries;
        for (auto path : paths) {
            entries.emplace_back(path, value);
        }
        return entries;
    }

    static Table build(const std::vector<Entry>& entries) {
        // Keeps the first components in the order they appear, so that each key is emitted once
        // and in that order.
        std::vector<std::string> order;
        for (const auto& entry : entries) {
            // split() yields at least one component, so just an entry made from a ready vector can
            // fail this.
            QUORVEL_PRECONDITION(!entry.path.empty(), "a schema entry needs a path");
            if (std::find(order.begin(), order.end(), entry.path.front()) == order.end()) {
                order.push_back(entry.path.front());
            }
        }
        std::vector<typename Table::Pair> pairs;
        for (const auto& first : order) {
            std::optional<Value> value;
            std::optional<Table> nested;
            std::vector<Entry> rest;
            for (const auto& entry : entries) {
                if (entry.path.front() != first) {
                    continue;
                }
                if (entry.path.size() == 1) {
                    if (entry.value) {
                        value = entry.value;
                    }
                    if (entry.mounted) {
                        nested = nested ? merged(*nested, *entry.mounted) : *entry.mounted;
                    }
                } else {
                    rest.emplace_back(std::vector<std::string>(entry.path.begin() + 1, entry.path.end()), entry.value,
                                      entry.mounted);
                }
            }
            if (!rest.empty()) {
                auto below = build(rest);
                nested = nested ? merged(*nested, below) : below;
            }
            // Just a component that is * as a whole is a wildcard; a name such as a* becomes a
            // literal key.
            Key key = first == "*" ? Key::any() : Key(Component::key(ByteString(first)));
            // A key with something below it may also hold a value of its own. A key with nothing
            // below it must have a value, because the terminal route dereferences it.
            pairs.emplace_back(std::move(key), nested ? Router::continuation(std::move(value), std::move(*nested))
                                                      : Router::terminal(std::move(*value)));
        }
        return Table(pairs);
    }

    static Table buildGroups(std::initializer_list<std::vector<Entry>> groups) {
        std::vector<Entry> entries;
        for (const auto& group : groups) {
            entries.insert(entries.end(), group.begin(), group.end());
        }
        return build(entries);
    }

    /// `a` laid over `b`; where both give a value, `b`'s wins.
    static Table merged(const Table& a, const Table& b) {
        auto result =
            a.merging(b, [](const auto& values) { return values.target() ? *values.target() : *values.source(); });
        // Tables that cannot be merged count as a mistake in the tables themselves, not as a
        // result for callers to handle.
        QUORVEL_PRECONDITION(result.has_value(), "schema tables that do not fit together");
        return std::move(*result);
    }

private:
    static std::vector<std::string> split(std::string_view path) {
        std::vector<std::string> components;
        std::size_t start = 0;
        while (true) {
            const auto slash = path.find('/', start);
            // After the last slash the rest of the path is taken, so an empty path gives one empty
            // component and a trailing slash adds one.
            components.emplace_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
            if (slash == std::string_view::npos) {
                return components;
            }
            start = slash + 1;
        }
    }
};

} // namespace quorvel
