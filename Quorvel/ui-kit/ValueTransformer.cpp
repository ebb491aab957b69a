/*
 * Holds a process-wide, mutex-guarded map from names to transformers, plus one that converts
 * between colour data and `QColor`. That one becomes available by name only after
 * `registerTransformer` has run.
 */
#include "Quorvel/ui-kit/ValueTransformer.hpp"

#include "Quorvel/model/ColorCoding.hpp"

#include <QColor>
#include <QHash>

#include <mutex>

namespace quorvel {

namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, std::shared_ptr<const ValueTransformer>> transformers;
};

Registry& registry() {
    static Registry shared;
    return shared;
}

} // namespace

void ValueTransformer::setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const QString& name) {
    auto& shared = registry();
    // A replaced transformer may be destroyed while the lock is held, so its destructor must not
    // call back into the registry: the mutex is not recursive.
    const std::lock_guard lock(shared.mutex);
    shared.transformers.insert(name, std::move(transformer));
}

std::shared_ptr<const ValueTransformer> ValueTransformer::valueTransformer(const QString& name) {
    auto& shared = registry();
    const std::lock_guard lock(shared.mutex);
    // The shared pointer is copied under the lock, so the caller's transformer survives a later
    // replacement.
    return shared.transformers.value(name);
}

std::optional<QVariant> SecureUnarchiveColorFromDataTransformer::transformedValue(const QVariant& data) const {
    // The type must match exactly: a QString with the same text is refused, not converted.
    if (data.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    const auto color = decodeColor(QString::fromUtf8(data.toByteArray()));
    if (!color) {
        return std::nullopt;
    }
    return QVariant::fromValue(*color);
}

std::optional<QVariant> SecureUnarchiveColorFromDataTransformer::reverseTransformedValue(const QVariant& color) const {
    if (color.typeId() != QMetaType::QColor) {
        return std::nullopt;
    }
    return QVariant(encodeColor(color.value<QColor>()).toUtf8());
}

void SecureUnarchiveColorFromDataTransformer::registerTransformer() {
    setValueTransformer(std::make_shared<SecureUnarchiveColorFromDataTransformer>(), name);
}

} // namespace quorvel
