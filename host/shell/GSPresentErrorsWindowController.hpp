#pragma once

// The window that lists errors (failed plug-in loads, failed exports, errors a plug-in hands over). One shared
// window; presenting adds the errors to its list and brings it to the front.

#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>

class QListWidget;

namespace quorvel::host {

struct GSErrorEntry {
    std::string title;
    std::string message;
};

class GSPresentErrorsWindowController : public QDialog {
    Q_OBJECT

public:
    static GSPresentErrorsWindowController& shared();

    /// Adds `errors` to the list; shows the window unless `show` is false (tests, start without a display).
    void presentErrors(const std::vector<GSErrorEntry>& errors, bool show = true);
    const std::vector<GSErrorEntry>& errors() const { return errors_; }
    void clear();

private:
    GSPresentErrorsWindowController();
    QListWidget* list_;
    std::vector<GSErrorEntry> errors_;
};

} // namespace quorvel::host
