#include <algorithm>

#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include "host/shell/GSPaletteSection.hpp"

namespace quorvel::host {
namespace {

// A palette that keeps the height it is given, within its limits, as the versions palette does.
class KeepingPalette final : public GSPaletteView {
public:
    explicit KeepingPalette(int maximum) : maximum_(maximum) {}
    std::string title() const override { return "Keeping"; }
    int minHeight() const override { return 36; }
    int maxHeight() const override { return maximum_; }
    int currentHeight() const override { return height_; }
    void setCurrentHeight(int height) override {
        height_ = std::clamp(height, minHeight(), maxHeight());
        Q_EMIT heightDidChange();
    }
    QWidget* theView() override { return &view_; }

private:
    int maximum_;
    int height_ = 150;
    QLabel view_{QStringLiteral("versions")};
};

// Five drags of 100 px on the grip under a palette in a sidebar (a scroll area, as the window has it) each grow the
// palette by 100 px with the grip under the mouse at every step; a sixth stops at the palette's maximum.
TEST(PaletteSection, TheGripFollowsTheMouseUpToThePalettesMaximum) {
    QWidget window;
    // Goes first, taking its view out of the window, as a palette does before its window.
    KeepingPalette palette(150 + 500 + 30);
    auto* windowLayout = new QVBoxLayout(&window);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&window);
    scroll->setWidgetResizable(true);
    auto* sidebar = new QWidget();
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    auto* section = new GSPaletteSection(palette, sidebar);
    sidebarLayout->addWidget(section);
    sidebarLayout->addStretch(1);
    scroll->setWidget(sidebar);
    windowLayout->addWidget(scroll);
    window.resize(260, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Through the window system, so that the press grabs the mouse for the grip as a real one does.
    QWindow* handle = window.windowHandle();
    QWidget* grip = section->grip();
    ASSERT_NE(grip, nullptr);
    EXPECT_GE(grip->height(), 8) << "a grip the mouse finds";
    EXPECT_EQ(grip->width(), section->view()->width());
    const auto gripCentre = [&] { return grip->mapTo(&window, grip->rect().center()); };
    EXPECT_EQ(section->view()->height(), 150);

    for (int drag = 1; drag <= 6; ++drag) {
        SCOPED_TRACE(drag);
        const QPoint start = gripCentre();
        const int before = section->view()->height();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        for (int step = 20; step <= 100; step += 20) {
            QTest::mouseMove(handle, start + QPoint(3, step));
            QCoreApplication::processEvents();
            const int expected = std::min(before + step, palette.maxHeight());
            EXPECT_EQ(section->view()->height(), expected) << "step " << step;
            if (before + step <= palette.maxHeight()) {
                EXPECT_EQ(gripCentre().y(), start.y() + step) << "the grip lags the mouse at step " << step;
            }
        }
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(3, 100));
        QCoreApplication::processEvents();
        EXPECT_EQ(section->view()->height(), std::min(150 + 100 * drag, palette.maxHeight()));
        EXPECT_EQ(palette.currentHeight(), section->view()->height());
    }

    // Dragging up stops at the minimum.
    const QPoint start = gripCentre();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start - QPoint(0, 900));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start - QPoint(0, 900));
    QCoreApplication::processEvents();
    EXPECT_EQ(section->view()->height(), palette.minHeight());
}

} // namespace
} // namespace quorvel::host
