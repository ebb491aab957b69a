/*
 * Checks that annotated markdown turns into text runs with attributes, and that resolving those
 * attributes gives the runs the fonts they ask for. Parsing yields the runs; resolvingLegibility
 * and resolvingVoice each return a further text with fonts on its runs and leave the wording and
 * the annotations as they were. When both are applied, the later call decides the font.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>

#include "Quorvel/core/TextAttributes.hpp"

namespace quorvel::core {
namespace {

using A = QuorvelAttributes;
using Run = AttributedText::Run;

TEST(TextAttributes, MarkdownAnnotationsBecomeRuns) {
    const struct {
        const char* markdown;
        // The braces fill legibility, voice and style in that order, with {} for an absent one.
        // Neighbouring annotations with equal attributes are expected as a single run, so the code
        // runs a and b give ab.
        std::vector<std::pair<std::string, QuorvelAttributes>> runs;
    } rows[] = {
        {"plain", {{"plain", {}}}},
        {"Restore ^[a.sc](legibility: 'high') now",
         {{"Restore ", {}}, {"a.sc", {A::Legibility::high, {}, {}}}, {" now", {}}}},
        {"^[ (Background)](style: 'secondary')", {{" (Background)", {{}, {}, A::Style::secondary}}}},
        {"Copy ^[1a2b3c4](voice: \"code\")", {{"Copy ", {}}, {"1a2b3c4", {{}, A::Voice::code, {}}}}},
        {"^[x](legibility: 'normal', style: 'primary')", {{"x", {A::Legibility::normal, {}, A::Style::primary}}}},
        {"^[x](other: 'value')", {{"x", {}}}},                            // another scope's attribute: dropped
        {"^[a\\]b](voice: 'code')", {{"a]b", {{}, A::Voice::code, {}}}}}, // escaped bracket
        {"^[open](voice: 'code'", {{"^[open](voice: 'code'", {}}}},       // unclosed: kept as it stands
        {"2^3 \\^[x]", {{"2^3 ^[x]", {}}}},
        {"^[a](voice: 'code')^[b](voice: 'code')", {{"ab", {{}, A::Voice::code, {}}}}},
    };
    for (const auto& row : rows) {
        const auto text = AttributedText::fromMarkdown(row.markdown);
        std::vector<std::pair<std::string, QuorvelAttributes>> runs;
        for (const auto& run : text.runs()) {
            // Taking just the text and the attributes lets a whole row be compared at once and
            // leaves the run's optional font out of it.
            runs.emplace_back(run.text, run.attributes);
        }
        EXPECT_EQ(runs, row.runs) << row.markdown;
    }
}

// A known attribute with a value outside its set throws, whereas an attribute of another name is
// dropped, as the table above shows.
TEST(TextAttributes, AnUnknownValueIsAnError) {
    EXPECT_THROW(AttributedText::fromMarkdown("^[a](legibility: 'hihg')"), AttributedText::MarkdownError);
    EXPECT_THROW(AttributedText::fromMarkdown("^[a](voice: 'mono')"), AttributedText::MarkdownError);
    EXPECT_THROW(AttributedText::fromMarkdown("^[a](style: '')"), AttributedText::MarkdownError);
}

TEST(TextAttributes, LegibilityResolvesTheWholeTextAndOnlyHighRunsToTheLegibleFont) {
    const auto text = AttributedText::fromMarkdown("a ^[b](legibility: 'high')^[c](legibility: 'normal') d");
    const auto resolved = text.resolvingLegibility(13, QFont::Bold);
    EXPECT_EQ(resolved.string(), "a bc d");
    // b and c touch but differ in legibility, so they stay apart: "a ", "b", "c" and " d". The
    // count is asserted because the lines below index up to 3.
    ASSERT_EQ(resolved.runs().size(), 4u);
    const auto& base = *resolved.runs()[0].font;
    EXPECT_EQ(base.font().pointSizeF(), 13);
    EXPECT_EQ(base.font().weight(), QFont::Bold);
    EXPECT_TRUE(base.features().empty());
    EXPECT_EQ(*resolved.runs()[1].font, base.highLegibility());
    EXPECT_NE(*resolved.runs()[1].font, base);
    EXPECT_EQ(*resolved.runs()[2].font, base); // normal is like absent
    EXPECT_EQ(*resolved.runs()[3].font, base);
    EXPECT_EQ(resolved.runs()[1].attributes.legibility, A::Legibility::high); // annotations stay
    EXPECT_FALSE(text.runs()[0].font);                                        // the original is unchanged

    const auto plain = AttributedText("only text").resolvingLegibility(0, QFont::Normal);
    ASSERT_EQ(plain.runs().size(), 1u);
    EXPECT_EQ(plain.runs()[0].font->font().pointSizeF(),
              QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF()); // 0: the default size
}

TEST(TextAttributes, VoiceResolvesCodeRunsToTheMonospacedFontAndReplacesEarlierFonts) {
    const auto text = AttributedText::fromMarkdown("Copy ^[abc1234](voice: 'code') ^[x](legibility: 'high')");
    // Voice is resolved last and so overrides the size 20 and the bold weight of the first step:
    // all four runs end at 11 points and normal weight.
    const auto resolved = text.resolvingLegibility(20, QFont::Bold).resolvingVoice(11);
    std::vector<QFont> fonts;
    for (const auto& run : resolved.runs()) {
        fonts.push_back(run.font->font());
        EXPECT_TRUE(run.font->features().empty());
        EXPECT_EQ(run.font->font().pointSizeF(), 11);
        EXPECT_EQ(run.font->font().weight(), QFont::Normal);
    }
    // The runs are "Copy ", "abc1234", " " and "x", so index 1 is the code run.
    ASSERT_EQ(fonts.size(), 4u);
    EXPECT_EQ(fonts[0], fonts[2]);
    EXPECT_EQ(fonts[0], fonts[3]); // the legible font is gone
    EXPECT_NE(fonts[1], fonts[0]);
    EXPECT_EQ(fonts[1].family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

    const auto background = AttributedText::fromMarkdown("^[ (Background)](style: 'secondary')");
    // The secondary style must come through either step untouched, as must the leading space of
    // the text.
    for (const auto& resolvedText :
         {background.resolvingLegibility(12, QFont::Normal), background.resolvingVoice(12)}) {
        ASSERT_EQ(resolvedText.runs().size(), 1u);
        EXPECT_EQ(resolvedText.runs()[0].text, " (Background)");
        EXPECT_EQ(resolvedText.runs()[0].attributes.style, A::Style::secondary);
    }
    EXPECT_EQ(
        background.resolvingVoice(12).runs()[0].font->font(), fonts.empty() ? QFont() : [] {
            // With no voice annotation the run gets the general system font at the size passed in.
            QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
            font.setPointSizeF(12);
            font.setWeight(QFont::Normal);
            return font;
        }());
}

} // namespace
} // namespace quorvel::core
