// The name of a failing libgit2 call comes from the call itself.

#include <string_view>

#include <unistd.h>

#include <gtest/gtest.h>

#include "git/Error.hpp"
#include "git/detail/Native.hpp"

namespace quorvel::git {
namespace {

static_assert(detail::calledFunction("git_index_write(index)") == "git_index_write");
static_assert(detail::calledFunction("git_status_options_init (&raw, GIT_STATUS_OPTIONS_VERSION)") ==
              "git_status_options_init");

TEST(CallTest, AFailureNamesTheFunctionThatWasCalled) {
    git_status_options options;
    // An unknown options version makes libgit2 refuse; the reported name is the real one.
    try {
        QUORVEL_GIT_CHECK(git_status_options_init(&options, 999));
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        const auto* failure = error.as<Error::Libgit2>();
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->sighting, "git_status_options_init");
        EXPECT_NE(failure->code, 0);
    }
    const auto call = QUORVEL_GIT_CALL(git_status_options_init(&options, GIT_STATUS_OPTIONS_VERSION));
    EXPECT_EQ(call.code, 0);
    EXPECT_EQ(call.sighting, "git_status_options_init");
    EXPECT_NO_THROW(call.check());
}

// libgit2 says nothing after "error reading file for hashing: " when the file ended before the size it had when
// the read began (a file being rewritten). A file of the kernel's that is shorter than its stated size does the same.
TEST(CallTest, AFileThatEndsEarlyWhileHashedSaysSo) {
    constexpr const char* shortFile = "/sys/devices/system/cpu/online";
    if (::access(shortFile, R_OK) != 0) {
        GTEST_SKIP() << shortFile << " is not readable here";
    }
    git_oid oid;
    const auto call = QUORVEL_GIT_CALL(git_odb_hashfile(&oid, shortFile, GIT_OBJECT_BLOB));
    ASSERT_NE(call.code, 0) << "the file was read to its stated size";
    try {
        call.check();
        ADD_FAILURE() << "no error";
    } catch (const Error& error) {
        const auto* failure = error.as<Error::Libgit2>();
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->message,
                  "error reading file for hashing: the file changed while it was read (a program may be writing it)");
    }
}

} // namespace
} // namespace quorvel::git
