#pragma once

// The host's widget style: Fusion, with the controls that run the length of a list (scroll bars, header sections)
// drawn in opaque flat fills.
//
//     QApplication application(argc, argv);
//     installShellStyle();
//
// Qt 6.4's raster engine splits a fill of many spans (a gradient, a translucent colour, a long line) over its global
// thread pool and waits for the pool on the painting thread. Fusion draws its scroll bars so: the GUI thread slept
// in every paint of a list until pool threads got a core, a tenth of a second on a busy machine. Opaque rectangles
// are filled on the painting thread alone.

#include <QProxyStyle>

namespace quorvel::host {

class ShellStyle final : public QProxyStyle {
    Q_OBJECT

public:
    ShellStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

/// Makes a ShellStyle the application's style; call it once the application object exists.
void installShellStyle();

} // namespace quorvel::host
