#pragma once

#include "Domain/OneOf.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace larkmoor {

struct UpdatePhaseCases {
    struct Idle {};
    struct Checking {};
    struct UpToDate {};
    struct Available {
        QString version;
        bool operator==(const Available&) const = default;
    };
    struct Unreachable {};

    template <typename Self>
    using Base = OneOf<Self, Idle, Checking, UpToDate, Available, Unreachable>;
};

/// What the last or the current check for updates found.
struct UpdatePhase : UpdatePhaseCases, UpdatePhaseCases::Base<UpdatePhase> {
    using OneOf::OneOf;

    bool offersSomething() const { return is<Available>() && !as<Available>()->version.isEmpty(); }
};

struct UpdateStatus {
    QString runningVersion;
    std::optional<QDateTime> lastCheckedAt;
    bool automaticChecksEnabled = false;
    UpdatePhase phase;
    /// False in a build without an update feed, which never checks and offers no check.
    bool hasFeed = true;

    bool operator==(const UpdateStatus&) const = default;
};

} // namespace larkmoor
