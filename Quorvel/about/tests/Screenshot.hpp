#pragma once

// Saves a picture of a widget for a person to look at: into $QUORVEL_SCREENSHOT_DIR when it is set, else into the
// system's temporary folder. Answers the image.

#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace quorvel::about::testing {

inline QImage screenshot(QWidget& widget, const QString& name) {
    const QImage image = widget.grab().toImage();
    const QString folder = qEnvironmentVariableIsEmpty("QUORVEL_SCREENSHOT_DIR")
                               ? QDir::tempPath()
                               : qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    EXPECT_TRUE(image.save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    return image;
}

} // namespace quorvel::about::testing
