/*
 * Lets a test drive the coordinator from both sides: calls go in directly, and engine events go
 * through report(), which settles so that the effects can be checked on the next line. Commands to
 * the engine collect in a list that commands() empties, and audio arrives as bytes over a socket
 * in a temporary folder. The two play helpers bring a test to a playing state and clear that list,
 * so later assertions see only what the test itself caused.
 */
#pragma once

#include "Credentials/FileCredentialStore.h"
#include "Platform/Linux/SettingsFile.h"
#include "ScriptedServices.h"
#include "Settings/UserDefaultsSettingsStore.h"
#include "Support/DrivenClock.h"
#include "Support/LogCapture.h"
#include "Support/ScriptedHardware.h"
#include "Support/ScriptedPeer.h"
#include "Support/Waiting.h"

#include <QTemporaryDir>

namespace larkmoor {

using Event = CorvaneEvent;
using Reason = RouteUnavailableReason;
using testing::ElementsAre;
using testing::IsEmpty;

inline const AirPlayReceiver kitchen{.serviceName = "kitchen", .name = "Kitchen"};
inline const AirPlayReceiver study{.serviceName = "study", .name = "Study"};

/// The coordinator with its real audio chain, stores and audio socket, a scripted engine and a driven clock.
struct CoordinatorTest : testing::Test {
    CoordinatorTest() {
        // Must be the same path that feed is given below, or the two ends would not meet.
        engine.audioSocketPath = folder.filePath("audio.sock");
        browser.list.send({kitchen, study});
    }

    void start() {
        // A failed ASSERT leaves only this helper, so a caller such as playOnDesk() still goes on
        // to its next line.
        ASSERT_TRUE(await(coordinator.start(true)));
        feed.accept();
        report(Event::Registered{true});
    }

    void report(const Event& event) {
        engine.events.send(event);
        settle();
    }
    void become(TransportState transport) { report(Event::Became{transport}); }
    void confirm(const AirPlayReceiver& receiver) { report(Event::OutputActive{true, receiver.name}); }
    void confirmLocal() { report(Event::OutputActive{}); }
    void refuse(const AirPlayReceiver& receiver, Reason cause) {
        report(Event::OutputLost{receiver.name, cause, "no"});
    }

    /// What the engine has been told since the last call.
    QStringList commands() {
        // Settling first lets commands still on their way reach the list before it is taken and
        // emptied.
        settle();
        return std::exchange(engine.commands, {});
    }

    void playOnDesk() {
        start();
        await(coordinator.selectRoute(desk));
        confirmLocal();
        become(TransportState::playing);
        ASSERT_TRUE(isSounding);
        commands();
    }

    void playInKitchen() {
        start();
        // Not awaited, since the receiver's confirmation is sent by this same function on the next
        // line.
        coordinator.selectRoute(kitchen);
        confirm(kitchen);
        become(TransportState::playing);
        ASSERT_EQ(route(), RouteState::Ready{kitchen});
        commands();
    }

    /// One frame, or without one a discontinuity.
    void sendAudio(bool withFrame) {
        // Twelve fixed bytes, the flag and zeros: 28 bytes with a frame and 24 without, the frame
        // being the extra four.
        feed.write(QByteArray::fromHex("415246410100000244ac0000") + char(withFrame) +
                   QByteArray(withFrame ? 15 : 11, 0));
    }

    [[nodiscard]] bool buffersAudio() {
        // Measured against the count before sending, so it also works when audio is already
        // buffered.
        const auto before = coordinator.diagnostics().bufferedFrames;
        sendAudio(true);
        return waitUntil([&] { return coordinator.diagnostics().bufferedFrames > before; });
    }

    const PlaybackSnapshot& snapshot() {
        settle();
        return coordinator.currentSnapshot();
    }
    RouteState route() { return snapshot().route; }

    LogCapture log;
    // Declared before the settings file, credentials and feed, which take paths in it, and so
    // removed after they are gone.
    QTemporaryDir folder;
    DrivenClock clock;
    SettingsFile settingsFile{folder.filePath("settings.json")};
    UserDefaultsSettingsStore settings{settingsFile};
    FileCredentialStore credentials{folder.filePath("credentials"), [](const QString&) { return true; }};
    CoreAudioDeviceProvider provider{std::make_unique<ScriptedHardware>()};
    // The provider owns the hardware; the cast holds because the line above made it a
    // ScriptedHardware.
    ScriptedHardware& hardware = static_cast<ScriptedHardware&>(provider.hardware());
    ScriptedPeer feed{folder.filePath("audio.sock")};
    EngineScript engine;
    ScriptedBrowser browser;
    ScriptedSystem system;
    ScriptedKeys keys;
    std::atomic<bool> isSounding = false;
    // Declared last, so it is built after everything it is given and destroyed before it.
    AppCoordinator coordinator{
        {clock, settings, credentials, provider, browser, system, system, keys,
         [this](const QString&, const AudioStreamFormat&, float, const AudioOutput::Listener& listener) {
             // Reported before the factory returns, so a test need not wait for a device to open.
             listener(AudioOutput::Event::opened);
             return std::make_unique<StalledOutput>(isSounding);
         },
         [this](const QString&, const QString&, bool) -> EngineFactory::result_type {
             // Looked at whenever an engine is made, so a test can set isMissing before start() to
             // get the startup error.
             if (engine.isMissing) {
                 return std::unexpected(StartupError::HelperNotFound{});
             }
             return std::make_unique<ScriptedEngine>(engine);
         }},
        {}};
};

} // namespace larkmoor
