/*
 * Describes a track as plain data; album, duration and artwork may be missing, and two
 * descriptions are equal only if every field is.
 */
#pragma once

#include "Domain/Time.h"

#include <QStringList>
#include <QUrl>

#include <optional>

namespace larkmoor {

struct TrackMetadata {
    QString spotifyID;
    QString title;
    QStringList artists;
    std::optional<QString> album;
    std::optional<Duration> duration;
    std::optional<QUrl> artworkURL;

    QString artistDisplayName() const { return artists.join(", "); }
    bool operator==(const TrackMetadata&) const = default;
};

} // namespace larkmoor
