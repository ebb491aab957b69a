/*
 * Fills a scroll area with one bold title and one line view per diff hunk, stacked top to bottom.
 * The constructor and present both go through show, which builds a fresh content widget and swaps
 * it in whole. The three lists are filled in the same loop pass, so one index means the same hunk
 * in each.
 */
#include "Quorvel/diff-container/DiffTextViewController.hpp"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel {

QString DiffTextViewController::sectionTitle(std::string_view header) {
    // The backreference needs a closing run as long as the opening one: "@@ -1,4 +1,5 @@ int
    // main()" gives "int main()". Being anchored, it leaves later at-signs alone.
    static const QRegularExpression ranges(QStringLiteral("^(@+)[^@]*\\1 ?"));
    return QString::fromUtf8(header.data(), qsizetype(header.size())).remove(ranges);
}

DiffTextViewController::DiffTextViewController(QWidget* parent) : QWidget(parent), scrollArea_(new QScrollArea) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scrollArea_);
    show({});
}

void DiffTextViewController::present(const git::FileDiff& fileDiff) {
    show(fileDiff.hunks);
}

void DiffTextViewController::show(const std::vector<git::FileDiff::Hunk>& hunks) {
    // Emptied first because these pointers lead to widgets that setWidget deletes below.
    sections_.clear();
    hunkViews_.clear();
    headers_.clear();
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& hunk : hunks) {
        Section section{hunk.origin, sectionTitle(hunk.header)};
        auto* header = new QLabel(section.title);
        // Titles quote file text, which QLabel might otherwise render as rich text.
        header->setTextFormat(Qt::PlainText);
        header->setContentsMargins(6, 6, 6, 2);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        auto* view = new TextDiffView(hunk);
        layout->addWidget(header);
        layout->addWidget(view);
        sections_.push_back(std::move(section));
        headers_.push_back(header);
        hunkViews_.push_back(view);
    }
    layout->addStretch(1);
    // The old content goes with the scroll area's widget.
    scrollArea_->setWidget(content);
    content_ = content;
}

} // namespace quorvel
