/*
 * Turns one set of readings into the labelled rows of the diagnostics view. For each subject a
 * small function picks the text and a mark, and `row` translates the mark into the two flags that
 * a row carries. The functions keep no state and read nothing but their arguments, so equal
 * readings give equal rows, and `diagnosticsRows` alone decides their order.
 */
#include "LarkmoorApp/DiagnosticsRows.h"

namespace larkmoor {
namespace {

enum class Mark { none, healthy, problem };

struct Status {
    QString value;
    // Left out where a text is neither good nor bad news, as in `{"idle"}`, which gives an
    // unmarked row.
    Mark mark = Mark::none;
};

Status audioEngine(const AudioPipelineDiagnostics& pipeline) {
    // Checked first, so a failed renderer is reported even while a format is still set.
    if (pipeline.rendererFailed) {
        return {"failed", Mark::problem};
    }
    // A rate of zero counts as idle too, which keeps it out of the division below.
    if (!pipeline.format || pipeline.format->sampleRate <= 0) {
        return {"idle"};
    }
    // Frames divided by frames per second give seconds: 4410 frames at 44100 Hz are 0.1 s, shown
    // as 100 ms.
    const double milliseconds = static_cast<double>(pipeline.bufferedFrames) / pipeline.format->sampleRate * 1000;
    return {QString::asprintf("running · %.0f ms buffered", milliseconds), Mark::healthy};
}

Status engine(const ConnectionState& connection, const SystemCauses& causes) {
    using State = ConnectionState;
    return connection.match(
        [](State::SignedOut) { return Status{"stopped"}; },
        [](State::Authenticating) { return Status{"authenticating"}; },
        [](State::Ready) { return Status{"ready", Mark::healthy}; },
        [](State::Active) { return Status{"connected", Mark::healthy}; },
        [](State::Reconnecting state) {
            return Status{QString("reconnecting (%1)").arg(state.attempt), Mark::problem};
        },
        [&](const State::Failed& failed) { return Status{failed.error.description(causes), Mark::problem}; });
}

Status stream(const std::optional<AudioStreamFormat>& format) {
    if (!format) {
        return {"no format announced"};
    }
    const bool isInteger = format->sampleFormat == AudioStreamFormat::SampleFormat::int16Interleaved;
    // At 44100 Hz with two channels of 16-bit samples this reads "pcm s16le · 44.1 kHz · 2 ch".
    return {QString::asprintf("pcm %s · %.1f kHz · %d ch", isInteger ? "s16le" : "f32le", format->sampleRate / 1000,
                              format->channelCount)};
}

QString recoverySuffix(const std::optional<RouteRecovery>& recovery) {
    if (!recovery) {
        return {};
    }
    // The second of five attempts reads "retry 2/5". Once trying has ended, only the number of
    // attempts made is given, as in "gave up after 5".
    return recovery->isTrying() ? QString(" · retry %1/%2").arg(recovery->attempt).arg(recovery->maxAttempts)
                                : QString(" · gave up after %1").arg(recovery->attempt);
}

QString pairingSuffix(const std::optional<AirPlayPairing>& pairing) {
    using Phase = AirPlayPairing::Phase;
    if (!pairing) {
        return {};
    }
    return pairing->phase.match([](const Phase::RequestingCode&) { return " · asking for a code"; },
                                [](const Phase::AwaitingCode&) { return " · code on screen"; },
                                [](const Phase::Verifying&) { return " · checking the code"; },
                                [](const Phase::Failed&) { return " · pairing stopped"; });
}

// The route's name appears in each state but `Idle`. The recovery suffix is added only to the two
// states that are marked as a problem, and is empty when no recovery is under way or on record.
Status route(const PlaybackSnapshot& snapshot, const SystemCauses& causes) {
    using State = RouteState;
    const QString name = snapshot.route.route().displayName();
    const QString recovery = recoverySuffix(snapshot.recovery);
    return snapshot.route.match(
        [&](const State::Ready& ready) {
            return Status{(ready.route.isNetworkOutput() ? "airplay · " : "local · ") + name, Mark::healthy};
        },
        [&](const State::Switching&) { return Status{"switching → " + name}; },
        [&](const State::Standby&) { return Status{"airplay · " + name + " · standby", Mark::healthy}; },
        [&](const State::Unavailable&) {
            // The one state that also tells how far a pairing has come, since an output may be
            // unavailable because it waits for a code.
            return Status{name + " · unavailable" + recovery + pairingSuffix(snapshot.pairing), Mark::problem};
        },
        [&](const State::Failed& failed) {
            return Status{name + " · " + failed.error.description(causes) + recovery, Mark::problem};
        },
        [](State::Idle) { return Status{"none selected"}; });
}

Status buffer(const AudioPipelineDiagnostics& pipeline) {
    // A single underrun or overrun marks the row as a problem. With both at zero it stays
    // unmarked, not healthy.
    return {QString("%1 underruns · %2 overruns").arg(pipeline.underrunCount).arg(pipeline.overrunCount),
            pipeline.underrunCount > 0 || pipeline.overrunCount > 0 ? Mark::problem : Mark::none};
}

// Discarded frames are normal while a network output is chosen, but a problem with a local output
// or none. Without discarding the row is healthy however many stalls were counted.
Status pacing(const AudioPipelineDiagnostics& pipeline, const OutputRoute& output) {
    if (!pipeline.isDiscarding) {
        return {QString("buffering · %1 stalls").arg(pipeline.producerStallCount), Mark::healthy};
    }
    if (output.isNetworkOutput()) {
        return {QString("discarding to AirPlay · %1 frames").arg(pipeline.discardedFrames), Mark::healthy};
    }
    return {QString("discarding with no network output · %1 frames").arg(pipeline.discardedFrames), Mark::problem};
}

Status reliability(const RouteReliability& counts) {
    if (counts.isQuiet()) {
        return {"no losses", Mark::healthy};
    }
    // Leaves out a count of zero, so 3 recovered, 0 abandoned and 1 sleep read "3 recovered · 1
    // sleeps". The recovered count is shown even when it is zero.
    const auto ifAny = [](int count, const char* what) {
        return count > 0 ? QString::asprintf(" · %d %s", count, what) : QString();
    };
    return {QString("%1 recovered").arg(counts.recovered) + ifAny(counts.abandoned, "abandoned") +
                ifAny(counts.sleeps, "sleeps") + ifAny(counts.standbys, "standbys"),
            counts.abandoned > 0 ? Mark::problem : Mark::none};
}

Status volumeKeys(VolumeKeyShortcutState state, const QString& symbols, const VolumeKeyActivity& activity) {
    // Has no default, so a compiler can warn when a new state is not handled. Only `armed` goes on
    // to the key activity below.
    switch (state) {
    case VolumeKeyShortcutState::off: return {"off"};
    case VolumeKeyShortcutState::needsPermission: return {symbols + " · needs Accessibility", Mark::problem};
    case VolumeKeyShortcutState::unavailable: return {symbols + " · unavailable", Mark::problem};
    case VolumeKeyShortcutState::armed: break;
    }
    if (activity.isQuiet()) {
        return {symbols + " · armed · no press seen"};
    }
    // With 5 presses seen and none claimed this reads "0/5 claimed" and is a problem, as the
    // shortcut is armed but takes no press. One claimed press is enough for healthy.
    return {symbols + QString(" · %1/%2 claimed").arg(activity.claimed).arg(activity.seen) +
                (activity.lastPress ? " · last " + *activity.lastPress : QString()),
            activity.claimed > 0 ? Mark::healthy : Mark::problem};
}

DiagnosticsSnapshot::Row row(const QString& label, const Status& status) {
    // A status has a single mark, so the two flags are never both set, and `none` sets neither.
    return {label, status.value, status.mark == Mark::healthy, status.mark == Mark::problem};
}

} // namespace

std::vector<DiagnosticsSnapshot::Row> diagnosticsRows(const DiagnosticsReadings& readings) {
    const PlaybackSnapshot& snapshot = readings.snapshot;
    const AudioPipelineDiagnostics& pipeline = readings.pipeline;
    // The stream row prefers the pipeline's own format and falls back on the one in the snapshot,
    // so a format can be shown there while the audio engine's row still says idle.
    return {
        row("version", {readings.version}),
        row("audio engine", audioEngine(pipeline)),
        row("corvane", engine(snapshot.connection, readings.causes)),
        row("stream", stream(pipeline.format ? pipeline.format : snapshot.audioFormat)),
        row("route", route(snapshot, readings.causes)),
        row("buffer", buffer(pipeline)),
        row("pacing", pacing(pipeline, snapshot.route.route())),
        row("reliability", reliability(readings.reliability)),
        row("volume keys", volumeKeys(readings.shortcut, readings.modifierSymbols, readings.keyActivity)),
    };
}

} // namespace larkmoor
