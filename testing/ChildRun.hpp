#pragma once

// Runs a test of this program again in a fresh process, for what a process does only once (make its application
// object, start a pool's first thread). The variable tells the child run from the parent's:
//
//     TEST(Suite, Name) {
//         if (!testing::isChildRun("QUORVEL_NAME_CHILD")) {
//             testing::expectPassesInAChild("QUORVEL_NAME_CHILD", "Suite.Name");
//             return;
//         }
//         … what the child checks
//     }

#include <string>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

namespace quorvel::testing {

inline bool isChildRun(const char* variable) {
    return !qEnvironmentVariableIsEmpty(variable);
}

/// Runs `test` alone in a child with `variable` set and expects it to pass. A child that hangs is ended by the test
/// run's own time limit.
inline void expectPassesInAChild(const char* variable, const char* test) {
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QString::fromLatin1(test)});
    ASSERT_TRUE(child.waitForFinished(-1)) << child.errorString().toStdString();
    const auto output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace quorvel::testing
