#pragma once

// File ▸ Open's dialog. Fonts stored as folders (.glyphspackage, .ufo) are chosen like files: the Open button or a
// double-click on such a folder chooses it instead of going into it. Other folders open as usual.
//
//     GSOpenPanel panel(window);
//     if (panel.exec() == QDialog::Accepted) { for (auto& path : panel.chosenPaths()) … }

#include <filesystem>
#include <vector>

#include <QFileDialog>
#include <QStringList>

namespace quorvel::host {

class GSOpenPanel : public QFileDialog {
    Q_OBJECT

public:
    explicit GSOpenPanel(QWidget* parent = nullptr);

    /// A folder that holds one font (by its extension: .glyphspackage or .ufo).
    static bool isFontFolder(const std::filesystem::path& path);
    /// The fonts chosen when the dialog was accepted.
    QStringList chosenPaths() const { return chosen_; }

    void accept() override;

private:
    void folderEntered(const QString& path);

    QStringList chosen_;
};

} // namespace quorvel::host
