/*
 * Checks `hierarchicalOrder`, which turns a flat list of paths with elements into nested nodes by
 * calling one builder for folders and one for leaves. The helper `order` splits slash-separated
 * texts into entries, runs the function with builders that write text, and returns the tree as one
 * string, or nothing when no tree can be made. Other tests use integer nodes to check that
 * exceptions pass through and that very deep paths are either built or refused.
 */
#include "Quorvel/model/HierarchicalOrder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

namespace quorvel {
namespace {

using Entry = HierarchicalOrderEntry<int, std::string>;

// An empty text gives no components at all, not one empty component. "x/y" gives "x" and "y"; the
// `<=` lets a text that ends in a slash give a last, empty component.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size() && !path.empty()) {
        const auto slash = path.find('/', start);
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

std::string join(std::span<const std::string> parts) {
    std::string out;
    for (const auto& part : parts) {
        out += (out.empty() ? "" : "/") + part;
    }
    return out;
}

// Nodes written as text: a file as its name and element, a folder as path[children].
std::optional<std::string> order(const std::vector<std::string>& paths, std::vector<std::string>* calls = nullptr) {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The element is the position in the input, so "y#0" in a result names the path it came
        // from.
        entries.push_back({int(i), split(paths[i])});
    }
    auto directory = [&](std::vector<std::string> children, std::span<const std::string> path,
                         const std::string& name) {
        // Writes a folder as its full path, its name in parentheses and its children in brackets:
        // "x/y(y)[z#0]".
        std::string node = join(path) + "(" + name + ")[";
        for (std::size_t i = 0; i < children.size(); ++i) {
            node += (i ? "," : "") + children[i];
        }
        if (calls) {
            calls->push_back("dir " + join(path));
        }
        return node + "]";
    };
    auto leaf = [&](int element, const std::string& name) {
        if (calls) {
            calls->push_back("leaf " + name);
        }
        return name + "#" + std::to_string(element);
    };
    const auto nodes = hierarchicalOrder<std::string>(std::span<const Entry>(entries), directory, leaf);
    if (!nodes) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < nodes->size(); ++i) {
        out += (i ? " " : "") + (*nodes)[i];
    }
    return out;
}

TEST(HierarchicalOrder, Examples) {
    struct Case {
        std::vector<std::string> paths;
        std::optional<std::string> tree;
    };
    // A folder stands where its first descendant stood and gathers later ones: "b/1" joins "b/2"
    // ahead of "a", and nothing is sorted. No tree results when a path is both file and folder (in
    // either order), occurs twice or is empty. An empty list is a valid tree with no nodes.
    const std::vector<Case> cases = {
        {{"x/y", "x/z", "w"}, "x(x)[y#0,z#1] w#2"},
        {{"w", "x/y"}, "w#0 x(x)[y#1]"},
        {{"x/y/z"}, "x(x)[x/y(y)[z#0]]"},
        {{"b/2", "a", "b/1", "c/d/e", "c/f"}, "b(b)[2#0,1#2] a#1 c(c)[c/d(d)[e#3],f#4]"},
        {{"x", "x/y"}, std::nullopt},
        {{"x/y", "x"}, std::nullopt},
        {{"a/b", "a/b"}, std::nullopt},
        {{"a", ""}, std::nullopt},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(order(c.paths), c.tree) << join(c.paths);
    }
}

TEST(HierarchicalOrder, FoldersAreBuiltAfterTheirDescendantsAndBuilderErrorsPass) {
    std::vector<std::string> calls;
    order({"a/b/c", "a/d", "e"}, &calls);
    // A folder's builder receives finished child nodes, so "a/b" comes after "c", and "a" only
    // after "a/b" and "d".
    EXPECT_EQ(calls, (std::vector<std::string>{"leaf c", "dir a/b", "leaf d", "dir a", "leaf e"}));

    std::vector<Entry> entries{{0, {"a", "b"}}};
    // An exception thrown by a builder must reach the caller unchanged, not turn into an empty
    // result.
    auto failing = [](std::vector<int>, std::span<const std::string>, const std::string&) -> int {
        throw std::runtime_error("cancelled");
    };
    auto leaf = [](int element, const std::string&) { return element; };
    EXPECT_THROW(hierarchicalOrder<int>(std::span<const Entry>(entries), failing, leaf), std::runtime_error);
}

// Paths come from outside (an index entry 100,000 folders deep): each level was a call, and the stack overflowed
// after about 9,000. The deepest path a tree shows is built level by level; a deeper one is refused, naming its
// depth, before anything is built.
TEST(HierarchicalOrder, DeepPathsAreBuiltWithoutTheCallStackOrRefused) {
    struct Case {
        std::size_t depth;
        bool refused;
    };
    for (const auto& c : {Case{HierarchicalOrderError::maximumDepth, false}, Case{100'000, true}}) {
        SCOPED_TRACE(c.depth);
        // A single chain of equal names with a file at its end, and a second top-level file that
        // must still come out after it.
        std::vector<Entry> entries{{0, std::vector<std::string>(c.depth, "d")}, {1, {"e"}}};
        std::size_t folders = 0;
        std::size_t deepestFolder = 0;
        auto directory = [&](std::vector<int> children, std::span<const std::string> path, const std::string&) {
            ++folders;
            deepestFolder = std::max(deepestFolder, path.size());
            EXPECT_EQ(children.size(), 1u);
            // Adding one per folder makes the node's value count the folders above the leaf. For
            // "d/d/d" the leaf gives 0, the inner folder 1 and the outer 2, which is the depth
            // less one.
            return children.front() + 1;
        };
        auto leaf = [](int element, const std::string&) { return element * 1000; };
        if (c.refused) {
            // Caught by hand, so that the kind and the depth in the message can be checked too.
            try {
                (void)hierarchicalOrder<int>(std::span<const Entry>(entries), directory, leaf);
                ADD_FAILURE() << "a path of " << c.depth << " components is built";
            } catch (const HierarchicalOrderError& error) {
                EXPECT_EQ(error.kind, HierarchicalOrderError::Kind::tooDeep);
                EXPECT_NE(std::string(error.what()).find("nested 100000 levels"), std::string::npos) << error.what();
            }
            // The refusal has to come before the folder builder is first called.
            EXPECT_EQ(folders, 0u);
            continue;
        }
        const auto nodes = hierarchicalOrder<int>(std::span<const Entry>(entries), directory, leaf);
        ASSERT_TRUE(nodes);
        EXPECT_EQ(*nodes, (std::vector<int>{int(c.depth) - 1, 1000}));
        EXPECT_EQ(folders, c.depth - 1);
        // The last component is the leaf, so the longest folder path is one shorter than the
        // depth.
        EXPECT_EQ(deepestFolder, c.depth - 1);
    }
}

} // namespace
} // namespace quorvel
