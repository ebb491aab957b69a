#pragma once

// What the plug-in asks of the desktop's file manager.

#include <QList>
#include <QUrl>

namespace quorvel {

class Workspace {
public:
    virtual ~Workspace() = default;

    /// Opens a file manager window with the files selected (main thread).
    virtual void activateFileViewerSelecting(const QList<QUrl>& fileUrls) = 0;

    /// The desktop's file manager: org.freedesktop.FileManager1 on the session bus, else the files' folders
    /// opened by the desktop's default handler.
    static Workspace& shared();
};

} // namespace quorvel
