/*
 * Turns the playback snapshot, the outputs and the popover's other inputs into the texts and flags
 * that its blocks show. Helpers choose the wording, and the public functions pack it into maps
 * under fixed keys. Each result is built afresh from the arguments and nothing is kept, so it is
 * only as current as the inputs handed in. The idle block and the now-playing block both consult
 * needsSignIn, which keeps them from judging the account by different rules.
 */
#include "MenuBarUI/Popover/PopoverContent.h"

#include "MenuBarUI/Popover/OutputOption.h"
#include "MenuBarUI/Popover/PlaybackProgress.h"

#include <algorithm>

namespace larkmoor::PopoverContent {

namespace {

// A route that is still switching does not count as lost.
bool isOutputLost(const PlaybackSnapshot& snapshot) {
    return snapshot.route.is<RouteState::Unavailable, RouteState::Failed>();
}

/// Nothing will connect until the user signs in. Stored credentials that the engine cannot read, or that Spotify
/// refuses, count for nothing.
bool needsSignIn(const PopoverInputs& inputs) {
    const ConnectionState& connection = inputs.snapshot.connection;
    // A usable connection makes up for a missing stored session. Being signed out, or having the
    // stored account refused, outweighs a session that is there.
    return (!inputs.hasSpotifySession && !connection.isUsable()) || connection.is<ConnectionState::SignedOut>() ||
           connection.refusesStoredAccount();
}

// Filled by position in idleTexts, so the order of the fields matters.
struct IdleTexts {
    QString title;
    /// Holds the device name from `nameStart` on, if `nameStart` is set.
    QString instruction;
    // Unset when the instruction does not mention the device, as after a general failure.
    std::optional<qsizetype> nameStart;
    bool offersSignIn = false;
};

// The order of the checks matters. A refused sign-in and a missing Premium account come first
// because they have advice of their own. Any other failure comes before needsSignIn, so its
// description is shown even when no session is stored. Only what passes all of these counts as
// ready.
IdleTexts idleTexts(const PopoverInputs& inputs, const Directions& directions) {
    const QString where = " under Devices in Spotify on " + directions.spotifyClients + ".";
    // The length of the text before the name is also the index where the name begins: "Sign in,
    // and " has 13 characters, so nameStart is 13.
    const auto signingIn = [&](const QString& title, const QString& before) {
        return IdleTexts{title, before + inputs.deviceName + " appears" + where, before.size(), true};
    };
    const auto* failed = inputs.snapshot.connection.as<ConnectionState::Failed>();
    if (failed && failed->error.is<CorvaneError::AuthenticationFailed>()) {
        return signingIn("Spotify refused the sign-in",
                         "Spotify no longer accepts the stored sign-in. Connect Spotify again, and ");
    }
    if (failed && failed->error.is<CorvaneError::PremiumRequired>()) {
        return signingIn("Spotify Premium required",
                         "Spotify Premium is required for playback. Connect a Premium account, and ");
    }
    if (failed) {
        // No sign-in helps while the engine or its link is what failed.
        const bool restartHelps =
            failed->error.is<CorvaneError::HelperRestartBudgetExhausted, CorvaneError::ControlChannelUnavailable>();
        return {"Not ready to receive",
                failed->error.description(directions.causes) +
                    (restartHelps ? " Restart Audio Engine in Settings ▸ Advanced tries again." : ""),
                std::nullopt};
    }
    if (needsSignIn(inputs)) {
        return signingIn("Not signed in", "Sign in, and ");
    }
    return {"Ready to receive", "Pick " + inputs.deviceName + where, QString("Pick ").size()};
}

std::optional<QString> albumOverride(const PlaybackSnapshot& snapshot) {
    // Takes the place of the album in the artist line. While the transport still reports playing,
    // the album stays, because "Paused" would contradict it.
    if (isOutputLost(snapshot) && snapshot.transport != TransportState::playing) {
        return "Paused by Larkmoor";
    }
    return std::nullopt;
}

// Also filled by position. All but one of the fields are followed by another string, so two texts
// swapped by mistake would still compile.
struct OnboardingTexts {
    QString badge;
    QString title;
    QString message;
    QString button;
    /// The button's object name.
    QString action;
    QString footnote;
};

OnboardingTexts onboardingTexts(OnboardingStep step, const QString& name, bool isConnected,
                                const Directions& directions) {
    if (step == OnboardingStep::welcome) {
        return {"icon",           "Welcome to Larkmoor",     directions.welcome, "Connect Spotify",
                "connectSpotify", "Spotify Premium required"};
    }
    if (step == OnboardingStep::ready) {
        return {"pill", "You're ready", "In Spotify on your phone or computer, open Devices and choose " + name + ".",
                "Done", "done",         directions.stays};
    }
    // Reached for the chooseOutput step, whose wording depends on whether a Spotify session is
    // stored.
    return {isConnected ? "checkmark" : "mark",
            isConnected ? "Spotify connected" : "Waiting for Spotify",
            isConnected ? "Choose where Larkmoor should play. " + directions.ownOutput
                        : "Open Spotify on your phone or computer, go to Devices, and choose " + name + ".",
            "Choose Output",
            "chooseOutput",
            "Visible in Spotify as " + name};
}

} // namespace

QString connectLine(const PlaybackSnapshot& snapshot, const QString& deviceName, const SystemCauses& causes) {
    // Switching goes before whatever the connection reports, even a failure.
    if (snapshot.route.is<RouteState::Switching>()) {
        return "Holding stream";
    }
    return snapshot.connection.match(
        [](const ConnectionState::Reconnecting& state) {
            // The number appears from the first attempt on: 0 gives "Reconnecting…", 2 gives
            // "Reconnecting (2)…".
            return state.attempt < 1 ? QString("Reconnecting…") : QString("Reconnecting (%1)…").arg(state.attempt);
        },
        [&](const ConnectionState::Failed& state) { return state.error.description(causes); },
        [](ConnectionState::SignedOut) { return QString("Not connected"); },
        [](ConnectionState::Authenticating) { return QString("Signing in…"); },
        [&](ConnectionState::Ready) { return "Ready · visible as " + deviceName; },
        [&](ConnectionState::Active) {
            // A lost output reads as paused whatever the transport says, since nothing can be
            // heard then.
            const bool isPaused = isOutputLost(snapshot) || snapshot.transport == TransportState::paused;
            return QString(isPaused ? "Connected · paused" : "Connected");
        });
}

// When the instruction has no device name in it, start and length are both 0, which marks an empty
// range.
QVariantMap idle(const PopoverInputs& inputs, const Directions& directions) {
    const IdleTexts texts = idleTexts(inputs, directions);
    return {
        {"title", texts.title},
        {"instruction", texts.instruction},
        {"nameStart", texts.nameStart.value_or(0)},
        {"nameLength", texts.nameStart ? inputs.deviceName.size() : 0},
        {"offersSignIn", texts.offersSignIn},
    };
}

QVariantMap nowPlaying(const PopoverInputs& inputs) {
    const PlaybackSnapshot& snapshot = inputs.snapshot;
    // An empty track stands in when there is none, so that every key still gets a value.
    const TrackMetadata track = snapshot.track.value_or(TrackMetadata());
    const QString artists = track.artistDisplayName();
    const QString album = albumOverride(snapshot).value_or(track.album.value_or(QString()));
    // The separator is added only between two texts that are there. Artist "A" and album "B" give
    // the line "A · B" with a suffix that starts at 1 and is 4 long; with no artist, the line is
    // just "B".
    const QString suffix = artists.isEmpty() || album.isEmpty() ? album : " · " + album;
    const bool isPlaying = snapshot.transport == TransportState::playing;
    return {
        {"shown", snapshot.track && !needsSignIn(inputs)},
        {"title", track.title},
        {"artistLine", artists + suffix},
        {"suffixStart", artists.size()},
        {"suffixLength", suffix.size()},
        {"label", track.title + ", " + artists},
        {"artwork", track.artworkURL.value_or(QUrl())},
        {"isBusy", snapshot.route.is<RouteState::Switching>()},
        {"controlsEnabled", snapshot.connection.isUsable() && snapshot.route.isUsable()},
        {"playGlyph", isPlaying ? "pause" : "play"},
        {"playLabel", isPlaying ? "Pause" : "Play"},
    };
}

// The position to display is passed in separately because it may be one the user is dragging to.
// The snapshot's own position only decides whether there is anything to show.
QVariantMap progress(const PlaybackSnapshot& snapshot, Duration shown) {
    // Stays empty both without a track and for a track of unknown length, and the bar is hidden in
    // either case. The zero below only fills the keys.
    const auto known = snapshot.track ? snapshot.track->duration : std::nullopt;
    const Duration duration = known.value_or(Duration::zero());
    return {
        {"shown", known && snapshot.position && !snapshot.route.is<RouteState::Switching>()},
        {"fraction", PlaybackProgress::fraction(shown, duration)},
        {"elapsed", TimeFormat::clock(shown)},
        {"duration", TimeFormat::clock(duration)},
        {"value", TimeFormat::clock(shown) + " of " + TimeFormat::clock(duration)},
        // In whole seconds, as the clocks count.
        {"seconds", qlonglong(std::clamp(shown, Duration::zero(), duration) / 1s)},
        {"durationSeconds", qlonglong(std::max(duration, Duration::zero()) / 1s)},
    };
}

QVariantMap volume(float level) {
    // Clamped before anything is derived from it, so the bar, the glyph and the percentage agree.
    level = VolumeCurve::clamped(level);
    // Rounded to the nearest whole percent: 0.456 gives "46". The glyph goes by the unrounded
    // level, so 0.01 reads "1" beside the muted glyph.
    const QString percent = QString::number(qRound(level * 100));
    return {
        {"fraction", level},
        {"glyph", level < 0.02F ? "volumeMuted" : "volume"},
        {"level", percent},
        {"percent", qRound(level * 100)},
        {"value", percent + " percent"},
    };
}

QVariantMap onboarding(OnboardingStep step, const PopoverInputs& inputs, const Directions& directions) {
    const OnboardingTexts texts = onboardingTexts(step, inputs.deviceName, inputs.hasSpotifySession, directions);
    const auto output = OutputOption::current(inputs.snapshot.route, inputs.outputs, inputs.receivers);
    // Until a session is stored, the main button is disabled and a sign-in is offered instead. The
    // other two steps are never held up this way.
    const bool isWaiting = step == OnboardingStep::chooseOutput && !inputs.hasSpotifySession;
    return {
        {"badge", texts.badge},
        {"title", texts.title},
        {"message", texts.message},
        {"button", texts.button},
        {"action", texts.action},
        {"footnote", texts.footnote},
        {"isProminent", step != OnboardingStep::ready},
        {"isEnabled", !isWaiting},
        // A sign-in that was abandoned in the browser looks just like one under way, so another is always on offer.
        {"offersSignIn", isWaiting},
        {"deviceName", inputs.deviceName},
        {"output", output ? "→ " + output->name : QString()},
    };
}

// Splits the options into an AirPlay list and a list of all others, each in the order OutputOption
// gives. The snapshot's route goes in as well, to build the options and to tell which one is
// selected.
QVariantMap picker(const PopoverInputs& inputs, const Directions& directions) {
    QVariantList airPlay;
    QVariantList local;
    for (const OutputOption& option : OutputOption::options(inputs.outputs, inputs.receivers, inputs.snapshot.route)) {
        // The selected option is not dimmed even when it is unavailable, so the current choice
        // stays recognisable.
        const bool isSelected = option.route == inputs.snapshot.route.route();
        (option.family == OutputOption::Family::airPlay ? airPlay : local)
            .append(QVariantMap{
                {"id", option.id},
                {"name", option.name},
                {"subtitle", option.subtitle},
                {"label", option.name + ", " + option.subtitle},
                {"glyph", option.glyph()},
                {"isSelected", isSelected},
                {"isDimmed", !option.isAvailable && !isSelected},
            });
    }
    // Names the system's default output if it is known, and falls back to a general sentence if
    // not.
    const QString system = inputs.systemDefaultName ? directions.othersKeepDefault.arg(*inputs.systemDefaultName)
                                                    : directions.defaultOutputUnchanged;
    return {
        {"airPlay", airPlay},
        {"local", local},
        {"noReceivers", "No receivers found. " + directions.noReceivers},
        {"footnote", "Larkmoor plays here only. " + system},
    };
}

} // namespace larkmoor::PopoverContent
