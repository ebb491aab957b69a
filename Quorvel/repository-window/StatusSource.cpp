/*
 * Decides who answers for a font's differences from HEAD. An installed lookup goes first; without
 * one, the font's session is wrapped in an adapter that passes each question on. A new adapter is
 * made per call and stores no answers, so callers can ask again at any time.
 */
#include "Quorvel/repository-window/StatusSource.hpp"

#include "Quorvel/core/Session.hpp"

namespace quorvel {
namespace {

/// The answers of a font's session.
class SessionStatusSource final : public StatusSource {
public:
    explicit SessionStatusSource(std::shared_ptr<core::Session> session) : session_(std::move(session)) {}
    HeadDifference headDifference(const host::GSGlyph& glyph) override {
        return session_->workingDiff()->headDifference(glyph);
    }
    HeadDifference headDifference(const host::GSLayer& layer) override {
        return session_->workingDiff()->headDifference(layer);
    }
    FontSnapshotState headSnapshotState() const override { return session_->workingDiff()->headSnapshotState(); }
    std::optional<std::string> documentFilePath() const override {
        const auto& url = session_->documentFileURL();
        return url ? std::optional(url->string()) : std::nullopt;
    }
    std::shared_ptr<host::GSDocument> document() const override { return session_->document(); }
    // A borrowed pointer: the diff belongs to the session, so it serves for comparing identity and
    // must not be kept.
    const core::WorkingDiff* workingDiff() const override { return session_->workingDiff().get(); }
    std::shared_ptr<core::Session> session() const override { return session_; }

private:
    // Shared, so the session lives at least as long as a source made from it.
    std::shared_ptr<core::Session> session_;
};

Hook<const StatusSourceLookup>& installedStatusSourceLookup() {
    static Hook<const StatusSourceLookup> hook;
    return hook;
}

} // namespace

HookInstallation installStatusSourceLookup(StatusSourceLookup lookup) {
    return installedStatusSourceLookup().install(std::make_shared<const StatusSourceLookup>(std::move(lookup)));
}

std::shared_ptr<StatusSource> statusSource(const host::GSFont& font) {
    // An installed but empty function counts as no lookup. A callable one has the final word: when
    // it returns null, the session is not tried.
    if (const auto lookup = installedStatusSourceLookup().get(); lookup && *lookup) {
        return (*lookup)(font);
    }
    auto session = core::sessionOfFont(font);
    return session ? std::make_shared<SessionStatusSource>(std::move(session)) : nullptr;
}

} // namespace quorvel
