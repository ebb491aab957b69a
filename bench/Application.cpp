/*
 * Sets up Qt once, style included, and returns that same object on later calls.
 */
#include "bench/Application.hpp"

#include <cstdlib>

#include <QApplication>

#include "host/shell/ShellStyle.hpp"

namespace quorvel::bench {

QApplication& application() {
    // Static, since QApplication keeps referring to argc and argv after construction.
    static int argc = 1;
    static char name[] = "quorvel-bench";
    static char* argv[] = {name, nullptr};
    // Must precede the constructor, which picks the platform.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    static auto* made = [] {
        auto* application = new QApplication(argc, argv);
        // The host's look, and so the host's paints.
        host::installShellStyle();
        return application;
    }();
    return *made;
}

} // namespace quorvel::bench
