/*
 * Links the script interface with the version restorer from both sides: installRestoreCalls hands
 * the restorer's functions to the interface, and registerRestoreScriptFunctions offers the
 * interface to scripts under fixed names. Scripts receive an info as a map of names and ids, not
 * as the object. For a restore they pass the font id, glyph name, layer id and commit, from which
 * infoArgument makes a fresh info, followed by the strategies for planArgument. Wrong arguments
 * throw an error that names the function, while a restore that gives nothing answers an invalid
 * QVariant.
 */
#include "Quorvel/restoration/RestorationScripting.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <QVariant>

#include "Quorvel/core/ScriptingRestore.hpp"
#include "Quorvel/restoration/VersionRestorer.hpp"
#include "host/shell/FontScripting.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSScripting.hpp"

namespace quorvel {

namespace {

using Action = VersionRestorer::Action;
namespace api = core::QuorvelInterface;

/// Scripts hand back the infos the interface gave them; another kind restores nothing.
const RestorationInfo* ours(const api::QuorvelRestorationInfo& info) {
    // Cast as a pointer, another kind of info gives null; a cast to a reference would throw.
    return dynamic_cast<const RestorationInfo*>(&info);
}

// Binds one action into a callback of the interface's form, so that a single restorer function
// serves both glyph restores.
api::RestoreCalls::GlyphRestore glyphRestore(Action action) {
    return [action](const api::QuorvelRestorationInfo& info, const ComponentIntegrationPlan& plan) {
        const auto* restoration = ours(info);
        return restoration ? VersionRestorer::restoreGlyph(*restoration, plan, action) : nullptr;
    };
}

// The counterpart for layers, used for three actions; an info of another kind gives null here too.
api::RestoreCalls::LayerRestore layerRestore(Action action) {
    return [action](const api::QuorvelRestorationInfo& info, const ComponentIntegrationPlan& plan) {
        const auto* restoration = ours(info);
        return restoration ? VersionRestorer::restoreLayer(*restoration, plan, action) : nullptr;
    };
}

// MARK: - Script functions

using Error = host::GSScripting::Error;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// A missing argument reads as empty text, so a short list leads to the caller's own check and not
// to an access past its end.
std::string argumentText(const QVariantList& arguments, qsizetype index) {
    return index < arguments.size() ? arguments[index].toString().toStdString() : std::string();
}

/// The layer of an open font that a script names by font id, glyph name and layer id.
std::shared_ptr<host::GSLayer> layerArgument(const QVariantList& arguments, const std::string& function) {
    // Looked up anew at each call, since a script can keep an id for longer than its font stays
    // open.
    const auto document = arguments.isEmpty() ? nullptr : host::documentWithScriptingId(arguments[0].toULongLong());
    if (!document || !document->font()) {
        throw Error(function + ": the font is not open");
    }
    const auto glyphName = argumentText(arguments, 1);
    const auto glyph = document->font()->glyphForName(glyphName);
    if (!glyph) {
        throw Error(function + ": the font has no glyph " + glyphName);
    }
    const auto layerId = argumentText(arguments, 2);
    auto layer = glyph->layerForId(layerId);
    if (!layer) {
        throw Error(function + ": the glyph " + glyphName + " has no layer " + layerId);
    }
    return layer;
}

/// A strategy code from a script: the whole number 1, 2 or 3 (not 2.5 nor True).
std::int64_t strategyCode(const QVariant& value, const std::string& function) {
    // The type is checked before the conversion, because toLongLong would also turn 2.5, True or
    // the text "2" into a whole number.
    const auto type = value.typeId();
    const bool isWhole = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
                         type == QMetaType::ULongLong;
    // Other types become 0, which is no strategy, so they end in the same error as a number out of
    // range.
    const auto code = isWhole ? value.toLongLong() : 0;
    if (!strategyFromRawValue(code)) {
        throw Error(function +
                    ": a strategy is 1 (use the current component glyph), 2 (restore the component "
                    "glyph) or 3 (decompose to paths), not " +
                    value.toString().toStdString());
    }
    return code;
}

std::shared_ptr<core::QuorvelComponentIntegrationPlan> planArgument(const QVariantList& arguments,
                                                                    const std::string& function) {
    // Argument 4 maps names to codes, and argument 5 is the code that goes beside the map, 1 when
    // left out. {"acute": 3} alone gives acute 3 and the general code 1. A single wrong code
    // throws before a plan is made.
    std::map<std::string, std::int64_t> strategies;
    const auto entries = arguments.size() > 4 ? arguments[4].toMap() : QVariantMap();
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        strategies[entry.key().toStdString()] = strategyCode(entry.value(), function);
    }
    return core::QuorvelComponentIntegrationPlan::planWithStrategies(
        strategies, strategyCode(arguments.size() > 5 ? arguments[5] : QVariant(1), function));
}

/// The info of the named layer, which must still compare with the version the script's info was made for.
std::shared_ptr<RestorationInfo> infoArgument(const QVariantList& arguments, const std::string& function) {
    auto info =
        std::dynamic_pointer_cast<RestorationInfo>(api::restorationInfoForLayer(layerArgument(arguments, function)));
    if (!info) {
        throw Error(function + ": the layer has no version to restore from");
    }
    // Argument 3 is the "commit" of the map the script received. Without this check, a script
    // holding an older map would restore from whichever version is selected now.
    if (info->record.commit.id.description() != argumentText(arguments, 3)) {
        throw Error(function + ": the font's compared version changed since the restoration info was made");
    }
    return info;
}

// The values of "baseGlyphName", "baseLayer" and "commit" are what a restore call expects back as
// arguments 1, 2 and 3. Both layers are dereferenced and must be set.
QVariantMap infoMap(const RestorationInfo& info) {
    const auto font = info.restorationFont_;
    // The lambda holds the font by shared pointer, which keeps it alive for as long as the lambda
    // is kept, and passes it on as const.
    const auto fontId = host::retainReadOnlyScriptingFont(
        font.get(), [font](const auto& body) { return body(static_cast<const host::GSFont&>(*font)); });
    return {{"baseGlyphName", text(info.baseGlyphName_)},
            {"baseLayer", text(info.baseLayer_->layerId())},
            {"restorationGlyphName", text(info.restorationGlyphName_)},
            {"restorationLayer", text(info.restorationLayer_->layerId())},
            {"restorationFont", QVariant::fromValue<qulonglong>(fontId)},
            {"commit", text(info.record.commit.id.description())},
            {"description", text("<QuorvelRestorationInfo " + info.baseGlyphName_ + " " + info.baseLayer_->nameUI() +
                                 " from " + info.record.commit.id.displayCode() + ">")}};
}

// The name is read after the restore, so the script learns the one the glyph ended up with.
QVariant glyphResult(const std::shared_ptr<host::GSGlyph>& glyph) {
    return glyph ? QVariant(QVariantMap{{"glyph", text(glyph->name().value_or(""))}}) : QVariant();
}

// Takes an id and not a layer, because scriptedLayerRestore may answer with the id it noted before
// the restore.
QVariant layerResult(const std::shared_ptr<host::GSGlyph>& glyph, const std::string& layerId) {
    return QVariant(QVariantMap{{"glyph", text(glyph->name().value_or(""))}, {"layer", text(layerId)}});
}

using GlyphCall = std::shared_ptr<host::GSGlyph> (*)(const api::QuorvelRestorationInfo&,
                                                     const core::QuorvelComponentIntegrationPlan&);

} // namespace

QVariant scriptedLayerRestore(ScriptedLayerRestore kind, const RestorationInfo& info,
                              const core::QuorvelComponentIntegrationPlan& plan) {
    const auto glyph = info.baseGlyph_;
    // Read before the restore: a replacement moves the current layer object to a new id, as the dated backup.
    const auto placeId = info.baseLayer_->layerId();
    // The ids present before the restore; a backup layer is recognised afterwards as the one whose
    // id is not among them.
    std::set<std::string> before;
    for (const auto& layer : glyph->layers()) {
        before.insert(layer->layerId());
    }
    const auto restored = kind == ScriptedLayerRestore::replacement   ? api::restoreLayerAsReplacement(info, plan)
                          : kind == ScriptedLayerRestore::backupLayer ? api::restoreLayerAsBackupLayer(info, plan)
                                                                      : api::restoreLayerAsBackground(info, plan);
    if (!restored) {
        return QVariant();
    }
    // With m1 and b1 before and m1, b1 and b2 after, the answer is b2. A replacement must skip
    // this search: its new id belongs to the backup of the old layer, while the restored one is
    // found under placeId.
    if (kind == ScriptedLayerRestore::backupLayer) {
        for (const auto& layer : glyph->layers()) {
            if (!before.contains(layer->layerId())) {
                return layerResult(glyph, layer->layerId());
            }
        }
    }
    return layerResult(glyph, placeId);
}

void registerRestoreScriptFunctions(host::GSScripting& scripting) {
    // A font, glyph or layer that does not exist throws, whereas an existing layer without a
    // version to compare gives an invalid QVariant.
    scripting.registerFunction("QuorvelInterface.restorationInfoForLayer", [](const QVariantList& arguments) {
        const auto info = std::dynamic_pointer_cast<RestorationInfo>(
            api::restorationInfoForLayer(layerArgument(arguments, "QuorvelInterface.restorationInfoForLayer")));
        return info ? QVariant(infoMap(*info)) : QVariant();
    });
    // The first entry spells out its pair type, from which the list takes the type of the other
    // one.
    for (const auto& [name, call] : {std::pair<std::string, GlyphCall>{"QuorvelInterface.restoreGlyphAsReplacement",
                                                                       &api::restoreGlyphAsReplacement},
                                     {"QuorvelInterface.restoreGlyphAsAlternative", &api::restoreGlyphAsAlternative}}) {
        // Name and function are captured by copy, since the list they come from is gone once the
        // loop ends.
        scripting.registerFunction(name, [name, call](const QVariantList& arguments) {
            const auto info = infoArgument(arguments, name);
            return glyphResult(call(*info, *planArgument(arguments, name)));
        });
    }
    for (const auto& [name, kind] :
         {std::pair<std::string, ScriptedLayerRestore>{"QuorvelInterface.restoreLayerAsReplacement",
                                                       ScriptedLayerRestore::replacement},
          {"QuorvelInterface.restoreLayerAsBackupLayer", ScriptedLayerRestore::backupLayer},
          {"QuorvelInterface.restoreLayerAsBackground", ScriptedLayerRestore::background}}) {
        scripting.registerFunction(name, [name, kind](const QVariantList& arguments) {
            // The info and the plan are temporaries that live until the restore returns, so the
            // references passed stay valid throughout.
            return scriptedLayerRestore(kind, *infoArgument(arguments, name), *planArgument(arguments, name));
        });
    }
}

// The entries are matched by position. The two glyph restores share a type, as do the three layer
// restores, so a swapped pair would compile and run the wrong action.
HookInstallation installRestoreCalls() {
    return api::installRestoreCalls(api::RestoreCalls{
        [](const std::shared_ptr<host::GSLayer>& layer) -> std::shared_ptr<api::QuorvelRestorationInfo> {
            return RestorationInfo::forLayer(layer);
        },
        glyphRestore(Action::glyphAsReplacement),
        glyphRestore(Action::glyphAsAlternative),
        layerRestore(Action::layerAsReplacement),
        layerRestore(Action::layerAsBackupLayer),
        layerRestore(Action::background),
    });
}

} // namespace quorvel
