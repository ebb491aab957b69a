// The terminal shows the program's warnings and errors; its info and debug lines only when asked for.

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include "host/shell/LoggingRules.hpp"

namespace quorvel::host {
namespace {

TEST(LoggingRules, InfoAndDebugLinesOnlyWhenAskedFor) {
    struct Case {
        const char* requested;
        bool info;
        bool debug;
    };
    // " Debug " stands for trimming and for any case, and shows that asking for debug brings info
    // along; an unknown word such as "verbose" counts like no request.
    const Case cases[] = {
        {"", false, false}, {"info", true, false}, {" Debug ", true, true}, {"verbose", false, false}};
    QLoggingCategory session("org.quorvel.Quorvel.Session");
    QLoggingCategory other("elsewhere.category");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        // Qt applies new rules to categories that already exist, so the two built before the loop
        // follow each case.
        QLoggingCategory::setFilterRules(defaultLoggingRules(QString::fromUtf8(c.requested)));
        EXPECT_EQ(session.isInfoEnabled(), c.info);
        EXPECT_EQ(session.isDebugEnabled(), c.debug);
        EXPECT_TRUE(session.isWarningEnabled());
        EXPECT_TRUE(session.isCriticalEnabled());
        EXPECT_TRUE(other.isInfoEnabled()) << "other programs' categories are theirs";
    }
    // Empty rules keep the last case from reaching later tests in the process.
    QLoggingCategory::setFilterRules({});
}

} // namespace
} // namespace quorvel::host
