#pragma once

// The choice of the anchor at which compared layers are aligned by default: three buttons that each show two
// layers of different widths aligned at the left side, the centre or the right side. The choice is stored as
// "leading", "center" or "trailing".

#include <QWidget>

#include <array>

class QToolButton;

namespace quorvel {

class Preferences;
class UserDefaults;

class DefaultLayoutAlignmentPicker : public QWidget {
    Q_OBJECT

public:
    DefaultLayoutAlignmentPicker(UserDefaults& defaults, Preferences& preferences, QWidget* parent = nullptr);

    /// Leading, center, trailing.
    const std::array<QToolButton*, 3>& anchorButtons() const { return buttons_; }

private:
    std::array<QToolButton*, 3> buttons_{};
};

} // namespace quorvel
