#pragma once

// A window on a font whose glyphs "a", "b" and "c" are boxes at x 100…500, y 0…400; the compared version has "a"
// and "b" at x 300…700 and lacks "c". The tab shows a, b, c with the comparison tool current. Added areas draw red,
// deleted blue, unchanged green, outlines not at all.

#include <gtest/gtest.h>

#include <QImage>

#include "Quorvel/comparison/ComparisonTool.hpp"
#include "Quorvel/comparison/tests/ComparisonTesting.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/PluginRegistry.hpp"
#include "testing/ShellTestSupport.hpp"

namespace quorvel::testing {

inline QString key(std::string_view name) {
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

class ComparisonWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool registered = [] {
            host::PluginRegistry::shared().registerTool("QuorvelComparisonTool",
                                                        [] { return std::make_unique<ComparisonTool>(); });
            // As the plug-in's composition root does, for the rest of the program.
            static auto recognizer = core::Session::installComparisonToolRecognizer(ComparisonTool::recognizer());
            return true;
        }();
        (void)registered;
        auto& defaults = UserDefaults::standard();
        defaults.setColor(key(keys::addedSectionLightColor), red);
        defaults.setColor(key(keys::deletedSectionLightColor), blue);
        defaults.setColor(key(keys::unchangedSectionLightColor), green);
        defaults.setValue(key(keys::baseOutlineThickness), 0.0);
        defaults.setValue(key(keys::compOutlineThickness), 0.0);
    }

    std::shared_ptr<host::GSFont> font = boxFont(
        {{"a", {QRectF(100, 0, 400, 400)}}, {"b", {QRectF(100, 0, 400, 400)}}, {"c", {QRectF(100, 0, 400, 400)}}});
    std::shared_ptr<host::GSFont> version =
        boxFont({{"a", {QRectF(300, 0, 400, 400)}}, {"b", {QRectF(300, 0, 400, 400)}}});
    std::shared_ptr<host::GSDocument> document;
    /// The glyphs of the tab, in order.
    std::vector<std::string> glyphNames{"a", "b", "c"};
    std::shared_ptr<core::Session> session = core::Session::make();
    host::GSWindowController* window = nullptr;
    host::GSEditViewController* editView = nullptr;
    ComparisonTool* tool = nullptr;
    int toolIndex = -1;

    void SetUp() override {
        UserDefaults::standard().setValue(key(keys::comparisonActiveLayerOnly), false);
        document = host::GSDocument::untitled(font, "Compared");
        host::GSApplication::shared().addDocument(document, true);
        window = document->windowController();
        ASSERT_TRUE(window);
        session->link(document);
        ASSERT_TRUE(host::testing::processEventsUntil([&] { return core::sessionOfFont(*font) == session; }));
        session->activeVersion() = core::Version{Record{}, Immutable<host::GSFont>(version)};
        std::vector<std::shared_ptr<host::GSGlyph>> glyphs;
        for (const auto& name : glyphNames) {
            glyphs.push_back(font->glyphForName(name));
            ASSERT_TRUE(glyphs.back()) << name;
        }
        editView = window->addTabWithGlyphs(glyphs);
        const auto tools = window->toolInstances();
        for (std::size_t i = 0; i < tools.size(); ++i) {
            if (auto* comparison = dynamic_cast<ComparisonTool*>(tools[i])) {
                tool = comparison;
                toolIndex = int(i);
            }
        }
        ASSERT_TRUE(tool);
        window->setSelectedToolIndex(toolIndex);
        editView->graphicView()->resize(1200, 500);
    }
    void TearDown() override {
        if (!window) {
            return; // skipped before the window was made
        }
        window->setSelectedToolIndex(0);
        host::GSApplication::shared().closeDocument(*document, false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    host::GSGraphicView& view() const { return *editView->graphicView(); }
    QImage render() const { return view().grab().toImage(); }
    /// The colour at a point of the layer at `index`, in its font units.
    static QColor at(const QImage& image, const host::GSGraphicView& view, std::size_t index, QPointF point) {
        const QPointF p = view.transformForLayer(index).map(point);
        return image.pixelColor(int(p.x()), int(p.y()));
    }
    QColor at(std::size_t index, QPointF point) const { return at(render(), view(), index, point); }
};

} // namespace quorvel::testing
