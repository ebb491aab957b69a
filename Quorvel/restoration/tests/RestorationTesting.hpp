#pragma once

// Small fonts for the restoring and discarding tests, written as .glyphs text: masters by id and name, glyphs as
// their file entries.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "Quorvel/restoration/VersionRestorer.hpp"
#include "host/BasicUndoManager.hpp"
#include "host/GSFont.hpp"

namespace quorvel::testing {

/// Stands in for the components dialog: answers `answer` (which a test may change) and counts the requests.
class AnsweredPlans final : public VersionRestorer::PlanRequester {
public:
    explicit AnsweredPlans(PlanRequestOutcome answer) : answer(std::move(answer)) {}
    QCoro::Task<PlanRequestOutcome> requestPlan(const ComponentsRestorationSubject&, const IntegrationThread&,
                                                QWidget*) override {
        ++asked;
        co_return answer;
    }
    PlanRequestOutcome answer;
    int asked = 0;
};

struct MasterSpec {
    std::string id;
    std::string name;
};

/// A font of the format (2 or 3) with the masters and the glyph entries ("{ glyphname = a; ... }") given.
inline std::string fontText(const std::vector<MasterSpec>& masters, const std::vector<std::string>& glyphs,
                            int formatVersion = 3) {
    std::string text = std::string(formatVersion >= 3 ? "{\n.formatVersion = 3;\n" : "{\n") + "fontMaster = (\n";
    for (std::size_t i = 0; i < masters.size(); ++i) {
        text += "{\nid = " + masters[i].id + ";\nname = " + masters[i].name + ";\n}" +
                (i + 1 < masters.size() ? ",\n" : "\n");
    }
    text += ");\nglyphs = (\n";
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        text += glyphs[i] + (i + 1 < glyphs.size() ? ",\n" : "\n");
    }
    text += ");\nunitsPerEm = 1000;\n}\n";
    return text;
}

/// The font with an undo manager of its own, as an open document's font has.
inline std::pair<std::shared_ptr<host::GSFont>, std::shared_ptr<host::BasicUndoManager>>
openFont(const std::string& text) {
    auto font = host::GSFont::fromFileText(text);
    auto undo = std::make_shared<host::BasicUndoManager>();
    font->setUndoManager(undo);
    return {font, undo};
}

/// A font read from the history: never saved, no undo.
inline std::shared_ptr<host::GSFont> versionFont(const std::string& text) {
    auto font = host::GSFont::fromFileText(text);
    font->disableUndo();
    font->markUnsaveable();
    return font;
}

} // namespace quorvel::testing
