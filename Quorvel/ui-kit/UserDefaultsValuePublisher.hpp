#pragma once

// One user-defaults key as a stream of values: the current value when the subscriber asks for values, then the
// value read anew after every write or removal of exactly that key, whoever made it.
//
//     auto publisher = UserDefaultsValuePublisher<bool>::boolean(defaults, "showStatusIndicators");
//     auto subscription = publisher.sink([](bool shown) { … });   // delivers the current value at once

#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/ui-kit/Cancellable.hpp"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

template <class T> class UserDefaultsValueSubscription;

template <class T> class UserDefaultsValuePublisher {
public:
    using Reader = std::function<T(const QString& key)>;
    using Subscription = UserDefaultsValueSubscription<T>;

    UserDefaultsValuePublisher(UserDefaults& defaults, QString key, Reader read)
        : defaults_(&defaults), key_(std::move(key)), read_(std::move(read)) {}

    const QString& key() const { return key_; }

    /// Hands the subscription to receiveSubscription (which may request values at once), then starts observing
    /// the key. The caller keeps the subscription; it keeps the receivers until it is cancelled.
    std::shared_ptr<Subscription> subscribe(const std::function<void(Subscription&)>& receiveSubscription,
                                            std::function<void(const T&)> receiveInput) const;

    /// Subscribes with unlimited demand; the handle cancels when dropped.
    [[nodiscard]] Cancellable sink(std::function<void(const T&)> receiveInput) const {
        auto subscription = subscribe([](Subscription& s) { s.request(std::nullopt); }, std::move(receiveInput));
        return Cancellable([subscription] { subscription->cancel(); });
    }

    // Typed readers: a missing key reads as its registered default, else false, 0, 0.0 or none.
    static UserDefaultsValuePublisher boolean(UserDefaults& defaults, QString key) requires std::same_as<T, bool> {
        return {defaults, std::move(key), [d = &defaults](const QString& k) { return d->boolValue(k); }};
    }
    static UserDefaultsValuePublisher integer(UserDefaults& defaults, QString key) requires std::same_as<T, qint64> {
        return {defaults, std::move(key), [d = &defaults](const QString& k) { return d->integerValue(k); }};
    }
    static UserDefaultsValuePublisher real(UserDefaults& defaults, QString key) requires std::same_as<T, double> {
        return {defaults, std::move(key), [d = &defaults](const QString& k) { return d->doubleValue(k); }};
    }
    static UserDefaultsValuePublisher string(UserDefaults& defaults,
                                             QString key) requires std::same_as<T, std::optional<QString>> {
        return {defaults, std::move(key), [d = &defaults](const QString& k) { return d->stringValue(k); }};
    }
    static UserDefaultsValuePublisher data(UserDefaults& defaults,
                                           QString key) requires std::same_as<T, std::optional<QByteArray>> {
        return {defaults, std::move(key), [d = &defaults](const QString& k) -> std::optional<QByteArray> {
                    const auto value = d->object(k);
                    if (!value || !value->canConvert<QByteArray>()) {
                        return std::nullopt;
                    }
                    return value->toByteArray();
                }};
    }
    static UserDefaultsValuePublisher stringList(UserDefaults& defaults,
                                                 QString key) requires std::same_as<T, std::optional<QStringList>> {
        return {defaults, std::move(key), [d = &defaults](const QString& k) { return d->stringListValue(k); }};
    }

private:
    UserDefaults* defaults_;
    QString key_;
    Reader read_;
};

template <class T>
class UserDefaultsValueSubscription : public std::enable_shared_from_this<UserDefaultsValueSubscription<T>> {
public:
    UserDefaultsValueSubscription(std::function<void(const T&)> target, QString key,
                                  typename UserDefaultsValuePublisher<T>::Reader read)
        : target_(std::move(target)), key_(std::move(key)), read_(std::move(read)) {}
    ~UserDefaultsValueSubscription() { QObject::disconnect(connection_); }

    /// Any demand but zero (none = unlimited) sends the current value once; later changes are sent regardless.
    void request(std::optional<std::size_t> demand) {
        if (!demand || *demand > 0) {
            send();
        }
    }

    /// Ends the deliveries and lets go of the receiver. A second cancellation does nothing.
    void cancel() {
        QObject::disconnect(connection_);
        target_ = nullptr;
        read_ = nullptr;
    }

    bool isCancelled() const { return !target_; }

private:
    friend class UserDefaultsValuePublisher<T>;

    void observe(UserDefaults& defaults) {
        connection_ = QObject::connect(&defaults, &UserDefaults::valueDidChange,
                                       [weak = this->weak_from_this()](const QString& changed) {
                                           if (auto self = weak.lock(); self && changed == self->key_) {
                                               self->send();
                                           }
                                       });
    }

    void send() {
        if (!target_ || !read_) {
            return;
        }
        auto target = target_; // the receiver may cancel while it runs
        target(read_(key_));
    }

    std::function<void(const T&)> target_;
    QString key_;
    typename UserDefaultsValuePublisher<T>::Reader read_;
    QMetaObject::Connection connection_;
};

template <class T>
std::shared_ptr<UserDefaultsValueSubscription<T>>
UserDefaultsValuePublisher<T>::subscribe(const std::function<void(Subscription&)>& receiveSubscription,
                                         std::function<void(const T&)> receiveInput) const {
    auto subscription = std::make_shared<Subscription>(std::move(receiveInput), key_, read_);
    receiveSubscription(*subscription);
    if (!subscription->isCancelled()) {
        subscription->observe(*defaults_);
    }
    return subscription;
}

} // namespace quorvel
