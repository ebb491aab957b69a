/*
 * Answers a script's question about a glyph or layer with the number of its difference from HEAD.
 * The registered functions resolve ids and names to an object, then call the public overloads,
 * which share one template that asks the font's status source. A link missing at any step gives 0
 * instead of an error.
 */
#include "Quorvel/repository-window/QuorvelStatus.hpp"

#include "Quorvel/repository-window/StatusSource.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/FontScripting.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSScripting.hpp"

namespace quorvel {
namespace {

template <class Subject> long statusOf(const Subject& subject) {
    const auto font = subject.font();
    if (!font) {
        return 0;
    }
    const auto source = statusSource(*font);
    // The enumerator's own value is what scripts receive, so renumbering HeadDifference would
    // change their results.
    return source ? static_cast<long>(source->headDifference(subject)) : 0;
}

/// The glyph a script names by font id and glyph name; none when it is gone.
std::shared_ptr<host::GSGlyph> scriptedStatusGlyph(const QVariantList& arguments) {
    // QVariantList::value gives an invalid QVariant past the end, so a missing argument turns into
    // 0 or an empty string without an index check.
    const auto document = host::documentWithScriptingId(arguments.value(0).toULongLong());
    const auto font = document ? document->font() : nullptr;
    return font ? font->glyphForName(arguments.value(1).toString().toStdString()) : nullptr;
}

} // namespace

void registerQuorvelStatusScriptMethods(host::GSScripting& scripting) {
    scripting.registerFunction(host::glyphMethodFunctionName("quorvelStatus"), [](const QVariantList& arguments) {
        const auto glyph = scriptedStatusGlyph(arguments);
        return QVariant::fromValue<qlonglong>(glyph ? quorvelStatus(*glyph) : 0);
    });
    scripting.registerFunction(host::layerMethodFunctionName("quorvelStatus"), [](const QVariantList& arguments) {
        const auto glyph = scriptedStatusGlyph(arguments);
        const auto layer = glyph ? glyph->layerForId(arguments.value(2).toString().toStdString()) : nullptr;
        return QVariant::fromValue<qlonglong>(layer ? quorvelStatus(*layer) : 0);
    });
}

long quorvelStatus(const host::GSGlyph& glyph) {
    return statusOf(glyph);
}

long quorvelStatus(const host::GSLayer& layer) {
    return statusOf(layer);
}

} // namespace quorvel
