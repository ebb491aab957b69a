/*
 * Checks the bag of optional values that travels with a difference: document paths, font summaries
 * and display names. Values are written and read both through named accessors and through key
 * types, and the tests switch between the two to show that they reach the same entry. An absent
 * value and an erased one read alike.
 */
#include <gtest/gtest.h>

#include "glyphs-format/DiffUserInfo.hpp"

namespace quorvel {
namespace {

// Sets nothing but the format version, which is enough to tell two summaries apart.
FontInfoSummary summaryOfVersion(std::uint8_t version) {
    return FontInfoSummary(version, std::nullopt, std::nullopt, std::nullopt);
}

// Missing entries read as empty optionals through get and as null through find.
TEST(DiffUserInfoTest, FreshBagReadsNothing) {
    DiffUserInfo info;
    EXPECT_FALSE(info.fontDocumentFileURL());
    EXPECT_FALSE(info.fontInfoSummary());
    EXPECT_FALSE(info.displayKeyNames());
    EXPECT_FALSE(info.displayMetricNames());
    EXPECT_FALSE(info.get<DiffUserInfo::FontDocumentFilePathKey>());
    EXPECT_FALSE(info.get<DiffUserInfo::FontInfoSummaryKey>());
    EXPECT_EQ(info.find<DiffUserInfo::DisplayKeyNamesKey>(), nullptr);
    EXPECT_EQ(info.find<DiffUserInfo::DisplayMetricNamesKey>(), nullptr);
}

// One entry goes through its whole life: written by accessor, replaced by key, then erased by
// writing nothing.
TEST(DiffUserInfoTest, WriteReplaceAndErase) {
    DiffUserInfo info;
    auto path = *AbsoluteFilePath::raw("/fonts/A.glyphs");
    info.setFontDocumentFileURL(Delta<AbsoluteFilePath>::target(path));
    EXPECT_TRUE(info.get<DiffUserInfo::FontDocumentFilePathKey>() == Delta<AbsoluteFilePath>::target(path));
    EXPECT_TRUE(info.fontDocumentFileURL() == Delta<AbsoluteFilePath>::target(path));

    auto other = *AbsoluteFilePath::raw("/fonts/B.glyphs");
    info.set<DiffUserInfo::FontDocumentFilePathKey>(Delta<AbsoluteFilePath>::transition(path, other));
    EXPECT_TRUE(info.fontDocumentFileURL() == Delta<AbsoluteFilePath>::transition(path, other));

    // Writing nothing erases the entry.
    info.setFontDocumentFileURL(std::nullopt);
    EXPECT_FALSE(info.fontDocumentFileURL());
    // Writing nothing where there is nothing changes nothing.
    info.setFontInfoSummary(std::nullopt);
    EXPECT_FALSE(info.fontInfoSummary());

    // The callback gets the entry's optional by reference, empty when nothing is stored. Whatever
    // it leaves there becomes the entry, so filling it creates one and resetting it erases it.
    info.modify<DiffUserInfo::FontInfoSummaryKey>([](auto& value) {
        EXPECT_FALSE(value);
        value = Delta<FontInfoSummary>::target(summaryOfVersion(3));
    });
    EXPECT_EQ(info.fontInfoSummary()->target()->formatVersion(), 3);
    info.modify<DiffUserInfo::FontInfoSummaryKey>([](auto& value) { value.reset(); });
    EXPECT_FALSE(info.fontInfoSummary());
}

// Replacing a value in a copy leaves the original alone, while both still point to one names
// object; addresses are compared to prove the sharing.
TEST(DiffUserInfoTest, CopiesAreIndependentAndShareNames) {
    DiffUserInfo base;
    base.setDisplayKeyNames(DisplayKeyNames::shared());
    base.setDisplayMetricNames(DisplayMetricNames::shared());
    base.setFontInfoSummary(Delta<FontInfoSummary>::target(summaryOfVersion(2)));
    DiffUserInfo copy = base;
    copy.setFontInfoSummary(Delta<FontInfoSummary>::target(summaryOfVersion(3)));
    EXPECT_EQ(base.fontInfoSummary()->target()->formatVersion(), 2);
    EXPECT_EQ(copy.fontInfoSummary()->target()->formatVersion(), 3);
    EXPECT_EQ(base.displayKeyNames().get(), copy.displayKeyNames().get());
    EXPECT_EQ(copy.displayKeyNames().get(), DisplayKeyNames::shared().get());

    // Names alone must not make the unrelated entries appear present.
    DiffUserInfo namesOnly;
    namesOnly.setDisplayKeyNames(DisplayKeyNames::standard());
    EXPECT_FALSE(namesOnly.fontDocumentFileURL());
    EXPECT_FALSE(namesOnly.fontInfoSummary());
}

} // namespace
} // namespace quorvel
