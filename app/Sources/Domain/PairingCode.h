#pragma once

#include <QString>

#include <optional>

namespace larkmoor {

/// A code the user typed: 4 to 8 ASCII digits. Only `digits()` reveals them, and only the engine is told.
class PairingCode {
public:
    /// Spaces and tabs around the digits are allowed.
    static std::optional<PairingCode> parse(QStringView text);
    /// The first eight ASCII digits of `text`, for cleaning up while the user types.
    static QString digitsIn(QStringView text);

    const QString& digits() const { return digits_; }
    QString description() const;
    bool operator==(const PairingCode&) const = default;

private:
    explicit PairingCode(QString digits) : digits_(std::move(digits)) {}

    QString digits_;
};

} // namespace larkmoor
