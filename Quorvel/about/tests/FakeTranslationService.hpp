#pragma once

// A translation service for tests: answers availability as told, "translates" by prefixing the target's code, can
// hold every batch until a gate opens, fail a chosen batch or answer a wrong number of texts, and counts its calls.

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <QTest>

#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

#include "Quorvel/about/Translation.hpp"

namespace quorvel::about::testing {

/// Holds the batches that wait on it until it opens.
class Gate {
public:
    Gate() { promise_.start(); }
    bool isOpen() const { return future_.isFinished(); }
    QFuture<void> future() const { return future_; }
    void open() { promise_.finish(); }

private:
    QPromise<void> promise_;
    QFuture<void> future_ = promise_.future();
};

struct FakeTranslationState {
    TranslationAvailability answer = TranslationAvailability::supported;
    /// The language a session chooses when it is given none.
    std::optional<QString> userLanguage = QStringLiteral("de-DE");
    /// Batches (counted from 1) that fail, and that answer one text too few.
    std::set<int> failingBatches;
    std::set<int> shortBatches;
    Gate* gate = nullptr;

    int availabilityQueries = 0;
    std::vector<std::optional<QString>> sessionTargets;
    int batches = 0;
    int requests = 0;
};

class FakeTranslationSession final : public TranslationSession {
public:
    FakeTranslationSession(std::shared_ptr<FakeTranslationState> state, std::optional<QString> target)
        : state_(std::move(state)), target_(std::move(target)) {}

    std::optional<QString> targetLanguage() const override { return target_; }

    QCoro::Task<std::vector<TranslationResponse>> translations(std::vector<TranslationRequest> requests) override {
        const auto state = state_;
        const int batch = ++state->batches;
        state->requests += int(requests.size());
        if (state->gate && !state->gate->isOpen()) {
            co_await state->gate->future();
        }
        if (state->failingBatches.count(batch)) {
            throw TranslationError("the model for this language is not downloaded");
        }
        std::vector<TranslationResponse> responses;
        for (const auto& request : requests) {
            const QString code = target_ ? target_->section(u'-', 0, 0) : QStringLiteral("??");
            responses.push_back({target_, QStringLiteral("[") + code + QStringLiteral("] ") + request.sourceText});
        }
        if (state->shortBatches.count(batch) && !responses.empty()) {
            responses.pop_back();
        }
        co_return responses;
    }

private:
    std::shared_ptr<FakeTranslationState> state_;
    std::optional<QString> target_;
};

class FakeTranslationService final : public TranslationService {
public:
    std::shared_ptr<FakeTranslationState> state = std::make_shared<FakeTranslationState>();

    QCoro::Task<TranslationAvailability> availability(QString, std::optional<QString>) override {
        ++state->availabilityQueries;
        co_return state->answer;
    }
    std::shared_ptr<TranslationSession> makeSession(QString, std::optional<QString> target) override {
        state->sessionTargets.push_back(target);
        return std::make_shared<FakeTranslationSession>(state, target ? target : state->userLanguage);
    }
};

/// Runs a task to its end on the main thread's event loop (at most 5 s) and answers its result or rethrows its
/// error. (QCoro::waitFor does not return for a task that finished before it was asked.)
template <class T> T finish(QCoro::Task<T> task) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    const auto run = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            error = std::current_exception();
        }
    };
    auto running = run();
    if (!QTest::qWaitFor([&] { return result || error; }, 300000)) {
        throw std::runtime_error("the task did not finish within 5 minutes");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

/// Puts a fake service in force for the life of the object.
class ScopedTranslationService {
public:
    std::shared_ptr<FakeTranslationService> service = std::make_shared<FakeTranslationService>();

private:
    HookInstallation installed_ = TranslationService::install(service);
};

} // namespace quorvel::about::testing
