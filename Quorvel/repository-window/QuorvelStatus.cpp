#include "Quorvel/repository-window/QuorvelStatus.hpp"

#include "Quorvel/repository-window/StatusSource.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel {
namespace {

template <class Subject> long statusOf(const Subject& subject) {
    const auto font = subject.font();
    if (!font) {
        return 0;
    }
    const auto source = statusSource(*font);
    return source ? static_cast<long>(source->headDifference(subject)) : 0;
}

} // namespace

long quorvelStatus(const host::GSGlyph& glyph) {
    return statusOf(glyph);
}

long quorvelStatus(const host::GSLayer& layer) {
    return statusOf(layer);
}

} // namespace quorvel
