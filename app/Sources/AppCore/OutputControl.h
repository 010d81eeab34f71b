#pragma once

#include "AppCore/AirPlayHandover.h"
#include "AppCore/GroupMembership.h"
#include "AppCore/PairingFlow.h"
#include "AppCore/RouteRecoverer.h"

namespace larkmoor {

/// Works towards the chosen output: selects it, brings it back when it is lost, frees a receiver that is idle and
/// claims it again for playback. It never puts another output in its place.
class OutputControl {
public:
    struct Options {
        /// How long a remembered receiver is looked for.
        Duration discoveryTimeout = 5s;
        /// How long an idle receiver is kept. Zero switches stand-by off.
        Duration idleGrace = 60s;
        RestartBudget recoveryBudget = RestartBudget::routeRecovery();
    };

    OutputControl(CoordinatorState& state, LocalAudio& local, PairingFlow& pairing, AirPlayDiscovering& browser,
                  Options options);

    /// Begins to follow the route manager and the lists of outputs.
    void start();
    /// Ends everything under way and forgets the choice.
    void stop();

    /// The user's choice.
    Task<> selectRoute(OutputRoute route);
    /// Yields to any choice made before or meanwhile.
    Task<> restore(PersistedRoute remembered);
    Task<> connectAfterPairing(PairingFlow::Paired paired);

    /// Starts or stops the countdown to stand-by, as the snapshot now calls for.
    void reconsiderStandby();
    /// Claims a receiver in stand-by back, or joins the claim under way. None when there is nothing to claim.
    std::optional<Task<Finished>> beginReclaimFromStandby();

    void outputConfirmed(const CorvaneEvent::OutputActive& event) { engineOutput_.confirmed(event); }
    void outputLost(const CorvaneEvent::OutputLost& event);
    void memberLost(const CorvaneEvent::MemberLost& event);
    void engineExited();

    void prepareForSleep();
    void recoverFromWake();
    /// Whether the engine has answered every request for an output.
    bool isSettled() const { return engineOutput_.isSettled(); }

private:
    /// Both answer whether the output works now, which it does not when they were overtaken.
    Task<bool> selectLocal(LocalAudioDevice device);
    Task<bool> selectAirPlay(AirPlayReceiver receiver);
    Task<bool> attemptRecovery(OutputRoute route);
    Task<> restoreLocal(QString uid);
    Task<> restoreAirPlay(QString serviceName);
    Task<> reclaim(AirPlayReceiver receiver, std::shared_ptr<Completion<>> done);

    /// Returns the new generation.
    int overtakeSelection();
    /// Ends a selection, a reclaim, a recovery, the countdown and a pairing.
    void abandonPendingWork();
    /// Does not wait to hear of it: an engine busy with a receiver may tell only after it is time to resume.
    void pausePlayback();
    void resumeAfterSwitch();
    void reportRouteUnavailable(const OutputRoute& route, RouteUnavailableReason reason, bool resumeIfRecovered);
    void recoverAfresh();
    bool shouldCountDownToStandby() const;
    void enterStandby(OutputRoute route);
    /// The application's half of standing down.
    void markStandby(OutputRoute route);
    bool holdsReceiver() const;
    void localRouteChanged(const RouteState& route);
    void receiversChanged(const std::vector<AirPlayReceiver>& receivers);
    void chosenOutputListed();
    /// Also starts or stops dialling the silent members of the group that plays, now and then.
    void publishAbsentMembers();
    Task<> dialSilentMembers();
    /// Forms the group that plays anew, so that a member that has come back joins it.
    Task<> regroup();
    /// Takes the receiver for the chosen one under a new name if it is reached where the chosen one was opened.
    Task<> followIfRenamed(AirPlayReceiver chosen, AirPlayReceiver candidate);

    CoordinatorState& state_;
    LocalAudio& local_;
    PairingFlow& pairing_;
    AirPlayDiscovering& browser_;
    const Options options_;
    EngineOutput engineOutput_;
    AirPlayHandover handover_;
    RouteRecoverer recovery_;

    bool isHandingOver_ = false;
    /// The engine was paused for a switch. A selection that overtakes that one resumes it instead.
    bool resumesAfterSwitch_ = false;
    GroupMembership group_;
    /// Where the chosen receiver was last opened.
    std::optional<QString> chosenHost_;
    Timer silentMembersCheck_;
    bool isDiallingMembers_ = false;
    Timer standbyCountdown_;
    std::shared_ptr<Completion<>> reclaim_;
    std::vector<Subscription> watchers_;
    TaskScope scope_;
};

} // namespace larkmoor
