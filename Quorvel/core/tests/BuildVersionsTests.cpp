/*
 * Checks how build numbers are parsed and read from property lists, how the digest version follows
 * the host version in force, and what a copied font version shares with its source. The digest
 * test replaces the current versions that other code reads, so it saves them first and puts them
 * back at the end.
 */
#include <gtest/gtest.h>

#include "Quorvel/core/BuildVersions.hpp"
#include "Quorvel/core/Version.hpp"
#include "testing/SmallFont.hpp"

namespace quorvel::core {
namespace {

// The whole text must be a number with at most one sign. Both ends of the 64-bit range parse, and
// one step beyond either gives nothing instead of wrapping or clamping.
TEST(BuildVersions, BuildNumberTexts) {
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"3332", 3332},
        {"+17", 17},
        {"-4", -4},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-0", std::nullopt},
        {"--1", std::nullopt},
        {"-0", 0},
        {"3.2", std::nullopt},
        {" 3332", std::nullopt},
        {"3332a", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseBuildNumber(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(BuildVersions, ReadFromInformationDictionaries) {
    const auto plugin = PropertyList::decode(R"({CFBundleVersion = "42"; CFBundleShortVersionString = "1.2";})");
    // Neither host value is usable: "33x" has a trailing letter and the short version is an array,
    // so they fall back to 0 and "0".
    const auto host = PropertyList::decode(R"({CFBundleVersion = "33x"; CFBundleShortVersionString = (1);})");
    const auto versions = BuildVersions::read(plugin, host);
    EXPECT_EQ(versions.bundleVersion, 42);
    EXPECT_EQ(versions.bundleVersionString, "1.2");
    EXPECT_EQ(versions.hostVersion, 0);
    EXPECT_EQ(versions.hostVersionString, "0");

    // An array in place of a dictionary counts as having no entries.
    const auto empty = BuildVersions::read(PropertyList::decode("()"), PropertyList::decode("{}"));
    EXPECT_EQ(empty, BuildVersions{});
}

TEST(BuildVersions, DigestVersionFollowsTheHostInForce) {
    const auto saved = BuildVersions::current();
    // Build 3331 lies just below the first one that can digest, 3332. The version's first part
    // stays 0 although the bundle version is 1.
    BuildVersions::setCurrent({1, "1", 3331, "3.2"});
    EXPECT_EQ(currentDigestVersion(), (DocumentDigest::Version{0, 3331}));
    EXPECT_FALSE(BuildVersions::hostCanDigest());
    BuildVersions::setCurrent({1, "1", 3332, "3.2"});
    EXPECT_EQ(currentDigestVersion(), (DocumentDigest::Version{0, 3332}));
    EXPECT_TRUE(BuildVersions::hostCanDigest());
    BuildVersions::setCurrent(saved);
}

TEST(Version, CopiesShareTheFontAndDescribeTheRecord) {
    Record record;
    record.commit.summary = "First cut";
    const Version version{record, Immutable<host::GSFont>(std::shared_ptr<const host::GSFont>(
                                      host::GSFont::fromFileText(host::fixtures::smallFontText)))};
    const Version copy = version;
    // Compares identity, not content, so a copy that duplicated the font would fail.
    EXPECT_EQ(copy.font.identity(), version.font.identity());
    EXPECT_EQ(version.debugDescription(), "Version(record: " + record.debugDescription() + ")");
}

} // namespace
} // namespace quorvel::core
