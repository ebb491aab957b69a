/*
 * Supplies the translation service in force: an installed one if there is one, otherwise a
 * platform service that reports every pair as unsupported. Its sessions can still be made, but
 * translating with one fails with the same reason the service gives.
 */
#include "Quorvel/about/Translation.hpp"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace quorvel::about {

namespace {

Q_LOGGING_CATEGORY(translation, "org.quorvel.Quorvel.Translation")

const QString noEngine =
    QStringLiteral("On-device translation is not available: no translation engine is installed on this system.");

class UnavailableSession final : public TranslationSession {
public:
    explicit UnavailableSession(std::optional<QString> target) : target_(std::move(target)) {}
    std::optional<QString> targetLanguage() const override { return target_; }
    QCoro::Task<std::vector<TranslationResponse>> translations(std::vector<TranslationRequest>) override {
        throw TranslationError(noEngine.toStdString());
        // Never reached, but the keyword makes this function a coroutine. The error is therefore
        // kept in the task and thrown where the caller awaits it, not at the call.
        co_return {};
    }

private:
    std::optional<QString> target_;
};

// The desktop has no on-device translation engine; it says so instead of answering with the source texts.
class UnavailableService final : public TranslationService {
public:
    QCoro::Task<TranslationAvailability> availability(QString source, std::optional<QString> target) override {
        qCInfo(translation).noquote() << noEngine << "Asked for" << source << "to"
                                      << target.value_or(QStringLiteral("the user's language"));
        co_return TranslationAvailability::unsupported;
    }
    std::shared_ptr<TranslationSession> makeSession(QString, std::optional<QString> target) override {
        return std::make_shared<UnavailableSession>(std::move(target));
    }
    QString unavailabilityReason() const override { return noEngine; }
};

// A static inside a function is made on first use, so it does not depend on the order in which
// files initialise their globals.
Hook<TranslationService>& installedTranslationService() {
    static Hook<TranslationService> hook;
    return hook;
}

} // namespace

// Cuts at the first hyphen or underscore: "PT-br" gives "pt". An identifier that starts with a
// separator gives none, as an empty one does.
std::optional<QString> languageCode(const QString& identifier) {
    const QString code = identifier.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    return code.isEmpty() ? std::nullopt : std::optional(code);
}

std::shared_ptr<TranslationService> TranslationService::platform() {
    static const auto service = std::make_shared<UnavailableService>();
    return service;
}

std::shared_ptr<TranslationService> TranslationService::current() {
    // Looked up on each call, so an installation takes effect from the next call on.
    auto installed = installedTranslationService().get();
    return installed ? installed : platform();
}

HookInstallation TranslationService::install(std::shared_ptr<TranslationService> service) {
    return installedTranslationService().install(std::move(service));
}

} // namespace quorvel::about
