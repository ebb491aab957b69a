// The staging checkbox's cycle, clicked on the offscreen platform.

#include "Quorvel/ui-kit/LocalCheckbox.hpp"

#include <QTest>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using State = LocalCheckbox::State;

struct Clicked {
    std::vector<State> requests;
    LocalCheckbox::Handler handler() {
        return [this](State state) { requests.push_back(state); };
    }
};

void click(LocalCheckbox& box) {
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
}

TEST(LocalCheckbox, ClickRequestsOnOrOffButNeverMixed) {
    const std::vector<std::tuple<State, State, Qt::CheckState>> cases = {
        {State::on, State::off, Qt::Unchecked},
        {State::off, State::on, Qt::Checked},
        {State::mixed, State::on, Qt::Checked},
    };
    for (const auto& [shown, requested, afterClick] : cases) {
        Clicked clicked;
        LocalCheckbox box(shown, clicked.handler());
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_EQ(box.checkState(), LocalCheckbox::controlState(shown));
        click(box);
        EXPECT_EQ(clicked.requests, std::vector<State>{requested});
        EXPECT_EQ(box.checkState(), afterClick); // shown until the owner updates
    }
}

TEST(LocalCheckbox, OwnerDecidesWhatIsShownAndTheLatestHandlerIsCalled) {
    Clicked first, second;
    LocalCheckbox box(State::mixed, first.handler());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    click(box);
    box.setState(State::mixed, first.handler()); // staging failed: back to the old state
    EXPECT_EQ(box.checkState(), Qt::PartiallyChecked);

    box.setState(State::on, second.handler());
    click(box);
    EXPECT_EQ(first.requests, std::vector<State>{State::on});
    EXPECT_EQ(second.requests, std::vector<State>{State::off});

    // The request follows the owner's state, not what the button shows after a click.
    click(box);
    EXPECT_EQ(second.requests, (std::vector<State>{State::off, State::off}));
}

TEST(LocalCheckbox, NoTitleAndNoKeyboardFocus) {
    LocalCheckbox box(State::off, {});
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    click(box); // no handler: nothing to call
    EXPECT_TRUE(box.text().isEmpty());
    EXPECT_EQ(box.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(box.hasFocus());
    EXPECT_TRUE(box.isTristate());
}

} // namespace
} // namespace quorvel
