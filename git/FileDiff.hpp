#pragma once

// The text diff of one file, ready for display: the file on each side, whether Git sees it as binary, and its
// hunks of numbered lines with the markers for a side that ends without a line break.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/Delta.hpp"
#include "foundation/HashCombine.hpp"
#include "git/DiffFile.hpp"

namespace quorvel::git {

struct FileDiff {
    struct File {
        /// The old file (source), the new file (target) or both.
        Delta<DiffFile> delta;
        bool isBinary = false;
    };

    struct Line {
        struct Context {
            std::int32_t source;
            std::int32_t target;
            friend bool operator==(const Context&, const Context&) = default;
        };
        struct Added {
            std::int32_t target;
            friend bool operator==(const Added&, const Added&) = default;
        };
        struct Deleted {
            std::int32_t source;
            friend bool operator==(const Deleted&, const Deleted&) = default;
        };
        /// Where a content line comes from, with its line number on each side that has it.
        using Origin = std::variant<Context, Added, Deleted>;

        /// A side that ends without a line break: neither (context), the new side gains the final line
        /// break (added), or loses it (deleted).
        enum class EndOfFileNewline { context, added, deleted };

        struct Content {
            Origin origin;
            std::string data; ///< the line's bytes as Git gives them, line break included
            friend bool operator==(const Content&, const Content&) = default;
        };

        std::variant<Content, EndOfFileNewline> value;

        friend bool operator==(const Line&, const Line&) = default;
    };

    struct Hunk {
        struct Origin {
            std::int32_t source; ///< the first line of the hunk in the old file
            std::int32_t target; ///< the first line of the hunk in the new file
            friend bool operator==(const Origin&, const Origin&) = default;
        };

        Origin origin;
        std::string header; ///< the "@@ … @@" line without its line break, as UTF-8
        std::vector<Line> lines;

        friend bool operator==(const Hunk&, const Hunk&) = default;
    };

    File file;
    std::vector<Hunk> hunks;
};

} // namespace quorvel::git

template <> struct std::hash<quorvel::git::FileDiff::Line> {
    std::size_t operator()(const quorvel::git::FileDiff::Line& line) const noexcept {
        using Line = quorvel::git::FileDiff::Line;
        std::size_t seed = line.value.index();
        const auto mix = [&seed](std::size_t v) { quorvel::detail::hashCombine(seed, v); };
        if (const auto* content = std::get_if<Line::Content>(&line.value)) {
            mix(content->origin.index());
            std::visit(
                [&](const auto& origin) {
                    if constexpr (requires { origin.source; }) {
                        mix(static_cast<std::size_t>(origin.source));
                    }
                    if constexpr (requires { origin.target; }) {
                        mix(static_cast<std::size_t>(origin.target));
                    }
                },
                content->origin);
            mix(std::hash<std::string>{}(content->data));
        } else {
            mix(static_cast<std::size_t>(std::get<Line::EndOfFileNewline>(line.value)));
        }
        return seed;
    }
};

template <> struct std::hash<quorvel::git::FileDiff::Hunk> {
    std::size_t operator()(const quorvel::git::FileDiff::Hunk& hunk) const noexcept {
        std::size_t seed = static_cast<std::uint32_t>(hunk.origin.source);
        quorvel::detail::hashCombine(seed, static_cast<std::uint32_t>(hunk.origin.target));
        quorvel::detail::hashCombine(seed, std::hash<std::string>{}(hunk.header));
        for (const auto& line : hunk.lines) {
            quorvel::detail::hashCombine(seed, std::hash<quorvel::git::FileDiff::Line>{}(line));
        }
        return seed;
    }
};
