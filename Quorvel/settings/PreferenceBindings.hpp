#pragma once

// Controls kept in step with one user-defaults key each: the control shows the key's value at once and after
// every write or removal of the key (from anywhere), and a change the user makes is written to the key. The
// bindings end with the control.
//
//     bindChecked(toggle, defaults, "QuorvelShowStatusIndicatorsInFontView");
//     bindSelectedTag(picker, defaults, "QuorvelOutlineDiffRowHeight", StoredNumber::real);

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QAbstractButton;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace quorvel {

class ColorWell;
class PopUpButton;
class UserDefaults;

enum class StoredNumber { integer, real };

/// A checkbox's or radio button's on state (off for a true value when inverted).
void bindChecked(QAbstractButton* button, UserDefaults& defaults, const QString& key, bool inverted = false);
/// The selected item by tag; a value no item carries leaves the selection as it is.
void bindSelectedTag(PopUpButton* picker, UserDefaults& defaults, const QString& key, StoredNumber stored);
void bindValue(QDoubleSpinBox* field, UserDefaults& defaults, const QString& key);
void bindValue(QSpinBox* field, UserDefaults& defaults, const QString& key);
/// A number field: written when editing ends with text the field's validator accepts.
void bindValue(QLineEdit* field, UserDefaults& defaults, const QString& key);
/// A colour stored as colour data.
void bindColor(ColorWell* well, UserDefaults& defaults, const QString& key);
/// The enabled state, from the key's value (none when absent) through a transformer.
void bindEnabled(QWidget* widget, UserDefaults& defaults, const QString& key,
                 std::function<bool(const std::optional<QVariant>&)> transform);

/// The key and store a control's value is bound to; none for a control without a value binding.
struct ValueBinding {
    UserDefaults* defaults;
    QString key;
};
[[nodiscard]] std::optional<ValueBinding> valueBinding(const QWidget* control);

} // namespace quorvel
