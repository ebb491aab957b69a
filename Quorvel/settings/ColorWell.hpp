#pragma once

// A swatch that shows a colour and lets the user pick another (with its transparency) in the colour dialog.

#include <QColor>
#include <QToolButton>

namespace quorvel {

class ColorWell : public QToolButton {
    Q_OBJECT

public:
    explicit ColorWell(QWidget* parent = nullptr);

    QColor color() const { return color_; }
    /// Shows the colour; sends nothing.
    void setColor(const QColor& color);
    /// Takes a colour as the user's choice: shows it and sends colorChosen.
    void chooseColor(const QColor& color);

Q_SIGNALS:
    void colorChosen(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openDialog();

    QColor color_;
};

} // namespace quorvel
