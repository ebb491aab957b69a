/*
 * Swaps two methods of a class only after finding both, because exchangeImplementations expects
 * them to exist.
 */
#include "Quorvel/ui-kit/MethodExchange.hpp"

#include "Quorvel/ui-kit/Logging.hpp"

namespace quorvel {

void exchangeInstanceMethods(HookableMethods& methods, std::string_view a, std::string_view b) {
    if (methods.hasInstanceMethod(a) && methods.hasInstanceMethod(b)) {
        methods.exchangeImplementations(a, b);
        return;
    }
    // Copied because %s needs a terminating null, which a string_view need not have.
    const std::string first(a), second(b), name = methods.className();
    qCCritical(log::common, "failed to look up instance methods %s/%s from class %s", first.c_str(), second.c_str(),
               name.c_str());
}

} // namespace quorvel
