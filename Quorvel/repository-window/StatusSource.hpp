#pragma once

// What the status displays (font-view badges, the glyph inspector's indicator, scripts) ask of the session of an
// open font: its working diff's answers against HEAD. The font's session answers, unless a test installs tables in
// its place. For a font without a session every display shows nothing and scripts read 0.
//
//     if (auto source = statusSource(font)) { source->headDifference(glyph); }

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/core/WorkingDiff.hpp"
#include "Quorvel/model/DocumentDigest.hpp"
#include "foundation/Hook.hpp"

namespace quorvel {

namespace core {
class Session;
}

namespace host {
class GSDocument;
class GSFont;
class GSGlyph;
class GSLayer;
} // namespace host

using HeadDifference = core::WorkingDiff::HeadDifference;

class StatusSource {
public:
    virtual ~StatusSource() = default;
    [[nodiscard]] virtual HeadDifference headDifference(const host::GSGlyph& glyph) = 0;
    [[nodiscard]] virtual HeadDifference headDifference(const host::GSLayer& layer) = 0;
    /// A copy of the HEAD snapshot's state.
    [[nodiscard]] virtual FontSnapshotState headSnapshotState() const = 0;
    /// The path of the document's file; none for an untitled document.
    [[nodiscard]] virtual std::optional<std::string> documentFilePath() const = 0;
    /// The open document, while it is linked; none after.
    [[nodiscard]] virtual std::shared_ptr<host::GSDocument> document() const = 0;
    /// The working diff whose "QuorvelHeadArchiveDidChange" notifications speak of this source.
    [[nodiscard]] virtual const core::WorkingDiff* workingDiff() const = 0;
    /// The session that answers; none where something else stands in for it (tests).
    [[nodiscard]] virtual std::shared_ptr<core::Session> session() const = 0;
};

using StatusSourceLookup = std::function<std::shared_ptr<StatusSource>(const host::GSFont&)>;

/// Finds a font's source with `lookup` instead of the font's session while the installation lasts (tests).
[[nodiscard]] HookInstallation installStatusSourceLookup(StatusSourceLookup lookup);
/// The font's source; none without a session.
[[nodiscard]] std::shared_ptr<StatusSource> statusSource(const host::GSFont& font);

} // namespace quorvel
