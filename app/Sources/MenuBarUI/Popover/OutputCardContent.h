#pragma once

#include "MenuBarUI/PopoverInputs.h"
#include "Platform/Directions.h"

#include <QObject>

namespace larkmoor {

/// The badge and the one card of the popover's output section.
struct OutputCardContent {
    Q_GADGET
    Q_PROPERTY(QString card MEMBER card)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString note MEMBER note)
    Q_PROPERTY(QString glyph MEMBER glyph)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool showsVolume MEMBER showsVolume)
    Q_PROPERTY(QString pairTitle MEMBER pairTitle)
    Q_PROPERTY(bool offersRetry MEMBER offersRetry)
    Q_PROPERTY(bool offersNetworkSettings MEMBER offersNetworkSettings)
    Q_PROPERTY(QString badge MEMBER badge)
    Q_PROPERTY(bool isBadgeQuiet MEMBER isBadgeQuiet)

public:
    static OutputCardContent of(const PopoverInputs& inputs, const Directions& directions);

    /// The pairing that the card is about: the snapshot's, if the route shown waits for it.
    static std::optional<AirPlayPairing> pairingShown(const PlaybackSnapshot& snapshot);

    /// "output", "connecting", "unavailable" or "codeEntry".
    QString card;
    QString title;
    QString detail;
    /// What the output card adds under the output, such as the members of its group that do not play.
    QString note;
    QString glyph = "speaker";
    /// For assistive tools.
    QString label;
    bool showsVolume = false;
    /// The title of the button that starts pairing; empty without one.
    QString pairTitle;
    bool offersRetry = false;
    bool offersNetworkSettings = false;
    QString badge;
    bool isBadgeQuiet = false;
};

} // namespace larkmoor
