/*
 * Ties a control to one stored key, in most bindings in both directions: follow() shows the stored
 * value now and after each change of the key, and a connection to the control's own signal writes
 * the user's change back. A write makes the store announce the key, which runs the show step
 * again, so the value-showing steps for Qt's own inputs block the control's signals to keep the
 * display from being written back. The closures hold the store by reference, so it must outlive
 * the controls bound to it.
 */
#include "Quorvel/settings/PreferenceBindings.hpp"

#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/settings/ColorWell.hpp"
#include "Quorvel/settings/PopUpButton.hpp"

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

constexpr const char* bindingKeyProperty = "quorvelValueBindingKey";
constexpr const char* bindingStoreProperty = "quorvelValueBindingStore";

// Runs `show` now and after every change of the key, for as long as the control lives.
void follow(QWidget* control, UserDefaults& defaults, const QString& key, const std::function<void()>& show) {
    // The control is the connection's context object, so Qt drops the connection when the control
    // is destroyed and the captured pointer is not used after that.
    show();
    QObject::connect(&defaults, &UserDefaults::valueDidChange, control, [key, show](const QString& changed) {
        if (changed == key) {
            show();
        }
    });
}

/// Ends an edit that the field's validator does not accept (a number out of its range) by showing the stored value
/// again: QLineEdit itself keeps such text and reports no end of editing, so the field would show a value that is
/// in effect nowhere.
class UnacceptableEditEnd final : public QObject {
public:
    // The field is the parent and so owns the filter, which is why the caller keeps no pointer to
    // it.
    UnacceptableEditEnd(QLineEdit* field, std::function<void()> show) : QObject(field), show_(std::move(show)) {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* field = qobject_cast<QLineEdit*>(watched);
        // Leaving the field and pressing Return or Enter both count as an end. The filter sees the
        // event before the field does, and returning false lets the field still handle it. A field
        // without a validator or input mask has acceptable input whatever its text, so nothing is
        // reset there.
        const bool ends =
            event->type() == QEvent::FocusOut ||
            (event->type() == QEvent::KeyPress && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                                                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter));
        if (field && ends && !field->hasAcceptableInput()) {
            show_();
        }
        return false;
    }

private:
    std::function<void()> show_;
};

// Dynamic properties let valueBinding() find the key and store from a plain widget pointer. The
// bindValue overloads alone record them; checkboxes, pickers and colour wells report no value
// binding.
void recordValueBinding(QWidget* control, UserDefaults& defaults, const QString& key) {
    control->setProperty(bindingKeyProperty, key);
    control->setProperty(bindingStoreProperty, QVariant::fromValue(static_cast<QObject*>(&defaults)));
}

} // namespace

void bindChecked(QAbstractButton* button, UserDefaults& defaults, const QString& key, bool inverted) {
    follow(button, defaults, key, [button, &defaults, key, inverted] {
        const QSignalBlocker blocker(button);
        // The comparison flips the state when inverted and is its own reverse: a stored true shows
        // as off (true != true), and switching the button on writes false by the same rule.
        button->setChecked(defaults.boolValue(key) != inverted);
    });
    QObject::connect(button, &QAbstractButton::toggled, button,
                     [&defaults, key, inverted](bool checked) { defaults.setValue(key, checked != inverted); });
}

void bindSelectedTag(PopUpButton* picker, UserDefaults& defaults, const QString& key, StoredNumber stored) {
    follow(picker, defaults, key, [picker, &defaults, key] {
        const double value = defaults.doubleValue(key);
        // The bound keeps the rounded number well inside int, whose maximum is 2147483647, and
        // leaves out NaN and infinity. A stored 19.6 rounds to 20 and selects the item tagged 20.
        if (std::isfinite(value) && std::abs(value) < 1e9) {
            const QSignalBlocker blocker(picker);
            picker->selectItemWithTag(static_cast<int>(std::lround(value)));
        }
    });
    QObject::connect(picker, &PopUpButton::itemChosen, picker, [picker, &defaults, key, stored] {
        if (const auto tag = picker->selectedTag()) {
            // The number's stored type follows the caller's choice: tag 20 is written as 20.0 for
            // real and as a 64-bit 20 for integer.
            defaults.setValue(key, stored == StoredNumber::real ? QVariant(double(*tag)) : QVariant(qint64(*tag)));
        }
    });
}

void bindValue(QDoubleSpinBox* field, UserDefaults& defaults, const QString& key) {
    recordValueBinding(field, defaults, key);
    follow(field, defaults, key, [field, &defaults, key] {
        // The spin box brings a value outside its range to the nearest limit; with signals
        // blocked, that adjusted number is shown but not written over the stored one.
        const QSignalBlocker blocker(field);
        field->setValue(defaults.doubleValue(key));
    });
    QObject::connect(field, &QDoubleSpinBox::valueChanged, field,
                     [&defaults, key](double value) { defaults.setValue(key, value); });
}

void bindValue(QSpinBox* field, UserDefaults& defaults, const QString& key) {
    recordValueBinding(field, defaults, key);
    follow(field, defaults, key, [field, &defaults, key] {
        const QSignalBlocker blocker(field);
        const qint64 value = defaults.integerValue(key);
        // Clamped while still 64 bits wide, because narrowing first could wrap: 4294967386 would
        // become 90 as an int, but here it shows the field's maximum.
        field->setValue(static_cast<int>(std::clamp<qint64>(value, field->minimum(), field->maximum())));
    });
    QObject::connect(field, &QSpinBox::valueChanged, field,
                     [&defaults, key](int value) { defaults.setValue(key, qint64(value)); });
}

void bindValue(QLineEdit* field, UserDefaults& defaults, const QString& key) {
    recordValueBinding(field, defaults, key);
    // Text is formatted and parsed with the same default locale, so the decimal separator shown is
    // the one accepted on input.
    const auto showStored = [field, &defaults, key] {
        const QSignalBlocker blocker(field);
        field->setText(QLocale().toString(defaults.doubleValue(key), 'g', 6));
    };
    follow(field, defaults, key, showStored);
    new UnacceptableEditEnd(field, showStored);
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, &defaults, key, showStored] {
        bool ok = false;
        const double value = QLocale().toDouble(field->text(), &ok);
        if (ok && std::isfinite(value)) {
            defaults.setValue(key, value);
        } else {
            showStored(); // text that is no number is not stored
        }
    });
}

void bindColor(ColorWell* well, UserDefaults& defaults, const QString& key) {
    // A key without a colour shows as an invalid QColor. No signal blocker is used here, so the
    // binding relies on colorChosen standing for the user's choices.
    follow(well, defaults, key,
           [well, &defaults, key] { well->setColor(defaults.colorValue(key).value_or(QColor())); });
    QObject::connect(well, &ColorWell::colorChosen, well,
                     [&defaults, key](const QColor& color) { defaults.setColor(key, color); });
}

// One-way: the widget's state is never written to the key.
void bindEnabled(QWidget* widget, UserDefaults& defaults, const QString& key,
                 std::function<bool(const std::optional<QVariant>&)> transform) {
    follow(widget, defaults, key,
           [widget, &defaults, key, transform] { widget->setEnabled(transform(defaults.object(key))); });
}

std::optional<ValueBinding> valueBinding(const QWidget* control) {
    if (!control) {
        return std::nullopt;
    }
    const QVariant key = control->property(bindingKeyProperty);
    auto* store = qobject_cast<UserDefaults*>(control->property(bindingStoreProperty).value<QObject*>());
    // A control without the properties yields invalid variants and so no binding.
    if (!key.isValid() || key.typeId() != QMetaType::QString || !store) {
        return std::nullopt;
    }
    return ValueBinding{store, key.toString()};
}

} // namespace quorvel
