#pragma once

#include "LarkmoorApp/MenuBarMark.h"
#include "LarkmoorApp/PopoverPresenter.h"
#include "LarkmoorApp/SettingsWindowPresenter.h"
#include "MenuBarUI/AlertWindow.h"
#include "Platform/DesktopTheme.h"
#include "Platform/Workspace.h"

namespace larkmoor {

/// The user interface: the mark, the popover, the settings window and the alerts, wired to the model.
class Shell {
public:
    /// All must outlive the shell.
    struct Desktop {
        StatusItem& statusItem;
        DesktopTheme& theme;
        Workspace& workspace;
        /// How the popover is marked for the window manager.
        Qt::WindowType popoverType = Qt::Tool;
        /// Keeps the popover's window off taskbars and pagers; called before each showing.
        std::function<void(QWindow&)> keepOffTaskbars = [](QWindow&) {};
    };

    Shell(const AppModel::Services& services, const Desktop& desktop);

    /// Starts the application, and calls `finishStartup` when that has worked or failed.
    Task<> start(std::function<void()> finishStartup);
    /// Stops the engine, then leaves the event loop.
    Task<> quit();

private:
    PopoverActions popoverActions(AppCoordinator& coordinator);
    SettingsActions settingsActions(UpdateService& updates);
    void setAppearance(Appearance appearance);
    void openSettings();
    void openSpotify();
    void openLocalNetworkSettings();

    Workspace& workspace_;
    const Directions& directions_;
    Appearance appearance_ = Appearance::light;
    bool isQuitting_ = false;
    AppModel model_;
    MenuBarMark mark_;
    Subscription themeChanges_;
    PopoverPresenter popover_;
    SettingsWindowPresenter settingsWindow_;
    std::unique_ptr<AlertWindow> alert_;
    TaskScope scope_;
};

} // namespace larkmoor
