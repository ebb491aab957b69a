#pragma once

// The user-defaults store: QSettings underneath, registered defaults in memory for absent keys, typed reads, and
// a signal for every write or removal of a key (QSettings itself cannot announce changes). The settings file is
// used only while it is a regular file (or a link to one): QSettings would wait for good reading a pipe, and its
// save would replace a device with a file.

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

    /// A store over the INI file at `path`. When something other than a regular file is there (a pipe, a device, a
    /// folder, or a link to one), that is neither read nor written: the store starts from the registered defaults,
    /// keeps what is set for this run only, logs a warning and says why in refusal().
    static std::unique_ptr<UserDefaults> overFile(const QString& path, QObject* parent = nullptr);

    /// The store of the user's own settings, over standardFile() (created on first use; main thread).
    static UserDefaults& standard();
    /// Where the user's own settings are kept: Quorvel.ini in the organisation's folder of the user's configuration
    /// folder ($XDG_CONFIG_HOME, else ~/.config).
    static QString standardFile();

    /// Why the settings file is not used, in words for the user; none while it is.
    const std::optional<QString>& refusal() const { return refusal_; }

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
    /// it (a read-only settings file, one that is no longer a regular file, an invalid value, or a type the
    /// settings file cannot write).
    bool setValue(const QString& key, const QVariant& value);
    bool setColor(const QString& key, const QColor& color);
    /// Removes the stored value; the key reads as its registered default again.
    void remove(const QString& key);

    void sync();

Q_SIGNALS:
    /// Emitted once per write or removal of `key`, after the store holds the new value.
    void valueDidChange(const QString& key);

private:
    /// Whether the settings file is still one to write; logs why not.
    bool fileIsKept() const;

    /// None when the file was refused.
    std::unique_ptr<QSettings> settings_;
    QVariantMap registered_;
    /// What is set while the file is refused, for this run only.
    QVariantMap unsaved_;
    std::optional<QString> refusal_;
};

} // namespace quorvel
