#pragma once

// The small button beside a setting that puts it back to its default. It shows its alternate image while it is
// enabled (the setting differs from its default) and its plain image while it is disabled.

#include <QImage>
#include <QToolButton>

namespace quorvel {

class ResetButton : public QToolButton {
    Q_OBJECT

public:
    /// With the drawn reset images and the "Reset" tooltip of the default string table.
    explicit ResetButton(QWidget* parent = nullptr);

    void setImage(const QImage& image) {
        image_ = image;
        update();
    }
    void setAlternateImage(const QImage& image) {
        alternateImage_ = image;
        update();
    }
    const QImage& image() const { return image_; }
    const QImage& alternateImage() const { return alternateImage_; }

    /// What is drawn: the alternate image while enabled, the image while disabled; `fallback` when that one is
    /// missing.
    [[nodiscard]] static QImage chosenImage(bool enabled, const QImage& image, const QImage& alternateImage,
                                            const QImage& fallback);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QImage alternateImage_;
};

} // namespace quorvel
