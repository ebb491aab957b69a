// The repository toolbar item: its identifiers, the delegate it stands in front of, and what it shows.

#include <gtest/gtest.h>

#include <QLabel>

#include "Quorvel/repository-window/GitRepositoryToolbarItem.hpp"

namespace quorvel {
namespace {

using Counts = GitRepositoryToolbarItem::Counts;

class WindowDelegate final : public ToolbarDelegateProtocol {
public:
    std::vector<std::string> allowedItemIdentifiers() const override { return {"save", "print"}; }
    std::vector<std::string> defaultItemIdentifiers() const override { return {"save"}; }
    std::vector<std::string> selectableItemIdentifiers() const override { return {"print"}; }
    bool canInsertItem(const std::string& identifier, int) const override { return identifier == "save"; }
    QWidget* itemForIdentifier(const std::string& identifier, bool) override {
        return identifier == "save" ? new QLabel(QStringLiteral("save")) : nullptr;
    }
};

TEST(RepositoryToolbarItem, TheDelegateAddsTheRepositoryItemToWhatItWraps) {
    const std::string repository = "org.quorvel.Quorvel.gitRepository";
    EXPECT_EQ(ToolbarDelegate::repositoryItemIdentifier(), repository);

    ToolbarDelegate alone;
    EXPECT_EQ(alone.allowedItemIdentifiers(), std::vector<std::string>{repository});
    EXPECT_EQ(alone.defaultItemIdentifiers(), std::vector<std::string>{repository});
    EXPECT_TRUE(alone.selectableItemIdentifiers().empty());
    EXPECT_TRUE(alone.canInsertItem(repository, 0));
    EXPECT_FALSE(alone.canInsertItem("save", 0));
    EXPECT_EQ(alone.itemForIdentifier("save", true), nullptr);
    std::unique_ptr<QWidget> item(alone.itemForIdentifier(repository, true));
    ASSERT_NE(dynamic_cast<GitRepositoryToolbarItem*>(item.get()), nullptr);
    EXPECT_EQ(item->windowTitle(), QStringLiteral("Repository"));

    auto wrapped = std::make_shared<WindowDelegate>();
    ToolbarDelegate front;
    front.setWrappedDelegate(wrapped);
    EXPECT_EQ(front.allowedItemIdentifiers(), (std::vector<std::string>{"save", "print", repository}));
    EXPECT_EQ(front.defaultItemIdentifiers(), (std::vector<std::string>{"save", repository}));
    EXPECT_EQ(front.selectableItemIdentifiers(), std::vector<std::string>{"print"});
    EXPECT_TRUE(front.canInsertItem("save", 1));
    EXPECT_FALSE(front.canInsertItem("print", 1));
    std::unique_ptr<QWidget> save(front.itemForIdentifier("save", true));
    EXPECT_NE(dynamic_cast<QLabel*>(save.get()), nullptr);
    wrapped.reset();
    EXPECT_EQ(front.allowedItemIdentifiers(), std::vector<std::string>{repository}) << "the wrapped one is gone";
}

TEST(RepositoryToolbarItem, ShowsOnlyTheCountsItWasGiven) {
    struct Case {
        Counts counts;
        const char* help;
        const char* label;
    };
    for (const auto& c : std::vector<Case>{
             {{}, "no local changes", "⎇"},
             {{0, std::nullopt, std::nullopt}, "0 local changes", "⎇ 0"},
             {{52, 3, 4}, "52 local changes\n3 commits ready to push\n4 commits ready to pull", "⎇ 52 ↑3 ↓4"},
             {{std::nullopt, std::nullopt, 1}, "no local changes\n1 commits ready to pull", "⎇ ↓1"},
         }) {
        EXPECT_EQ(GitRepositoryToolbarItem::helpText(c.counts), QString::fromUtf8(c.help));
        EXPECT_EQ(GitRepositoryToolbarItem::labelText(c.counts), QString::fromUtf8(c.label));
    }
    GitRepositoryToolbarItem item;
    EXPECT_EQ(item.toolTip(), QStringLiteral("no local changes")) << "a new item invents no numbers";
    EXPECT_EQ(item.text(), QStringLiteral("⎇"));
}

} // namespace
} // namespace quorvel
