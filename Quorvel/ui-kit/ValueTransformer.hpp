#pragma once

// Named value transformers, registered once and looked up by name (a stored setting's coder, for example).

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace quorvel {

class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;
    /// The transformed value; none when the value is not of the accepted kind.
    virtual std::optional<QVariant> transformedValue(const QVariant& value) const = 0;
    virtual std::optional<QVariant> reverseTransformedValue(const QVariant& value) const = 0;

    /// Registers under the name, replacing an earlier one (any thread).
    static void setValueTransformer(std::shared_ptr<const ValueTransformer> transformer, const QString& name);
    /// None when no transformer has that name.
    static std::shared_ptr<const ValueTransformer> valueTransformer(const QString& name);
};

/// Stored colour data to a colour and back. The data is the settings' colour text ("#AARRGGBB", UTF-8); it
/// decodes to a colour or to nothing, never to another kind of value.
class SecureUnarchiveColorFromDataTransformer final : public ValueTransformer {
public:
    static inline const QString name = QStringLiteral("QuorvelSecureUnarchiveNSColorFromDataTransformer");

    /// Data to a QColor; anything else, or data that is no colour, gives none.
    std::optional<QVariant> transformedValue(const QVariant& data) const override;
    /// A QColor to its data; anything else gives none.
    std::optional<QVariant> reverseTransformedValue(const QVariant& color) const override;

    /// Registers a new instance under `name`.
    static void registerTransformer();
};

} // namespace quorvel
