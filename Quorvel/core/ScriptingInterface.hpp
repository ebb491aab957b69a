#pragma once

// How scripts and other plug-ins reach the plug-in: a font's repository state, its active version and loaded
// records, loading any record of its repository as a version, and what a version changed. Every call finds the
// session of the font's document (sessionOfFont); a font without one gets the answer for a missing session (0,
// nothing, false). Main thread only; no state of its own.
//
//     auto state = QuorvelInterface::documentStateOfFont(font);          // 4: operational
//     QuorvelInterface::loadVersionForRecord(font, *records.at(0), [](auto version, auto error) { ... });
//
// registerScriptingInterface() makes the same calls available to the host's scripts as "QuorvelInterface.<name>",
// a font named by its document's scripting id, a record by its commit id and file path.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Quorvel/core/ScriptWrappers.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel::host {
class GSScripting;
}

namespace quorvel::core::QuorvelInterface {

/// 0 without a session or while unknown, then noFile 1, noRepository 2, error 3, operational 4.
[[nodiscard]] std::int64_t documentStateOfFont(const host::GSFont& font);
/// A new wrapper of the active version; null without one.
[[nodiscard]] std::shared_ptr<QuorvelVersion> activeVersionOfFont(const host::GSFont& font);
/// New wrappers of the session's records, newest first (empty, not nothing, before any was loaded).
[[nodiscard]] std::optional<std::vector<std::shared_ptr<QuorvelRecord>>>
availableRecordsForFont(const host::GSFont& font);

using LoadCompletion = std::function<void(std::shared_ptr<QuorvelVersion> version, std::exception_ptr error)>;
/// Starts loading the record's font through the shared cache (it does not become the active version); the
/// completion runs once on the main thread with a version or an error (Session::NoRepositoryError without a
/// repository). False, and no completion, without a session.
bool loadVersionForRecord(const host::GSFont& font, const QuorvelRecord& record, LoadCompletion completion);

/// A glyph's or layer's entry in a raw changeset: 2 added or 3 modified, the label colour index it had before
/// (only 0 to 11), and the open font's object of that name or storage name.
struct RawChangeInfo {
    int status = 0;
    std::optional<int> sourceColorIndex;
    std::shared_ptr<host::GSGlyph> liveGlyph;
    std::shared_ptr<host::GSLayer> liveLayer;
};
struct RawGlyphChange {
    RawChangeInfo info;
    std::map<std::string, RawChangeInfo> layers; // by layer key
};
using RawChangeset = std::map<std::string, RawGlyphChange>;
/// The record's changeset from the in-memory cache with the open font's objects; nothing without session,
/// document, file or a cached changeset (nothing is computed or read from disk).
[[nodiscard]] std::optional<RawChangeset> rawGlyphChangesetOfRecord(const QuorvelRecord& record,
                                                                    const host::GSFont& font);

/// Each changed glyph the open font has, with its layers (in sorted order) that the changeset lists.
using GlyphChangeset =
    std::vector<std::pair<std::shared_ptr<host::GSGlyph>, std::vector<std::shared_ptr<host::GSLayer>>>>;
[[nodiscard]] std::optional<GlyphChangeset> glyphChangesetOfRecord(const QuorvelRecord& record,
                                                                   const host::GSFont& font);

/// The names under which scripts call the interface, in the order of the methods above.
const std::vector<std::string_view>& scriptFunctionNames();
/// Registers the calls on the host's scripting surface.
void registerScriptingInterface(host::GSScripting& scripting);

} // namespace quorvel::core::QuorvelInterface
