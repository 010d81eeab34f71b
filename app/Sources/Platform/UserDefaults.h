#pragma once

#include "Async/Stream.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace larkmoor {

/// Why the stored values may not be the ones that the user chose last.
struct StorageTrouble {
    struct Problem {
        /// In the system's words.
        QString cause;
        /// Where what was stored before now lies.
        QString keptAt;
        bool operator==(const Problem&) const = default;
    };

    /// At launch; the values then started from their defaults.
    std::optional<Problem> reading;
    /// At the last save; the changes since the last one that worked last only as long as the object.
    std::optional<Problem> saving;

    bool operator==(const StorageTrouble&) const = default;
};

/// Typed values that last across launches. For the event loop's thread, which it never holds up for the disk.
/// Trouble with the storage is logged and told through `trouble`; the values then last as long as this object.
class UserDefaults {
public:
    using Value = std::variant<bool, double, QString, QByteArray>;

    virtual ~UserDefaults() = default;

    /// The trouble now, then after every change of it.
    virtual Stream<StorageTrouble>& trouble() = 0;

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
