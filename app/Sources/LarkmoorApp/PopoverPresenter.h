#pragma once

#include "LarkmoorApp/AppModel.h"
#include "MenuBarUI/PopoverWindow.h"
#include "Platform/StatusItem.h"

namespace larkmoor {

/// Opens the popover at the status item and closes it on Escape or on losing focus. While there is no status item
/// it is an ordinary window, and closing that quits. The window is built when it is first needed.
class PopoverPresenter {
public:
    /// The popover is a window of the `type` given, such as a tool window, and stays on top. It closes when it loses
    /// the focus, so it is no task to switch to: `keepOffTaskbars` is called on it before each showing.
    PopoverPresenter(AppModel& model, StatusItem& item, PopoverActions actions, Directions directions,
                     Scheduler& scheduler, Qt::WindowType type, std::function<void(QWindow&)> keepOffTaskbars);

    void setAppearance(Appearance appearance);
    /// Makes way for another window. The ordinary window stays.
    void dismiss();

private:
    void setHasStatusItem(bool hasItem);
    void build(PopoverWindow::Style style);
    void toggle(const QRect& anchor);
    /// Shows it at the anchor, or leaves it where it is open.
    void open(const QRect& anchor);
    void place();
    void focusChanged();

    AppModel& model_;
    const PopoverActions actions_;
    const Directions directions_;
    Scheduler& scheduler_;
    const Qt::WindowType type_;
    const std::function<void(QWindow&)> keepOffTaskbars_;
    Appearance appearance_ = Appearance::light;
    bool hasStatusItem_ = true;
    QRect anchor_;
    /// Pending while a click on the item may be the one that has just closed the popover.
    Timer closingClick_;
    /// Pending while the click that has just opened the popover may still move the focus.
    Timer openingClick_;
    std::unique_ptr<PopoverWindow> window_;
    Subscription availability_;
    Subscription clicks_;
};

} // namespace larkmoor
