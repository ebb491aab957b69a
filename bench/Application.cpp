#include "bench/Application.hpp"

#include <cstdlib>

#include <QApplication>

namespace quorvel::bench {

QApplication& application() {
    static int argc = 1;
    static char name[] = "quorvel-bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    static auto* made = new QApplication(argc, argv);
    return *made;
}

} // namespace quorvel::bench
