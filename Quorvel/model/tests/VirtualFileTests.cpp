/*
 * Checks how the diff of a property list is cut into virtual files, one for each group of keys
 * that a template names. Each test builds a diff between two property lists, hands it to the
 * template and looks at the tags, key sets and sort positions that come back. The first test runs
 * on a real font info file and the second on small hand-made roots that may not be cutable at all.
 * The last one checks the equality and hash of the resulting value.
 */
#include "Quorvel/model/VirtualFile.hpp"

#include "testing/Fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace quorvel {
namespace {

KeySet keys(std::initializer_list<const char*> names) {
    KeySet set;
    for (const char* name : names) {
        set.insert(ByteString(name));
    }
    return set;
}

// Sorted so that the comparisons do not depend on the order in which the set hands out its keys.
std::vector<std::string> sorted(const KeySet& set) {
    std::vector<std::string> names;
    for (const auto& key : set) {
        names.push_back(key.str());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The way the working copy cuts a package's font info.
VirtualizationTemplate fontInfoTemplate() {
    // The first item takes the keys that no group below claims. The order of the groups matters,
    // because it decides the order and the sort positions of the parts.
    return {{"General", {"general"}},
            {{{"Masters", {"masters"}}, keys({"fontMaster"})},
             {{"Exports", {"exports"}}, keys({"instances"})},
             {{"Features", {"layout-features"}}, keys({"classes", "featurePrefixes", "features"})},
             {{"Kerning", {"kerning"}}, keys({"kerningLTR", "kerningRTL", "kerningVertical"})},
             {{"Notes", {"notes"}}, keys({"note"})}}};
}

PropertyList::Diff diffOf(const PropertyList& source, const PropertyList& target) {
    return PropertyList::Diff::compute(Delta<PropertyList>::transition(source, target),
                                       *PropertyList::Diff::Context::empty());
}

TEST(VirtualFile, CuttingARealFontInfoFile) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto text = ::quorvel::testing::readFile(fonts / "GlyphsUnitTestSans3.glyphspackage" / "fontinfo.plist");
    const PropertyList head = PropertyList::decode(text);
    ASSERT_TRUE(head.isDictionary());
    KeySet present;
    for (const auto& entry : head.entries()) {
        present.insert(entry.key.string());
    }
    // The expected content of the general part is worked out here without the code under test: the
    // file's keys less those that a group claims.
    KeySet unclaimed = present;
    for (const auto& specific : fontInfoTemplate().specifics) {
        for (const auto& key : specific.keySet) {
            unclaimed.erase(key);
        }
    }

    struct Case {
        const char* what;
        std::function<void(PropertyList&)> edit;
        std::vector<std::string> tags;
    };
    // The tags listed are those of the changed parts, in template order. One edit may touch two
    // parts: the kerning key belongs to a group and the date to none, which gives general and
    // kerning. The key "note" is claimed by its group even though the file did not have it before.
    const std::vector<Case> cases = {
        {"family name", [](PropertyList& p) { p.set("familyName", "Other Sans"); }, {"general"}},
        {"a new unclaimed key", [](PropertyList& p) { p.set("note2", "x"); }, {"general"}},
        {"feature code", [](PropertyList& p) { p.remove("featurePrefixes"); }, {"layout-features"}},
        {"kerning and the date",
         [](PropertyList& p) {
             p.remove("kerningLTR");
             p.set("date", "2026-01-01 00:00:00 +0000");
         },
         {"general", "kerning"}},
        {"a note where none was", [](PropertyList& p) { p.set("note", "hello"); }, {"notes"}},
    };
    const auto tmpl = fontInfoTemplate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits its own copy, so that no edit leaks into the next one.
        PropertyList working = head;
        c.edit(working);
        const auto parts = tmpl.cut(diffOf(head, working));
        ASSERT_TRUE(parts);
        std::vector<std::string> tags;
        for (const auto& part : *parts) {
            tags.push_back(part.item.tag.rawValue);
        }
        EXPECT_EQ(tags, c.tags);
        for (const auto& part : *parts) {
            if (part.item.tag.rawValue == "general") {
                // Every present unclaimed key, not only the changed one; first of all rows.
                KeySet expected = unclaimed;
                // The added key is missing from the set taken from the old version, but it is
                // present in the new one, so the general part must list it.
                if (working.find("note2")) {
                    expected.insert(ByteString("note2"));
                }
                EXPECT_EQ(sorted(part.keySet), sorted(expected));
                EXPECT_EQ(part.sortIndex, std::numeric_limits<std::int64_t>::min());
            }
            if (part.item.tag.rawValue == "kerning") {
                // The template's own set, with keys the file lacks.
                EXPECT_EQ(sorted(part.keySet),
                          (std::vector<std::string>{"kerningLTR", "kerningRTL", "kerningVertical"}));
                // Positions count up from the lowest value: general at 0, then masters 1, exports
                // 2, features 3 and kerning 4. They follow the template, so kerning keeps position
                // 4 even when the parts between are unchanged and left out.
                EXPECT_EQ(part.sortIndex, std::numeric_limits<std::int64_t>::min() + 4);
            }
        }
    }
    EXPECT_EQ(tmpl.cut(diffOf(head, head)), std::nullopt) << "equal versions are not cut";
}

TEST(VirtualFile, RootsThatAreNotCut) {
    const auto tmpl = fontInfoTemplate();
    const auto dictionary = PropertyList::dictionary({{"fontMaster", "a"}, {"date", "b"}});
    EXPECT_FALSE(tmpl.cut(diffOf(PropertyList::array({"a"}), PropertyList::array({"b"}))));
    // One side is a dictionary and the other a plain string, and that is enough to refuse the cut.
    EXPECT_FALSE(tmpl.cut(diffOf(PropertyList("a"), dictionary)));
    // A whole dictionary added: every key is present and changed.
    const auto added = tmpl.cut(
        PropertyList::Diff::compute(Delta<PropertyList>::target(dictionary), *PropertyList::Diff::Context::empty()));
    ASSERT_TRUE(added);
    // Of the two keys one is claimed by masters and one by no group, so two parts result; the
    // groups without a key in the dictionary give none.
    ASSERT_EQ(added->size(), 2u);
    EXPECT_EQ((*added)[0].item.tag.rawValue, "general");
    EXPECT_EQ(sorted((*added)[0].keySet), (std::vector<std::string>{"date"}));
    EXPECT_EQ((*added)[1].item.tag.rawValue, "masters");
}

TEST(VirtualFile, EqualityAndHashing) {
    const auto path = git::StatusPath::common(*RelativeFilePath::raw("A.glyphspackage/fontinfo.plist"));
    const auto other = git::StatusPath::common(*RelativeFilePath::raw("B.glyphspackage/fontinfo.plist"));
    const auto status = git::StagingStatus::onlyY(git::FileStatus::modified);
    const VirtualFile a{path, status, {"kerning"}, keys({"kerningLTR", "kerningRTL"})};
    // The keys go in the other way round, which must change neither equality nor the hash.
    const VirtualFile reordered{path, status, {"kerning"}, keys({"kerningRTL", "kerningLTR"})};
    EXPECT_EQ(a, reordered);
    EXPECT_EQ(std::hash<VirtualFile>{}(a), std::hash<VirtualFile>{}(reordered));
    EXPECT_NE(a, (VirtualFile{path, status, {"kerning"}, keys({"kerningLTR"})}));
    EXPECT_NE(a, (VirtualFile{other, status, {"kerning"}, a.keySet}));
}

} // namespace
} // namespace quorvel
