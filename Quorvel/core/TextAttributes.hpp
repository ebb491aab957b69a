#pragma once

// Texts whose glyph names, layer names, commit hashes and option names carry a meaning instead of a font, and the
// two operations that choose the fonts just before such a text is shown.
//
//     auto text = AttributedText::fromMarkdown("Restore ^[a.sc](legibility: 'high') from this version");
//     label->setText(...text.resolvingLegibility(13, QFont::Normal) ...);   // a.sc in the legible font
//     AttributedText::fromMarkdown("Copy ^[1a2b3c4](voice: 'code')").resolvingVoice(11);
//
// The Markdown form is the inline-attribute syntax: a caret, the text in square brackets, then the attributes in
// parentheses with their values quoted ("^[ (Background)](style: 'secondary')"). Other text is kept as it
// stands; "\" escapes the next character. Attributes of other names are ignored; a value that is not one of an
// attribute's raw texts is an error. Resolution sets the font of the whole text first, so the two are meant for
// different texts, never chained; the style has no shared resolution (the views that show it choose).

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>

#include "Quorvel/ui-kit/FeaturedFont.hpp"

namespace quorvel::core {

/// The three attributes, each absent or one of its values; an absent attribute differs from its `normal` value,
/// though both resolve alike.
struct QuorvelAttributes {
    enum class Legibility { normal, high };
    enum class Voice { normal, code };
    enum class Style { primary, secondary };

    std::optional<Legibility> legibility;
    std::optional<Voice> voice;
    std::optional<Style> style;

    friend bool operator==(const QuorvelAttributes&, const QuorvelAttributes&) = default;

    /// "normal", "high"; "normal", "code"; "primary", "secondary".
    static std::string_view rawValue(Legibility value);
    static std::string_view rawValue(Voice value);
    static std::string_view rawValue(Style value);
};

class AttributedText {
public:
    /// A Markdown text that names an attribute value the attribute does not have.
    class MarkdownError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    /// A stretch of text with one set of attributes and, once resolved, one font.
    struct Run {
        std::string text;
        QuorvelAttributes attributes;
        std::optional<FeaturedFont> font;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedText() = default;
    /// Plain text without attributes.
    explicit AttributedText(std::string text);
    /// Throws MarkdownError for an unknown attribute value; an unclosed annotation is kept as plain text.
    static AttributedText fromMarkdown(std::string_view markdown);
    /// A text to be set into a Markdown text: it stays text, whatever characters it has.
    static std::string markdownEscaped(std::string_view text);

    /// Runs in order; neighbours never have equal attributes and fonts.
    const std::vector<Run>& runs() const { return runs_; }
    /// The visible text.
    std::string string() const;

    /// A copy in the system font of the size (0: the default size) and weight, with the runs of high legibility
    /// in that font's legible form.
    [[nodiscard]] AttributedText resolvingLegibility(double pointSize, QFont::Weight weight) const;
    /// A copy in the regular system font of the size (0: the default size), with the runs of the code voice in
    /// the monospaced system font of that size.
    [[nodiscard]] AttributedText resolvingVoice(double pointSize) const;

private:
    void append(Run run);
    std::vector<Run> runs_;
};

} // namespace quorvel::core
