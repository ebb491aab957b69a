// The translation of the release notes: the availability check, the Translate button and the hook's action.

#include "Quorvel/about/ReleaseNotes.hpp"

#include <QAbstractButton>
#include <QCoro/QCoroCore>

#include <cstdio>

#include "Quorvel/ui-kit/Beep.hpp"

namespace quorvel::about {

namespace {

QString source() {
    return QString::fromUtf8(ReleaseNotes::sourceLanguage.data(), qsizetype(ReleaseNotes::sourceLanguage.size()));
}

} // namespace

// The view can be destroyed while the answer is awaited, so members are touched only after the
// guarded pointer has been checked. An unsupported answer changes nothing and emits nothing.
QCoro::Task<> ReleaseNotes::checkTranslationAvailability() {
    const QPointer<ReleaseNotes> self(this);
    const auto service = TranslationService::current();
    const auto answer = co_await service->availability(source(), std::nullopt);
    if (!self) {
        co_return;
    }
    if (answer == TranslationAvailability::installed || answer == TranslationAvailability::supported) {
        isTranslationAvailable_ = true;
        updateTranslationControls();
        Q_EMIT translationStateDidChange();
    }
}

void ReleaseNotes::startTranslation() {
    if (isTranslationLoading_ || !targetLanguageCode_) {
        // A run is going on, or the target is already the user's language: the hook sees no change.
        return;
    }
    targetLanguageCode_.reset();
    Q_EMIT translationStateDidChange();
    if (wasShown_) {
        runTranslationHook();
    }
}

// Without a session nothing starts. The coroutine takes its own share of the session, which keeps
// it alive across the awaits after this function has returned.
void ReleaseNotes::runTranslationHook() {
    const auto session = TranslationService::current()->makeSession(source(), targetLanguageCode_);
    if (session) {
        QCoro::connect(translateNotes(session), this, [] {});
    }
}

void ReleaseNotes::setLoading(bool loading) {
    isTranslationLoading_ = loading;
    updateTranslationControls();
    Q_EMIT translationStateDidChange();
}

// Sends one batch per version and collects the results aside. versions_ is replaced only after the
// last batch has succeeded, so a failure halfway leaves the shown notes as they were. A session
// that already names English as its target ends before the loading state is set.
QCoro::Task<> ReleaseNotes::translateNotes(std::shared_ptr<TranslationSession> session) {
    const QPointer<ReleaseNotes> self(this);
    if (const auto target = session->targetLanguage(); target && languageCode(*target) == QStringLiteral("en")) {
        co_return;
    }
    setLoading(true);
    // The loop walks a copy held by the coroutine, so it does not depend on the view's member
    // while suspended.
    const auto versions = versions_;
    std::vector<VersionView> result;
    std::optional<std::string> failure;
    try {
        for (auto version : versions) {
            std::vector<TranslationRequest> requests;
            requests.reserve(version.notes.size());
            for (const auto& note : version.notes) {
                requests.push_back({note.message, std::nullopt});
            }
            const auto responses = co_await session->translations(std::move(requests));
            if (!self) {
                co_return;
            }
            // A batch that answers a different number of texts cannot be matched to the notes; they stay English.
            if (responses.size() == version.notes.size()) {
                for (std::size_t index = 0; index < responses.size(); ++index) {
                    version.notes[index] = version.notes[index].translated(responses[index]);
                }
            }
            result.push_back(std::move(version));
        }
    } catch (const std::exception& error) {
        // Only the message is kept here; beeping and resetting the state wait until the view is
        // known to be alive.
        failure = error.what();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        systemBeep();
        std::printf("%s\n", failure->c_str());
        std::fflush(stdout);
    } else {
        isTranslationCompleted_ = true;
        versions_ = std::move(result);
        buildSections();
    }
    // Comes last so that receivers of the signal find the new notes and the completed flag already
    // in place.
    setLoading(false);
}

} // namespace quorvel::about
