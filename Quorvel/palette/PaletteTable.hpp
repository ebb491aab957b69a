#pragma once

// The content of the versions table, built from a session's records without any view: versions newest first,
// grouped into date sections (an empty spacer row closes every section but the last), filtered by the glyph or
// layer a version changed.
//
//     auto sections = buildTable(session.records(), Grouping::month, [&](const Record& r) { return passes(r); });
//     for (const auto& section : sections) { heading(section.date); for (const auto& item : section.items) … }
//
// Pure values; the dates are grouped in the user's time zone unless one is given.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QTimeZone>

#include "Quorvel/changesets/FontChangeset.hpp"
#include "Quorvel/model/PaletteSettings.hpp"
#include "Quorvel/model/Record.hpp"

namespace quorvel::palette {

/// Which versions the palette lists; stored per document as its text form.
enum class FilterSetting { none = 0, glyph = 1, layer = 2 };
/// "none", "glyph", "layer".
std::string_view textForm(FilterSetting setting);
/// Exactly the three text forms; none for any other text (letter case and spaces count).
std::optional<FilterSetting> filterSettingFromText(std::string_view text);
/// The menu tag 0, 1 or 2; none for any other tag.
std::optional<FilterSetting> filterSettingFromTag(int tag);

/// The glyph and the changeset layer key of the window's first selected layer.
struct ActiveSelection {
    std::optional<std::string> glyphName;
    std::optional<std::string> layerID;
    friend bool operator==(const ActiveSelection&, const ActiveSelection&) = default;
};

/// Whether a version passes the filter. Without an active glyph (or, for the layer filter, layer) every version
/// passes; otherwise a version whose changeset is unknown (`changeset` answers none) fails.
bool passesFilter(FilterSetting setting, const ActiveSelection& active, const FontChangeset* changeset);

/// A spacer row: closes a date section; carries the committer date of the next section's newest version.
struct Spacer {
    std::chrono::sys_seconds date;
    friend bool operator==(const Spacer&, const Spacer&) = default;
};
/// A row of the table: a version or a spacer. Versions are equal by commit id and file path.
using Item = std::variant<Record, Spacer>;

struct Section {
    /// The committer date of the section's newest version; none when grouping is off (the one section).
    std::optional<std::chrono::sys_seconds> date;
    std::vector<Item> items;
};

/// The table's sections: records newest first by date (committer, then author; equal dates keep the given order);
/// a record that fails `passes` is skipped without breaking a section. Without grouping: one undated section, no
/// spacers.
std::vector<Section> buildTable(std::vector<Record> records, std::optional<Grouping> grouping,
                                const std::function<bool(const Record&)>& passes,
                                const QTimeZone& zone = QTimeZone::systemTimeZone());

/// Whether some record's author differs from the first record's by name or address.
bool hasMultipleProfiles(const std::vector<Record>& records);

/// The size of the first batch of versions: one per 10 points of table height, at least 1.
int previewSize(double tableHeight);

/// How many versions a later batch holds.
inline constexpr int standardBatchSize = 1000;

/// Adds `fresh` in front of `listed` (or replaces it when the stop commit was not reached), skipping versions
/// already listed, so that overlapping loads never list a version twice.
std::vector<Record> mergeUpdate(std::vector<Record> fresh, const std::vector<Record>& listed, bool reachedListed);
/// Appends `more` without the versions already listed.
void appendUnlisted(std::vector<Record>& listed, const std::vector<Record>& more);

} // namespace quorvel::palette
