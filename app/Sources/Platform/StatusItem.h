#pragma once

#include "Async/Stream.h"

#include <QImage>

#include <optional>

namespace larkmoor {

/// The application's place in the desktop's panel. For the event loop's thread.
class StatusItem {
public:
    /// Draws the picture in `ink` on a transparent square.
    using Artist = std::function<QImage(int pixelSide, const QColor& ink)>;

    struct Click {
        /// The item on the screen, or the surroundings of the point where the panel says it was clicked, now or last.
        /// None where no panel has told.
        std::optional<QRect> anchor;
        /// Whether it came from the item's menu, whose entry opens the popover and never closes it.
        bool isFromMenu = false;
    };

    virtual ~StatusItem() = default;

    /// Whether there is a panel to show the item: now, then at every change.
    virtual Stream<bool>& availability() = 0;
    virtual Stream<Click>& clicks() = 0;

    /// The item appears with its first picture. It chooses the size, and an ink that suits the panel.
    virtual void setPicture(Artist artist) = 0;
    /// For the tooltip and screen readers. Never read as markup.
    virtual void setLabel(const QString& text) = 0;
};

} // namespace larkmoor
