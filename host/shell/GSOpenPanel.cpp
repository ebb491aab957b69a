#include "host/shell/GSOpenPanel.hpp"

#include <system_error>

#include <QFileInfo>

namespace quorvel::host {

GSOpenPanel::GSOpenPanel(QWidget* parent) : QFileDialog(parent, tr("Open Font")) {
    // The platform's own dialog cannot treat a folder as a document.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilters({tr("Fonts (*.glyphs *.glyphspackage *.ufo)"), tr("All files (*)")});
    connect(this, &QFileDialog::directoryEntered, this, &GSOpenPanel::folderEntered);
}

bool GSOpenPanel::isFontFolder(const std::filesystem::path& path) {
    std::error_code ec;
    const auto extension = path.extension();
    return (extension == ".glyphspackage" || extension == ".ufo") && std::filesystem::is_directory(path, ec);
}

void GSOpenPanel::accept() {
    const auto selected = selectedFiles();
    bool anyFolder = false;
    for (const auto& path : selected) {
        anyFolder = anyFolder || isFontFolder(path.toStdString());
    }
    if (!selected.isEmpty() && anyFolder) {
        // Plain folders among the choice are not fonts: they are left out.
        chosen_.clear();
        for (const auto& path : selected) {
            if (isFontFolder(path.toStdString()) || QFileInfo(path).isFile()) {
                chosen_.push_back(path);
            }
        }
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
    if (result() == QDialog::Accepted) {
        chosen_ = selectedFiles();
    }
}

void GSOpenPanel::folderEntered(const QString& path) {
    if (!isVisible() || !isFontFolder(path.toStdString())) {
        return;
    }
    // Entered by a double-click: the folder is the choice, and the dialog stays where it was for the next time.
    chosen_ = {path};
    setDirectory(QFileInfo(path).absolutePath());
    QDialog::accept();
}

} // namespace quorvel::host
