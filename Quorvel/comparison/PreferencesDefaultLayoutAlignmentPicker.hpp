#pragma once

// The anchor picker bound to the settings: it rings the stored default anchor, draws its previews with the
// comparison theme and the edit view's appearance in effect, is dimmed and locked while layers are not aligned by
// default, and stores a new choice at once under "QuorvelComparisonDefaultLayoutAlignmentAnchor".
//
//     grid->addWidget(new PreferencesDefaultLayoutAlignmentPicker, 8, 1);
//
// Main thread only.

#include <QWidget>

namespace quorvel {

class LayoutAlignmentAnchorPicker;
class Preferences;
class UserDefaults;

class PreferencesDefaultLayoutAlignmentPicker : public QWidget {
    Q_OBJECT

public:
    /// Over the shared preferences and the standard store.
    explicit PreferencesDefaultLayoutAlignmentPicker(QWidget* parent = nullptr);
    PreferencesDefaultLayoutAlignmentPicker(UserDefaults& defaults, Preferences& preferences,
                                            QWidget* parent = nullptr);

    LayoutAlignmentAnchorPicker* picker() const { return picker_; }

private:
    void showTheme(const Preferences& preferences);

    LayoutAlignmentAnchorPicker* picker_;
};

} // namespace quorvel
