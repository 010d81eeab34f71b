#pragma once

#include "AppCore/EngineFactory.h"
#include "AppCore/SystemEvents.h"
#include "AppCore/VolumeControl.h"
#include "Contracts/CredentialStore.h"

namespace larkmoor {

/// The application's whole behaviour, without a user interface. It runs the engine and folds what that reports into
/// one snapshot. Commands change nothing themselves: the snapshot follows the engine. For the event loop's thread.
class AppCoordinator {
public:
    using Outcome = std::expected<void, StartupError>;

    /// All must outlive the coordinator.
    struct Services {
        Scheduler& scheduler;
        SettingsStore& settings;
        CredentialStore& credentialStore;
        CoreAudioDeviceProvider& deviceProvider;
        AirPlayDiscovering& airPlayBrowser;
        SystemPowerObserving& powerObserver;
        NetworkPathObserving& networkObserver;
        VolumeKeyMonitoring& volumeKeyMonitor;
        AudioOutputOpener openOutput;
        EngineFactory engineFactory;
    };

    struct Options {
        AudioStreamFormat format = AudioStreamFormat::castoraDefault;
        double bufferedSeconds = 2;
        Duration connectionCheckDelay = 2s;
        OutputControl::Options output;
    };

    AppCoordinator(const Services& services, const Options& options);

    /// These four take turns, in the order called, so that there are never two engines.
    /// After a failed engine start the coordinator counts as started, and carries on if a relaunch succeeds.
    Task<Outcome> start(bool restoringPreferredRoute);
    Task<> stop();
    Task<Outcome> restart();
    /// Deletes the credentials and starts again, with no output and the onboarding to do.
    Task<Outcome> signOut();

    /// Has the engine open the browser. Credentials that Spotify has refused are first set aside, with an engine
    /// start of their own, since the engine's session ends with the refusal.
    Outcome signIn();
    bool hasStoredCredentials() const { return services_.credentialStore.hasStoredCredentials(); }

    Stream<PlaybackSnapshot>& snapshotUpdates() { return state_.snapshots; }
    const PlaybackSnapshot& currentSnapshot() const { return state_.snapshot(); }
    Stream<std::vector<LocalAudioDevice>>& availableDevices() { return local_.routeManager().availableDevices(); }
    Task<std::vector<LocalAudioDevice>> devices() { return local_.routeManager().refreshDevices(); }
    Stream<std::vector<AirPlayReceiver>>& receiverUpdates() { return services_.airPlayBrowser.receivers(); }
    /// Never played to.
    std::optional<QString> systemDefaultNameForDisplay();
    AudioPipelineDiagnostics diagnostics() const { return local_.renderer().diagnostics(); }
    const RouteReliability& routeReliability() const { return state_.reliability; }
    const DiagnosticEventLog& diagnosticEvents() const { return state_.events; }

    /// Claims a receiver in stand-by before it plays.
    Task<> togglePlayPause();
    void next() { state_.send(&Corvane::next); }
    void previous() { state_.send(&Corvane::previous); }
    void seek(Duration position);
    void toggleShuffle();
    void toggleRepeat();
    void setVolume(float level) { volume_.apply(level); }

    Task<> selectRoute(OutputRoute route) { return output_.selectRoute(std::move(route)); }
    void pair() { pairing_.pair(); }
    void submitPairingCode(const QString& text) { pairing_.submitCode(text); }
    void cancelPairing() { pairing_.end(); }

    VolumeKeyShortcutState setVolumeKeyShortcut(bool enabled, bool prompting) {
        return volume_.setShortcut(enabled, prompting);
    }
    void setVolumeKeyModifier(VolumeKeyModifier modifier) { volume_.setModifier(modifier); }
    VolumeKeyShortcutState restoreVolumeKeyShortcut() { return volume_.restoreShortcut(); }
    /// Leaves the stored setting as it is.
    void releaseVolumeKeyShortcut() { volume_.releaseShortcut(); }
    VolumeKeyShortcutState volumeKeyShortcutState() const { return services_.volumeKeyMonitor.state(); }
    VolumeKeyActivity volumeKeyActivity() const { return services_.volumeKeyMonitor.activity(); }

private:
    /// Finishes when the operations called before have. The next one waits until the result is released.
    Task<std::shared_ptr<void>> takeTurn();
    Task<Outcome> startNow(bool restoringPreferredRoute);
    Task<> stopNow();
    void finishStartup();
    Task<> signInAnew();

    void apply(const CorvaneEvent& event);
    void applyTransport(TransportState transport);
    void engineFailed(const CorvaneError& error);
    void setConnection(ConnectionState connection, std::optional<TransportState> transport = std::nullopt);

    const Services services_;
    CoordinatorState state_;
    LocalAudio local_;
    VolumeControl volume_;
    PairingFlow pairing_;
    OutputControl output_;
    SystemEvents system_;

    /// The steps of a start that wait for a running engine.
    bool owesVolumeRestore_ = false;
    bool owesRouteRestore_ = false;
    bool droppedFromSpotify_ = false;
    /// The next request for a sign-in is the user's, made before the engine could take it.
    bool signsInWhenAsked_ = false;
    std::shared_ptr<Completion<>> lastTurn_;
    Subscription engineEvents_;
    TaskScope scope_;
};

} // namespace larkmoor
