/*
 * Logs a begin and an end line around a scope, matched by a number from one atomic counter.
 */
#include "Quorvel/changesets/ChangesetLogging.hpp"

#include <atomic>

namespace quorvel::log {

// Debug lines, and so the intervals, stay silent until a logging rule enables them.
Q_LOGGING_CATEGORY(fontChangeset, "org.quorvel.Quorvel.FontChangeset", QtInfoMsg)

namespace {

std::uint64_t nextIntervalID() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

} // namespace

Interval::Interval(const char* name, const std::string& message) : name_(name), id_(nextIntervalID()) {
    qCDebug(fontChangeset, "begin %s #%llu: %s", name_, static_cast<unsigned long long>(id_), message.c_str());
}

Interval::~Interval() {
    qCDebug(fontChangeset, "end %s #%llu", name_, static_cast<unsigned long long>(id_));
}

} // namespace quorvel::log
