#include "Quorvel/ui-kit/Beep.hpp"

#include <QApplication>

namespace quorvel {

namespace {

std::function<void()>& handler() {
    static std::function<void()> current = [] { QApplication::beep(); };
    return current;
}

} // namespace

void systemBeep() {
    if (auto& beep = handler()) {
        beep();
    }
}

std::function<void()> setSystemBeepHandler(std::function<void()> next) {
    return std::exchange(handler(), std::move(next));
}

} // namespace quorvel
