/*
 * Works out what a context menu for working copy files offers and prepares texts and groupings for
 * file actions. ContextElement::make turns a status entry into the paths the menu depends on, and
 * contextMenu turns the selected elements into sections of titled items. The flags for glyphs,
 * font info and file packages are not set by make, so they must be filled in between the two
 * calls. The remaining functions stand alone and share no state with the menu.
 */
#include "Quorvel/working-copy/FileActions.hpp"

#include <charconv>

#include "Quorvel/working-copy/StatusTreeRules.hpp"
#include "Quorvel/working-copy/WorkingCopyStrings.hpp"
#include "foundation/WellKnownFileType.hpp"

namespace quorvel::FileActions {

using git::FileStatus;
using git::StatusArea;

namespace {

QString fileActionsText(std::string_view key) {
    return strings::text(strings::workingCopyFileActions(), key);
}

bool isGlyphFile(const RelativeFilePath& path) {
    return path.describes(WellKnownFileType::glyph) || path.describes(WellKnownFileType::glif);
}

// Reads an optional sign followed by ASCII digits and nothing else. Empty text, a lone sign and a
// value beyond 64 bits give no number.
std::optional<std::int64_t> integer(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::string_view digits = text;
    if (digits.front() == '+' || digits.front() == '-') {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    // std::from_chars accepts a minus but not a plus, so a plus is stepped over: "+5" reads as 5.
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Keeps empty parts: "1..2" gives "1", "" and "2", and an empty text gives one empty part. The
// parts are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(dot + 1);
    }
}

} // namespace

// An entry without a system view keeps both paths empty, which disables opening and leaves out
// copying.
ContextElement ContextElement::make(const StatusEntry& entry, const AbsoluteFilePath& workingTree) {
    ContextElement element{entry, std::nullopt, std::nullopt};
    if (const auto* system = entry.view.asSystem()) {
        element.handleFilePath = system->handle(StatusArea::workingTree);
        const auto& status = entry.status;
        // The y status wins over x. When y is absent, x must be set, since it is read without a
        // check.
        const FileStatus nearest = status.y() ? *status.y() : *status.x();
        // A deleted file keeps its handle path, so its path can still be copied, but it has no
        // file to open.
        if (nearest != FileStatus::deleted) {
            element.workingTreeFile = workingTree.appending(*element.handleFilePath);
        }
    }
    return element;
}

std::vector<std::vector<MenuItem>> contextMenu(const std::vector<ContextElement>& elements) {
    const auto count = std::int64_t(elements.size());
    // True for an empty selection as well, which is why that case returns early below.
    const auto all = [&](const auto& test) { return std::all_of(elements.begin(), elements.end(), test); };
    std::vector<std::vector<MenuItem>> sections;
    if (elements.empty()) {
        return sections;
    }
    if (std::any_of(elements.begin(), elements.end(), [](const auto& e) { return e.workingTreeFile.has_value(); })) {
        std::vector<MenuItem> glyphs;
        // Each selected element must qualify; a mixed selection gets no glyph items at all. Items
        // of this section are left out when they do not apply, while the open items further down
        // stay and are disabled.
        if (all([](const auto& e) { return e.workingTreeFile && e.resolvesToGlyph; })) {
            glyphs.push_back(
                {Action::openGlyphsInNewTab, strings::countedText("glyph[%lld].open-in-new-tab", count), true});
            if (count == 1) {
                glyphs.push_back({Action::openGlyphInFontView, fileActionsText("glyph.show-in-font-view"), true});
            }
        }
        if (all([](const auto& e) { return e.workingTreeFile && e.isOpenFontInfo; })) {
            glyphs.push_back({Action::openFontInfoWindow, fileActionsText("font-info.open-window"), true});
        }
        if (!glyphs.empty()) {
            sections.push_back(std::move(glyphs));
        }
    }
    // A plain folder cannot be opened from here, but one that is a file package can.
    const bool openable = all([](const ContextElement& e) {
        return e.workingTreeFile && (e.entry.role != StatusEntry::Role::directory || e.isFilePackage);
    });
    sections.push_back({{Action::openFiles, strings::countedText("file[%lld].open", count), openable},
                        {Action::openWith, strings::countedText("file[%lld].open-with-app", count), openable}});
    std::vector<MenuItem> files{{Action::showInFinder, fileActionsText("show-in-finder"),
                                 all([](const auto& e) { return e.workingTreeFile.has_value(); })}};
    // Asks for the handle path and not for a file on disk, so deleted files qualify too.
    if (all([](const auto& e) { return e.handleFilePath.has_value(); })) {
        const QString title =
            count == 1 ? fileActionsText("copy-file-as-pathname")
                             .replace(QStringLiteral("%@"),
                                      QString::fromStdString(
                                          std::string(elements.front().handleFilePath->lastComponent().value_or(""))))
                       : fileActionsText("copy-files-as-pathname");
        files.push_back({Action::copyPath, title, true});
    }
    sections.push_back(std::move(files));
    return sections;
}

// Writes one path per line. A path that itself holds a line break is quoted and escaped so that it
// still takes one line; other paths stay as they are, even with quotes or backslashes in them.
QString copiedPaths(const std::vector<AbsoluteFilePath>& paths) {
    QStringList lines;
    for (const auto& path : paths) {
        QString text = QString::fromStdString(path.string());
        if (text.contains(QLatin1Char('\n'))) {
            // Backslashes go first. Later they would also double the ones just added before quotes
            // and line breaks.
            text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
            text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            text = QLatin1Char('"') + text + QLatin1Char('"');
        }
        lines << text;
    }
    return lines.join(QLatin1Char('\n'));
}

// All or nothing: one file without an application discards the whole grouping. No files give an
// empty map, not std::nullopt. Within a group the files keep their order.
std::optional<std::map<QString, QStringList>>
groupByDefaultApplication(const QStringList& files, const std::function<std::optional<QString>(const QString&)>& app) {
    std::map<QString, QStringList> groups;
    for (const auto& file : files) {
        const auto application = app(file);
        if (!application) {
            return std::nullopt;
        }
        groups[*application] << file;
    }
    return groups;
}

// Tells whether a sorts before b, part by part between the dots. Whole numbers compare by value,
// so "1.9" comes before "1.10", where plain text order would say the reverse.
bool isVersionString(std::string_view a, std::string_view b) {
    const auto left = split(a);
    const auto right = split(b);
    for (std::size_t i = 0;; ++i) {
        if (i >= left.size()) {
            // When all parts so far are equal, the shorter one comes first: "1.2" before "1.2.0".
            // Equal lengths give false.
            return left.size() < right.size();
        }
        if (i >= right.size()) {
            return false;
        }
        const auto x = integer(left[i]);
        const auto y = integer(right[i]);
        if (x && y) {
            if (*x != *y) {
                return *x < *y;
            }
            // Equal by value is enough to go on, so "01" and "1" count as the same part.
            continue;
        }
        if (left[i] == right[i]) {
            return false;
        }
        // Reached when at least one part is not a number. Both are normalized so that a composed
        // and a decomposed accent compare alike.
        return QString::fromUtf8(left[i].data(), qsizetype(left[i].size())).normalized(QString::NormalizationForm_C) <
               QString::fromUtf8(right[i].data(), qsizetype(right[i].size())).normalized(QString::NormalizationForm_C);
    }
}

std::optional<QString> renameLabel(const StatusEntry& entry) {
    const auto* system = entry.view.asSystem();
    if (!system) {
        return std::nullopt;
    }
    // Source and target of the rename. When both steps renamed the file, the path in between, that
    // of the index, is passed over.
    std::optional<std::pair<RelativeFilePath, RelativeFilePath>> pair;
    if (const auto* x = system->as<git::StatusPath::RenamedX>()) {
        pair.emplace(x->head, x->index);
    } else if (const auto* y = system->as<git::StatusPath::RenamedY>()) {
        pair.emplace(y->index, y->workingTree);
    } else if (const auto* xy = system->as<git::StatusPath::RenamedXY>()) {
        pair.emplace(xy->head, xy->workingTree);
    }
    if (!pair || pair->first == pair->second) {
        return std::nullopt;
    }
    const auto& [source, target] = *pair;
    const auto remainders = RelativeFilePath::dropCommonPrefix(source, target);
    const auto side = [&](const RelativeFilePath& full, const RelativeFilePath& remainder) {
        // Both sides must be glyph files to be shown by glyph name, so the label never mixes a
        // glyph name with a file name. The name comes from the full path, the folder from what is
        // left after the common prefix.
        if (isGlyphFile(source) && isGlyphFile(target)) {
            QString name = QString::fromStdString(glyphNameForGlyphFile(full.stem().value_or("")));
            const auto folder = remainder.removingLastComponent();
            if (!folder.isEmpty()) {
                name = QString::fromStdString(folder.string()) + QLatin1Char('/') + name;
            }
            return name;
        }
        return QString::fromStdString(remainder.string());
    };
    // The new place comes first: remainders "b/x.txt" and "x.txt" read "b/x.txt ← x.txt".
    return side(target, remainders.paths.second) + QStringLiteral(" ← ") + side(source, remainders.paths.first);
}

} // namespace quorvel::FileActions
