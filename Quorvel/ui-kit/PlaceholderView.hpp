#pragma once

// What an empty area shows instead of content: a dimmed line of text, optionally under a large image or a
// spinning progress indicator, centred in all the space it is given.

#include <QIcon>
#include <QWidget>

#include <optional>
#include <variant>

class QLabel;

namespace quorvel {

class PlaceholderView final : public QWidget {
    Q_OBJECT

public:
    struct Progress {};
    using Decoration = std::variant<QIcon, Progress>;

    explicit PlaceholderView(QString text, std::optional<Decoration> decoration = std::nullopt,
                             QWidget* parent = nullptr);

    void setText(const QString& text);
    void setDecoration(std::optional<Decoration> decoration);

    QLabel* textLabel() const { return text_; }
    /// The widget above the text; none without decoration.
    QWidget* decorationWidget() const { return decoration_; }

    /// Height of the band that holds the decoration, and the size of its font.
    static constexpr int decorationHeight = 54;
    static constexpr int imagePadding = 12;

private:
    QLabel* text_;
    QWidget* decoration_ = nullptr;
};

/// An indeterminate progress indicator: a ring of spokes turning while it is visible.
class SpinningProgressIndicator final : public QWidget {
    Q_OBJECT

public:
    explicit SpinningProgressIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int step_ = 0;
    int timer_ = 0;
};

} // namespace quorvel
