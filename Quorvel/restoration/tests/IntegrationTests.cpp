/*
 * Runs glyph and layer restores against small fonts built from text and checks the result in the
 * open font, its undo stack and the edit tabs. Most tests take a fresh pair of fonts from
 * makeFonts, describe one restore with infoFor, call VersionRestorer directly or by way of menu
 * actions or scripting, and then compare names, ids, widths and the whole file text. The expected
 * numbers come from the two fixture texts, whose outlines and widths differ between the fonts, so
 * changing either text means rechecking the assertions. Undo checks rely on the restore being the
 * one recorded step when they begin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QAction>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTest>

#include "Quorvel/core/ScriptingRestore.hpp"
#include "Quorvel/restoration/RestorationScripting.hpp"
#include "Quorvel/restoration/RestoreMenuActions.hpp"
#include "Quorvel/restoration/VersionRestorer.hpp"
#include "Quorvel/restoration/tests/RestorationTesting.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSPath.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSWindowController.hpp"
#include "testing/ApplicationEnvironment.hpp"
#include "testing/Fixtures.hpp"

QUORVEL_APPLICATION_TEST_ENVIRONMENT

namespace quorvel {
namespace {

using testing::fontText;
using testing::openFont;
using testing::versionFont;
using Action = VersionRestorer::Action;
using Strategy = ComponentIntegrationPlan::Strategy;

// The body goes in front of the layer id, so it must be empty or end with a line break and its own
// semicolon. With an empty body, id m02 and width 600 this gives a layer that has just an id and a
// width, and so no shapes.
std::string layerText(const std::string& id, const std::string& body, int width) {
    return "{\n" + body + "layerId = " + id + ";\nwidth = " + std::to_string(width) + ";\n}";
}

// Gives one closed triangle through (0,0), (x,0) and (250,700). The fixtures pass the same number
// as x and as the layer width, so a layer can be recognised by its width in memory and by a node
// such as (520,0,l) in the saved text.
std::string pathText(int x) {
    return "shapes = (\n{\nclosed = 1;\nnodes = (\n(0,0,l),\n(" + std::to_string(x) +
           ",0,l),\n(250,700,l)\n);\n}\n);\n";
}

// The extra text lands after the layer list and must bring its own semicolon and line break, as
// the unicode entries do.
std::string glyphText(const std::string& name, const std::vector<std::string>& layers, const std::string& extra = "") {
    std::string text = "{\nglyphname = " + name + ";\nlayers = (\n";
    // Commas go between the layers but not after the last one. Writing the test as i + 1 < size
    // avoids subtracting from an unsigned size, so an empty list gives an empty pair of brackets.
    for (std::size_t i = 0; i < layers.size(); ++i) {
        text += layers[i] + (i + 1 < layers.size() ? ",\n" : "\n");
    }
    return text + ");\n" + extra + "}";
}

// Builds a complete shapes entry with one component per name, in the order given. It takes the
// place of pathText in a layer body and is not meant to be joined to it, since both write the
// shapes key.
std::string components(const std::vector<std::string>& names) {
    std::string text = "shapes = (\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += "{\nref = " + names[i] + ";\n}" + (i + 1 < names.size() ? ",\n" : "\n");
    }
    return text + ");\n";
}

/// The open font: masters m01 Regular and m02 Bold; A (0041, 0042), Agrave (00C0), acute, Aacute of components,
/// and B which uses A as a component.
std::string openText() {
    // The widths tell where a layer came from: A has 500 and 600 here but 520 and 640 in the
    // version, and acute has 100 and 120 here but 90 and 110 there. Neither layer of Agrave has
    // shapes; it is there to own 00C0, which the version's A also claims.
    return fontText({{"m01", "Regular"}, {"m02", "Bold"}},
                    {glyphText("A", {layerText("m01", pathText(500), 500), layerText("m02", pathText(600), 600)},
                               "unicode = (65,66);\n"),
                     glyphText("Agrave", {layerText("m01", "", 500), layerText("m02", "", 600)}, "unicode = 192;\n"),
                     glyphText("acute", {layerText("m01", pathText(100), 100), layerText("m02", pathText(120), 120)}),
                     glyphText("Aacute",
                               {layerText("m01", components({"A", "acute"}), 500),
                                layerText("m02", components({"A", "acute"}), 600)},
                               "unicode = 193;\n"),
                     glyphText("B", {layerText("m01", components({"A"}), 500), layerText("m02", "", 600)})});
}

/// The version's font: the same masters under other ids, A with another outline and code points 0041 and 00C0, an
/// acute of another shape, Aacute of components, and Ogonek whose component glyph the version lacks.
std::string versionText() {
    // Since no id is shared with the open font, v01 can reach m01 and v02 can reach m02 only
    // through the master names. The glyph ogonek is absent from the open font as well, so no font
    // can supply it when Aogonek is restored.
    return fontText(
        {{"v01", "Regular"}, {"v02", "Bold"}},
        {glyphText("A", {layerText("v01", pathText(520), 520), layerText("v02", pathText(640), 640)},
                   "unicode = (65,192);\n"),
         glyphText("acute", {layerText("v01", pathText(90), 90), layerText("v02", pathText(110), 110)}),
         glyphText(
             "Aacute",
             {layerText("v01", components({"A", "acute"}), 520), layerText("v02", components({"A", "acute"}), 640)},
             "unicode = 193;\n"),
         glyphText("Aogonek", {layerText("v01", components({"A", "ogonek"}), 520), layerText("v02", "", 640)})});
}

// The undo manager is the one openFont returns along with the open font. The version font comes
// without one, as no test records steps on it.
struct Fonts {
    std::shared_ptr<host::GSFont> open;
    std::shared_ptr<host::BasicUndoManager> undo;
    std::shared_ptr<host::GSFont> version;
};

// Each call parses both texts anew, so the rounds of a loop cannot see each other's edits or undo
// steps. Tests that need other glyphs pass their own texts.
Fonts makeFonts(const std::string& open = openText(), const std::string& version = versionText()) {
    auto [font, undo] = openFont(open);
    return {font, undo, versionFont(version)};
}

// Fills in a restore request by looking up the same glyph name and the same layer index in both
// fonts. A glyph missing from one font leaves its glyph and layer null on that side; callers that
// restore Aogonek then set the base glyph and layer themselves. An index beyond the layers throws
// from at().
std::shared_ptr<RestorationInfo> infoFor(const Fonts& fonts, const std::string& glyph, std::size_t layer = 0) {
    auto info = std::make_shared<RestorationInfo>();
    // The first seven digits of this id, 0123456, become the suffix of component glyphs brought
    // along, as in acute.0123456.
    info->record.commit.id = *git::OID::parseFull("0123456789abcdef0123456789abcdef01234567");
    // The fixed time makes the name of a backup layer predictable: a later test builds the
    // expected date text from the same 1700000000 seconds.
    info->record.commit.committer.time = std::chrono::sys_seconds(std::chrono::seconds(1700000000));
    info->baseFont_ = fonts.open;
    info->baseGlyph_ = fonts.open->glyphForName(glyph);
    info->baseGlyphName_ = glyph;
    info->baseLayer_ = info->baseGlyph_ ? info->baseGlyph_->layers().at(layer) : nullptr;
    info->restorationFont_ = fonts.version;
    info->restorationGlyph_ = fonts.version->glyphForName(glyph);
    info->restorationGlyphName_ = glyph;
    info->restorationLayer_ = info->restorationGlyph_ ? info->restorationGlyph_->layers().at(layer) : nullptr;
    return info;
}

std::vector<std::string> componentNames(const host::GSLayer& layer) {
    std::vector<std::string> names;
    for (const auto& component : layer.components()) {
        // A component without a name becomes an empty string rather than being skipped, so the
        // list keeps one entry per component and a comparison also notices a nameless one.
        names.push_back(component->componentName().value_or(""));
    }
    return names;
}

// The names come in the font's glyph order, which lets tests check the place of a glyph as well as
// its presence.
std::vector<std::string> glyphNames(const host::GSFont& font) {
    std::vector<std::string> names;
    for (const auto& glyph : font.glyphs()) {
        names.push_back(glyph->name().value_or(""));
    }
    return names;
}

/// Undo gives back the bytes of `before`, redo those of the restore, both as the whole file.
void expectUndoAndRedo(const Fonts& fonts, const std::string& before) {
    // Call this with the restore as the only undoable step, since a single undo has to leave
    // canUndo false. When it passes, the font is back in its restored state, and a caller may go
    // on from there.
    const auto after = fonts.open->fileText();
    // Without this check, a restore that changed nothing would meet the text comparisons below
    // trivially.
    ASSERT_NE(after, before);
    ASSERT_TRUE(fonts.undo->canUndo());
    fonts.undo->undo();
    EXPECT_EQ(fonts.open->fileText(), before);
    EXPECT_FALSE(fonts.undo->canUndo()) << "one restore is one undo step";
    fonts.undo->redo();
    EXPECT_EQ(fonts.open->fileText(), after);
}

TEST(GlyphRestore, replacementTakesThePlaceAndTheCodePointsOfTheCurrentGlyph) {
    auto fonts = makeFonts();
    const auto before = fonts.open->fileText();
    // The expected order is derived from the order before the restore: A, Agrave, acute, Aacute, B
    // becomes A, A.001, Agrave, acute, Aacute, B.
    auto order = glyphNames(*fonts.open);
    const auto place = std::find(order.begin(), order.end(), "A");
    ASSERT_NE(place, order.end());
    ASSERT_NE(place + 1, order.end()) << "A is not the last glyph, so that its place shows";
    order.insert(place + 1, "A.001");
    auto restored = VersionRestorer::restoreGlyph(*infoFor(fonts, "A"), std::nullopt, Action::glyphAsReplacement);
    ASSERT_TRUE(restored);
    // This compares the glyph objects, so the restored glyph must itself be the one the font finds
    // under the name A, not an equal copy of it.
    EXPECT_EQ(fonts.open->glyphForName("A"), restored);
    auto superseded = fonts.open->glyphForName("A.001");
    ASSERT_TRUE(superseded);
    // In the glyph order the restored glyph stands where the current one stood, and that one follows it.
    EXPECT_EQ(glyphNames(*fonts.open), order);
    // The restored glyph takes 0041 from the glyph it supersedes; 00C0 belongs to Agrave and is dropped.
    EXPECT_EQ(restored->unicodes(), (std::vector<std::string>{"0041"}));
    EXPECT_EQ(superseded->unicodes(), (std::vector<std::string>{"0042"}));
    // The version's master layers are the open font's master layers now, matched by name.
    ASSERT_TRUE(restored->layerForId("m01"));
    ASSERT_TRUE(restored->layerForId("m02"));
    // 640 is the width of the version's v02 layer, so the Bold outline has arrived under the open
    // font's Bold id. With two layers in total, no v01 or v02 layer is left beside them.
    EXPECT_EQ(restored->layerForId("m02")->width(), 640);
    EXPECT_EQ(restored->countOfLayers(), 2u);
    // B refers to its component by name. Renaming the superseded glyph to A.001 must not carry
    // that reference along, so that B shows the restored A.
    EXPECT_EQ(componentNames(*fonts.open->glyphForName("B")->layers()[0]), (std::vector<std::string>{"A"}));
    EXPECT_EQ(fonts.version->fileText(), versionFont(versionText())->fileText()) << "the version is never changed";
    expectUndoAndRedo(fonts, before);
}

TEST(GlyphRestore, alternativeComesBesideTheCurrentGlyphUnderAFreeName) {
    auto fonts = makeFonts();
    const auto before = fonts.open->fileText();
    auto info = infoFor(fonts, "A");
    auto first = VersionRestorer::restoreGlyph(*info, std::nullopt, Action::glyphAsAlternative);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), "A.001");
    // The version's A claims 0041 and 00C0. Here the current A keeps 0041 and Agrave holds 00C0,
    // so nothing remains and the result is no value at all rather than an empty list.
    EXPECT_FALSE(first->unicodes()) << "every code point belongs to another glyph";
    EXPECT_EQ(fonts.open->glyphForName("A")->unicodes(), (std::vector<std::string>{"0041", "0042"}));
    expectUndoAndRedo(fonts, before);
    // The undo check ended with a redo, so A.001 is in the font again and the next free name is
    // A.002. The same info serves twice, because an alternative leaves the current A in place.
    auto second = VersionRestorer::restoreGlyph(*info, std::nullopt, Action::glyphAsAlternative);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name(), "A.002");
}

// One strategy together with what it should leave behind: the glyphs added at the end of the glyph
// order, the component names in each restored layer, and the number of shapes in each layer.
struct StrategyCase {
    const char* name;
    Strategy strategy;
    std::vector<std::string> addedGlyphs;
    std::vector<std::string> components;
    std::size_t shapes;
};

class ComponentStrategies : public ::testing::TestWithParam<StrategyCase> {};

// The version's Aacute is built from A and acute in both masters. The plan has no entries for
// single glyphs, so the strategy of the case applies to both components.
TEST_P(ComponentStrategies, bringTheComponentGlyphsAlongAsThePlanSays) {
    const auto& param = GetParam();
    auto fonts = makeFonts();
    const auto before = fonts.open->fileText();
    const auto namesBefore = glyphNames(*fonts.open);
    auto restored = VersionRestorer::restoreGlyph(
        *infoFor(fonts, "Aacute"), ComponentIntegrationPlan{{}, param.strategy}, Action::glyphAsReplacement);
    ASSERT_TRUE(restored);
    // The restored glyph stands where the current one stood, that one follows under its free name, and the
    // component glyphs brought along come at the end.
    auto expected = namesBefore;
    const auto place = std::find(expected.begin(), expected.end(), "Aacute");
    ASSERT_NE(place, expected.end());
    *place = "Aacute.001";
    // Inserting in front of the renamed entry gives A, Agrave, acute, Aacute, Aacute.001, B. The
    // added glyphs then follow B, in the order in which the case lists them.
    expected.insert(place, "Aacute");
    expected.insert(expected.end(), param.addedGlyphs.begin(), param.addedGlyphs.end());
    EXPECT_EQ(glyphNames(*fonts.open), expected);
    // Both master layers are checked, so a plan carried out in the first layer alone would fail.
    for (const auto& layer : restored->layers()) {
        EXPECT_EQ(componentNames(*layer), param.components) << layer->layerId();
        EXPECT_EQ(layer->countOfShapes(), param.shapes);
    }
    // The open font's own A and acute are untouched.
    EXPECT_EQ(fonts.open->glyphForName("acute")->layerForId("m01")->width(), 100);
    expectUndoAndRedo(fonts, before);
}

// Each case expects two shapes for a different reason: two components when the references are kept
// or renamed, and two paths when they are dissolved, since A and acute have one triangle each. The
// case name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Plans, ComponentStrategies,
    ::testing::Values(StrategyCase{"useBase", Strategy::useBaseComponentGlyph, {}, {"A", "acute"}, 2},
                      StrategyCase{"integrate",
                                   Strategy::integrateComponentGlyph,
                                   {"A.0123456", "acute.0123456"},
                                   {"A.0123456", "acute.0123456"},
                                   2},
                      StrategyCase{"asPaths", Strategy::integrateAsPaths, {}, {}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GlyphRestore, aComponentGlyphUsedInEveryLayerIsBroughtAlongOnce) {
    auto fonts = makeFonts();
    // The entry for acute overrides the plan's general strategy, which still governs A. That is
    // why the restored layers refer to the open font's A but to the newly added acute.0123456.
    auto restored = VersionRestorer::restoreGlyph(
        *infoFor(fonts, "Aacute"),
        ComponentIntegrationPlan{{{"acute", Strategy::integrateComponentGlyph}}, Strategy::useBaseComponentGlyph},
        Action::glyphAsAlternative);
    ASSERT_TRUE(restored);
    // Seven is the five glyphs of the open font plus the alternative Aacute.001 and one
    // acute.0123456. Bringing acute along once per layer would give more.
    EXPECT_EQ(glyphNames(*fonts.open).size(), 7u);
    EXPECT_TRUE(fonts.open->glyphForName("acute.0123456"));
    // 90 is the width in the version's acute; the open font's own acute has 100.
    EXPECT_EQ(fonts.open->glyphForName("acute.0123456")->layerForId("m01")->width(), 90);
    for (const auto& layer : restored->layers()) {
        EXPECT_EQ(componentNames(*layer), (std::vector<std::string>{"A", "acute.0123456"}));
    }
}

TEST(GlyphRestore, aMissingComponentGlyphChangesNothing) {
    auto fonts = makeFonts();
    const auto before = fonts.open->fileText();
    const auto beeps = host::GSApplication::shared().beepCount();
    // Aogonek's ogonek is not in the version; the superseded glyph is not even renamed.
    for (auto action : {Action::glyphAsReplacement, Action::glyphAsAlternative}) {
        auto info = infoFor(fonts, "Aogonek");
        // The open font has no Aogonek, so infoFor left the base side null. A takes its place as
        // the glyph to restore over, which leaves the absent ogonek as the reason for failing.
        info->baseGlyph_ = fonts.open->glyphForName("A");
        info->baseLayer_ = info->baseGlyph_->layers()[0];
        EXPECT_FALSE(VersionRestorer::restoreGlyph(
            *info, ComponentIntegrationPlan{{}, Strategy::integrateComponentGlyph}, action));
        EXPECT_FALSE(VersionRestorer::restoreLayer(
            *info, ComponentIntegrationPlan{{}, Strategy::integrateComponentGlyph}, Action::layerAsReplacement));
    }
    EXPECT_EQ(fonts.open->fileText(), before);
    EXPECT_FALSE(fonts.undo->canUndo());
    // Two rounds with one failed glyph restore and one failed layer restore each make four beeps.
    EXPECT_EQ(host::GSApplication::shared().beepCount(), beeps + 4);
    // A failed restore must not leave the font with its interface updates switched off.
    EXPECT_TRUE(fonts.open->isUpdatingInterface());
}

TEST(LayerRestore, replacementKeepsTheCurrentLayerAsADatedBackup) {
    auto fonts = makeFonts();
    const auto before = fonts.open->fileText();
    // Index 1 picks the second layer on both sides: m02 with width 600 in the open font and v02
    // with width 640 in the version.
    auto info = infoFor(fonts, "A", 1);
    auto restored = VersionRestorer::restoreLayer(*info, std::nullopt, Action::layerAsReplacement);
    ASSERT_TRUE(restored);
    auto glyph = fonts.open->glyphForName("A");
    ASSERT_EQ(glyph->countOfLayers(), 3u);
    EXPECT_EQ(glyph->layerForId("m02")->width(), 640);
    EXPECT_EQ(glyph->layerForId("m02")->associatedMasterId(), "m02");
    // The backup has an id that the test cannot know in advance, so it is found as the layer that
    // has neither master id.
    std::shared_ptr<host::GSLayer> backup;
    for (const auto& layer : glyph->layers()) {
        if (layer->layerId() != "m01" && layer->layerId() != "m02") {
            backup = layer;
        }
    }
    ASSERT_TRUE(backup);
    // The current layer's width of 600 moves to the backup, which stays tied to m02 although it no
    // longer has that id.
    EXPECT_EQ(backup->width(), 600);
    EXPECT_EQ(backup->associatedMasterId(), "m02");
    EXPECT_FALSE(backup->name().value_or("").empty());
    EXPECT_NE(glyph->layerForId("m02"), restored) << "the font holds a copy of the answered layer";
    EXPECT_EQ(fonts.undo->undoActionName(), "Restore Layer");
    expectUndoAndRedo(fonts, before);
}

/// A named undo step of the designer's: the width of B's first layer.
void editWidthOfB(const Fonts& fonts, double width) {
    // The group makes the width change and its name a single step, which can then be recognised by
    // the name Edit Width.
    fonts.undo->beginUndoGrouping();
    fonts.open->glyphForName("B")->layers()[0]->setWidth(width);
    fonts.undo->setActionName("Edit Width");
    fonts.undo->endUndoGrouping();
}

// A restore that fails records nothing and leaves the designer's last step alone: a layer removed since the info
// was made (once answered as a success with an empty step), or a component glyph the version lacks (failing
// before any change, its empty step undid the step before it).
TEST(LayerRestore, aFailedRestoreRecordsNothingAndKeepsThePreviousStep) {
    // Each case prepares its own failure and edits B just before the restore, so that Edit Width
    // is the latest step when the restore is tried.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<host::GSLayer>(Fonts&)> restore;
    };
    const std::vector<Case> cases = {
        {"the layer's id vanished",
         [](Fonts& fonts) {
             auto info = infoFor(fonts, "A", 1);
             // The info still holds the removed layer, so its pointer is not null, but the glyph
             // no longer has a layer with the id m02. The restore has to notice this from the
             // glyph rather than from the pointer.
             info->baseGlyph_->removeLayerForId("m02");
             editWidthOfB(fonts, 333);
             return VersionRestorer::restoreLayer(*info, std::nullopt, Action::layerAsReplacement);
         }},
        {"a component glyph is missing",
         [](Fonts& fonts) {
             auto info = infoFor(fonts, "Aogonek");
             info->baseGlyph_ = fonts.open->glyphForName("A");
             info->baseLayer_ = info->baseGlyph_->layers()[0];
             editWidthOfB(fonts, 333);
             return VersionRestorer::restoreLayer(
                 *info, ComponentIntegrationPlan{{}, Strategy::integrateComponentGlyph}, Action::layerAsReplacement);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fonts = makeFonts();
        const auto beeps = host::GSApplication::shared().beepCount();
        auto restored = c.restore(fonts);
        const auto edited = fonts.open->fileText();
        EXPECT_FALSE(restored);
        EXPECT_EQ(host::GSApplication::shared().beepCount(), beeps + 1);
        EXPECT_EQ(fonts.open->glyphForName("B")->layers()[0]->width(), 333);
        // Had the failed restore recorded even an empty step, the name on top of the undo stack
        // would no longer be Edit Width.
        EXPECT_EQ(fonts.undo->undoActionName(), "Edit Width");
        EXPECT_EQ(fonts.open->fileText(), edited);
    }
}

// A script's replacement answers the layer that now holds the restored outline (the current layer's place), not
// the dated backup the current layer became; a backup layer answers the new layer.
TEST(ScriptedRestores, aLayerRestoreAnswersTheLayerThatHoldsTheRestoredLayer) {
    const auto restores = installRestoreCalls();
    auto keep = core::QuorvelComponentIntegrationPlan::planWithStrategies({}, 1);
    struct Case {
        const char* name;
        ScriptedLayerRestore kind;
        double answeredWidth;
    };
    // All three restore version layer v02 over m02. A replacement and a new backup layer have the
    // restored width of 640, while a background restore answers the current layer, which keeps its
    // own width of 600 and receives the outline in its background.
    for (const auto& c : {Case{"replacement", ScriptedLayerRestore::replacement, 640},
                          Case{"backup layer", ScriptedLayerRestore::backupLayer, 640},
                          Case{"background", ScriptedLayerRestore::background, 600}}) {
        SCOPED_TRACE(c.name);
        auto fonts = makeFonts();
        const auto answer = scriptedLayerRestore(c.kind, *infoFor(fonts, "A", 1), *keep).toMap();
        ASSERT_EQ(answer.value("glyph").toString(), "A");
        // The script's answer holds a glyph name and a layer id rather than objects, so the layer
        // is looked up again in the font. An id that is not in the glyph fails the next check.
        const auto layer = fonts.open->glyphForName("A")->layerForId(answer.value("layer").toString().toStdString());
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->width(), c.answeredWidth);
        // Two truth values are compared: the answered layer must have the id m02 for the
        // replacement and the background, and must not have it for the backup layer.
        EXPECT_EQ(layer->layerId() == "m02", c.kind != ScriptedLayerRestore::backupLayer);
    }
}

TEST(LayerRestore, replacementKeepsTheLayerOrderOfTheFileAndAddsTheBackupLast) {
    for (std::size_t index : {0u, 1u}) {
        SCOPED_TRACE(index);
        auto fonts = makeFonts();
        const auto before = fonts.open->fileText();
        // This list starts with the two masters and takes in the id of each new backup. After two
        // rounds the expected order is m01, m02, first backup, second backup.
        std::vector<std::string> ids{"m01", "m02"};
        // Restored twice: each backup comes after the earlier ones, and the master layers keep their places.
        for (int restore = 0; restore < 2; ++restore) {
            // The info is made anew in each round, because the first restore puts another layer in
            // the current one's place. The second backup is therefore made from the layer restored
            // in the first round.
            ASSERT_TRUE(
                VersionRestorer::restoreLayer(*infoFor(fonts, "A", index), std::nullopt, Action::layerAsReplacement));
            const auto layers = fonts.open->glyphForName("A")->layers();
            ASSERT_EQ(layers.size(), ids.size() + 1);
            EXPECT_EQ(layers.back()->associatedMasterId(), ids[index]) << "the backup";
            ids.push_back(layers.back()->layerId());
            std::vector<std::string> order;
            for (const auto& layer : layers) {
                order.push_back(layer->layerId());
            }
            EXPECT_EQ(order, ids);
        }
        // The saved file has the restored layer where the current one stood.
        const auto text = fonts.open->fileText();
        // The search answers the first match in the text. For index 0 the second backup also
        // contains (520,0,l), but it stands after the master layers, so the position found is that
        // of m01. For index 1 the restored node is (640,0,l), and it has to come after the
        // (500,0,l) of m01.
        const auto restoredAt = text.find(index == 0 ? "(520,0,l)" : "(640,0,l)");
        const auto otherAt = text.find(index == 0 ? "(600,0,l)" : "(500,0,l)");
        ASSERT_NE(restoredAt, std::string::npos);
        ASSERT_NE(otherAt, std::string::npos);
        EXPECT_EQ(restoredAt < otherAt, index == 0);
        // Two restores are two steps, so it takes two undos to reach the original text.
        fonts.undo->undo();
        fonts.undo->undo();
        EXPECT_EQ(fonts.open->fileText(), before);
    }
}

TEST(LayerRestore, replacementLeavesEditTabsOnTheMasterLayerThroughUndoAndRedo) {
    auto fonts = makeFonts();
    auto document = host::GSDocument::untitled(fonts.open, "Open");
    auto& application = host::GSApplication::shared();
    application.addDocument(document, false);
    ASSERT_TRUE(document->windowController());
    auto glyph = fonts.open->glyphForName("A");
    // Holding the layer here keeps it alive while the restore has it out of its place, so that the
    // check after undo can ask for this very object and not just an equal one.
    const auto current = glyph->layerForId("m02");
    auto* view = document->windowController()->addTabWithLayers({glyph->layerForId("m01"), current})->graphicView();
    view->setActiveIndex(1);
    // The tab is checked by object identity, both in its list of layers and in its active layer.
    // The id check separates the master layer from the backup, and the width tells whether it is
    // the restored outline (640) or the earlier one (600).
    const auto expectShown = [&](const std::shared_ptr<host::GSLayer>& layer, int width, const char* when) {
        ASSERT_EQ(view->layers().size(), 2u) << when;
        EXPECT_EQ(view->layers()[0].get(), glyph->layerForId("m01").get()) << when;
        EXPECT_EQ(view->layers()[1].get(), layer.get()) << when;
        EXPECT_EQ(view->activeLayer().get(), layer.get()) << when;
        EXPECT_EQ(layer->layerId(), "m02") << when;
        EXPECT_EQ(layer->width(), width) << when;
    };

    ASSERT_TRUE(VersionRestorer::restoreLayer(*infoFor(fonts, "A", 1), std::nullopt, Action::layerAsReplacement));
    const auto restored = glyph->layerForId("m02");
    ASSERT_NE(restored, current);
    expectShown(restored, 640, "after the restore, not the dated backup");
    auto* undo = fonts.open->undoManager();
    undo->undo();
    expectShown(current, 600, "after undo");
    undo->redo();
    expectShown(restored, 640, "after redo");
    application.closeDocument(*document, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the window lets go of the document
}

TEST(GlyphRestore, undoAndRedoTurnTheEditTabBackAndForthWithTheRestore) {
    auto fonts = makeFonts();
    auto document = host::GSDocument::untitled(fonts.open, "Open");
    auto& application = host::GSApplication::shared();
    application.addDocument(document, false);
    ASSERT_TRUE(document->windowController());
    auto* editView = document->windowController()->addTabWithLayers(
        {fonts.open->glyphForName("B")->layerForId("m01"), fonts.open->glyphForName("A")->layerForId("m01")});
    auto* view = editView->graphicView();
    view->setActiveIndex(1);
    // A snapshot of the tab for comparison as a whole. Layers are compared by address, so undo
    // must bring back the same layer objects, not others with equal content, along with the same
    // names and the same active position.
    struct Tab {
        std::vector<const host::GSLayer*> layers;
        std::vector<std::string> names;
        std::size_t active;
        bool operator==(const Tab&) const = default;
    };
    // The tab's text, and that every glyph it shows is one of the font's (the palette looks them up there).
    const auto tab = [&] {
        // The lambda returns a value, so it has to use EXPECT here: GoogleTest's ASSERT macros
        // return without a value and do not compile in such a function.
        Tab shown{{}, {}, view->activeIndex()};
        for (const auto& layer : view->layers()) {
            shown.layers.push_back(layer.get());
            const auto glyph = layer->glyph();
            const auto name = glyph ? glyph->name().value_or("") : "";
            shown.names.push_back(name);
            EXPECT_EQ(fonts.open->glyphForName(name), glyph) << name << " is not the font's";
        }
        return shown;
    };
    const auto before = tab();

    RestoreMenuActions handler(editView);
    auto actions = RestoreMenuActions::makeRestoreActions(infoFor(fonts, "A"), &handler, &handler);
    actions[0]->trigger();
    // The restore may finish after trigger() has returned, so the test keeps the event loop
    // running until the tab differs from its first snapshot. The limit is 300000 milliseconds, or
    // five minutes, and applies only if nothing changes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab() != before; }, 300000));
    const auto restored = tab();
    for (const char* name : {"A", "A.001"}) {
        EXPECT_NE(std::find(restored.names.begin(), restored.names.end(), name), restored.names.end()) << name;
    }

    auto* undo = fonts.open->undoManager();
    undo->undo();
    EXPECT_EQ(tab(), before) << "undo";
    EXPECT_FALSE(undo->canUndo()) << "one restore is one undo step";
    undo->redo();
    EXPECT_EQ(tab(), restored) << "redo";
    // Undoing a second time, after the redo, shows that the redo has left the tab's earlier state
    // recoverable.
    undo->undo();
    EXPECT_EQ(tab(), before) << "undo again";
    application.closeDocument(*document, false);
    // Deferred deletions normally wait for an event loop, and none is running at this point, so
    // they are carried out by hand before the test's fonts go away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(LayerRestore, backupLayerAndBackgroundAreOneNamedUndoStepEach) {
    struct Row {
        Action action;
        const char* actionName;
    };
    for (const auto& row : {Row{Action::layerAsBackupLayer, "Restore Layer as Backup Layer"},
                            Row{Action::background, "Restore Layer as Background"}}) {
        auto fonts = makeFonts();
        const auto before = fonts.open->fileText();
        auto restored = VersionRestorer::restoreLayer(*infoFor(fonts, "A"), std::nullopt, row.action);
        ASSERT_TRUE(restored);
        auto glyph = fonts.open->glyphForName("A");
        // The backup layer is a third layer at the end, tied to m01, with the version's width of
        // 520 and a name made from the commit time. The background adds no layer: the triangle
        // goes into m01's background and the count stays at two.
        if (row.action == Action::layerAsBackupLayer) {
            ASSERT_EQ(glyph->countOfLayers(), 3u);
            auto added = glyph->layers().back();
            EXPECT_EQ(added->associatedMasterId(), "m01");
            EXPECT_EQ(added->width(), 520);
            EXPECT_EQ(added->name(), restorationDateText(QDateTime::fromSecsSinceEpoch(1700000000)).toStdString());
        } else {
            auto background = glyph->layerForId("m01")->background();
            ASSERT_TRUE(background);
            EXPECT_EQ(background->paths().size(), 1u);
            EXPECT_EQ(glyph->countOfLayers(), 2u);
        }
        EXPECT_EQ(fonts.undo->undoActionName(), row.actionName);
        expectUndoAndRedo(fonts, before);
    }
}

// With registration switched off, the restore must still do its work, leaving three layers instead
// of two. Registration is on again before canUndo is asked, and still no step may be there.
TEST(LayerRestore, withUndoRegistrationOffTheLayerIsPlacedAndNothingRecorded) {
    auto fonts = makeFonts();
    fonts.undo->disableUndoRegistration();
    EXPECT_TRUE(VersionRestorer::restoreLayer(*infoFor(fonts, "A"), std::nullopt, Action::layerAsBackupLayer));
    fonts.undo->enableUndoRegistration();
    EXPECT_EQ(fonts.open->glyphForName("A")->countOfLayers(), 3u);
    EXPECT_FALSE(fonts.undo->canUndo());
}

TEST(MasterAdaptation, layersOfMastersTheOpenFontLacksBecomeBackupsOfTheDefaultMaster) {
    // Regular exists in both fonts and links v01 to m01. Black has no counterpart in the open
    // font, and Bold has none in the version, so this one glyph covers a matched master, a surplus
    // one and a missing one.
    auto version =
        fontText({{"v01", "Regular"}, {"v03", "Black"}},
                 {glyphText("C", {layerText("v01", pathText(500), 500), layerText("v03", pathText(900), 900),
                                  "{\nassociatedMasterId = v03;\nlayerId = X1;\nname = Sketch;\nwidth = 1;\n}"})});
    auto fonts = makeFonts(openText(), version);
    // Adapting changes the layers of the glyph it is given, so the test works on a copy.
    auto copy = fonts.version->glyphForName("C")->copy();
    copy->setParent(fonts.version);
    VersionRestorer::adaptLayersToMasters(*copy, *fonts.open);
    ASSERT_TRUE(copy->layerForId("m01"));
    EXPECT_EQ(copy->layerForId("m01")->width(), 500);
    ASSERT_TRUE(copy->layerForId("m02")) << "an empty layer for the master the version glyph lacks";
    EXPECT_EQ(copy->layerForId("m02")->countOfShapes(), 0u);
    for (const auto& id : {"v03", "X1"}) {
        auto layer = copy->layerForId(id);
        ASSERT_TRUE(layer) << id;
        EXPECT_EQ(layer->associatedMasterId(), "m01");
        const auto name = layer->name().value_or("");
        EXPECT_TRUE(name.starts_with("Restored (")) << name;
        // Both names carry the version's master name, followed by the layer's own. X1 ends with
        // Black: Sketch; the master layer v03 has no name entry in the text and ends with Black:
        // Black.
        EXPECT_TRUE(name.ends_with(std::string(": Black: ") + (std::string(id) == "X1" ? "Sketch" : "Black"))) << name;
    }
}

TEST(AskedRestores, aCancelledDialogChangesNothingAndNoComponentsAskNothing) {
    const auto dialog =
        std::make_shared<testing::AnsweredPlans>(PlanRequestOutcome{PlanRequestOutcome::Kind::cancelled, {}});
    const auto installed = VersionRestorer::installPlanRequester(dialog);
    // These are references into the dialog object: the count grows as the restores ask, and
    // assigning to the answer changes what the next request receives.
    const int& asked = dialog->asked;
    auto& answer = dialog->answer;
    auto fonts = makeFonts();
    const auto before = fonts.open->fileText();
    // The restore is a coroutine, and waitFor runs it to its end, so the checks below see a
    // finished result. Aacute has components, which is why it asks for a plan and meets the
    // cancellation.
    auto glyph = QCoro::waitFor(VersionRestorer::restoreGlyphAsReplacement(infoFor(fonts, "Aacute")));
    EXPECT_FALSE(glyph);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(fonts.open->fileText(), before);

    auto layer = QCoro::waitFor(VersionRestorer::restoreLayerAsBackupLayer(infoFor(fonts, "A")));
    EXPECT_TRUE(layer);
    EXPECT_EQ(asked, 1) << "a layer without components is restored without asking";

    // The dialog now answers with a plan that dissolves the components, which can be seen from the
    // restored Aacute having none.
    answer = {PlanRequestOutcome::Kind::plan, ComponentIntegrationPlan{{}, Strategy::integrateAsPaths}};
    glyph = QCoro::waitFor(VersionRestorer::restoreGlyphAsAlternative(infoFor(fonts, "Aacute")));
    ASSERT_TRUE(glyph);
    EXPECT_TRUE(glyph->layers()[0]->components().empty());
}

TEST(ScriptedRestores, goThroughTheCoreInterfaceAndLeaveNothingOnFailure) {
    const auto restores = installRestoreCalls();
    auto fonts = makeFonts();
    const auto before = fonts.open->fileText();
    auto info = infoFor(fonts, "Aogonek");
    info->baseGlyph_ = fonts.open->glyphForName("A");
    info->baseLayer_ = info->baseGlyph_->layers()[0];
    auto integrate = core::QuorvelComponentIntegrationPlan::planWithStrategies({}, 2);
    EXPECT_FALSE(core::QuorvelInterface::restoreGlyphAsReplacement(*info, *integrate));
    EXPECT_EQ(fonts.open->fileText(), before);
    EXPECT_FALSE(fonts.undo->canUndo());

    auto keep = core::QuorvelComponentIntegrationPlan::planWithStrategies({}, 1);
    auto glyph = core::QuorvelInterface::restoreGlyphAsReplacement(*infoFor(fonts, "Aacute"), *keep);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(fonts.open->glyphForName("Aacute"), glyph);
    // The Aacute restore above left A alone, so A's first layer is still m01, and that is the
    // layer whose background is checked afterwards.
    auto layer = core::QuorvelInterface::restoreLayerAsBackground(*infoFor(fonts, "A"), *keep);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(fonts.open->glyphForName("A")->layerForId("m01")->background());
    EXPECT_FALSE(core::QuorvelInterface::restorationInfoForLayer(fonts.open->glyphForName("A")->layers()[0]))
        << "a font without a session has no active version";
}

// Restoring every glyph with components of a real font from an identical version: the restored glyph has the
// same layers as before, and undo gives back the file byte for byte.
TEST(FixtureRestores, restoringAnIdenticalVersionKeepsTheLayersAndUndoGivesBackTheFile) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    for (const auto* file : {"GlyphsUnitTestSans3.glyphs", "GlyphsFileFormatv2.glyphs"}) {
        SCOPED_TRACE(file);
        const auto text = testing::readFile(fixtures / file);
        // Both fonts come from the same text, so their masters and layers have the same ids and a
        // restored layer can be compared with the version's layer of the same id.
        auto fonts = makeFonts(text, text);
        const auto before = fonts.open->fileText();
        int restored = 0;
        for (const auto& glyph : fonts.version->glyphs()) {
            const auto layers = glyph->layers();
            const bool hasComponents = std::any_of(layers.begin(), layers.end(),
                                                   [](const auto& layer) { return !layer->components().empty(); });
            // At most twelve glyphs per file are tried, counting only those that are named and
            // have a component in at least one layer.
            if (!hasComponents || !glyph->name() || restored >= 12) {
                continue;
            }
            auto info = infoFor(fonts, *glyph->name());
            const auto layersBefore = info->baseGlyph_->representation();
            for (auto strategy : {Strategy::useBaseComponentGlyph, Strategy::integrateAsPaths}) {
                auto result = VersionRestorer::restoreGlyph(*info, ComponentIntegrationPlan{{}, strategy},
                                                            Action::glyphAsReplacement);
                ASSERT_TRUE(result) << *glyph->name();
                // Only the plan that keeps the references can reproduce the layers exactly.
                // Turning components into paths changes them, so that plan is checked through undo
                // alone.
                if (strategy == Strategy::useBaseComponentGlyph) {
                    for (const auto& layer : result->layers()) {
                        auto original = info->restorationGlyph_->layerForId(layer->layerId());
                        ASSERT_TRUE(original);
                        EXPECT_EQ(layer->representation(), original->representation()) << *glyph->name();
                    }
                }
                // Undoing after each strategy also prepares the next one: the info is reused, and
                // its base glyph has to be back in its place in the font.
                fonts.undo->undo();
                EXPECT_EQ(fonts.open->fileText(), before) << *glyph->name();
            }
            ++restored;
        }
        // Guards against a pass in which no glyph qualified and the loop checked nothing.
        EXPECT_GT(restored, 0);
    }
}

} // namespace
} // namespace quorvel
