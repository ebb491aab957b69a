#pragma once

// The What's New view: the release notes of every version of the plug-in, newest first, built into the code, and
// their translation on the device into the user's language where the platform can translate.
//
//     auto* notes = new ReleaseNotes;          // the 15 built-in versions, untranslated
//     window->layout()->addWidget(notes);      // on first show: the availability check and the translation hook
//
// Translation states: unavailable (no Translate button) → offered (the button) → translating (button and progress)
// → translated (translations shown before each English note, controls gone for good); a failed batch beeps and goes
// back to offered. Main thread only; the asynchronous steps come back to it and check that the view still exists.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Quorvel/about/Translation.hpp"

class QAbstractButton;
class QProgressBar;
class QScrollArea;
class QShowEvent;
class QVBoxLayout;

namespace quorvel::about {

class ReleaseNotes : public QWidget {
    Q_OBJECT

public:
    struct VersionView {
        struct Note {
            struct Translation {
                /// The translation's language code ("de"); none when the service names none.
                std::optional<QString> languageCode;
                QString string;
                friend bool operator==(const Translation&, const Translation&) = default;
            };

            /// The English note, inline Markdown.
            QString message;
            std::optional<Translation> translatedMessage;

            /// This note with the response's text as its translation; unchanged when the response is English.
            [[nodiscard]] Note translated(const TranslationResponse& response) const;
            friend bool operator==(const Note&, const Note&) = default;
        };

        /// "0.11.1"; unique among the versions.
        QString version;
        /// Seconds since 1970-01-01 00:00:00 UTC.
        std::int64_t date = 0;
        std::vector<Note> notes;
        friend bool operator==(const VersionView&, const VersionView&) = default;
    };

    /// One stop of the fade gradient: the background colour at this opacity, at this location (0 start, 1 end).
    struct GradientStop {
        double opacity;
        double location;
    };

    static constexpr std::string_view sourceLanguage = "en-US";
    static constexpr std::string_view closeWindowNotification = "QuorvelCloseReleaseNotesWindow";

    /// The release notes built into the plug-in, newest first.
    static const std::vector<VersionView>& builtInVersions();
    static std::span<const GradientStop> fadeGradient();

    explicit ReleaseNotes(QWidget* parent = nullptr);
    ~ReleaseNotes() override;

    const std::vector<VersionView>& versions() const { return versions_; }
    const std::optional<QString>& targetLanguageCode() const { return targetLanguageCode_; }
    bool isTranslationAvailable() const { return isTranslationAvailable_; }
    bool isTranslationLoading() const { return isTranslationLoading_; }
    bool isTranslationCompleted() const { return isTranslationCompleted_; }

    /// Asks the translation service whether US English can be translated into the user's language; makes the
    /// Translate button appear when it can. Started when the view is first shown.
    QCoro::Task<> checkTranslationAvailability();
    /// The Translate button: clears the target language (the service then chooses the user's), which runs the
    /// translation hook again; does nothing while a translation runs.
    void startTranslation();
    /// The translation hook's action: translates every note, version by version, unless the session's target is
    /// English. A failing batch beeps, prints its error and drops everything translated so far.
    QCoro::Task<> translateNotes(std::shared_ptr<TranslationSession> session);

Q_SIGNALS:
    /// Any of the translation states or the versions changed.
    void translationStateDidChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildSections();
    void updateTranslationControls();
    /// Makes a session for the current target and runs the hook's action with it.
    void runTranslationHook();
    void setLoading(bool loading);

    std::vector<VersionView> versions_;
    std::optional<QString> targetLanguageCode_;
    bool isTranslationAvailable_ = false;
    bool isTranslationLoading_ = false;
    bool isTranslationCompleted_ = false;
    bool wasShown_ = false;

    QScrollArea* scrollArea_ = nullptr;
    QVBoxLayout* sectionsLayout_ = nullptr;
    QWidget* translationControls_ = nullptr;
    QAbstractButton* translateButton_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

/// The date of an instant in the long style without time ("June 26, 2025" in US English), in the given ICU locale
/// and IANA time zone; empty names stand for the user's current ones.
[[nodiscard]] QString longDateText(std::int64_t secondsSince1970, const std::string& locale = {},
                                   const std::string& timeZone = {});

} // namespace quorvel::about
