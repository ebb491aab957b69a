#pragma once

// The About window's content: the plug-in's icon, name, version, website and copyright on the left; the credits
// (development, localization, testing, acknowledgements) in a scrolling column on the right. The last credit
// presents the licence acknowledgements as a sheet of the window.
//
//     auto* about = new AboutView("0.11.1", 1234, 44);
//
// Main thread only.

#include <QPointer>
#include <QWidget>

#include <cstdint>

#include <QDialog>

namespace quorvel::about {

class AboutView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double defaultWindowPadding = 44;

    AboutView(QString versionString, std::int64_t version, double windowPadding, QWidget* parent = nullptr);

    /// The version line: "Version 0.11.1 (1234)".
    QString versionLine() const;
    bool isPresentingAcknowledgments() const { return isPresentingAcknowledgments_; }
    /// Presents the licence acknowledgements sheet (the acknowledgements credit's action); the sheet's Done button
    /// dismisses it.
    void presentAcknowledgments();
    /// The sheet while it is presented; null otherwise.
    QDialog* acknowledgmentsSheet() const { return sheet_; }

Q_SIGNALS:
    void acknowledgmentsPresentationDidChange(bool isPresenting);

private:
    QWidget* makeIdentityColumn();
    QWidget* makeCreditsColumn();
    void setPresentingAcknowledgments(bool presenting);

    QString versionString_;
    std::int64_t version_;
    double windowPadding_;
    bool isPresentingAcknowledgments_ = false;
    QPointer<QDialog> sheet_;
};

} // namespace quorvel::about
