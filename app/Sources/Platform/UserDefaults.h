#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace larkmoor {

/// Typed values that last across launches. For the event loop's thread, which it never holds up for the disk.
/// Trouble with the storage is logged; the values then last as long as this object.
class UserDefaults {
public:
    using Value = std::variant<bool, double, QString, QByteArray>;

    virtual ~UserDefaults() = default;

    virtual std::optional<Value> value(const QString& key) const = 0;
    virtual void set(const QString& key, const Value& value) = 0;
    virtual void remove(const QString& key) = 0;

    /// None when the key is absent or holds another type.
    template <typename Type>
    std::optional<Type> get(const QString& key) const {
        const std::optional<Value> stored = value(key);
        return stored && std::holds_alternative<Type>(*stored) ? std::optional(std::get<Type>(*stored)) : std::nullopt;
    }
};

} // namespace larkmoor
