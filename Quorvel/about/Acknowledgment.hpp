#pragma once

// The software the plug-in is built with, each with a short note and its complete licence text, as the licence
// acknowledgements sheet of the About window lists them.
//
//     for (const auto& entry : Acknowledgment::all()) { … entry.title, entry.description, entry.license … }

#include <QString>

#include <optional>
#include <vector>

namespace quorvel::about {

struct Acknowledgment {
    /// Unique among the entries: the project's web domain or repository path.
    QString id;
    QString title;
    /// The note under the title as rich text (from Markdown); none for an entry without one.
    std::optional<QString> description;
    /// The complete licence text, shown as it stands.
    QString license;

    /// The entries in display order, built once (thread-safe) and kept for the process.
    static const std::vector<Acknowledgment>& all();
    /// Rich text of a Markdown description: paragraphs a short blank line apart; never fails.
    static QString makeDescription(const QString& markdown);
};

} // namespace quorvel::about
