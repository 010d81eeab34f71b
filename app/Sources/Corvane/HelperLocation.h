#pragma once

#include "Domain/OneOf.h"

#include <QStringList>

#include <expected>
#include <optional>

namespace larkmoor {

struct LocationErrorCases {
    /// No candidate leaves room for the sockets' names.
    struct NoUsableRunDirectory {
        QStringList attempted;
        bool operator==(const NoUsableRunDirectory&) const = default;
    };
    /// The directory cannot be made, or is a link, or is someone else's.
    struct DirectoryRefused {
        QString path;
        int errorNumber;
        bool operator==(const DirectoryRefused&) const = default;
    };
    /// Another instance of the application has claimed the directory.
    struct AlreadyRunning {};

    template <typename Self>
    using Base = OneOf<Self, NoUsableRunDirectory, DirectoryRefused, AlreadyRunning>;
};

/// Where the engine program is, and where its sockets go.
struct HelperLocation {
    struct LocationError : LocationErrorCases, LocationErrorCases::Base<LocationError> {
        using OneOf::OneOf;
        QString description() const;
    };

    QString binary;
    QString runDirectory;
    QString controlSocketPath;
    QString audioSocketPath;
    /// What the run directory was prepared under, for `renewed`.
    std::optional<QString> base;

    /// The engine beside the application, which is where both the build and the installation put it.
    static std::optional<QString> locateBinary(const QString& applicationDirectory);

    /// Makes a private run directory and claims it until this process ends, so that a second instance cannot take
    /// the sockets over. Calling it again is harmless; the application does so first thing, to learn of
    /// `AlreadyRunning`. The directory goes under `base`, by default the user's runtime or else data folder; when
    /// that leaves no room for the sockets' names, they go into a new private folder under /tmp instead, which goes
    /// when this process ends normally.
    static std::expected<HelperLocation, LocationError> prepare(const QString& binary,
                                                                const std::optional<QString>& base = std::nullopt);

    /// Prepares the same again before another start, since the run directory may have been taken away since: it is
    /// made again, or, when the fallback's place has been taken, moved to another new folder.
    std::expected<HelperLocation, LocationError> renewed() const { return prepare(binary, base); }
};

} // namespace larkmoor
