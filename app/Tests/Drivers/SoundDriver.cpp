/*
 * Plays files through the real PulseAudio output under a test's control. A feeder thread pushes
 * PCM into the renderer, which shares a ring buffer with this program, while the route manager
 * picks the device and reports route and device changes as printed lines. Commands run on the main
 * thread, so a feed can go on while others select, pause or flush.
 */
#include "AudioPipeline/NativeAudioRenderer.h"
#include "Drivers/Driver.h"
#include "Platform/Linux/PulseAudio/PulseAudioHardware.h"
#include "Platform/Linux/PulseAudio/PulseAudioOutput.h"
#include "Routing/OutputRouteManager.h"

#include <QFile>

using namespace larkmoor;

namespace {

// A state without a device gives an empty uid, so its text starts with the space.
QString describe(const RouteState& state) {
    const QString uid = state.route().deviceUID().value_or("");
    if (const auto* unavailable = state.as<RouteState::Unavailable>()) {
        // Any reason other than a vanished device is printed as broken.
        return uid + (unavailable->reason == RouteUnavailableReason::deviceDisappeared ? " gone" : " broken");
    }
    return uid + (state.isPlayable() ? " ready" : " not ready");
}

QString describe(const std::vector<LocalAudioDevice>& devices) {
    QStringList entries;
    for (const LocalAudioDevice& device : devices) {
        // Tags each device whose transport is not third-party virtual.
        entries.append(device.uid + "=" + device.name + (isThirdPartyVirtual(device.transport) ? "" : " (real)"));
    }
    return "[" + entries.join(", ") + "]";
}

} // namespace

int main(int argc, char** argv) {
    Driver driver(argc, argv);
    // Room for 88,200 frames of 4 bytes, which is two seconds at 44,100 frames a second.
    PCMRingBuffer ring(88'200, 4);
    NativeAudioRenderer renderer(ring, AudioStreamFormat::castoraDefault, 4'410, openPulseAudioOutput,
                                 Scheduler::system());
    CoreAudioDeviceProvider provider(makePulseAudioHardware());
    OutputRouteManager manager(provider, renderer, Scheduler::system());
    const Subscription states =
        manager.stateUpdates().subscribe([](const RouteState& state) { Driver::say("route " + describe(state)); });
    const Subscription devices =
        manager.availableDevices().subscribe([](const auto& list) { Driver::say("devices " + describe(list)); });

    // Declared after the renderer and the manager, so the thread is joined before they are
    // destroyed.
    std::jthread feeder;
    // "PATH [FRAMES MS]": all at once, or FRAMES at a time every MS milliseconds, as a slow engine's packets come.
    const auto feed = [&](const QString& argument) {
        const QStringList words = argument.split(' ');
        QFile file(words[0]);
        file.open(QFile::ReadOnly);
        const std::string pcm = file.readAll().toStdString();
        // "a.pcm 441 10" gives pieces of 441 * 4 = 1,764 bytes; with a path alone the whole file
        // is one piece.
        const std::size_t piece = words.size() > 2 ? words[1].toULong() * ring.bytesPerFrame() : pcm.size();
        const std::chrono::milliseconds interval(words.size() > 2 ? words[2].toInt() : 0);
        // Assigning joins the previous feeder first, so a second feed holds up the event loop
        // until the first has sent all its audio. The thread owns a copy of the PCM, as the locals
        // here end with the command.
        feeder = std::jthread([&renderer, pcm, piece, interval] {
            const auto bytes = std::as_bytes(std::span(pcm));
            for (std::size_t start = 0; start < bytes.size(); start += piece) {
                renderer.ingest(bytes.subspan(start, std::min(piece, bytes.size() - start)));
                std::this_thread::sleep_for(interval);
            }
        });
    };
    const auto verify = [&](const QString&) {
        const auto verdict = manager.verifyActiveRouting();
        // The uid is read only from an exclusive verdict; no verdict at all also counts as not
        // exclusive.
        Driver::say(verdict && verdict->isExclusive ? "only on " + verdict->actualUIDs.front() : "not exclusive");
    };
    const auto defaultOutput = [&](const QString&) {
        // Without a system default a blank device stands in, so the line still appears.
        Driver::say("default " + manager.currentSystemDefaultForDisplayOnly().value_or(LocalAudioDevice()).uid);
    };
    const int status = driver.run({
        {"select", [&](const QString& uid) { manager.select(LocalAudioDevice{.uid = uid}); }},
        // As choosing a receiver does it: the device is let go.
        {"release",
         [&](const QString&) {
             renderer.deactivate();
             manager.reset();
         }},
        {"feed", feed},
        {"play", [&](const QString&) { Driver::say(renderer.play() ? "playing" : "cannot play"); }},
        {"pause", [&](const QString&) { renderer.pause(); }},
        // As the audio channel does it: from another thread, here with the event loop held up meanwhile.
        {"flush", [&](const QString&) { std::jthread([&] { renderer.flush(); }).join(); }},
        {"volume", [&](const QString& fraction) { renderer.setVolume(fraction.toFloat()); }},
        {"float",
         [&](const QString&) {
             renderer.adopt({AudioStreamFormat::SampleFormat::float32Interleaved, 44'100, 2}).value();
         }},
        {"verify", verify},
        {"default", defaultOutput},
        {"diagnostics",
         [&](const QString&) {
             const auto counts = renderer.diagnostics();
             Driver::say(QString("enqueued %1 underruns %2").arg(counts.framesEnqueued).arg(counts.underrunCount));
         }},
    });
    // Releases a write that is still waiting for room in the ring; otherwise joining the feeder on
    // the way out could wait forever, as nothing may be reading any more.
    ring.shutdown();
    return status;
}
