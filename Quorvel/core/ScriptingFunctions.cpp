// The scripting interface on the host's scripting surface: fonts are named by their document's scripting id, records
// by commit id and file path, wrappers and host objects cross as dictionaries.


#include <QVariant>

#include "Quorvel/core/ScriptingInterface.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "host/shell/FontScripting.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSScripting.hpp"

namespace quorvel::core::QuorvelInterface {

namespace {

using Error = host::GSScripting::Error;

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Resolves a script's font id to the open document's font. The function name is passed in so that
// the error text tells the script which call failed.
std::shared_ptr<host::GSFont> fontArgument(const QVariantList& arguments, qsizetype index, std::string_view function) {
    // The index is checked first, so a missing argument ends in the same error as an id without an
    // open document.
    const auto document =
        index < arguments.size() ? host::documentWithScriptingId(arguments[index].toULongLong()) : nullptr;
    if (!document || !document->font()) {
        throw Error(std::string(function) + ": the font is not open");
    }
    return document->font();
}

// A record named by a script: the commit id and the file path are what the calls use of it.
QuorvelRecord recordArgument(const QVariantList& arguments, qsizetype index, std::string_view function) {
    // A record takes two neighbouring arguments, the id at index and the path at index + 1. With
    // index 1, as in loadVersionForRecord, they are arguments 1 and 2.
    const auto commit =
        index < arguments.size() ? git::OID::parseFull(arguments[index].toString().toStdString()) : std::nullopt;
    const auto path = index + 1 < arguments.size()
                          ? RelativeFilePath::checked(arguments[index + 1].toString().toStdString())
                          : std::nullopt;
    // Either half missing or unparsable rejects the whole record, so the dereferences below have a
    // value.
    if (!commit || !path) {
        throw Error(std::string(function) + ": a record is named by a commit id and a file path in the repository");
    }
    // The id and the path are filled in here; summary and signatures keep their default values.
    Record record;
    record.commit.id = *commit;
    record.filePath = *path;
    return QuorvelRecord(std::move(record));
}

// The date crosses as whole seconds since the Unix epoch, while the description holds it as UTC
// text: 1709285400 stands beside 2024-03-01 09:30:00 +0000.
QVariantMap signatureMap(const QuorvelSignature& signature) {
    return {{"name", text(signature.name())},
            {"emailAddress", text(signature.emailAddress())},
            {"date", QVariant::fromValue<qlonglong>(signature.date().time_since_epoch().count())},
            {"description", text(signature.description())}};
}

QVariantMap recordMap(const QuorvelRecord& record) {
    // The accessor makes a new wrapper on every call, so one is kept for all the commit's entries.
    const auto commit = record.commit();
    return {{"commit", QVariantMap{{"id", text(commit->id())},
                                   {"summary", text(commit->summary())},
                                   {"author", signatureMap(*commit->author())},
                                   {"committer", signatureMap(*commit->committer())},
                                   {"description", text(commit->description())}}},
            {"filePath", text(record.filePath())},
            {"description", text(record.description())}};
}

// The version's font is lent to the script under a font id until the script's version lets go of it
// ("GSFont.releaseReadOnly"); it is read through the version's holder.
QVariantMap versionMap(const QuorvelVersion& version) {
    // This copy of the holder is captured by the reader below, which keeps the font readable after
    // the version wrapper is gone.
    const auto font = version.font();
    const auto fontId = host::retainReadOnlyScriptingFont(font.identity(), [font](const auto& body) {
        return font.withValue([&body](const host::GSFont& value) { return body(value); });
    });
    return {{"record", recordMap(*version.record())},
            {"font", QVariant::fromValue<qulonglong>(fontId)},
            {"description", text(version.description())}};
}

QVariantMap infoMap(const RawChangeInfo& info) {
    QVariantMap map{{"status", info.status}};
    // An absent index leaves the key out of the dictionary, so a script has to test for the key
    // rather than for a special number.
    if (info.sourceColorIndex) {
        map.insert("sourceColorIndex", *info.sourceColorIndex);
    }
    if (info.liveGlyph) {
        map.insert("liveObject", QVariantMap{{"glyph", text(info.liveGlyph->name().value_or(""))}});
    }
    // Both kinds of live object share the key liveObject, and inserting the layer would replace a
    // glyph entry. The raw changeset sets the glyph on glyph entries and the layer on layer
    // entries, so the two do not meet.
    if (info.liveLayer) {
        // A layer may have no glyph; its name is then passed as an empty text while the layer id
        // is still given.
        const auto glyph = info.liveLayer->glyph();
        map.insert("liveObject", QVariantMap{{"glyph", text(glyph ? glyph->name().value_or("") : "")},
                                             {"layer", text(info.liveLayer->layerId())}});
    }
    return map;
}

} // namespace

// The position in this list is what ties a name to its function: registration below picks names by
// index, so an entry moved here must be moved there too.
const std::vector<std::string_view>& scriptFunctionNames() {
    static const std::vector<std::string_view> names{
        "QuorvelInterface.documentStateOfFont",       "QuorvelInterface.activeVersionOfFont",
        "QuorvelInterface.availableRecordsForFont",   "QuorvelInterface.loadVersionForRecord",
        "QuorvelInterface.rawGlyphChangesetOfRecord", "QuorvelInterface.glyphChangesetOfRecord",
    };
    return names;
}

// Each registered function converts the script's arguments, calls the interface function of the
// same name and converts the answer to dictionaries, lists or numbers. An invalid QVariant stands
// for nothing.
void registerScriptingInterface(host::GSScripting& scripting) {
    const auto& names = scriptFunctionNames();
    // The captured name is a view of a string literal, so it stays valid for as long as the
    // registered function can be called.
    scripting.registerFunction(std::string(names[0]), [name = names[0]](const QVariantList& arguments) {
        // The font's shared pointer is a temporary that lives to the end of the full expression,
        // so the font stays alive during the call.
        return QVariant::fromValue<qlonglong>(documentStateOfFont(*fontArgument(arguments, 0, name)));
    });
    scripting.registerFunction(std::string(names[1]), [name = names[1]](const QVariantList& arguments) {
        const auto version = activeVersionOfFont(*fontArgument(arguments, 0, name));
        return version ? QVariant(versionMap(*version)) : QVariant();
    });
    scripting.registerFunction(std::string(names[2]), [name = names[2]](const QVariantList& arguments) {
        const auto records = availableRecordsForFont(*fontArgument(arguments, 0, name));
        // A missing session gives an invalid value, whereas a session without loaded records gives
        // an empty list; scripts can tell the two apart.
        if (!records) {
            return QVariant();
        }
        QVariantList list;
        for (const auto& record : *records) {
            list.push_back(recordMap(*record));
        }
        return QVariant(list);
    });
    // Bad arguments throw before any load has started. After that, done is called from the load's
    // completion or, if nothing was started, from the branch at the end.
    scripting.registerAsyncFunction(
        std::string(names[3]), [name = names[3]](const QVariantList& arguments, host::GSScripting::Completion done) {
            const auto font = fontArgument(arguments, 0, name);
            const auto record = recordArgument(arguments, 1, name);
            // The font is needed just to find the session during this call. The completion
            // captures done by value because it runs after this function has returned.
            const bool started = loadVersionForRecord(*font, record, [done](auto version, std::exception_ptr error) {
                if (version) {
                    done(versionMap(*version), std::nullopt);
                    return;
                }
                // A null version comes with an exception, and rethrowing it is the way to reach
                // its message.
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& thrown) {
                    done(QVariant(), std::string(thrown.what()));
                }
            });
            if (!started) {
                // Neither a version nor an error: the script's module answered false and calls nothing.
                done(QVariant(), std::nullopt);
            }
        });
    scripting.registerFunction(std::string(names[4]), [name = names[4]](const QVariantList& arguments) {
        // The record fills arguments 0 and 1, so the font is argument 2, unlike in
        // loadVersionForRecord, where the font comes first.
        const auto changeset =
            rawGlyphChangesetOfRecord(recordArgument(arguments, 0, name), *fontArgument(arguments, 2, name));
        if (!changeset) {
            return QVariant();
        }
        QVariantMap glyphs;
        for (const auto& [glyphName, change] : *changeset) {
            QVariantMap layers;
            // The result nests by name: glyph name, then info and layers, then layer key, then
            // that layer's info. A glyph without changed layers still gets an empty layers
            // dictionary.
            for (const auto& [key, info] : change.layers) {
                layers.insert(text(key), infoMap(info));
            }
            glyphs.insert(text(glyphName), QVariantMap{{"info", infoMap(change.info)}, {"layers", layers}});
        }
        return QVariant(glyphs);
    });
    scripting.registerFunction(std::string(names[5]), [name = names[5]](const QVariantList& arguments) {
        const auto changeset =
            glyphChangesetOfRecord(recordArgument(arguments, 0, name), *fontArgument(arguments, 2, name));
        if (!changeset) {
            return QVariant();
        }
        // A list of pairs keeps the order of the changeset; a QVariantMap would sort the glyphs by
        // key.
        QVariantList pairs;
        for (const auto& [glyph, layers] : *changeset) {
            QVariantList ids;
            for (const auto& layer : layers) {
                // These are the layers' ids in the open font, while the raw changeset is keyed by
                // storage layer name.
                ids.push_back(text(layer->layerId()));
            }
            pairs.push_back(QVariantMap{{"glyph", text(glyph->name().value_or(""))}, {"layers", ids}});
        }
        return QVariant(pairs);
    });
}

} // namespace quorvel::core::QuorvelInterface
