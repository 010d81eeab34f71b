/*
 * Keeps the popover's own state in step with the inputs and passes the user's requests on to the
 * actions. New inputs replace the old ones whole; the old ones are compared with them to decide
 * which step, drag or typed code survives, and then changed tells the views to read everything
 * again. Dragging only alters what is shown until the drop seeks. An action may hand in new inputs
 * before it returns, so state read after one can differ from state read before it.
 */
#include "MenuBarUI/Popover/PopoverModel.h"

#include "Domain/PairingCode.h"
#include "MenuBarUI/Popover/OutputOption.h"
#include "MenuBarUI/Popover/PlaybackProgress.h"

#include <QKeySequence>

namespace larkmoor {

namespace {

using Phase = AirPlayPairing::Phase;

// True if the snapshot has a pairing to show and it is in one of the given phases.
template <typename... Phases>
bool showsPhase(const PlaybackSnapshot& snapshot) {
    const auto pairing = OutputCardContent::pairingShown(snapshot);
    return pairing && pairing->phase.is<Phases...>();
}

QVariantMap menuItem(const QString& key, const QString& title, QKeyCombination shortcut, bool startsGroup) {
    return {{"key", key},
            {"title", title},
            {"shortcut", QKeySequence(shortcut).toString(QKeySequence::NativeText)},
            {"startsGroup", startsGroup}};
}

} // namespace

// Builds the first output card from empty inputs. It reads inputs_ and directions_, so both must
// be declared before output_.
PopoverModel::PopoverModel(PopoverActions actions, Directions directions)
    : actions_(std::move(actions)),
      directions_(std::move(directions)),
      output_(OutputCardContent::of(inputs_, directions_)) {}

void PopoverModel::setInputs(PopoverInputs inputs) {
    const PopoverInputs before = std::exchange(inputs_, std::move(inputs));
    // Onboarding that begins anew starts from its first step, and on the main level, because an
    // open picker would cover it.
    if (inputs_.needsOnboarding && !before.needsOnboarding) {
        onboardingStep_ = OnboardingStep::welcome;
        level_ = Level::main;
    }
    // Moves past the welcome when a session arrives during onboarding. One that was there already
    // is dealt with when the popover is next shown.
    if (!before.hasSpotifySession) {
        skipWelcomeIfSignedIn();
    }
    // Entering AwaitingCode again means a fresh code, so the digits of the last one must go.
    // Further inputs within that phase keep what has been typed, and Verifying keeps it on view.
    const bool awaitsNewCode =
        showsPhase<Phase::AwaitingCode>(inputs_.snapshot) && !showsPhase<Phase::AwaitingCode>(before.snapshot);
    if (awaitsNewCode || !showsPhase<Phase::AwaitingCode, Phase::Verifying>(inputs_.snapshot)) {
        code_.clear();
    }
    // A bar that is gone or disabled never sees the release.
    if (!nowPlaying()["controlsEnabled"].toBool() || !progress()["shown"].toBool()) {
        draggedPosition_.reset();
    }
    // Rebuilt before the signal, since the views read this stored card when it arrives.
    output_ = OutputCardContent::of(inputs_, directions_);
    Q_EMIT changed();
}

void PopoverModel::setShown(bool shown) {
    if (shown) {
        skipWelcomeIfSignedIn();
    }
    // Dropped on showing and on hiding alike, so no unfinished drag outlives the popover.
    draggedPosition_.reset();
    Q_EMIT changed();
}

QString PopoverModel::face() const {
    // The picker goes before onboarding, because onboarding opens it too; closing it then leads
    // back there.
    if (level_ == Level::picker) {
        return "picker";
    }
    return inputs_.needsOnboarding ? "onboarding" : "main";
}

QVariantMap PopoverModel::codeEntry() const {
    return {
        {"code", code_},
        {"showsField", showsPhase<Phase::AwaitingCode, Phase::Verifying>(inputs_.snapshot)},
        {"isEditable", showsPhase<Phase::AwaitingCode>(inputs_.snapshot)},
        {"canSubmit", canSubmitCode()},
    };
}

QVariantMap PopoverModel::footer() const {
    const QString status = PopoverContent::connectLine(inputs_.snapshot, inputs_.deviceName, directions_.causes);
    return {
        {"status", status},
        {"label", "Spotify Connect: " + status},
        {"menu", QVariantList{menuItem("settings", "Settings…", settingsShortcut, false),
                              menuItem("quit", "Quit Larkmoor", quitShortcut, true)}},
    };
}

void PopoverModel::dragPosition(double fraction) {
    draggedPosition_ = PlaybackProgress::position(fraction, trackDuration());
    Q_EMIT changed();
}

void PopoverModel::dropPosition(double fraction) {
    // A drag that was called off in the meantime makes the release count for nothing. Otherwise
    // dropping at 0.5 of a four-minute track seeks to 2:00.
    if (draggedPosition_) {
        cancelDrag();
        actions_.seek(PlaybackProgress::position(fraction, trackDuration()));
    }
}

void PopoverModel::cancelDrag() {
    if (std::exchange(draggedPosition_, std::nullopt)) {
        Q_EMIT changed();
    }
}

void PopoverModel::stepPosition(int steps) const {
    if (nowPlaying()["controlsEnabled"].toBool()) {
        // Five seconds a step, held within the track: one step back from 0:02 seeks to 0:00.
        actions_.seek(std::clamp<Duration>(shownPosition() + steps * 5s, 0s, trackDuration()));
    }
}

void PopoverModel::setVolume(float fraction) const {
    actions_.setVolume(VolumeCurve::clamped(fraction));
}

void PopoverModel::stepVolume(int steps) const {
    // Steps by 5 percent; setVolume clamps the sum, so a step up from 0.98 ends at 1.
    setVolume(VolumeCurve::clamped(inputs_.snapshot.volume) + steps * 0.05F);
}

void PopoverModel::openPicker() {
    level_ = Level::picker;
    Q_EMIT changed();
}

void PopoverModel::closePicker() {
    level_ = Level::main;
    Q_EMIT changed();
}

void PopoverModel::select(const QString& optionID) {
    const auto options = OutputOption::options(inputs_.outputs, inputs_.receivers, inputs_.snapshot.route);
    const auto chosen = std::ranges::find(options, optionID, &OutputOption::id);
    // The list may have changed since the view showed it. An unknown ID does nothing and leaves
    // the picker open.
    if (chosen == options.end()) {
        return;
    }
    // The route belongs to the local list, so it stays valid even if the action replaces inputs_.
    actions_.selectRoute(chosen->route);
    if (inputs_.needsOnboarding && onboardingStep_ == OnboardingStep::chooseOutput) {
        onboardingStep_ = OnboardingStep::ready;
    }
    closePicker();
}

void PopoverModel::advanceOnboarding() {
    switch (onboardingStep_) {
    case OnboardingStep::welcome:
        actions_.signIn();
        onboardingStep_ = OnboardingStep::chooseOutput;
        Q_EMIT changed();
        break;
    case OnboardingStep::chooseOutput: openPicker(); break;
    case OnboardingStep::ready: actions_.finishOnboarding(); break;
    }
}

void PopoverModel::editCode(const QString& text) {
    code_ = PairingCode::digitsIn(text);
    Q_EMIT changed();
}

void PopoverModel::submitCode() const {
    if (canSubmitCode()) {
        // A copy, because the action may hand in inputs that clear the code.
        actions_.submitPairingCode(QString(code_));
    }
}

void PopoverModel::skipWelcomeIfSignedIn() {
    if (inputs_.needsOnboarding && inputs_.hasSpotifySession && onboardingStep_ == OnboardingStep::welcome) {
        onboardingStep_ = OnboardingStep::chooseOutput;
    }
}

Duration PopoverModel::trackDuration() const {
    const auto& track = inputs_.snapshot.track;
    // An unknown or negative length becomes 0, which keeps the upper bound of the clamps from
    // falling below the lower one.
    return std::max<Duration>(track ? track->duration.value_or(0s) : 0s, 0s);
}

Duration PopoverModel::shownPosition() const {
    // A drag hides the position playback reports. With no known length the result is 0.
    return std::clamp<Duration>(draggedPosition_.value_or(inputs_.snapshot.position.value_or(0s)), 0s, trackDuration());
}

bool PopoverModel::canSubmitCode() const {
    return showsPhase<Phase::AwaitingCode>(inputs_.snapshot) && PairingCode::parse(code_);
}

} // namespace larkmoor
