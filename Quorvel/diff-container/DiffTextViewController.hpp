#pragma once

// The text page of the diff container: one section per hunk, headed by what Git wrote after the hunk's line
// ranges, holding the hunk's lines (TextDiffView). Each present replaces the whole content.

#include "Quorvel/diff-container/TextDiffView.hpp"
#include "git/FileDiff.hpp"

#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class DiffTextViewController final : public QWidget {
    Q_OBJECT

public:
    struct Section {
        git::FileDiff::Hunk::Origin origin;
        QString title;
        friend bool operator==(const Section&, const Section&) = default;
    };

    /// The title of a hunk header: the leading run of at-signs, the line ranges and the closing run with one
    /// following space removed; a header without them stays as it is.
    static QString sectionTitle(std::string_view header);

    explicit DiffTextViewController(QWidget* parent = nullptr);

    /// Shows the hunks of the file diff; an empty diff shows nothing.
    void present(const git::FileDiff& fileDiff);

    const std::vector<Section>& sections() const { return sections_; }
    /// The view of each section's hunk, in order.
    const std::vector<TextDiffView*>& hunkViews() const { return hunkViews_; }
    const std::vector<QLabel*>& sectionHeaders() const { return headers_; }

private:
    void show(const std::vector<git::FileDiff::Hunk>& hunks);

    QScrollArea* scrollArea_;
    QWidget* content_ = nullptr;
    std::vector<Section> sections_;
    std::vector<TextDiffView*> hunkViews_;
    std::vector<QLabel*> headers_;
};

} // namespace quorvel
