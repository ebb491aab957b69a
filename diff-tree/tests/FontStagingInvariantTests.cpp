// Partial staging of real fonts: a font and a copy with many edits, a random subset of the changes staged. The
// staged text must parse, differ from the source by exactly the staged changes and from the target by exactly
// the unstaged ones, and the extremes must give the two files byte for byte (the source is the file as it is on
// disk, with every irregular form it holds). Trees are built bare and with the wrappers the views install.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>

#include "diff-tree/CompoundDiffItem.hpp"
#include "diff-tree/KeyValuePairDiffItem.hpp"
#include "diff-tree/tests/TreeTesting.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "testing/Fixtures.hpp"
#include "testing/HistoryVersions.hpp"

namespace quorvel::testing {
namespace {

// MARK: Edits

std::size_t below(std::mt19937& rng, std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(rng);
}

/// Changes one string somewhere inside a value, or adds an entry where the walk ends in an empty container.
void editRandomLeaf(PropertyList& value, std::mt19937& rng, int serial) {
    PropertyList* current = &value;
    for (int depth = 0; depth < PropertyList::maximumNestingDepth; ++depth) {
        if (current->isArray()) {
            if (current->count() == 0) {
                current->append(PropertyList::unquoted("qv" + std::to_string(serial)));
                return;
            }
            current = current->elementMutable(below(rng, current->count()));
        } else if (current->isDictionary()) {
            const auto entries = current->entries();
            if (entries.empty()) {
                current->set(PropertyList::Key("qvKey"), PropertyList::integer(serial));
                return;
            }
            const std::string key(entries[below(rng, entries.size())].key.text());
            current = current->findMutable(key);
        } else if (current->isString()) {
            *current =
                PropertyList(ByteString(current->asString()->str() + std::to_string(serial)), current->stringOptions());
            return;
        } else {
            *current = PropertyList::unquoted("qvData" + std::to_string(serial));
            return;
        }
    }
}

PropertyList edited(PropertyList font, std::mt19937& rng) {
    int serial = 1;
    if (auto* glyphs = font.findMutable("glyphs"); glyphs && glyphs->count() > 4) {
        for (int edit = 0; edit < 4; ++edit) {
            editRandomLeaf(*glyphs->elementMutable(below(rng, glyphs->count())), rng, serial++);
        }
        auto copy = *glyphs->at(static_cast<std::ptrdiff_t>(below(rng, glyphs->count())));
        copy.set(PropertyList::Key("glyphname"), PropertyList::unquoted("qvAdded" + std::to_string(serial++)));
        glyphs->insert(below(rng, glyphs->count() + 1), copy);
        glyphs->removeElement(below(rng, glyphs->count()));
        // A moved glyph, most often with changes inside it too.
        const auto from = below(rng, glyphs->count());
        auto moved = *glyphs->at(static_cast<std::ptrdiff_t>(from));
        glyphs->removeElement(from);
        const auto to = below(rng, glyphs->count() + 1);
        glyphs->insert(to, moved);
        for (auto edits = below(rng, 4); edits > 0; --edits) {
            editRandomLeaf(*glyphs->elementMutable(to), rng, serial++);
        }
    }
    for (const char* name : {"kerningLTR", "kerning"}) {
        auto* kerning = font.findMutable(name);
        if (!kerning || !kerning->isDictionary() || kerning->count() == 0) {
            continue;
        }
        const std::string master(kerning->entries()[0].key.text());
        auto* pairs = kerning->findMutable(master);
        if (!pairs || !pairs->isDictionary() || pairs->count() < 2) {
            continue;
        }
        const std::string left(pairs->entries()[below(rng, pairs->count())].key.text());
        auto* rights = pairs->findMutable(left);
        if (rights && rights->isDictionary() && rights->count() > 0) {
            const std::string right(rights->entries()[below(rng, rights->count())].key.text());
            rights->set(PropertyList::Key(right), PropertyList::integer(-7 - serial++));
            rights->set(PropertyList::Key("qvRight"), PropertyList::integer(-10));
        }
        const std::string removed(pairs->entries()[below(rng, pairs->count())].key.text());
        pairs->remove(removed);
    }
    font.set(PropertyList::Key("familyName"), PropertyList(ByteString("Quorvel Test " + std::to_string(serial++))));
    font.set(PropertyList::Key("versionMinor"), PropertyList::integer(static_cast<std::int64_t>(below(rng, 90))));
    if (auto* parameters = font.findMutable("customParameters"); parameters && parameters->count() > 0) {
        parameters->removeElement(below(rng, parameters->count()));
        parameters->append(PropertyList::dictionary(
            {{"name", PropertyList("qvParameter")}, {"value", PropertyList::integer(serial++)}}));
    }
    return font;
}

// MARK: Facts

// A value as a multiset of leaves, each named by its key path with array positions left out: a difference of
// two such multisets is what changed, independent of how a writer orders or formats it.
using Facts = std::map<std::string, long>;

void collectFacts(const PropertyList& value, const std::string& prefix, Facts& facts, long sign) {
    switch (value.kind()) {
    case PropertyList::Kind::string:
        facts[prefix + "=" + value.asString()->str()] += sign;
        break;
    case PropertyList::Kind::data: {
        std::string text;
        PropertyList::encodeData(*value.asData(), text);
        facts[prefix + "=" + text] += sign;
        break;
    }
    case PropertyList::Kind::array:
        for (const auto& element : value.elements()) {
            collectFacts(element, prefix + "/*", facts, sign);
        }
        break;
    case PropertyList::Kind::dictionary:
        for (const auto& entry : value.entries()) {
            collectFacts(entry.value, prefix + "/" + std::string(entry.key.text()), facts, sign);
        }
        break;
    }
}

Facts factsOf(const PropertyList& value) {
    Facts facts;
    collectFacts(value, "", facts, 1);
    return facts;
}

std::string factPrefix(const DiffItem& item) {
    std::string prefix;
    for (const auto& component : item.path()) {
        prefix += component.isKey() ? "/" + component.keyValue()->str() : std::string("/*");
    }
    return prefix;
}

/// Adds what applying (or, with sign -1, reverting) an item's change does to the facts.
void applyChange(const DiffItem& item, Facts& facts, long sign) {
    const auto prefix = factPrefix(item);
    if (item.status() != Status::added) {
        collectFacts(PropertyList::decode(write(item, Rep::source)), prefix, facts, -sign);
    }
    if (item.status() != Status::deleted) {
        collectFacts(PropertyList::decode(write(item, Rep::target)), prefix, facts, sign);
    }
}

void normalise(Facts& facts) {
    std::erase_if(facts, [](const auto& entry) { return entry.second == 0; });
}

// MARK: Wrappers

using Mapping = PathMapping<PropertyList::Diff::PathComponent, DiffItem::Transformer>;
using Router = Mapping::Router;

DiffItem::Transformer pairedBy(std::string keyKey) {
    return [keyKey](std::shared_ptr<DiffItem> item, const DiffUserInfo&) -> std::shared_ptr<DiffItem> {
        if (auto dictionary = item->asDictionary()) {
            if (auto pair = KeyValuePairDiffItem::make(dictionary, keyKey, "value")) {
                return pair;
            }
        }
        return item;
    };
}

/// Arrays of two or three strings (positions, nodes) shown as one value.
DiffItem::Transformer compound() {
    return [](std::shared_ptr<DiffItem> item, const DiffUserInfo&) -> std::shared_ptr<DiffItem> {
        auto array = item->asArray();
        if (!array || array->items().size() < 2 || array->items().size() > 3) {
            return item;
        }
        for (const auto& part : array->items()) {
            if (!part->asString()) {
                return item;
            }
        }
        return CompoundDiffItem::make(item, std::string("source"), std::string("target"));
    };
}

/// The kinds of wrapper the views install: custom parameters as pairs, nodes and positions as compound values.
DiffItem::Context wrappingContext() {
    const auto parameters = Router{{Mapping::Key::any(), Router::match(pairedBy("name"))}};
    const auto shapes =
        Router{{Mapping::Key::any(), Router{{"nodes", Router{{Mapping::Key::any(), Router::match(compound())}}},
                                            {"pos", Router::match(compound())}}}};
    const auto anchors = Router{{Mapping::Key::any(), Router{{"pos", Router::match(compound())}}}};
    const auto layer = Router{{"shapes", shapes}, {"anchors", anchors}};
    return DiffItem::Context(
        Mapping{{"customParameters", parameters},
                {"properties", Router{{Mapping::Key::any(), Router::match(pairedBy("key"))}}},
                {"fontMaster", Router{{Mapping::Key::any(), Router{{"customParameters", parameters}}}}},
                {"instances", Router{{Mapping::Key::any(), Router{{"customParameters", parameters}}}}},
                {"glyphs", Router{{Mapping::Key::any(), Router{{"layers", Router{{Mapping::Key::any(), layer}}}}}}}},
        true, DiffUserInfo());
}

// MARK: The invariant

std::vector<std::shared_ptr<DiffItem>> changedItems(const std::shared_ptr<DiffItem>& root) {
    return walkedItems(root);
}

/// The halves at the new position of the moved elements of a tree, in a fixed order.
std::vector<std::shared_ptr<DiffItem>> movedElements(const std::shared_ptr<DiffItem>& root) {
    auto items = changedItems(root);
    std::erase_if(items,
                  [](const auto& item) { return !item->hasLiveMove() || item->moveSide() != DeltaSide::target; });
    return items;
}

/// What a run exercised, so that the invariant cannot hold by having nothing to check.
struct Coverage {
    int partlyStaged = 0;
    int withMoves = 0;
    /// Moved elements with changes inside, whose move and changes were staged apart.
    int movesStagedApart = 0;
};

void checkFont(const std::filesystem::path& file, const PropertyList::Diff::Context& diffContext,
               const DiffItem::Context& itemContext, unsigned seed, Coverage& coverage) {
    SCOPED_TRACE(file.filename().string() + " seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto sourceText = readFile(file);
    const auto source = PropertyList::decode(sourceText);
    const auto target = edited(source, rng);
    const auto targetText = target.encoded() + "\n";
    const auto diff = PropertyList::Diff::compute(Delta<PropertyList>::transition(source, target), diffContext);
    auto root = DiffItem::create(diff, itemContext);
    const DiffItem::OpenStepWriteOptions lineFeed{DiffItem::OpenStepWriteOptions::includeTerminatingLineFeed};

    ASSERT_EQ(root->openStepPropertyList(Rep::staged, lineFeed), sourceText) << "nothing staged";
    ASSERT_EQ(root->openStepPropertyList(Rep::unstaged, lineFeed), targetText) << "nothing staged";

    // Stage and unstage a random subset of the changed items, containers and leaves alike.
    auto items = changedItems(root);
    std::shuffle(items.begin(), items.end(), rng);
    std::bernoulli_distribution stage(0.15);
    std::bernoulli_distribution unstage(0.05);
    for (const auto& item : items) {
        if (item != root && stage(rng)) {
            item->updateStagingState(true);
        } else if (unstage(rng)) {
            item->updateStagingState(false);
        }
    }
    std::bernoulli_distribution flip(0.5);
    for (const auto& moved : movedElements(root)) {
        if (flip(rng)) {
            moved->updateMoveStagingState(!moved->isMoveStaged());
        }
        if (moved->stagingState() == DiffItem::StagingState::mixed) {
            ++coverage.movesStagedApart;
        }
    }

    const auto staged = root->openStepPropertyList(Rep::staged, lineFeed);
    const auto unstaged = root->openStepPropertyList(Rep::unstaged, lineFeed);
    // Unchanged values encoded on other threads and put in place give the text of one thread writing in order.
    const DiffItem::OpenStepWriteOptions inOrder{DiffItem::OpenStepWriteOptions::includeTerminatingLineFeed |
                                                 DiffItem::OpenStepWriteOptions::encodeOnCallingThread};
    // Compared as booleans: gtest's line diff of two font texts takes more memory than a test may.
    const auto firstDifference = [](const std::string& a, const std::string& b) {
        return std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
    };
    const auto stagedInOrder = root->openStepPropertyList(Rep::staged, inOrder);
    EXPECT_TRUE(staged == stagedInOrder) << "staged texts differ at byte " << firstDifference(staged, stagedInOrder);
    const auto unstagedInOrder = root->openStepPropertyList(Rep::unstaged, inOrder);
    EXPECT_TRUE(unstaged == unstagedInOrder)
        << "unstaged texts differ at byte " << firstDifference(unstaged, unstagedInOrder);
    PropertyList stagedList;
    ASSERT_NO_THROW(stagedList = PropertyList::decode(staged)) << "the staged text parses";
    ASSERT_NO_THROW((void)PropertyList::decode(unstaged));

    // The staged text differs from the source by exactly the staged changes, from the target by exactly the
    // unstaged ones. Terminal changes are taken on the target side, so each moved element counts once.
    auto expectedStaged = factsOf(source);
    auto expectedTarget = factsOf(stagedList);
    std::size_t stagedCount = 0;
    const auto terminals = root->changedTerminalItems(DeltaSide::target);
    for (const auto& item : terminals) {
        if (item->isStaged()) {
            ++stagedCount;
            applyChange(*item, expectedStaged, 1);
        } else {
            applyChange(*item, expectedTarget, 1);
        }
    }
    if (stagedCount > 0 && stagedCount < terminals.size()) {
        ++coverage.partlyStaged;
    }
    if (!movedElements(root).empty()) {
        ++coverage.withMoves;
    }
    normalise(expectedStaged);
    normalise(expectedTarget);
    EXPECT_EQ(factsOf(stagedList), expectedStaged) << stagedCount << " of " << terminals.size() << " staged";
    EXPECT_EQ(factsOf(target), expectedTarget);

    // A tree with exactly the other changes staged writes, as its staged text, this tree's unstaged text.
    auto complement = DiffItem::create(diff, itemContext);
    const auto mine = root->changedTerminalItems(std::nullopt);
    const auto theirs = complement->changedTerminalItems(std::nullopt);
    ASSERT_EQ(mine.size(), theirs.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (!mine[i]->isStaged()) {
            theirs[i]->updateStagingState(true);
        }
    }
    const auto myMoves = movedElements(root);
    const auto theirMoves = movedElements(complement);
    ASSERT_EQ(myMoves.size(), theirMoves.size());
    for (std::size_t i = 0; i < myMoves.size(); ++i) {
        theirMoves[i]->updateMoveStagingState(!myMoves[i]->isMoveStaged());
    }
    EXPECT_EQ(complement->openStepPropertyList(Rep::staged, lineFeed), unstaged);

    // The staged paths carry the state over to a new tree.
    auto restored = DiffItem::create(diff, itemContext);
    restored->stage(root->stagedPaths());
    EXPECT_EQ(restored->openStepPropertyList(Rep::staged, lineFeed), staged);

    // The staged text is in the writer's form: the trees to and from it write both ends byte for byte.
    const auto toStaged = DiffItem::create(
        PropertyList::Diff::compute(Delta<PropertyList>::transition(source, stagedList), diffContext), itemContext);
    toStaged->updateStagingState(true);
    EXPECT_EQ(toStaged->openStepPropertyList(Rep::staged, lineFeed), staged);
    const auto fromStaged = DiffItem::create(
        PropertyList::Diff::compute(Delta<PropertyList>::transition(stagedList, target), diffContext), itemContext);
    EXPECT_EQ(fromStaged->openStepPropertyList(Rep::staged, lineFeed), staged);

    root->updateStagingState(true);
    EXPECT_EQ(root->openStepPropertyList(Rep::staged, lineFeed), targetText) << "everything staged";
    EXPECT_EQ(root->openStepPropertyList(Rep::unstaged, lineFeed), sourceText) << "everything staged";
}

struct FontCase {
    const char* file;
    unsigned seeds;
    /// Large fonts run only as the views build them (the font's handlers and wrappers), to keep the test fast.
    bool large = false;
};

class FontStagingInvariant : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontStagingInvariant, holdsOverManySeedsWithAndWithoutTheFontHandlers) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto file = fonts / GetParam().file;
    const PropertyList::Diff::Context fontHandlers(ArrayDiffHandlers::font());
    const auto wrappers = wrappingContext();
    Coverage coverage;
    for (unsigned seed = 1; seed <= GetParam().seeds; ++seed) {
        if (!GetParam().large) {
            checkFont(file, *PropertyList::Diff::Context::empty(), DiffItem::Context::empty(), seed, coverage);
            checkFont(file, fontHandlers, DiffItem::Context::empty(), seed, coverage);
        }
        checkFont(file, fontHandlers, wrappers, seed, coverage);
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
    const auto runs = static_cast<int>((GetParam().large ? 1 : 3) * GetParam().seeds);
    EXPECT_GE(coverage.partlyStaged, (runs + 1) / 2) << "most runs stage part of the changes";
    if (std::string_view(GetParam().file).ends_with(".glyphs")) {
        EXPECT_GE(coverage.withMoves, (runs + 3) / 4) << "many runs move a glyph";
        if (!GetParam().large) {
            EXPECT_GT(coverage.movesStagedApart, 0) << "some runs stage a move apart from the changes inside";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontStagingInvariant,
                         ::testing::Values(FontCase{"GlyphsUnitTestSans3.glyphs", 40},
                                           FontCase{"GlyphsUnitTestSans.glyphs", 40},
                                           FontCase{"GlyphsFileFormatv3.glyphs", 20},
                                           FontCase{"GlyphsFileFormatv2.glyphs", 20},
                                           FontCase{"GlyphsUnitTestSans3.glyphspackage/fontinfo.plist", 10},
                                           FontCase{"AtkinsonHyperlegible.glyphs", 2},
                                           FontCase{"Karla-Roman.glyphs", 2}, FontCase{"AzeretMono.glyphs", 2},
                                           FontCase{"Rubik.glyphs", 1, true}, FontCase{"JetBrainsMono.glyphs", 1, true},
                                           FontCase{"Asap.glyphs", 1, true}, FontCase{"BigShoulders.glyphs", 1, true}),
                         [](const auto& info) {
                             const std::string file = info.param.file;
                             std::string name;
                             for (const char c : file.substr(0, file.find('.'))) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name += c;
                                 }
                             }
                             return file.ends_with(".plist") ? name + "Package" : name;
                         });

// MARK: Ticking every change

// Ticking every change of a file one by one, in any order, stages the whole file; unticking every one stages nothing.
// A moved element is one change more than the changes inside it, so these runs are where its move can be lost.

/// The items a run ticks.
enum class Ticked : std::uint8_t {
    /// Every changed item below the root: the outline's rows (a moved element's row among them) and the items
    /// inside the wrappers.
    everyChangedItem,
    /// Only the deepest changes: a moved element whose value changed is reached only through its value.
    terminalChanges,
};

std::vector<std::shared_ptr<DiffItem>> tickedItems(const std::shared_ptr<DiffItem>& root, Ticked ticked) {
    if (ticked == Ticked::terminalChanges) {
        return root->changedTerminalItems(DeltaSide::target);
    }
    auto items = changedItems(root);
    items.erase(items.begin());
    return items;
}

/// Moved elements that hold changes of their own, so that a run cannot pass for want of them.
int movedElementsWithChanges(const std::shared_ptr<DiffItem>& root) {
    const auto moved = movedElements(root);
    return static_cast<int>(std::count_if(moved.begin(), moved.end(),
                                          [](const auto& item) { return !item->changedChildItems().isEmpty(); }));
}

/// Nothing when the texts are equal, else where they first differ, with a little of each around it (whole fonts are
/// too long to print).
std::string whereTextsDiffer(std::string_view actual, std::string_view expected) {
    if (actual == expected) {
        return {};
    }
    const auto at = static_cast<std::size_t>(
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first - actual.begin());
    const auto from = at < 120 ? 0 : at - 120;
    return "byte " + std::to_string(at) + ": \"" + std::string(actual.substr(from, 240)) + "\" instead of \"" +
           std::string(expected.substr(from, 240)) + "\"";
}

/// Ticks the items in a seeded order, each that is not staged yet, as a click on its unticked or partly ticked box
/// does; then, from there, unticks them in another order, each that still shows a tick (the Unstage command).
void checkTickingEveryChange(const PropertyList::Diff& diff, const DiffItem::Context& context, Ticked ticked,
                             std::string_view sourceText, std::string_view targetText, unsigned seed,
                             DiffItem::OpenStepWriteOptions options = {}) {
    SCOPED_TRACE("order " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto root = DiffItem::create(diff, context);
    auto items = tickedItems(root, ticked);
    std::shuffle(items.begin(), items.end(), rng);
    for (const auto& item : items) {
        if (!item->isStaged()) {
            item->updateStagingState(true);
        }
    }
    EXPECT_TRUE(root->isStaged());
    EXPECT_EQ(whereTextsDiffer(root->openStepPropertyList(Rep::staged, options), targetText), "")
        << "every change ticked";
    std::shuffle(items.begin(), items.end(), rng);
    for (const auto& item : items) {
        if (item->stagingState() != DiffItem::StagingState::unstaged) {
            item->updateStagingState(false);
        }
    }
    EXPECT_EQ(root->stagingState(), DiffItem::StagingState::unstaged);
    EXPECT_EQ(whereTextsDiffer(root->openStepPropertyList(Rep::staged, options), sourceText), "")
        << "every change unticked";
}

struct TickingCase {
    const char* name;
    bool wrapped;
    Ticked ticked;
};

const TickingCase tickingCases[] = {
    {"bare, every changed item", false, Ticked::everyChangedItem},
    {"bare, terminal changes", false, Ticked::terminalChanges},
    {"wrapped, every changed item", true, Ticked::everyChangedItem},
    {"wrapped, terminal changes", true, Ticked::terminalChanges},
};

TEST(TickingEveryChange, stagesMovedCustomParametersAtTheirNewPlaces) {
    // Two parameters move up with new values, two are added: the values alone staged would leave C and D below G.
    const std::string source = "{fontMaster = ({customParameters = ({name = A;value = 1;},{name = B;value = 2;},"
                               "{name = G;value = 7;},{name = C;value = 3;},{name = D;value = 4;});id = m;});}";
    const std::string target =
        "{fontMaster = ({customParameters = ({name = C;value = 30;},{name = D;value = 40;},{name = A;value = 1;},"
        "{name = B;value = 2;},{name = G;value = 7;},{name = E;value = 5;},{name = F;value = 6;});id = m;});}";
    const PropertyList::Diff::Context fontHandlers(ArrayDiffHandlers::font());
    const auto diff = PropertyList::Diff::compute(
        Delta<PropertyList>::transition(PropertyList::decode(source), PropertyList::decode(target)), fontHandlers);
    const auto wrappers = wrappingContext();
    for (const auto& c : tickingCases) {
        SCOPED_TRACE(c.name);
        const auto& context = c.wrapped ? wrappers : DiffItem::Context::empty();
        ASSERT_EQ(movedElementsWithChanges(DiffItem::create(diff, context)), 2) << "C and D move with new values";
        for (unsigned seed = 1; seed <= 40; ++seed) {
            checkTickingEveryChange(diff, context, c.ticked, source, target, seed);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

TEST(TickingEveryChange, stagesEachVersionOfARealHistoryExactly) {
    QUORVEL_REQUIRE_HISTORY(bundle, "anton.bundle");
    const auto files = fileVersions(bundle, [](std::string_view path) { return path.ends_with(".glyphs"); });
    ASSERT_FALSE(files.empty());
    const PropertyList::Diff::Context fontHandlers(ArrayDiffHandlers::font());
    const auto wrappers = wrappingContext();
    const DiffItem::OpenStepWriteOptions lineFeed{DiffItem::OpenStepWriteOptions::includeTerminatingLineFeed};
    int pairs = 0;
    int pairsWithChangedMoves = 0;
    for (const auto& file : files) {
        for (std::size_t version = 1; version < file.versions.size(); ++version) {
            SCOPED_TRACE(file.path + " version " + std::to_string(version));
            const auto& sourceText = file.versions[version - 1];
            const auto& targetText = file.versions[version];
            const auto diff = PropertyList::Diff::compute(
                Delta<PropertyList>::transition(PropertyList::decode(sourceText), PropertyList::decode(targetText)),
                fontHandlers);
            ++pairs;
            pairsWithChangedMoves += movedElementsWithChanges(DiffItem::create(diff, wrappers)) > 0 ? 1 : 0;
            for (const auto& c : tickingCases) {
                SCOPED_TRACE(c.name);
                // A few seeded orders per pair keep the run short; the fixture above tries many.
                for (unsigned seed = 1; seed <= 2; ++seed) {
                    checkTickingEveryChange(diff, c.wrapped ? wrappers : DiffItem::Context::empty(), c.ticked,
                                            sourceText, targetText, seed, lineFeed);
                }
                if (::testing::Test::HasFailure()) {
                    return;
                }
            }
        }
    }
    EXPECT_GE(pairs, 10);
    EXPECT_GE(pairsWithChangedMoves, 2) << "the history moves elements whose values change";
}

// MARK: Generated fonts with moved glyphs and layers

// Small fonts whose glyphs move, and whose layers move inside moved glyphs too, where both halves of a glyph hold
// the layers' moves. Whatever is ticked, the staged paths kept for a tree must bring a new tree to the same staged
// text; ticking every change gives the working text and unticking every one HEAD's.

struct GeneratedLayer {
    std::string id;
    int width;
};

struct GeneratedGlyph {
    std::string name;
    std::vector<GeneratedLayer> layers;
};

std::string generatedFontText(const std::vector<GeneratedGlyph>& glyphs) {
    std::string text = "{glyphs = (";
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        text += (g > 0 ? "," : "") + std::string("{glyphname = ") + glyphs[g].name + ";layers = (";
        for (std::size_t l = 0; l < glyphs[g].layers.size(); ++l) {
            const auto& layer = glyphs[g].layers[l];
            text += (l > 0 ? "," : "") + std::string("{layerId = ") + layer.id +
                    ";width = " + std::to_string(layer.width) + ";}";
        }
        text += ");}";
    }
    return text + ");}\n";
}

template <class T> void moveOneElement(std::vector<T>& elements, std::mt19937& rng) {
    if (elements.size() < 2) {
        return;
    }
    const auto from = below(rng, elements.size());
    auto element = std::move(elements[from]);
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(from));
    elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(below(rng, elements.size() + 1)),
                    std::move(element));
}

/// HEAD's glyphs and the working file's: moved glyphs, layers moved inside them, new widths, a layer or glyph
/// added or removed now and then.
std::pair<std::vector<GeneratedGlyph>, std::vector<GeneratedGlyph>> generatedFonts(std::mt19937& rng) {
    std::vector<GeneratedGlyph> source(3 + below(rng, 4));
    for (std::size_t g = 0; g < source.size(); ++g) {
        source[g].name = "g" + std::to_string(g);
        source[g].layers.resize(1 + below(rng, 4));
        for (std::size_t l = 0; l < source[g].layers.size(); ++l) {
            source[g].layers[l] = {"L" + std::to_string(l), 500 + static_cast<int>(10 * l)};
        }
    }
    auto target = source;
    std::bernoulli_distribution often(0.5);
    std::bernoulli_distribution sometimes(0.3);
    std::bernoulli_distribution rarely(0.1);
    for (auto& glyph : target) {
        if (often(rng)) {
            moveOneElement(glyph.layers, rng);
        }
        for (auto& layer : glyph.layers) {
            if (sometimes(rng)) {
                layer.width += 1 + static_cast<int>(below(rng, 30));
            }
        }
        if (rarely(rng)) {
            glyph.layers.push_back({"N" + glyph.name, 600});
        }
        if (rarely(rng) && glyph.layers.size() > 1) {
            glyph.layers.erase(glyph.layers.begin() + static_cast<std::ptrdiff_t>(below(rng, glyph.layers.size())));
        }
    }
    for (auto moves = 1 + below(rng, 2); moves > 0; --moves) {
        moveOneElement(target, rng);
    }
    if (rarely(rng)) {
        target.insert(target.begin() + static_cast<std::ptrdiff_t>(below(rng, target.size() + 1)),
                      GeneratedGlyph{"added", {{"L0", 700}}});
    }
    if (rarely(rng)) {
        target.erase(target.begin() + static_cast<std::ptrdiff_t>(below(rng, target.size())));
    }
    return {std::move(source), std::move(target)};
}

/// Whether a moved element stands inside another moved element's half.
bool holdsNestedMoves(const std::shared_ptr<DiffItem>& root) {
    for (const auto& item : walkedItems(root)) {
        if (!item->hasLiveMove()) {
            continue;
        }
        for (auto above = item->parent(); above; above = above->parent()) {
            if (above->hasLiveMove()) {
                return true;
            }
        }
    }
    return false;
}

TEST(GeneratedFontStaging, stagedPathsRestoreWhatATreeWritesAndTheExtremesAreTheTwoFiles) {
    const PropertyList::Diff::Context fontHandlers(ArrayDiffHandlers::font());
    const DiffItem::OpenStepWriteOptions lineFeed{DiffItem::OpenStepWriteOptions::includeTerminatingLineFeed};
    int nested = 0;
    for (unsigned seed = 1; seed <= 2000; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const auto [sourceGlyphs, targetGlyphs] = generatedFonts(rng);
        const auto sourceText = generatedFontText(sourceGlyphs);
        const auto targetText = generatedFontText(targetGlyphs);
        if (sourceText == targetText) {
            continue;
        }
        const auto diff = PropertyList::Diff::compute(
            Delta<PropertyList>::transition(PropertyList::decode(sourceText), PropertyList::decode(targetText)),
            fontHandlers);
        auto root = DiffItem::create(diff);
        nested += holdsNestedMoves(root) ? 1 : 0;

        // Ticks and unticks anywhere, on either half of a move, and a move chosen on its own now and then.
        auto items = walkedItems(root);
        items.erase(items.begin());
        std::bernoulli_distribution tick(0.25);
        std::bernoulli_distribution untick(0.1);
        std::bernoulli_distribution flip(0.15);
        for (int round = 0; round < 2; ++round) {
            std::shuffle(items.begin(), items.end(), rng);
            for (const auto& item : items) {
                if (tick(rng)) {
                    item->updateStagingState(true);
                } else if (untick(rng)) {
                    item->updateStagingState(false);
                } else if (item->hasLiveMove() && flip(rng)) {
                    item->updateMoveStagingState(!item->isMoveStaged());
                }
            }
            const auto staged = root->openStepPropertyList(Rep::staged, lineFeed);
            auto fresh = DiffItem::create(diff);
            fresh->stage(root->stagedPaths());
            ASSERT_EQ(fresh->openStepPropertyList(Rep::staged, lineFeed), staged)
                << sourceText << targetText << "round " << round;
        }

        checkTickingEveryChange(diff, DiffItem::Context::empty(), Ticked::terminalChanges, sourceText, targetText, seed,
                                lineFeed);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << sourceText << targetText;
            return;
        }
    }
    EXPECT_GE(nested, 200) << "many fonts move layers inside moved glyphs";
}

} // namespace
} // namespace quorvel::testing
