#pragma once

#include "AppCore/EngineFactory.h"
#include "Async/Stream.h"
#include "Async/TaskScope.h"
#include "MenuBarUI/PopoverInputs.h"
#include "MenuBarUI/SettingsInputs.h"
#include "Platform/Directions.h"
#include "Platform/UserDefaults.h"

#include <QObject>

namespace larkmoor {

class AppCoordinator;
class LoginItem;
class SettingsStore;
class UpdateService;

/// What the views show, mirrored from the coordinator and the stores, and those of the user's intents that are
/// more than one call to them. After a change the settings are read back, so they show what holds.
class AppModel final : public QObject {
    Q_OBJECT

public:
    /// All must outlive the model.
    struct Services {
        Scheduler& scheduler;
        SettingsStore& settings;
        AppCoordinator& coordinator;
        UpdateService& updates;
        LoginItem& loginItem;
        const Directions& directions;
        Stream<StorageTrouble>& settingsTrouble;
    };

    explicit AppModel(const Services& services);

    /// Starts everything, and finishes when the coordinator has started or failed to.
    Task<> bootstrap();
    /// Finishes when the engine has gone.
    Task<> shutDown();

    const PlaybackSnapshot& snapshot() const { return snapshot_; }
    const DiagnosticsSnapshot& diagnostics() const { return diagnostics_; }
    PopoverInputs popoverInputs() const;
    SettingsInputs settingsInputs() const;

    Task<> selectRoute(OutputRoute route);
    void retryRoute();
    void signIn();
    void finishOnboarding();

    void setDeviceName(const QString& name);
    void setLaunchAtLogin(bool enabled);
    void setVerboseDiagnostics(bool enabled);
    void setVolumeKeyShortcut(bool enabled);
    void setVolumeKeyModifier(VolumeKeyModifier modifier);
    /// Selects the output, or only remembers it if it is the one playing or being switched to.
    void setPreferredOutput(const OutputRoute& route);
    void clearPreferredOutput();
    Task<> restartEngine();
    Task<> signOut();

    /// Between these two the diagnostics are refreshed once a second.
    void beginDiagnostics();
    void endDiagnostics() { diagnosticsPump_.cancel(); }

Q_SIGNALS:
    /// Something that a view shows may be different.
    void changed();

private:
    void observe();
    void apply(const PlaybackSnapshot& snapshot);
    SettingsSnapshot readSettings() const;
    void refreshSettings();
    void refreshDiagnostics();
    void noteStart(const std::expected<void, StartupError>& outcome);
    QStringList notices() const;
    template <typename Value>
    void assign(Value& property, Value value);

    const Services services_;
    PlaybackSnapshot snapshot_;
    std::vector<LocalAudioDevice> outputs_;
    std::vector<AirPlayReceiver> receivers_;
    std::optional<QString> systemDefaultName_;
    bool needsOnboarding_;
    SettingsSnapshot settingsSnapshot_;
    DiagnosticsSnapshot diagnostics_;
    UpdateStatus updateStatus_;
    StorageTrouble settingsTrouble_;
    /// The last start's failure.
    std::optional<StartupError> startFailure_;
    Timer diagnosticsPump_;
    std::vector<Subscription> observations_;
    TaskScope scope_;
};

} // namespace larkmoor
