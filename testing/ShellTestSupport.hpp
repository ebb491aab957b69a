#pragma once

// What the shell's tests share: a copy of a fixture font in a temporary folder, event processing with a time limit.

#include <filesystem>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "testing/Fixtures.hpp"

namespace quorvel::host::testing {

/// Copies `name` from the font fixtures into `directory`; returns the copy's path.
inline std::filesystem::path copyFixture(const std::filesystem::path& fixtures, const std::string& name,
                                         const QTemporaryDir& directory) {
    const auto target = std::filesystem::path(directory.path().toStdString()) / name;
    std::filesystem::copy(fixtures / name, target, std::filesystem::copy_options::recursive);
    // Fixtures are read-only; the copies must be writable.
    const auto writable = [](const std::filesystem::path& path) {
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    };
    writable(target);
    if (std::filesystem::is_directory(target)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(target)) {
            writable(entry.path());
        }
    }
    return target;
}

/// Deletes the windows and views closed meanwhile (deleteLater), as the event loop would.
inline void deleteClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <class Predicate> bool processEventsUntil(Predicate done, int milliseconds = 300000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

} // namespace quorvel::host::testing
