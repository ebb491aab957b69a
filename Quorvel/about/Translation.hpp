#pragma once

// Translation of texts on the device: whether a language pair can be translated, and batches of texts translated
// by a session from a source into a target language. The platform's service answers for the desktop; tests put
// their own in its place.
//
//     const auto answer = co_await TranslationService::current()->availability(u"en-US"_s, std::nullopt);
//     auto session = TranslationService::current()->makeSession(u"en-US"_s, std::nullopt);
//     const auto responses = co_await session->translations({{note, std::nullopt}});   // throws TranslationError
//
// Languages are BCP 47 identifiers ("en-US", "zh-Hans"); an absent target lets the service choose the user's
// language. On this platform no on-device translation engine exists: the platform's service says so plainly
// (availability `unsupported`, and a session that throws with that reason), and never pretends to translate.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "foundation/Hook.hpp"

namespace quorvel::about {

enum class TranslationAvailability { installed, supported, unsupported };

struct TranslationRequest {
    QString sourceText;
    std::optional<QString> clientIdentifier;
};

struct TranslationResponse {
    /// The language of the translation as an identifier; none when the service names none.
    std::optional<QString> targetLanguage;
    QString targetText;
};

/// A failed translation, with the service's description.
class TranslationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The primary language subtag of an identifier, lower-cased ("en" for "en-US", "zh" for "zh_Hant"); none for an
/// empty identifier.
[[nodiscard]] std::optional<QString> languageCode(const QString& identifier);

class TranslationSession {
public:
    virtual ~TranslationSession() = default;
    /// The language translated into; none when the service has not chosen one.
    [[nodiscard]] virtual std::optional<QString> targetLanguage() const = 0;
    /// One response per request, in the order of the requests; throws TranslationError when the batch fails.
    virtual QCoro::Task<std::vector<TranslationResponse>> translations(std::vector<TranslationRequest> requests) = 0;
};

class TranslationService {
public:
    virtual ~TranslationService() = default;
    /// Whether texts can be translated from `source` into `target` (none: the user's language). Never throws.
    virtual QCoro::Task<TranslationAvailability> availability(QString source, std::optional<QString> target) = 0;
    /// A session from `source` into `target` (none: the service chooses the user's language).
    [[nodiscard]] virtual std::shared_ptr<TranslationSession> makeSession(QString source,
                                                                          std::optional<QString> target) = 0;
    /// Why nothing can be translated; empty when the service has an engine.
    [[nodiscard]] virtual QString unavailabilityReason() const { return {}; }

    /// The service in force: the platform's unless one is installed. Main thread.
    [[nodiscard]] static std::shared_ptr<TranslationService> current();
    /// Puts `service` in force while the installation lasts (tests). Main thread.
    [[nodiscard]] static HookInstallation install(std::shared_ptr<TranslationService> service);
    /// The desktop's service: no on-device engine, so every pair is `unsupported`.
    [[nodiscard]] static std::shared_ptr<TranslationService> platform();
};

} // namespace quorvel::about
