#pragma once

// The licence acknowledgements sheet: a heading and a sentence, then one section per acknowledged project (its
// title, its note with working links, its licence text selectable in a monospaced block) in a scrolling list, and
// a Done button that dismisses the sheet.

#include <QWidget>

#include <functional>
#include <vector>

#include "Quorvel/about/Acknowledgment.hpp"

namespace quorvel::about {

class AcknowledgmentView final : public QWidget {
    Q_OBJECT

public:
    AcknowledgmentView(std::function<void()> dismiss, const std::vector<Acknowledgment>& acknowledgments,
                       QWidget* parent = nullptr);

private:
    std::function<void()> dismiss_;
};

} // namespace quorvel::about
