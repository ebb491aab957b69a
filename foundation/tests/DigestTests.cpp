/*
 * Checks SHA-1 and MD5 against known digests, in one call and in pieces.
 */
#include <gtest/gtest.h>

#include "foundation/Digest.hpp"

namespace quorvel {
namespace {

TEST(DigestTests, knownDigests) {
    struct Case {
        std::string_view input, sha1, md5;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Digest::sha1Hex(c.input), c.sha1);
        EXPECT_EQ(Digest::md5Hex(c.input), c.md5);
    }
}

TEST(DigestTests, incrementalEqualsOneShotAndStartsOver) {
    Digest digest(Digest::Algorithm::sha1);
    // The explicit length keeps the NUL byte, where a plain literal would end after b.
    digest.update("a").update(std::string_view("b\0c", 3));
    EXPECT_EQ(digest.finishHex(), Digest::sha1Hex(std::string_view("ab\0c", 4)));
    // No reset is needed: finishing leaves the object ready for new input.
    digest.update("abc");
    EXPECT_EQ(digest.finishHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Raw bytes, half as many as hex digits.
    EXPECT_EQ(Digest::of(Digest::Algorithm::md5, "abc").size(), 16u);
}

} // namespace
} // namespace quorvel
