#pragma once

// Whether the application as a whole looks dark, observable.

#include <QObject>

namespace quorvel {

class ApplicationAppearance : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isDark() const = 0;

Q_SIGNALS:
    void appearanceDidChange();
};

/// Follows the application palette: dark when the window colour is darker than mid-grey.
class PaletteApplicationAppearance final : public ApplicationAppearance {
    Q_OBJECT

public:
    explicit PaletteApplicationAppearance(QObject* parent = nullptr);
    bool isDark() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

/// An appearance set by its owner (tests, command-line tools).
class FixedApplicationAppearance final : public ApplicationAppearance {
    Q_OBJECT

public:
    explicit FixedApplicationAppearance(bool dark = false, QObject* parent = nullptr)
        : ApplicationAppearance(parent), dark_(dark) {}
    bool isDark() const override { return dark_; }
    void setDark(bool dark) {
        dark_ = dark;
        Q_EMIT appearanceDidChange();
    }

private:
    bool dark_;
};

} // namespace quorvel
