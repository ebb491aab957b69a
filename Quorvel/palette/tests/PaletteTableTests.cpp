// The versions table's content, built without a view: order, date sections, spacers, the filter test, and the
// merging of overlapping loads.

#include <gtest/gtest.h>

#include <QDateTime>

#include "Quorvel/palette/PaletteTable.hpp"

namespace quorvel::palette {
namespace {

using namespace std::chrono;

// Repeats one character into a full 40-digit object id. The parse result is dereferenced
// unchecked, so fill must be a hexadecimal digit; the records below stay within a to f.
git::OID oid(char fill) {
    return *git::OID::parseFull(std::string(40, fill));
}

/// Seconds since 1970 of a UTC date and time.
std::int64_t utc(int year, int month, int day, int hour = 12) {
    // Built in UTC, as the tables below are, so the machine's own time zone cannot move a version
    // to another day.
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc()).toSecsSinceEpoch();
}

// An authored value of 0 means "same as committed", so an author date of exactly 1970 cannot be
// set apart from the commit date. The author parameter changes only the author's name: the
// committer stays Ada, and both share one address.
Record record(char id, std::int64_t committed, std::int64_t authored = 0, std::string author = "Ada") {
    const Record::Commit::Signature committer{"Ada", "ada@example.org", sys_seconds(seconds(committed)), 0};
    Record::Commit::Signature writer = committer;
    writer.name = std::move(author);
    writer.time = sys_seconds(seconds(authored ? authored : committed));
    return {{oid(id), writer, committer, std::string("commit ") + id}, *RelativeFilePath::raw("Font.glyphs"), oid('f')};
}

/// The table written as text: "[section]" per section (its date's day), "a" per version, "-" per spacer.
std::string describe(const std::vector<Section>& sections) {
    // The letter given to record() comes back as the first digit of its id, so a whole table
    // compares as one short string.
    std::string text;
    for (const auto& section : sections) {
        text += "[";
        // Without grouping a section has no date and is written "[]".
        if (section.date) {
            text += QDateTime::fromSecsSinceEpoch(section.date->time_since_epoch().count(), QTimeZone::utc())
                        .toString("yyyy-MM-dd")
                        .toStdString();
        }
        text += "]";
        for (const auto& item : section.items) {
            if (const auto* r = std::get_if<Record>(&item)) {
                text += r->commit.id.description().substr(0, 1);
            } else {
                text += "-";
            }
        }
    }
    return text;
}

TEST(PaletteTable, SectionsFollowTheGroupingNewestFirst) {
    // Not in date order, so the expected strings also check the sorting.
    const std::vector<Record> records{
        record('a', utc(2024, 1, 10)),  record('b', utc(2024, 3, 2)),    record('c', utc(2024, 3, 20)),
        record('d', utc(2023, 12, 30)), record('e', utc(2025, 1, 1, 9)),
    };
    struct Case {
        std::optional<Grouping> grouping;
        std::string expected;
    };
    // 30 December 2024 … 1 January 2025: 2023-12-30 is in week 52 of 2023, 2025-01-01 in week 1 of 2025.
    for (const auto& c : std::vector<Case>{
             {std::nullopt, "[]ecbad"},
             {Grouping::year, "[2025-01-01]e-[2024-03-20]cba-[2023-12-30]d"},
             {Grouping::month, "[2025-01-01]e-[2024-03-20]cb-[2024-01-10]a-[2023-12-30]d"},
             {Grouping::day, "[2025-01-01]e-[2024-03-20]c-[2024-03-02]b-[2024-01-10]a-[2023-12-30]d"},
         }) {
        // The empty filter lets every record through. A section is dated by its newest version:
        // grouped by month, c (20 March) and b (2 March) share the heading 2024-03-20.
        EXPECT_EQ(describe(buildTable(records, c.grouping, {}, QTimeZone::utc())), c.expected)
            << (c.grouping ? std::string(rawValue(*c.grouping)) : "no grouping");
    }
}

TEST(PaletteTable, AWeekAcrossTheNewYearIsOneSectionAndTheSpacerCarriesTheNextSectionsDate) {
    // Monday 30 December 2024 and Wednesday 1 January 2025 are both in week 1 of 2025.
    const std::vector<Record> records{record('a', utc(2024, 12, 30)), record('b', utc(2025, 1, 1)),
                                      record('c', utc(2024, 12, 20))};
    const auto sections = buildTable(records, Grouping::week, {}, QTimeZone::utc());
    // Both b and a fall in one week, so they share a section dated by b, the newer, although their
    // years differ. 20 December is in an earlier week and starts its own section.
    EXPECT_EQ(describe(sections), "[2025-01-01]ba-[2024-12-20]c");
    // Stops the test here if a section is missing, since the next line indexes into the list.
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(std::get<Spacer>(sections[0].items.back()).date, record('c', utc(2024, 12, 20)).commit.committer.time);
}

TEST(PaletteTable, EqualCommitterDatesAreOrderedByAuthorDateAndAFilterNeverBreaksASection) {
    const auto when = utc(2024, 5, 5);
    // The first three share a committer date, so the author dates decide: b (-10), c (-30), a
    // (-50). d comes last because its committer date is older.
    const std::vector<Record> records{record('a', when, when - 50), record('b', when, when - 10),
                                      record('c', when, when - 30), record('d', utc(2024, 4, 1))};
    EXPECT_EQ(describe(buildTable(records, std::nullopt, {}, QTimeZone::utc())), "[]bcad");
    // Commits made within one second (a script, a rebase) keep the walk's order, newest first.
    EXPECT_EQ(describe(buildTable({record('e', when), record('f', when), record('a', when)}, std::nullopt, {},
                                  QTimeZone::utc())),
              "[]efa");
    // Without b the May section starts at c, the newest version that passes.
    const auto withoutB = [](const Record& r) { return r.commit.id != oid('b'); };
    const auto sections = buildTable(records, Grouping::month, withoutB, QTimeZone::utc());
    EXPECT_EQ(describe(sections), "[2024-05-05]ca-[2024-04-01]d");
    // Only d passes, so May vanishes altogether, with neither a heading nor a spacer left behind.
    const auto noneInMay = [](const Record& r) { return r.commit.id == oid('d'); };
    EXPECT_EQ(describe(buildTable(records, Grouping::month, noneInMay, QTimeZone::utc())), "[2024-04-01]d");
    // With a grouping, no records means no sections; without one, there is still a single undated
    // section with no items. Code that reads the result must cope with both.
    EXPECT_EQ(describe(buildTable({}, Grouping::month, {}, QTimeZone::utc())), "");
    EXPECT_EQ(describe(buildTable({}, std::nullopt, {}, QTimeZone::utc())), "[]");
}

TEST(PaletteTable, TheFilterPassesWhatTheChangesetRecords) {
    FontChangeset changeset;
    changeset.glyphs["a"].layers[LayerID("m01")] = {FontChangeset::Status::modified, {}};
    // An empty layer id is a key like any other, and differs from having no active layer
    // (nullopt).
    changeset.glyphs["a"].layers[LayerID("")] = {FontChangeset::Status::added, {}};
    // Recorded without any layer entry, so the layer filter finds no match for m01 here.
    changeset.glyphs["b"] = {};
    struct Case {
        const char* name;
        FilterSetting setting;
        ActiveSelection active;
        // False hands passesFilter a null pointer, which stands for a changeset that is not known
        // yet.
        bool known;
        bool passes;
    };
    // A missing selection decides before the changeset does: with no active glyph, or no layer for
    // the layer filter, a version passes even when its changeset is unknown. Once the selection is
    // complete, an unknown changeset fails.
    for (const auto& c : std::vector<Case>{
             {"no filter", FilterSetting::none, {"z", "x"}, false, true},
             {"no active glyph", FilterSetting::glyph, {std::nullopt, std::nullopt}, false, true},
             {"unknown changeset", FilterSetting::glyph, {"a", std::nullopt}, false, false},
             {"changed glyph", FilterSetting::glyph, {"a", std::nullopt}, true, true},
             {"unchanged glyph", FilterSetting::glyph, {"c", std::nullopt}, true, false},
             {"layer filter without layer", FilterSetting::layer, {"c", std::nullopt}, false, true},
             {"changed layer", FilterSetting::layer, {"a", "m01"}, true, true},
             {"ufo master layer key", FilterSetting::layer, {"a", ""}, true, true},
             {"unchanged layer", FilterSetting::layer, {"a", "m02"}, true, false},
             {"glyph without layers", FilterSetting::layer, {"b", "m01"}, true, false},
             {"layer of unknown changeset", FilterSetting::layer, {"a", "m01"}, false, false},
         }) {
        EXPECT_EQ(passesFilter(c.setting, c.active, c.known ? &changeset : nullptr), c.passes) << c.name;
    }
}

TEST(PaletteTable, FilterTextFormsAreExact) {
    EXPECT_EQ(filterSettingFromText("glyph"), FilterSetting::glyph);
    EXPECT_EQ(filterSettingFromText("layer"), FilterSetting::layer);
    EXPECT_EQ(filterSettingFromText("none"), FilterSetting::none);
    // Matching is on the whole text: another letter case, a trailing space, a longer word or an
    // empty text gives nullopt rather than a fallback to none.
    for (const auto* text : {"Glyph", "layer ", "", "LAYER", "glyphs"}) {
        EXPECT_EQ(filterSettingFromText(text), std::nullopt) << text;
    }
    EXPECT_EQ(filterSettingFromTag(2), FilterSetting::layer);
    // 3 and -1 lie just outside the valid tags, 0 to 2.
    EXPECT_EQ(filterSettingFromTag(3), std::nullopt);
    EXPECT_EQ(filterSettingFromTag(-1), std::nullopt);
}

TEST(PaletteTable, ProfilesPreviewSizesAndMerges) {
    EXPECT_FALSE(hasMultipleProfiles({}));
    EXPECT_FALSE(hasMultipleProfiles({record('a', 1), record('b', 2)}));
    // A profile is name and address together: here the name alone differs, and below the address
    // alone.
    EXPECT_TRUE(hasMultipleProfiles({record('a', 1), record('b', 2, 0, "Grace")}));
    auto otherAddress = record('c', 3);
    otherAddress.commit.author.emailAddress = "ada@example.com";
    EXPECT_TRUE(hasMultipleProfiles({record('a', 1), otherAddress}));

    // The sizes fit a tenth of the height, rounded down and never below 1: 95 gives 9, 19 gives 1,
    // and -4 still gives 1. NaN needs care because converting it to int is undefined in C++.
    for (const auto& [height, size] : std::vector<std::pair<double, int>>{
             {95, 9}, {19, 1}, {0, 1}, {-4, 1}, {10, 1}, {400, 40}, {std::numeric_limits<double>::quiet_NaN(), 1}}) {
        EXPECT_EQ(previewSize(height), size) << height;
    }

    const std::vector<Record> listed{record('b', 2), record('a', 1)};
    const auto describeIds = [](const std::vector<Record>& records) {
        std::string text;
        for (const auto& r : records) {
            text += r.commit.id.description().substr(0, 1);
        }
        return text;
    };
    EXPECT_EQ(describeIds(mergeUpdate({record('c', 3)}, listed, true)), "cba");
    // With false the earlier list is dropped and only the update remains, so the result is c and
    // not cba.
    EXPECT_EQ(describeIds(mergeUpdate({record('c', 3)}, listed, false)), "c") << "the stop commit was not reached";
    // A second load that started from the same list brings the same new version: it is listed once.
    EXPECT_EQ(describeIds(mergeUpdate({record('c', 3)}, mergeUpdate({record('c', 3)}, listed, true), true)), "cba");
    auto more = listed;
    // Changes the list in place: a is already there and is skipped, while e goes to the end,
    // giving bae.
    appendUnlisted(more, {record('a', 1), record('e', 0)});
    EXPECT_EQ(describeIds(more), "bae");
}

} // namespace
} // namespace quorvel::palette
