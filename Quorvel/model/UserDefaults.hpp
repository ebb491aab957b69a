#pragma once

// The user-defaults store: QSettings underneath, registered defaults in memory for absent keys, typed reads, and
// a signal for every write or removal of a key (QSettings itself cannot announce changes).

#include <QColor>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace quorvel {

class UserDefaults : public QObject {
    Q_OBJECT

public:
    /// Takes ownership of `settings`; tests hand in settings backed by a temporary file.
    explicit UserDefaults(std::unique_ptr<QSettings> settings, QObject* parent = nullptr);
    ~UserDefaults() override;

    /// The store of the user's own settings (created on first use; main thread).
    static UserDefaults& standard();

    /// Supplies values for keys that hold none; writes nothing to the settings file. Later registrations of a
    /// key replace earlier ones.
    void registerDefaults(const QVariantMap& defaults);

    /// The stored value, else the registered one, else none.
    std::optional<QVariant> object(const QString& key) const;
    /// Whether the settings file itself holds the key (registered values do not count).
    bool holdsStoredValue(const QString& key) const;

    // Typed reads: an absent key, or a value that does not convert, reads as false, 0, 0.0 or none.
    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const;
    /// A colour stored in its text form (see ColorCoding); none when absent or undecodable.
    std::optional<QColor> colorValue(const QString& key) const;
    /// A stored value read as a number: numbers, Booleans (1, 0) and their text forms; none for anything else.
    [[nodiscard]] static std::optional<double> numberValue(const QVariant& value);
    /// The registered colour of the key, ignoring what is stored.
    std::optional<QColor> registeredColorValue(const QString& key) const;

    /// Writes and announces the value; false, with nothing written or announced, when the store cannot keep
    /// it (a read-only settings file, an invalid value, or a type the settings file cannot write).
    bool setValue(const QString& key, const QVariant& value);
    bool setColor(const QString& key, const QColor& color);
    /// Removes the stored value; the key reads as its registered default again.
    void remove(const QString& key);

    void sync();

Q_SIGNALS:
    /// Emitted once per write or removal of `key`, after the store holds the new value.
    void valueDidChange(const QString& key);

private:
    std::unique_ptr<QSettings> settings_;
    QVariantMap registered_;
};

} // namespace quorvel
