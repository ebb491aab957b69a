/*
 * Decodes a small nested list that mixes line breaks with the compact (10,20), expects the same
 * text back, and reads one inner string by key.
 */
#include "plist/PropertyListDiff.hpp"
#include "plist/PropertyListNumber.hpp"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(PropertyListSmoke, ParsesAndWritesBack) {
    const std::string text = "{\n.formatVersion = 3;\nglyphs = (\n{\nglyphname = A;\npos = (10,20);\n}\n);\n}";
    auto value = PropertyList::decode(text);
    EXPECT_EQ(value.encoded(), text);
    ASSERT_NE(value.find("glyphs"), nullptr);
    EXPECT_EQ(value.find("glyphs")->elements()[0].stringAt("glyphname"), "A");
}
