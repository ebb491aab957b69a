/*
 * Lets an installed handler stand in for the system's alert sound; both functions share one hook,
 * a function-local static made at first use.
 */
#include "Quorvel/ui-kit/Beep.hpp"

#include <QApplication>

namespace quorvel {

namespace {

Hook<const std::function<void()>>& installedBeepHandler() {
    static Hook<const std::function<void()>> hook;
    return hook;
}

} // namespace

void systemBeep() {
    if (const auto handler = installedBeepHandler().get()) {
        // An empty installed function silences the beep, as the return below still skips the
        // system's sound.
        if (*handler) {
            (*handler)();
        }
        return;
    }
    QApplication::beep();
}

HookInstallation installSystemBeepHandler(std::function<void()> handler) {
    return installedBeepHandler().install(std::make_shared<const std::function<void()>>(std::move(handler)));
}

} // namespace quorvel
