/*
 * Exports each chosen style from a version's font as a binary font and stages the files for their
 * final folder. On the main thread, prepareExport finds the version's counterpart of an open
 * master or instance, renames a copy and writes a font text holding it. A background task passes
 * that text to the exporter, and stageExportedFile moves the result into the staging folder.
 * Outcomes return to the main thread through ExportCollector, where exportComparisonFonts starts
 * the next export. The first failure stops new starts, but the run waits for the tasks under way
 * before it throws.
 */
#include "Quorvel/proofer/ProofFontExport.hpp"

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <deque>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <variant>

#include <QObject>
#include <QPointer>

#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/platform/BackgroundThreads.hpp"
#include "Quorvel/proofer/ProoferLogging.hpp"
#include "Quorvel/ui-kit/FileSystem.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/CancellationError.hpp"
#include "foundation/HashedLogValue.hpp"
#include "foundation/ThreadHandOver.hpp"
#include "host/AxisValues.hpp"
#include "host/GSAxis.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSInstance.hpp"
#include "host/Plist.hpp"
#include "host/shell/GSExportInstanceOperation.hpp"

namespace quorvel::proofer {

namespace {

/// Axis positions this close count as one location (0.1 itself included, whatever the rounding of the inputs).
bool sameAxisValue(std::optional<double> a, std::optional<double> b) {
    // A value that is missing or not finite on either side is no match, not even with another
    // missing one. The added 1e-9 absorbs rounding, so 100 and 100.1 match while 100 and 100.2 do
    // not.
    return a && b && std::isfinite(*a) && std::isfinite(*b) && std::fabs(*a - *b) <= 0.1 + 1e-9;
}

// Both sides are asked for the same axis id, taken from the given font. An axis that one side does
// not know therefore just adds nothing to the count.
template <class A, class B> int matchingAxes(const host::GSFont& font, const A& a, const B& b) {
    int count = 0;
    for (const auto& axis : font.axes()) {
        const auto id = axis->axisId();
        count += sameAxisValue(a.axisValueValueForId(id), b.axisValueValueForId(id)) ? 1 : 0;
    }
    return count;
}

/// The first element with the highest score.
template <class Element, class Score>
std::shared_ptr<Element> best(const std::vector<std::shared_ptr<Element>>& elements, Score score) {
    std::shared_ptr<Element> winner;
    // decltype only names the score's type and does not evaluate front(), so an empty list is
    // harmless here and ends in a null result.
    decltype(score(*elements.front())) winning{};
    for (const auto& element : elements) {
        const auto value = score(*element);
        // The first element wins whatever its score, even an all-zero one. After that only a
        // strictly higher score replaces it, which keeps the earliest among equals.
        if (!winner || value > winning) {
            winner = element;
            winning = value;
        }
    }
    return winner;
}

// Kind 'I' with position 3 gives "I3". A key that the table lacks gives the number 0, so such
// styles share one tag for each kind.
std::string tagText(char kind, const IndexTable& table, const std::string& key) {
    const auto found = table.find(key);
    return kind + std::to_string(found == table.end() ? 0 : found->second);
}

/// One finished export task: its item or its failure.
struct Outcome {
    std::variant<ExportItem, std::exception_ptr> result;
};

/// Where finished tasks are handed to the main thread; the run waits here when nothing has arrived yet.
class ExportCollector : public QObject {
public:
    // Must run on the main thread, as the queue and the handle have no lock. The outcome is queued
    // before resuming because await_resume takes it from the front. The handle is cleared first,
    // since the resumed run may wait again and store a new one before resume() returns.
    void deliver(Outcome outcome) {
        finished.push_back(std::move(outcome));
        if (auto waiting = std::exchange(waiting_, {})) {
            waiting.resume();
        }
    }
    /// Resumes the run with the next outcome at hand (at once when one is waiting already).
    auto next() {
        struct Awaiter {
            ExportCollector& collector;
            bool await_ready() const noexcept { return !collector.finished.empty(); }
            // There is room for one handle, so only one coroutine may wait on a collector at a
            // time.
            void await_suspend(std::coroutine_handle<> handle) noexcept { collector.waiting_ = handle; }
            Outcome await_resume() {
                auto outcome = std::move(collector.finished.front());
                collector.finished.pop_front();
                return outcome;
            }
        };
        return Awaiter{*this};
    }

private:
    std::deque<Outcome> finished;
    std::coroutine_handle<> waiting_;
};

/// A prepared export of one definition, made on the main thread.
struct PreparedExport {
    std::int64_t index;
    ExportDefinition definition;
    InstanceExportJob job;
};

// Runs on the background thread right after the exporter. It moves the file into the staging
// folder only; the destination is worked out and returned in the item, but nothing is written
// there yet.
ExportItem stageExportedFile(const PreparedExport& prepared, const std::string& pathText, const ExportRun& run) {
    const auto& tag = prepared.job.tag;
    const auto& name = prepared.job.instanceName;
    qCInfo(log::fontProofer, "[%s] did export", tag.c_str());
    auto exported = AbsoluteFilePath::raw(pathText);
    // The host writes only into the export folder; a path elsewhere is not taken (nor moved).
    const auto inside = exported ? exported->removingPrefix(run.exportFolder) : std::nullopt;
    if (!inside || !inside->staysInsideBase()) {
        qCCritical(log::fontProofer, "[%s] invalid export file path: %s", tag.c_str(), log::hashed(pathText).c_str());
        throw FontProoferExportError::invalidExportFilePath(name);
    }
    std::error_code ec;
    // symlink_status looks at the entry itself, so a symbolic link counts as existing even if its
    // target is gone. The error code form reports a failed lookup as a missing file instead of
    // throwing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(std::string(exported->bytes()), ec))) {
        qCCritical(log::fontProofer, "[%s] export file path %s does not exist", tag.c_str(),
                   log::hashed(exported->string()).c_str());
        throw FontProoferExportError::cannotExportInstance(name);
    }
    qCInfo(log::fontProofer, "[%s] staging file for moving to final destination", tag.c_str());
    std::string stem(exported->stem().value_or(""));
    std::optional<std::string> extension(exported->extension());
    if (stem.starts_with('.') && !extension) {
        extension = stem.substr(1); // ".otf": an extension without a stem
        stem.clear();
    }
    if (stem.empty()) {
        stem = "Font";
    }
    // Commit id and tag keep apart files that share a stem: "Sans-Bold.otf" of commit 1a2b3c4 with
    // tag I3 becomes "Sans-Bold-1a2b3c4-I3.otf", and a bare ".otf" becomes "Font-1a2b3c4-I3.otf".
    const auto stagedBase = run.stagingFolder.appendingChecked(stem + "-" + run.shortCommitID + "-" + tag);
    const auto staged =
        stagedBase ? stagedBase->withExtension(extension ? std::optional<std::string_view>(*extension) : std::nullopt)
                   : std::nullopt;
    // The staged file must be a direct child of the staging folder. A name that leads anywhere
    // else is refused before the move.
    if (!staged || staged->removingLastComponent() != run.stagingFolder) {
        throw FontProoferExportError::invalidExportFilePath(name);
    }
    // A file already staged under the same name is replaced.
    FileSystem::moveItemReplacingExisting(*exported, *staged);
    auto destination = run.destinationFolder.appendingChecked(*staged->lastComponent());
    if (!destination) {
        throw FontProoferExportError::invalidExportFilePath(name);
    }
    qCInfo(log::fontProofer, "[%s] export completed successfully", tag.c_str());
    return {prepared.definition, prepared.index, *staged, *destination};
}

// Works on the main thread and leaves both fonts unchanged: everything set below goes to a copy.
// Whatever it throws is caught by the starter in exportComparisonFonts and ends the run.
PreparedExport prepareExport(const ExportRun& run, std::int64_t index) {
    const auto& definition = run.definitions[static_cast<std::size_t>(index)];
    std::shared_ptr<host::GSInstance> copy;
    std::string tag;
    if (const auto* openInstance = std::get_if<std::shared_ptr<host::GSInstance>>(&definition.style)) {
        // The id comes from the open instance, not from its match, because instanceIndices is
        // looked up with it for the tag. Without an id the export stops before the version is
        // searched.
        const auto id = core::fontProoferID(**openInstance, false);
        if (!id) {
            throw FontProoferExportError::missingInstanceId((*openInstance)->name());
        }
        copy = run.versionFont.withValue([&](const host::GSFont& font) {
            // There is no match only when the version has no instances at all; otherwise the
            // closest one is taken, however different it is.
            const auto match = bestMatchingInstance(font, **openInstance);
            if (!match) {
                throw FontProoferExportError::noInstancesInVersion();
            }
            return match->copy();
        });
        tag = tagText('I', run.instanceIndices, *id);
    } else {
        const auto& openMaster = std::get<std::shared_ptr<host::GSFontMaster>>(definition.style);
        // An open master has no exportable style of its own, so makeInstance finds or builds an
        // instance at the location of the version's counterpart.
        auto prepared = run.versionFont.withValue(
            [&](const host::GSFont& font) { return makeInstance(*openMaster, font, run.masterIndices); });
        copy = std::move(prepared.instance);
        tag = std::move(prepared.tag);
    }
    qCInfo(log::fontProofer, "[%s] setting up export", tag.c_str());
    const auto name = copy->name();
    // Taken off the copy so that the setting does not reach the exported text: stageExportedFile
    // accepts files only from inside run.exportFolder.
    copy->setCustomValue("Export Folder", std::nullopt);
    // outlineFormatName turns 3 into "variable" and 1 into "otf"; the exporter gets the number
    // through the job.
    const std::uint8_t outlineFormat = copy->type() == host::GSInstance::Type::variable ? 3 : 1;
    const auto familyName = run.versionFont.withValue([](const host::GSFont& font) { return font.fontName(); });
    // Must use the name from before the renaming below, so the file is called "Sans-Bold" while
    // the style inside is called "Bold (<date>) [1a2b3c4]".
    const auto fileName = instanceFileName(familyName, name, outlineFormatName(outlineFormat));
    if (!fileName) {
        throw std::runtime_error("The host gives no file name for the instance \u201c" + name + "\u201d.");
    }
    // The extension is dropped because the custom value holds the base name only: "Sans-Bold.otf"
    // gives "Sans-Bold".
    const auto baseName = std::filesystem::path(*fileName).stem().string();
    const auto newName = name + " (" + run.commitDate + ") [" + run.shortCommitID + "]";
    // The exporter picks the instance by this name, so job and font text must agree on it. The
    // date and commit id also set it apart from the version's own instances, which stay in the
    // text.
    copy->setName(newName);
    copy->setCustomValue("fileName", host::plist::makeString(baseName));
    // Comes after all changes to the copy, since later ones would be missing from the text. The
    // exporter reads a font of its own from this text and so does not share the version's font
    // object across threads.
    auto sourceText =
        run.versionFont.withValue([&](const host::GSFont& font) { return fontTextWithInstance(font, *copy); });
    qCInfo(log::fontProofer, "[%s] starting export for instance \u201c%s\u201d as \u201c%s\u201d", tag.c_str(),
           log::hashed(newName).c_str(), log::hashed(baseName).c_str());
    return {index, definition, {tag, newName, std::move(sourceText), outlineFormat, run.exportFolder}};
}

} // namespace

// The description is built once, as one line for each collected error below the first sentence,
// for example "Bold: <error>".
FontExportError::FontExportError(ExportErrorDicts errorDicts) : errorDicts_(std::move(errorDicts)) {
    description_ = "The font could not be exported.";
    for (const auto& [instance, errors] : errorDicts_) {
        for (const auto& [name, error] : errors) {
            description_ += "\n" + name + ": " + error;
        }
    }
}

// Errors are filed under the name given at construction, with the reported instance inside. The
// assignment replaces that entry, so the latest error for the delegate's instance is the one kept.
void FontProoferExportDelegate::collectResult(const std::string& error, const std::string& instance) {
    qCCritical(log::fontProofer, "did collect export error %s for instance %s", log::hashed(error).c_str(),
               log::hashed(instance).c_str());
    exportErrors_[instanceName_] = {{instance, error}};
}

// The pairs ("a", 1), ("b", 2), ("a", 3) give a = 1 and b = 2. tagText reads these positions.
IndexTable makeIndexTable(const std::vector<std::pair<std::string, int>>& pairs) {
    IndexTable table;
    for (const auto& [key, position] : pairs) {
        table.emplace(key, position); // keeps an existing key's first position
    }
    return table;
}

// Scores are compared from left to right: same name, then the number of axes at the same value,
// then same id. A master with the right name and no matching axis, (1, 0, 0), thus beats one with
// another name, two matching axes and the right id, (0, 2, 1). Any font with masters yields a
// result.
std::shared_ptr<host::GSFontMaster> bestMatchingMaster(const host::GSFont& font, const host::GSFontMaster& master) {
    if (font.fontMasters().empty()) {
        return nullptr;
    }
    const auto name = master.name();
    const auto id = master.id();
    return best(font.fontMasters(), [&](const host::GSFontMaster& candidate) {
        return std::tuple(candidate.name() == name ? 1 : 0, matchingAxes(font, candidate, master),
                          candidate.id() == id ? 1 : 0);
    });
}

// Ranks by name, then by matching axes, then by how many of bold and italic agree (0 to 2), and
// last by the export setting. Each criterion matters only when all before it are equal.
std::shared_ptr<host::GSInstance> bestMatchingInstance(const host::GSFont& font, const host::GSInstance& instance) {
    if (font.instances().empty()) {
        return nullptr;
    }
    const auto name = instance.name();
    return best(font.instances(), [&](const host::GSInstance& candidate) {
        const int style =
            (candidate.isBold() == instance.isBold() ? 1 : 0) + (candidate.isItalic() == instance.isItalic() ? 1 : 0);
        return std::tuple(candidate.name() == name ? 1 : 0, matchingAxes(font, candidate, instance), style,
                          candidate.exports() == instance.exports() ? 1 : 0);
    });
}

// Unlike the count in matchingAxes, a single differing or missing value is enough to fail. A font
// without axes has one location, so there each instance passes.
bool hasSameAxisLocation(const host::GSFont& font, const host::GSInstance& instance, const host::GSFontMaster& master) {
    return std::all_of(font.axes().begin(), font.axes().end(), [&](const auto& axis) {
        return sameAxisValue(instance.axisValueValueForId(axis->axisId()), master.axisValueValueForId(axis->axisId()));
    });
}

// Chooses in three steps: an instance at the matched master's location that also has its name,
// then the first one at that location, then a new instance. An existing one is copied, so the
// caller may rename the result freely.
PreparedInstance makeInstance(const host::GSFontMaster& openMaster, const host::GSFont& versionFont,
                              const IndexTable& masterIndices) {
    auto master = bestMatchingMaster(versionFont, openMaster);
    if (!master) {
        // Reached only for a version without masters, as bestMatchingMaster finds one in any
        // other. The result may still be null, which is why the steps below test it again.
        master = versionFont.defaultFontMaster(0);
    }
    std::shared_ptr<host::GSInstance> instance;
    if (master) {
        std::vector<std::shared_ptr<host::GSInstance>> located;
        for (const auto& candidate : versionFont.instances()) {
            if (hasSameAxisLocation(versionFont, *candidate, *master)) {
                located.push_back(candidate);
            }
        }
        if (!located.empty()) {
            const auto named = std::find_if(located.begin(), located.end(),
                                            [&](const auto& candidate) { return candidate->name() == master->name(); });
            // Several instances can share one location; the name decides between them, else the
            // font's order.
            instance = (named != located.end() ? *named : located.front())->copy();
        }
    }
    if (!instance) {
        // A new instance at the master's location.
        auto dictionary = host::plist::makeDictionary();
        if (master) {
            for (const auto& axis : versionFont.axes()) {
                const auto value = master->axisValueValueForId(axis->axisId());
                // An axis on which the master has no value is left out of the new instance rather
                // than filled with a guess.
                if (!value) {
                    continue;
                }
                // The key under which a value is stored depends on the font's format version, so
                // the host's helper supplies both key and value.
                if (auto entry = host::axisValueEntry(&versionFont, dictionary, versionFont.formatVersion(),
                                                      axis->axisId(), *value)) {
                    host::plist::setValueForKey(dictionary, entry->first, std::move(entry->second));
                }
            }
        }
        instance = std::make_shared<host::GSInstance>(std::move(dictionary), versionFont.formatVersion());
    }
    // The tag comes from the open master, since masterIndices is looked up with its id; the
    // version's counterpart may have another id.
    return {std::move(instance), tagText('M', masterIndices, openMaster.id())};
}

std::string outlineFormatName(std::uint8_t outlineFormat) {
    return outlineFormat == 3 ? "variable" : "otf";
}

// "My Sans" and "Bold Italic" with "otf" give "MySans-BoldItalic.otf"; the format "variable" gives
// the extension "ttf". There is no name for an empty family or for a text with a null character,
// which would end a file path early. prepareExport turns that into an error.
std::optional<std::string> instanceFileName(const std::string& familyName, const std::string& instanceName,
                                            const std::string& formatName) {
    std::string base = familyName + "-" + instanceName;
    std::erase(base, ' ');
    // The name is the host's, but it stays one plain component.
    std::replace(base.begin(), base.end(), '/', '_');
    if (familyName.empty() || base.empty() || base.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return base + "." + (formatName == "variable" ? std::string("ttf") : formatName);
}

// Writes the complete font with the instance appended as one text, without changing the font
// itself: the changes go to its property list.
std::string fontTextWithInstance(const host::GSFont& font, const host::GSInstance& instance) {
    host::plist::Value root = font.propertyList();
    // The exporter reads the font back from this single text. For a font stored in another way
    // than as one file, the glyphs are therefore gathered here and put into the root.
    if (font.storageKind() != host::GSFont::StorageKind::file) {
        std::vector<host::plist::Value> glyphs;
        glyphs.reserve(font.glyphs().size());
        for (const auto& glyph : font.glyphs()) {
            glyphs.push_back(glyph->propertyList());
        }
        host::plist::setValueForKey(root, "glyphs", host::plist::makeList(glyphs));
    }
    // The font's own instances stay: the host derives the mapping of its axes from them (a lone instance would
    // collapse every master onto one location). Only the added instance is exported; its name is new.
    auto instances = host::plist::elementsForKey(root, "instances");
    instances.push_back(instance.propertyList());
    host::plist::setValueForKey(root, "instances", host::plist::makeList(instances));
    std::string text;
    root.encode(text);
    return text;
}

// The returned function keeps no state between calls: each job has its own delegate and its own
// font, so several can run at once on background threads.
InstanceExporter hostInstanceExporter() {
    return [](const InstanceExportJob& job) -> std::string {
        FontProoferExportDelegate delegate(job.instanceName);
        std::optional<std::filesystem::path> written;
        try {
            const auto font = host::GSFont::fromFileText(job.sourceText);
            host::GSExportInstanceOperation operation(
                {font, job.instanceName, outlineFormatName(job.outlineFormat), std::string(job.exportFolder.bytes())});
            operation.runSynchronously();
            // A reported error and a thrown one are both collected in the delegate, so the caller
            // sees one kind of failure, FontExportError, whichever way the host failed.
            if (operation.error()) {
                delegate.collectResult(*operation.error(), job.instanceName);
            }
            written = operation.outputPath();
        } catch (const std::exception& error) {
            delegate.collectResult(error.what(), job.instanceName);
        }
        if (!delegate.exportErrors().empty()) {
            qCCritical(log::fontProofer, "[%s] export failed: %s", job.tag.c_str(),
                       log::hashed(FontExportError(delegate.exportErrors()).errorDescription()).c_str());
            throw FontExportError(delegate.exportErrors());
        }
        // An empty text means that the host reported neither an error nor a file.
        return written ? written->string() : std::string();
    };
}

// The results come back in the order of run.definitions, or the first failure is thrown. The run
// is taken by value because the coroutine outlives the call that starts it.
QCoro::Task<std::vector<ExportItem>> exportComparisonFonts(ExportRun run) {
    QUORVEL_PRECONDITION(isMainThread(), "the proof export is run from the main thread");
    const auto n = static_cast<std::int64_t>(run.definitions.size());
    std::vector<ExportItem> results;
    if (n == 0) {
        co_return results;
    }
    // Between 1 and n: five definitions with a maximum of 2 start with two, a maximum of 0 still
    // gives one, and one definition with a maximum of 4 gives one.
    const std::int64_t limit = std::min<std::int64_t>(n, std::max(1, run.maximumConcurrentExports));
    ExportCollector collector;
    // The flag and the run are held by shared pointers, so a background task never refers to this
    // coroutine's frame.
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const auto shared = std::make_shared<const ExportRun>(run);
    std::exception_ptr failure;
    int running = 0;

    // Runs on the main thread and does not throw: a failed preparation is recorded as the run's
    // failure. The loops below test for it.
    const auto start = [&](std::int64_t index) {
        try {
            auto prepared = std::make_shared<PreparedExport>(prepareExport(*shared, index));
            QPointer<ExportCollector> receiver(&collector);
            if (BackgroundWork::shared().isShutDown()) {
                throw CancellationError(); // refused: no outcome would come
            }
            // Counted only after preparation and the shutdown check have passed. A start that
            // failed earlier delivers nothing, and counting it would leave the loop below waiting
            // forever.
            ++running;
            // At most `limit` at once: the next starts when one is delivered.
            (void)qt::runInBackground(BackgroundPool::exporting, [prepared, shared, cancelled, receiver] {
                Outcome outcome;
                try {
                    qCInfo(log::fontProofer, "[%s] exporting binary comparison font", prepared->job.tag.c_str());
                    const auto path = shared->exporter(prepared->job);
                    // An export under way is not interrupted; the flag is looked at when it
                    // returns, and its file is then left unstaged.
                    if (cancelled->load()) {
                        throw CancellationError();
                    }
                    outcome.result = stageExportedFile(*prepared, path, *shared);
                } catch (...) {
                    // Nothing may escape from the task: each ending, good or bad, must become an
                    // outcome, because the run waits for one from each started task.
                    outcome.result = std::current_exception();
                }
                // Taken out on the main thread: the functor may end here, after it has run.
                auto delivery = HandedOver<Outcome>::make(std::move(outcome));
                QMetaObject::invokeMethod(
                    receiver.data(),
                    [receiver, delivery] {
                        // The collector lives in the coroutine's frame, so it is tested again when
                        // the queued call runs; an outcome that comes too late is dropped.
                        if (receiver) {
                            receiver->deliver(delivery->take());
                        }
                    },
                    Qt::QueuedConnection);
            });
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
            cancelled->store(true);
        }
    };

    for (std::int64_t i = 0; i < limit && !failure; ++i) {
        start(i);
    }
    std::int64_t next = limit;
    results.reserve(static_cast<std::size_t>(n));
    // Also goes on after a failure, until the last started task has reported, so no export of this
    // run is still at work when the error reaches the caller.
    while (running > 0) {
        auto outcome = co_await collector.next();
        --running;
        if (auto* error = std::get_if<std::exception_ptr>(&outcome.result)) {
            // Keeps the first failure. The cancellations that it causes in other tasks arrive
            // later and must not hide the real reason.
            if (!failure) {
                failure = *error;
            }
            cancelled->store(true);
            continue;
        }
        if (failure) {
            continue;
        }
        results.push_back(std::move(std::get<ExportItem>(outcome.result)));
        // Each success makes room for one more. With five definitions and a limit of 2, indices 0
        // and 1 start first, then 2, 3 and 4 follow one by one as outcomes arrive.
        if (next < n) {
            start(next++);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // Exports finish in any order; sorting by index restores the order of the definitions.
    std::sort(results.begin(), results.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    co_return results;
}

void removeTemporaryFolderLazily(const AbsoluteFilePath& folder) {
    FileSystem::removeItemLazily(folder);
}

} // namespace quorvel::proofer
