#pragma once

// Stands in for the Git identity sheet: answers fixed entries (or none, as Cancel) and remembers what it was asked.

#include <string>
#include <vector>

#include "Quorvel/working-copy/GitIdentity.hpp"

namespace quorvel::testing {

class FakeIdentityPrompt final : public IdentityPrompt {
public:
    explicit FakeIdentityPrompt(Entry answer) : answer_(std::move(answer)) {}
    /// Ends every prompt unanswered, as Cancel does.
    explicit FakeIdentityPrompt(std::nullopt_t) {}
    QCoro::Task<std::optional<Entry>> ask(Request request) override {
        requests.push_back(std::move(request));
        co_return answer_;
    }
    std::vector<Request> requests;

private:
    std::optional<Entry> answer_;
};

} // namespace quorvel::testing
