#pragma once

#include "MenuBarUI/HostWindow.h"
#include "MenuBarUI/PopoverActions.h"
#include "MenuBarUI/PopoverInputs.h"
#include "Platform/Directions.h"

namespace larkmoor {

class PopoverModel;

/// The popover, 360 points wide and titled "Larkmoor". Its owner places, shows and hides it, gives it its room, and
/// follows `heightChanged` where it must grow upwards.
class PopoverWindow : public HostWindow {
public:
    enum class Style {
        /// Frameless, with round corners and a hairline. The owner adds the flags that keep it on top.
        panel,
        /// An ordinary window, for a desktop without a tray. It keeps inside the screen.
        window,
    };

    PopoverWindow(PopoverActions actions, Directions directions, Style style);

    /// The window has its new size when this returns.
    void setInputs(PopoverInputs inputs);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Style style_;
    PopoverModel* model_;
};

} // namespace larkmoor
