#include "Quorvel/repository-window/StatusSource.hpp"

namespace quorvel {
namespace {

StatusSourceLookup& currentLookup() {
    static StatusSourceLookup lookup;
    return lookup;
}

} // namespace

void setStatusSourceLookup(StatusSourceLookup lookup) {
    currentLookup() = std::move(lookup);
}

std::shared_ptr<StatusSource> statusSource(const host::GSFont& font) {
    const auto& lookup = currentLookup();
    return lookup ? lookup(font) : nullptr;
}

} // namespace quorvel
