#pragma once

// The .proof document that Font Proofer opens: one font project (the open document's source file) and, for every
// exported style, the style as the project knows it beside the binary font of the same style from a version.
// The document is only ever written.
//
//     FontProofer::Proof proof{.fonts = {.fontProjects = {project}, .styles = styles}, .sections = {section}};
//     writeFile(proofPath, FontProofer::encode(proof));
//
// The encoding is JSON, pretty-printed, with every object's keys in ascending order, slashes unescaped and
// absent optional fields left out (the document holds no null).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::FontProofer {

struct Info {
    int version = 3;
    friend bool operator==(const Info&, const Info&) = default;
};

struct Fonts {
    struct FontProject {
        enum class ProjectType { glyphsFormat3 };
        std::string familyName;
        std::string filePath;
        /// A UUID, as its 36-character hyphenated text.
        std::string id;
        ProjectType type = ProjectType::glyphsFormat3;
        friend bool operator==(const FontProject&, const FontProject&) = default;
    };

    struct Style {
        struct FontProjectStyle {
            enum class StyleType { source, staticInstance };
            bool active = true;
            std::string id;
            std::string project;
            std::string styleName;
            StyleType type = StyleType::source;
            friend bool operator==(const FontProjectStyle&, const FontProjectStyle&) = default;
        };
        bool active = true;
        std::optional<std::string> familyName;
        std::optional<std::string> styleName;
        std::optional<FontProjectStyle> fontProjectStyle;
        std::optional<std::string> filePath;
        friend bool operator==(const Style&, const Style&) = default;
    };

    int defaultIndex = 0; ///< "default"
    std::vector<FontProject> fontProjects;
    std::vector<Style> styles;
    friend bool operator==(const Fonts&, const Fonts&) = default;
};

struct Section {
    enum class Layout { simple, styleComparison };
    struct Design {
        enum class StyleArrangement { rows, columns };
        int fontSize = 48;
        StyleArrangement styleArrangement = StyleArrangement::rows;
        friend bool operator==(const Design&, const Design&) = default;
    };
    bool active = true;
    std::string name;
    std::string content;
    Layout layout = Layout::styleComparison;
    Design design;
    friend bool operator==(const Section&, const Section&) = default;
};

struct Proof {
    Info info;
    Fonts fonts;
    std::vector<Section> sections;
    friend bool operator==(const Proof&, const Proof&) = default;
};

// Raw texts of the enumerations.
std::string_view rawText(Fonts::FontProject::ProjectType type);
std::string_view rawText(Fonts::Style::FontProjectStyle::StyleType type);
std::string_view rawText(Section::Layout layout);
std::string_view rawText(Section::Design::StyleArrangement arrangement);

/// Tag 0 of the accessory's arrangement pop-up arranges in rows, any other tag in columns.
Section::Design::StyleArrangement styleArrangement(long long tag);

/// The document's UTF-8 JSON text. Throws std::invalid_argument for a text that is not valid UTF-8.
[[nodiscard]] std::string encode(const Proof& proof);

/// The path with the home folder written as "~" (the home itself becomes "~"); other paths unchanged. An empty
/// home, or "/", abbreviates nothing.
[[nodiscard]] std::string abbreviatingWithTilde(std::string_view path, std::string_view home);
/// The same with the user's home folder ($HOME).
[[nodiscard]] std::string abbreviatingWithTilde(std::string_view path);

} // namespace quorvel::FontProofer
