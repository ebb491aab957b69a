/*
 * Reads settings through one lookup and converts the result to the type asked for. The lookup
 * takes a stored value first and a registered default second; the typed reads, apart from the
 * registered colour, all go through it. Whether settings_ is null decides the mode: with a file,
 * values live in QSettings, and without one they live in unsaved_ until the store is gone. Writes,
 * removals and syncs check the file again beforehand, and a successful write or removal ends with
 * valueDidChange.
 */
#include "Quorvel/model/UserDefaults.hpp"

#include "Quorvel/model/ColorCoding.hpp"
#include "Quorvel/model/Logging.hpp"
#include "foundation/HashedLogValue.hpp"
#include "foundation/RegularFile.hpp"

#include <QMetaType>
#include <QStandardPaths>

#include <cmath>
#include <filesystem>

namespace quorvel {

namespace {

/// Why the settings file at `path` is not to be read or saved; none when it may be. Logs the refusal.
std::optional<RegularFile::Failure> refusalOfSettingsFile(const QString& path) {
    const auto refusal = RegularFile::refusalToKeep(std::filesystem::path(path.toStdString()));
    if (refusal) {
        qCWarning(log::preferences, "settings file %s not used (%s): default settings, no change saved",
                  log::hashed(path.toStdString()).c_str(), RegularFile::description(*refusal).data());
    }
    return refusal;
}

} // namespace

UserDefaults::UserDefaults(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

UserDefaults::~UserDefaults() = default;

std::unique_ptr<UserDefaults> UserDefaults::overFile(const QString& path, QObject* parent) {
    if (const auto refusal = refusalOfSettingsFile(path)) {
        // The null settings pointer is what switches the store to memory only; the other methods
        // test it, not refusal_.
        auto store = std::make_unique<UserDefaults>(nullptr, parent);
        const auto reason = RegularFile::description(*refusal);
        store->refusal_ = QStringLiteral("The settings file “%1” is not used (%2): Quorvel starts with its default "
                                         "settings and saves no change of them.")
                              .arg(path, QString::fromUtf8(reason.data(), qsizetype(reason.size())));
        return store;
    }
    return std::make_unique<UserDefaults>(std::make_unique<QSettings>(path, QSettings::IniFormat), parent);
}

UserDefaults& UserDefaults::standard() {
    // Lives until the process ends, like the platform's standard defaults.
    static auto* store = overFile(standardFile()).release();
    return *store;
}

QString UserDefaults::standardFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/org.quorvel/Quorvel.ini");
}

bool UserDefaults::fileIsKept() const {
    // Checked anew on each call, because the file can be replaced while the store is open. Callers
    // must have ruled out a null settings_ first, as it is dereferenced here.
    return !refusalOfSettingsFile(settings_->fileName());
}

// Sends no valueDidChange, so a reader that has already fetched a key is not told of a new
// default.
void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        registered_.insert(it.key(), it.value());
    }
}

std::optional<QVariant> UserDefaults::object(const QString& key) const {
    // An unsaved value hides the registered one, just as a stored value does when there is a file.
    if (!settings_ && unsaved_.contains(key)) {
        return unsaved_.value(key);
    }
    if (settings_ && settings_->contains(key)) {
        return settings_->value(key);
    }
    if (auto it = registered_.find(key); it != registered_.end()) {
        return it.value();
    }
    return std::nullopt;
}

bool UserDefaults::holdsStoredValue(const QString& key) const {
    // Without a file, a value set during this run counts as stored.
    return settings_ ? settings_->contains(key) : unsaved_.contains(key);
}

// Settings files keep most values as text, so every typed read accepts the text form as well.
std::optional<double> UserDefaults::numberValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        break;
    }
    // Everything else goes through its text: " 12.5 " gives 12.5 and "TRUE" gives 1. A type with
    // no text form ends up as empty text, which is no number and gives none.
    const QString text = value.toString().trimmed();
    if (text.compare(u"true", Qt::CaseInsensitive) == 0) {
        return 1.0;
    }
    if (text.compare(u"false", Qt::CaseInsensitive) == 0) {
        return 0.0;
    }
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

bool UserDefaults::boolValue(const QString& key) const {
    const auto value = object(key);
    if (!value) {
        return false;
    }
    // "yes" counts only here, not in numberValue(), so the same text reads as true but as the
    // number 0. "no" needs no case: it is not a number and therefore gives false.
    if (value->typeId() == QMetaType::QString) {
        const QString text = value->toString().trimmed();
        if (text.compare(u"yes", Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    const auto number = numberValue(*value);
    return number && *number != 0.0;
}

qint64 UserDefaults::integerValue(const QString& key) const {
    const auto value = object(key);
    if (!value) {
        return 0;
    }
    if (value->typeId() == QMetaType::LongLong || value->typeId() == QMetaType::Int) {
        return value->toLongLong();
    }
    bool ok = false;
    // Whole numbers are parsed directly because a double is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    if (const qint64 exact = value->toString().trimmed().toLongLong(&ok); ok) {
        return exact;
    }
    const auto number = numberValue(*value);
    // The limit lies just below 2^63, about 9.223e18, since casting a double outside the range of
    // qint64 is undefined. Smaller values are cut towards zero: "3.7" gives 3 and "-3.7" gives -3.
    if (!number || std::fabs(*number) >= 9.2e18) {
        return 0;
    }
    return static_cast<qint64>(*number);
}

double UserDefaults::doubleValue(const QString& key) const {
    const auto value = object(key);
    if (!value) {
        return 0.0;
    }
    return numberValue(*value).value_or(0.0);
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const {
    const auto value = object(key);
    if (!value) {
        return std::nullopt;
    }
    // A value held as a Boolean or a list gives none here, although it may have a text form.
    // "true" read from the file as text is returned as text.
    switch (value->typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value->toString();
    default:
        return std::nullopt;
    }
}

std::optional<QStringList> UserDefaults::stringListValue(const QString& key) const {
    const auto value = object(key);
    if (!value) {
        return std::nullopt;
    }
    if (value->typeId() == QMetaType::QStringList) {
        return value->toStringList();
    }
    if (value->typeId() == QMetaType::QVariantList) {
        QStringList list;
        for (const QVariant& element : value->toList()) {
            // One element that is not a string rejects the whole list; skipping it would return a
            // shortened list as if it were complete.
            if (element.typeId() != QMetaType::QString) {
                return std::nullopt;
            }
            list.append(element.toString());
        }
        return list;
    }
    // An INI file gives a one-element list back as a plain text.
    if (value->typeId() == QMetaType::QString) {
        const QString text = value->toString();
        // Empty text gives an empty list, not a list with one empty string.
        return text.isEmpty() ? QStringList{} : QStringList{text};
    }
    return std::nullopt;
}

std::optional<QColor> UserDefaults::colorValue(const QString& key) const {
    const auto value = object(key);
    // Only text is decoded; a QColor held directly in the variant gives none. setColor() therefore
    // encodes the colour before storing it.
    if (!value || value->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return decodeColor(value->toString());
}

std::optional<QColor> UserDefaults::registeredColorValue(const QString& key) const {
    // Searches registered_ directly, since object() would return a stored colour first.
    const auto registered = registered_.find(key);
    if (registered == registered_.end() || registered.value().typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return decodeColor(registered.value().toString());
}

bool UserDefaults::setValue(const QString& key, const QVariant& value) {
    // QSettings would hold the value in memory and lose it on the next start.
    if (!value.isValid() || !value.metaType().hasRegisteredDataStreamOperators()) {
        return false;
    }
    // A store without a file accepts the value in memory and reports success, so true does not
    // mean that it was saved to disk.
    if (!settings_) {
        unsaved_.insert(key, value);
    } else if (settings_->isWritable() && fileIsKept()) {
        settings_->setValue(key, value);
    } else {
        return false;
    }
    // Sent even when the value equals the previous one, so a directly connected slot that sets the
    // same key unconditionally would recurse.
    Q_EMIT valueDidChange(key);
    return true;
}

bool UserDefaults::setColor(const QString& key, const QColor& color) {
    return setValue(key, encodeColor(color));
}

void UserDefaults::remove(const QString& key) {
    if (!settings_) {
        unsaved_.remove(key);
    } else if (fileIsKept()) {
        settings_->remove(key);
    } else {
        return;
    }
    // Also sent when the key held no stored value; a refused file returns above without a signal.
    Q_EMIT valueDidChange(key);
}

void UserDefaults::sync() {
    // Syncing both reads and writes the file, so it needs the same check as a write.
    if (settings_ && fileIsKept()) {
        settings_->sync();
    }
}

} // namespace quorvel
