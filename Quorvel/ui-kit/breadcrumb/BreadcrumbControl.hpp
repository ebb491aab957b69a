#pragma once

// A path control: the path from the top of a tree down to the selected item as a row of segments, optionally
// closed by a text label, where a mouse-down on a segment opens a menu of alternatives whose entries open
// submenus of their children; choosing one selects it. The items are described by a BreadcrumbDelegate. A row
// too narrow for every whole title leaves out segments from the left, so the end of the path stays readable;
// the tool tip holds the whole path.
//
//     auto delegate = std::make_shared<BreadcrumbDelegate<Node>>(children, listing, path, {}, title);
//     auto* control = new BreadcrumbControl<Node>(selected, std::nullopt, delegate);
//     control->onSelectedItemChanged([&](const Node& node) { outline.select(node); });

#include "Quorvel/ui-kit/breadcrumb/SegmentView.hpp"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QWidget>

#include <unordered_map>

namespace quorvel {

template <class Item> class BreadcrumbControl final : public QWidget {
public:
    using Delegate = BreadcrumbDelegate<Item>;
    using Segment = BreadcrumbSegment<Item>;
    using SegmentView = BreadcrumbSegmentView<Item>;

    BreadcrumbControl(Item selectedItem, std::optional<QString> terminalLabel, std::shared_ptr<const Delegate> delegate,
                      QWidget* parent = nullptr)
        : QWidget(parent), selectedItem_(std::move(selectedItem)), terminalLabel_(std::move(terminalLabel)),
          delegate_(std::move(delegate)), layout_(new QHBoxLayout(this)) {
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
        // The minimum is the last segment's (below), not the whole path's: a deeper selection must not widen the
        // row, and what stands beside it, when segments can go from the left instead.
        layout_->setSizeConstraint(QLayout::SetNoConstraint);
        rebuild();
    }

    QSize minimumSizeHint() const override {
        const int height = layout_->minimumSize().height();
        return {views_.empty() ? 0 : views_.back()->minimumSizeHint().width(), height};
    }

    const Item& selectedItem() const { return selectedItem_; }
    /// Shows the item's path.
    void setSelectedItem(Item item) {
        selectedItem_ = std::move(item);
        rebuild();
    }
    /// The owner's half of the selection: told when the user chose an item in a menu.
    void onSelectedItemChanged(std::function<void(const Item&)> handler) { selectedItemChanged_ = std::move(handler); }

    const std::optional<QString>& terminalLabel() const { return terminalLabel_; }
    void setTerminalLabel(std::optional<QString> label) {
        terminalLabel_ = std::move(label);
        rebuild();
    }

    std::vector<Segment> segments() const { return Segment::row(*delegate_, selectedItem_, terminalLabel_); }
    /// The segment views in row order.
    const std::vector<SegmentView*>& segmentViews() const { return views_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        fitFromTheLeft();
    }

private:
    /// Shows the segments from the right whose whole titles fit; the last one always shows (truncated if need be).
    void fitFromTheLeft() {
        int needed = 0;
        for (auto* view : views_) {
            needed += view->sizeHint().width();
        }
        for (std::size_t index = 0; index < views_.size(); ++index) {
            const bool shown = needed <= width() || index + 1 == views_.size();
            if (!shown) {
                needed -= views_[index]->sizeHint().width();
            }
            views_[index]->setVisible(shown);
        }
    }

    void choose(const Item& item) {
        setSelectedItem(item);
        if (selectedItemChanged_) {
            selectedItemChanged_(item);
        }
    }

    /// Keeps the view of every segment whose identity stays in the row, so that its state survives.
    void rebuild() {
        std::unordered_map<typename Segment::ID, SegmentView*, typename Segment::IDHash> existing;
        for (auto* view : views_) {
            existing.emplace(view->segment().id(), view);
        }
        while (auto* entry = layout_->takeAt(0)) {
            delete entry; // the layout's item, not the view
        }
        std::vector<SegmentView*> views;
        for (auto& segment : segments()) {
            const auto id = segment.id();
            SegmentView* view;
            if (auto found = existing.find(id); found != existing.end()) {
                view = found->second;
                existing.erase(found);
                view->setSegment(std::move(segment));
            } else {
                view = new SegmentView(
                    std::move(segment), [this](const Item& item) { choose(item); }, delegate_, this);
            }
            layout_->addWidget(view, 0, Qt::AlignVCenter);
            views.push_back(view);
        }
        layout_->addStretch(1);
        for (auto& [id, view] : existing) {
            view->retire();
            view->deleteLater();
        }
        views_ = std::move(views);
        QStringList path;
        for (auto* view : views_) {
            path << view->title();
        }
        setToolTip(path.join(QStringLiteral(" › ")));
        fitFromTheLeft();
    }

    Item selectedItem_;
    std::optional<QString> terminalLabel_;
    std::shared_ptr<const Delegate> delegate_;
    std::function<void(const Item&)> selectedItemChanged_;
    QHBoxLayout* layout_;
    std::vector<SegmentView*> views_;
};

} // namespace quorvel
