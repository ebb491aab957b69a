/*
 * Answers which session holds a path by going from the path to its open document, from there to
 * the font, and from the font to its session.
 */
#include "Quorvel/core/OpenDocumentSessions.hpp"

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/core/GlyphIcons.hpp"
#include "Quorvel/core/Session.hpp"
#include "host/shell/GSDocument.hpp"

namespace quorvel::core {

namespace {

class DocumentSessionDirectory final : public GitCoordinator::SessionDirectory {
public:
    std::shared_ptr<Session> sessionHolding(const AbsoluteFilePath& path) const override {
        const auto document = fontDocument(path);
        const auto font = document ? document->font() : nullptr;
        // Null when no document is open for the path or it has no font.
        return font ? sessionOfFont(*font) : nullptr;
    }
};

} // namespace

HookInstallation installOpenDocumentSessions() {
    return GitCoordinator::installSessionDirectory(std::make_shared<DocumentSessionDirectory>());
}

} // namespace quorvel::core
