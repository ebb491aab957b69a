/*
 * Turns a flat list of version records into the sections the palette shows, and keeps that list
 * free of repeats as batches are joined. buildTable sorts its own copy, asks the caller's
 * predicate about each record and opens a section whenever the date key changes, which works only
 * because the sort comes first. passesFilter holds the rule such a predicate can apply, and the
 * conversions carry the filter setting to and from text and menu tag. Nothing is remembered
 * between calls.
 */
#include "Quorvel/palette/PaletteTable.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_set>

#include <QDate>
#include <QDateTime>

namespace quorvel::palette {

std::string_view textForm(FilterSetting setting) {
    switch (setting) {
    case FilterSetting::none:
        return "none";
    case FilterSetting::glyph:
        return "glyph";
    case FilterSetting::layer:
        return "layer";
    }
    return "none";
}

std::optional<FilterSetting> filterSettingFromText(std::string_view text) {
    for (const auto setting : {FilterSetting::none, FilterSetting::glyph, FilterSetting::layer}) {
        if (textForm(setting) == text) {
            return setting;
        }
    }
    return std::nullopt;
}

std::optional<FilterSetting> filterSettingFromTag(int tag) {
    // Checked before the cast, which would itself accept 3 or -1 and give a value that no switch
    // case handles.
    if (tag < 0 || tag > 2) {
        return std::nullopt;
    }
    return FilterSetting(tag);
}

bool passesFilter(FilterSetting setting, const ActiveSelection& active, const FontChangeset* changeset) {
    switch (setting) {
    case FilterSetting::none:
        return true;
    case FilterSetting::glyph:
        if (!active.glyphName) {
            return true;
        }
        return changeset && changeset->glyphs.contains(*active.glyphName);
    case FilterSetting::layer: {
        if (!active.glyphName || !active.layerID) {
            return true;
        }
        if (!changeset) {
            return false;
        }
        const auto glyph = changeset->glyphs.find(*active.glyphName);
        return glyph != changeset->glyphs.end() && glyph->second.layers.contains(LayerID(*active.layerID));
    }
    }
    return true;
}

namespace {

using Key = std::tuple<int, int, int>;

Key groupKey(std::chrono::sys_seconds date, Grouping grouping, const QTimeZone& zone) {
    const QDate day = QDateTime::fromSecsSinceEpoch(date.time_since_epoch().count(), zone).date();
    switch (grouping) {
    case Grouping::year:
        // Parts finer than the grouping stay 0, so two dates in one period have equal keys.
        return {day.year(), 0, 0};
    case Grouping::month:
        return {day.year(), day.month(), 0};
    case Grouping::week: {
        // The year of the week, not of the day: the last days of December may belong to week 1.
        int weekYear = 0;
        // For 30 December 2024 this gives week 1 and weekYear 2025, the same key as 2 January
        // 2025.
        const int week = day.weekNumber(&weekYear);
        return {weekYear, week, 0};
    }
    case Grouping::day:
        return {day.year(), day.month(), day.day()};
    }
    return {};
}

} // namespace

std::vector<Section> buildTable(std::vector<Record> records, std::optional<Grouping> grouping,
                                const std::function<bool(const Record&)>& passes, const QTimeZone& zone) {
    std::vector<Section> sections;
    if (!grouping) {
        // The undated section exists from the start, so back() is valid below even though no date
        // ever opens one.
        sections.push_back({});
    }
    // Newest first by committer date, then author date; versions with equal dates keep the order they are
    // listed in (the walk's, newest first), rather than being turned around.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return Record::dateKeyLess(b, a); });
    std::optional<Key> previous;
    for (auto record = records.begin(); record != records.end(); ++record) {
        // Skipped before the key is looked at, so a rejected record neither opens a section nor
        // leaves a spacer. An empty function lets every record through.
        if (passes && !passes(*record)) {
            continue;
        }
        const auto date = record->commit.committer.time;
        if (grouping) {
            const Key key = groupKey(date, *grouping, zone);
            if (!previous) {
                sections.push_back({date, {}});
            } else if (key != *previous) {
                // The spacer joins the old section before the new one is pushed. By month, 5
                // March, 2 March and 28 February give a section of two versions and a spacer dated
                // 28 February, then a section with the last version alone.
                sections.back().items.emplace_back(Spacer{date});
                sections.push_back({date, {}});
            }
            previous = key;
        }
        sections.back().items.emplace_back(*record);
    }
    return sections;
}

bool hasMultipleProfiles(const std::vector<Record>& records) {
    if (records.empty()) {
        return false;
    }
    const auto& first = records.front().commit.author;
    // Comparing with the first record is enough: if any two authors differ, at least one of them
    // differs from the first.
    return std::any_of(records.begin(), records.end(), [&](const Record& record) {
        return record.commit.author.name != first.name || record.commit.author.emailAddress != first.emailAddress;
    });
}

int previewSize(double tableHeight) {
    if (!std::isfinite(tableHeight) || tableHeight < 10.0) {
        return 1;
    }
    // Capped before the conversion, because a double too large for int has no defined result. A
    // height of 455 gives 45.
    return std::max(1, int(std::min(tableHeight / 10.0, 1.0e6)));
}

std::vector<Record> mergeUpdate(std::vector<Record> fresh, const std::vector<Record>& listed, bool reachedListed) {
    if (!reachedListed) {
        return fresh;
    }
    appendUnlisted(fresh, listed);
    return fresh;
}

void appendUnlisted(std::vector<Record>& listed, const std::vector<Record>& more) {
    std::unordered_set<Record::ID> known;
    for (const auto& record : listed) {
        known.insert(record.id());
    }
    for (const auto& record : more) {
        // The insertion doubles as the test, so a version repeated within `more` is also added
        // once.
        if (known.insert(record.id()).second) {
            listed.push_back(record);
        }
    }
}

} // namespace quorvel::palette
