#pragma once

// What the status displays (font-view badges, the glyph inspector's indicator, scripts) ask of the session of an
// open font: its working diff's answers against HEAD. The plug-in sets the lookup once when it loads; without
// one, or for a font without a session, every display shows nothing and scripts read 0.
//
//     setStatusSourceLookup([](const GSFont& font) { return sessionOf(font); });
//     if (auto source = statusSource(font)) { source->headDifference(glyph); }

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quorvel/model/DocumentDigest.hpp"

namespace quorvel {

namespace host {
class GSDocument;
class GSFont;
class GSGlyph;
class GSLayer;
} // namespace host

/// How a glyph or layer stands against HEAD; the raw values are what scripts read.
enum class HeadDifference : int { unknown = 0, unmodified = 1, added = 2, modified = 3 };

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
    /// The object that "QuorvelHeadArchiveDidChange" carries for this source (its working diff).
    [[nodiscard]] virtual const void* notificationObject() const = 0;
};

/// The name of the notification posted when a working diff's HEAD snapshot changes; its object is the
/// working diff's identity as `const void*`.
inline constexpr const char* QuorvelHeadArchiveDidChange = "QuorvelHeadArchiveDidChange";

using StatusSourceLookup = std::function<std::shared_ptr<StatusSource>(const host::GSFont&)>;

/// Sets how a font's source is found (main thread, once when the plug-in loads; tests set fakes).
void setStatusSourceLookup(StatusSourceLookup lookup);
/// The font's source; none without a lookup or a session.
[[nodiscard]] std::shared_ptr<StatusSource> statusSource(const host::GSFont& font);

} // namespace quorvel
