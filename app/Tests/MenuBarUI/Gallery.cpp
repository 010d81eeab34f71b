// Renders every distinct state of the views to PNG files, in light and dark. QT_SCALE_FACTOR sets the scale.
// Fails on any warning, and when two states that should differ look the same.

#include "MenuBarUI/ActionLog.h"
#include "MenuBarUI/AlertWindow.h"
#include "MenuBarUI/CoverServer.h"
#include "MenuBarUI/LarkmoorIconArtwork.h"
#include "MenuBarUI/LarkmoorMenuBarIcon.h"
#include "MenuBarUI/Offscreen.h"
#include "MenuBarUI/PopoverWindow.h"
#include "MenuBarUI/Samples.h"
#include "MenuBarUI/SettingsWindow.h"
#include "MenuBarUI/User.h"
#include "Platform/Linux/LinuxDirections.h"
#include "Support/Waiting.h"

#include <QCryptographicHash>
#include <QDir>

namespace larkmoor {
namespace {

using Steps = std::function<void(User&)>;

// Holds what the pictures share: the target folder, the log behind the actions, and a digest of
// each image so far. popover() and settings() build a window for one state and pass it to
// window(), which drives and grabs it; save() takes the finished images, including those drawn
// without a window.
class Gallery {
public:
    // Creates missing parent folders too. If that fails, the first sign is the warning from
    // save().
    explicit Gallery(const QString& folder) : folder_(folder) { folder_.mkpath("."); }

    // The callbacks write to log_, so windows that use them must not outlive the gallery.
    PopoverActions actions() { return log_.popover(); }

    void save(const QString& name, Appearance appearance, const QImage& image) {
        const QString file = name + (appearance == Appearance::dark ? "-dark.png" : "-light.png");
        if (!image.save(folder_.filePath(file))) {
            // A warning does not stop the run: the remaining pictures are still written, and
            // main() turns it into a failing exit code at the end.
            qWarning("cannot write %s", qUtf8Printable(folder_.filePath(file)));
        }
        // Hashes the raw pixels, not the PNG file. Light and dark images share one map, so a view
        // that ignores the appearance is reported as well.
        const auto digest =
            QCryptographicHash::hash({image.constBits(), image.sizeInBytes()}, QCryptographicHash::Sha1);
        // On a duplicate, emplace() keeps the older entry, so the warning names the first file
        // that had this look.
        if (const auto [first, isNew] = seen_.emplace(digest, file); !isNew) {
            qWarning("%s looks the same as %s", qUtf8Printable(file), qUtf8Printable(first->second));
        }
    }

    // Opens the window, brings it into the wanted state with the steps, and then grabs it in both
    // appearances. The steps run once, so the state they reach has to survive the change of
    // appearance.
    void window(const QString& name, HostWindow& window, const Steps& steps = {}) {
        User user(window);
        user.open();
        if (steps) {
            steps(user);
        }
        if (user.sees("indeterminateBar")) {
            // Holds the sweep where it can be seen.
            QQuickItem& bar = user.item("indeterminateBar");
            // The animation is paused before the position is set, or its next tick would overwrite
            // the 0.25 and the pictures would differ from run to run.
            bar.findChild<QObject*>("sweep")->setProperty("paused", true);
            bar.setProperty("sweep", 0.25);
        }
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            window.setAppearance(appearance);
            // Lets the change of appearance take effect before the window is grabbed.
            settle();
            save(name, appearance, window.grabWindow());
        }
    }

    // The window lives for this call alone, so states do not leak from one picture into the next.
    void popover(const QString& name, const PopoverInputs& inputs, const Steps& steps = {}) {
        PopoverWindow popover(actions(), linuxDirections(), PopoverWindow::Style::window);
        popover.setInputs(inputs);
        window(name, popover, steps);
    }

    // The name gets a prefix here, so a settings picture cannot overwrite a popover picture of the
    // same name.
    void settings(const QString& name, SettingsTab tab, const SettingsInputs& inputs, const Steps& steps = {}) {
        SettingsWindow settings(log_.settings(), linuxDirections(), tab);
        settings.setInputs(inputs);
        window("settings-" + name, settings, steps);
    }

private:
    QDir folder_;
    ActionLog log_;
    std::map<QByteArray, QString> seen_;
};

Steps clicking(const QStringList& names) {
    // The names are copied into the callback, because it runs after the list passed in is gone.
    return [names](User& user) {
        for (const QString& name : names) {
            user.click(name);
        }
    };
}

const QString longName = "The Receiver at the Far End of the Very Long Upstairs Corridor";

// Works on its own copy, so the caller can go on using the ordinary inputs. At least one receiver
// is required, since the first is renamed.
PopoverInputs overlong(PopoverInputs inputs) {
    inputs.deviceName = "The Computer in the Study at the Top of the Stairs";
    inputs.receivers[0].name = longName;
    inputs.systemDefaultName = "Family 17h/19h HD Audio Controller Analog Stereo";
    // Inputs without a track keep none; just their names grow.
    if (auto& track = inputs.snapshot.track) {
        // The tags, the line break and the accented letters must appear as plain text in the space
        // that a short title has.
        track->title = "<b>Symphony</b> No. 9 in D minor,\nOp. 125: IV. Presto – Allegro assai";
        track->artists = {"<img src='x'>", "Ångström Quartet", "The Lighthouse Choir"};
        // 4271 seconds are 1:11:11, so the time needs an hours part, and with the position at the
        // end both times are that wide.
        track->duration = 4271s;
        inputs.snapshot.position = 4271s;
    }
    return inputs;
}

void showPictures(Gallery& gallery) {
    // These images do not pass through a window, so the scale is applied by hand: at a ratio of 2
    // the 22 pixel mark is drawn at 44.
    const int scale = qRound(qGuiApp->devicePixelRatio());
    // The index is cast to LarkmoorMarkState, so the names have to follow the order of its
    // enumerators.
    const char* const states[] = {"idle", "connecting", "connected", "playing", "issue"};
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QColor ink = appearance == Appearance::dark ? Qt::white : Qt::black;
        for (int state = 0; state < std::ssize(states); ++state) {
            gallery.save(QString("mark-") + states[state], appearance,
                         LarkmoorMenuBarIcon::image(static_cast<LarkmoorMarkState>(state), 22 * scale, ink));
        }
        gallery.save("icon", appearance, LarkmoorIconArtwork::image(appearance, 128 * scale));
    }
    AlertWindow alert("Couldn’t open Spotify", "Install the Spotify app to open it from Larkmoor.");
    gallery.window("alert", alert);
}

void showOnboarding(Gallery& gallery) {
    PopoverInputs inputs = Samples::firstRun();
    gallery.popover("onboarding-welcome", inputs);
    // The click is merely logged and no session arrives, which leaves the view waiting.
    gallery.popover("onboarding-waiting", inputs, clicking({"connectSpotify"}));
    inputs.hasSpotifySession = true;
    gallery.popover("onboarding-connected", inputs);
    // Goes on to the choice of output and picks the kitchen there.
    const Steps choosing = clicking({"chooseOutput", "option:airplay:kitchen"});
    // Choosing calls an action that just logs, so the inputs still have no route. The next step
    // sets the route by hand to get the picture with an output.
    gallery.popover("onboarding-ready-no-output", inputs, choosing);
    inputs.snapshot.route = RouteState::Ready{Samples::kitchen};
    gallery.popover("onboarding-ready", inputs, choosing);
    gallery.popover("onboarding-ready-overlong", overlong(inputs), choosing);
}

void showPlayback(Gallery& gallery) {
    // Declared first so that it outlives the windows below, one of which loads its cover from it.
    const CoverServer covers;
    PopoverInputs inputs = Samples::playing();
    gallery.popover("main-overlong", overlong(inputs));
    // Titles written from right to left, long enough to be cut, show which end is dropped and
    // where the ellipsis goes.
    for (const auto& [name, title] : {std::pair{"arabic", "أغنية طويلة جدا عن الطيور والبحر والليل والنجوم"},
                                      std::pair{"hebrew", "שיר ארוך מאוד על ציפורים ועל הים ועל הלילה"}}) {
        PopoverInputs cut = inputs;
        cut.snapshot.track->title = title;
        gallery.popover(QString("main-overlong-") + name, cut);
    }
    inputs.snapshot.absentMembers = {.missing = {"Right"}};
    gallery.popover("main-member-missing", inputs);
    // Two different kinds of absence in one group: members that are missing and one that was left
    // out.
    inputs.snapshot.absentMembers = {.missing = {"Left", "Right"}, .leftOut = {"Room 9"}};
    gallery.popover("main-members-absent", inputs);
    inputs.snapshot.absentMembers = {};
    // Built here because popover() uses the window style, while this picture needs the panel
    // style.
    PopoverWindow panel(gallery.actions(), linuxDirections(), PopoverWindow::Style::panel);
    panel.setInputs(inputs);
    gallery.window("main-panel-tooltip", panel, [](User& user) {
        user.moveTo("artwork");
        // The tooltip does not appear at once, so the step waits for it; a warning tells of a
        // picture taken without it.
        if (!waitUntil([&] { return user.sees("toolTip"); })) {
            qWarning("the tooltip did not appear");
        }
    });
    // This window lives until the function returns, so it is closed before the next ones open.
    panel.close();
    gallery.popover("main-menu", inputs, [](User& user) {
        user.click("more");
        user.moveTo("menuItem:settings");
    });
    inputs.snapshot.track->artworkURL = covers.url();
    gallery.popover("main-playing", inputs, [](User& user) {
        QQuickItem& cover = user.item("cover");
        // Waits until the cover is fully revealed; a grab during the fade would give a different
        // picture each time.
        if (!waitUntil([&] { return cover.property("reveal") == 1.0; })) {
            qWarning("the cover did not load");
        }
    });

    // Starts again from the sample, which drops the cover address and the earlier changes.
    inputs = Samples::playing();
    inputs.snapshot.transport = TransportState::paused;
    inputs.snapshot.route = RouteState::Ready{Samples::dac};
    inputs.snapshot.position = 71s;
    inputs.snapshot.volume = 0;
    // Four tabs carry the keyboard focus into the controls so that its mark shows. The volume is 0
    // here and 1 in the next picture, the two ends of the slider.
    gallery.popover("main-paused-focus", inputs, [](User& user) { user.type("\t\t\t\t"); });
    inputs.snapshot.route = RouteState::Standby{Samples::kitchen};
    inputs.snapshot.volume = 1;
    gallery.popover("main-standby", inputs);
    // The first value is the output being left and the second is the target, so the two pictures
    // show the switch in both directions.
    inputs.snapshot.route = RouteState::Switching{Samples::dac, Samples::kitchen};
    gallery.popover("main-switching-airplay", inputs);
    inputs.snapshot.route = RouteState::Switching{Samples::kitchen, Samples::dac};
    gallery.popover("main-switching-local", inputs);

    // Replaces the whole snapshot, so the track, the route and the volume set above are gone.
    inputs.snapshot = {.connection = ConnectionState::Ready{}};
    gallery.popover("main-idle", inputs);
    inputs.snapshot.route = RouteState::Ready{Samples::kitchen};
    gallery.popover("main-idle-overlong", overlong(inputs));
    inputs.snapshot.connection = ConnectionState::SignedOut{};
    inputs.hasSpotifySession = false;
    gallery.popover("main-signed-out", inputs);
    // The session is restored, so the two failures below are shown for a user who has signed in.
    inputs.hasSpotifySession = true;
    inputs.snapshot.connection = ConnectionState::Failed{CorvaneError::AuthenticationFailed{}};
    gallery.popover("main-credentials-refused", inputs);
    inputs.snapshot.connection = ConnectionState::Failed{CorvaneError::HelperRestartBudgetExhausted{5}};
    gallery.popover("main-engine-gave-up", inputs);
}

void showWarnings(Gallery& gallery) {
    using enum RouteUnavailableReason;
    // The need for pairing is not in this list; showPairing() draws it as the invitation.
    const std::pair<QString, RouteUnavailableReason> reasons[] = {
        {"disappeared", deviceDisappeared},      {"renderer", rendererFailed},
        {"no-selection", noSelection},           {"unreachable", airPlayUnreachable},
        {"clock", airPlayClockPortsBusy},        {"network", localNetworkDenied},
        {"restricted", airPlayAccessRestricted}, {"privilege", airPlayClockPortsDenied},
        {"other-port", airPlayOtherPort},        {"refused", airPlayRefusedToStart}};
    for (const auto& [name, reason] : reasons) {
        gallery.popover("warning-" + name, Samples::unavailable(reason));
    }
    PopoverInputs inputs = Samples::unavailable(airPlayUnreachable);
    // Attempt 2 of 5. The recovery stays set for the pictures that follow, and the later one
    // changes its phase through the pointer.
    inputs.snapshot.recovery = RouteRecovery{Samples::kitchen, 2, 5};
    gallery.popover("warning-recovering", inputs);
    inputs.snapshot.absentMembers.missing = {"Right"};
    gallery.popover("warning-member-lost", inputs);
    // The missing member is taken away again so that the next picture differs in the recovery
    // alone.
    inputs.snapshot.absentMembers = {};
    inputs.snapshot.recovery->phase = RouteRecovery::Phase::gaveUp;
    gallery.popover("warning-gave-up", inputs);
    // The route and the connection have both failed here, so the picture shows how the popover
    // deals with two troubles at once.
    inputs.snapshot.route = RouteState::Failed{Samples::dac, AudioRouteError::RendererFailed{}};
    inputs.snapshot.connection = ConnectionState::Failed{CorvaneError::HelperRestartBudgetExhausted{5}};
    gallery.popover("warning-failed", inputs);
}

void showPairing(Gallery& gallery) {
    using Phase = AirPlayPairing::Phase;
    gallery.popover("pairing-invitation", Samples::unavailable(RouteUnavailableReason::airPlayPairingRequired));
    gallery.popover("pairing-requesting", Samples::pairing(Phase::RequestingCode{}));
    gallery.popover("pairing-requesting-again", Samples::pairing(Phase::RequestingCode{}, true));
    gallery.popover("pairing-awaiting", Samples::pairing(Phase::AwaitingCode{}), [](User& user) { user.type("4071"); });
    gallery.popover("pairing-awaiting-again", Samples::pairing(Phase::AwaitingCode{}, true));
    // This state takes two sets of inputs in one window: the code is typed while the view waits
    // for it, and then the phase changes. A window opened in the verifying phase would have no
    // typed digits to show.
    PopoverWindow verifying(gallery.actions(), linuxDirections(), PopoverWindow::Style::window);
    verifying.setInputs(Samples::pairing(Phase::AwaitingCode{}));
    gallery.window("pairing-verifying", verifying, [&](User& user) {
        user.type("4071");
        verifying.setInputs(Samples::pairing(Phase::Verifying{}));
    });
    // The index is cast to AirPlayPairingFailure, so these names must keep the order of its
    // enumerators, and a new enumerator needs a name here to be drawn.
    const char* const failures[] = {"wrong-code", "busy", "too-many", "refused", "expired", "unreachable", "keyring"};
    for (int failure = 0; failure < std::ssize(failures); ++failure) {
        gallery.popover(QString("pairing-failed-") + failures[failure],
                        Samples::pairing(Phase::Failed{static_cast<AirPlayPairingFailure>(failure)}));
    }
}

void showPicker(Gallery& gallery) {
    // Neither receivers nor outputs are given, so this is the list with nothing found.
    gallery.popover("picker-empty", {.hasSpotifySession = true}, clicking({"output"}));
    gallery.popover("picker-full", Samples::playing(), [](User& user) {
        user.click("output");
        user.moveTo("option:local:dac");
    });
    PopoverInputs inputs = overlong(Samples::playing());
    for (const auto transport :
         {AudioTransport::bluetooth, AudioTransport::hdmi, AudioTransport::displayPort, AudioTransport::other}) {
        // The number is the length of the list before the new entry, so it grows each time and the
        // value used as both identifier and name stays unique.
        const QString name = QString("Output %1").arg(inputs.outputs.size());
        inputs.outputs.push_back({name, name, transport, 2});
    }
    gallery.popover("picker-scrolling", inputs, clicking({"output"}));
    gallery.popover("picker-scrolled", inputs, [](User& user) {
        user.click("output");
        // If the key had no effect, the picture would match the one before and save() would warn.
        user.key(Qt::Key_Up);
    });
    PopoverInputs marked = Samples::playing();
    // Three accents stacked above one letter, and in the next name three dots below one, reach
    // beyond the normal line height and may run into neighbouring rows.
    marked.outputs[0].name = "Ze\u0301\u0301\u0301bra";
    marked.outputs[1].name = "Ze\u0323\u0323\u0323bra";
    gallery.popover("picker-stacked-marks", marked, clicking({"output"}));
}

void showSettings(Gallery& gallery) {
    SettingsInputs inputs = Samples::settings();
    gallery.settings("general", SettingsTab::general, inputs);
    gallery.settings("output", SettingsTab::output, inputs);
    gallery.settings("output-menu", SettingsTab::output, inputs, clicking({"preferredOutput"}));
    gallery.settings("spotify", SettingsTab::spotify, inputs);
    gallery.settings("advanced", SettingsTab::advanced, inputs);
    gallery.settings("about", SettingsTab::about, inputs, [](User& user) { user.moveTo("support"); });
    // Changes a copy, because the states further down still need a feed.
    SettingsInputs withoutFeed = inputs;
    withoutFeed.updates.hasFeed = false;
    gallery.settings("general-no-feed", SettingsTab::general, withoutFeed);
    gallery.settings("about-no-feed", SettingsTab::about, withoutFeed);

    // Fields that are not named here fall back to their defaults instead of keeping the sample's
    // values.
    inputs.settings = {.launchAtLogin = true,
                       .verboseDiagnostics = true,
                       .volumeKeyShortcut = VolumeKeyShortcutState::needsPermission,
                       .preferredOutputName = longName,
                       .accountSummary = "Not signed in"};
    inputs.updates.phase = UpdatePhase::Unreachable{};
    // No current output, many receivers and several events: long lists for the menu and the
    // advanced tab to cope with.
    inputs.currentRoute = {};
    inputs.receivers = Samples::rooms(14);
    inputs.diagnostics.events = Samples::events(8);
    // Row 4 is the route row, found by position, so the order of the sample rows matters. The long
    // name tests how the value wraps or is cut.
    inputs.diagnostics.rows[4] = {"route", longName + " · unavailable · retry 2/5", false, true};
    gallery.settings("general-waiting", SettingsTab::general, inputs, clicking({"deviceName"}));
    gallery.settings("output-menu-scrolling", SettingsTab::output, inputs, clicking({"preferredOutput"}));
    gallery.settings("spotify-signed-out", SettingsTab::spotify, inputs);
    gallery.settings("advanced-events", SettingsTab::advanced, inputs);

    inputs.settings.volumeKeyShortcut = VolumeKeyShortcutState::unavailable;
    // Replaces the update state as a whole with a fixed version and date, and offers a newer
    // version.
    inputs.updates = {"1.4", QDateTime({2026, 3, 14}, {12, 0}), true, UpdatePhase::Available{"1.5"}};
    gallery.settings("general-unavailable", SettingsTab::general, inputs);
    inputs.settings.volumeKeyShortcut = VolumeKeyShortcutState::armed;
    inputs.updates.phase = UpdatePhase::Checking{};
    gallery.settings("general-menu", SettingsTab::general, inputs, clicking({"volumeKeyModifier"}));
}

void showNotices(Gallery& gallery) {
    // Full-length messages with long paths, since such paths have few places where a line may
    // break.
    const QString unreadable =
        "Larkmoor couldn't read its settings (it is damaged), so it started from the defaults. What was there is kept "
        "at /home/robin/.config/dev.larkmoor.bridge/settings.json.damaged.";
    const QString unsaved = "Larkmoor couldn't save the settings (No space left on device). Changes last until "
                            "Larkmoor quits; /home/robin/.config/dev.larkmoor.bridge/settings.json still holds the "
                            "settings saved before.";
    const QString refused = "Could not prepare /home/robin/.local/share/dev.larkmoor.bridge/credentials to keep the "
                            "Spotify sign-in: Not a directory.";
    PopoverInputs inputs = Samples::firstRun();
    inputs.notices = {unreadable};
    gallery.popover("onboarding-welcome-notice", inputs);
    // Built anew instead of changed, so nothing of the first run remains. Two notices have to
    // share the popover here.
    inputs = {.deviceName = "Larkmoor", .needsOnboarding = false, .notices = {unsaved, refused}};
    gallery.popover("main-signed-out-notices", inputs);
    inputs = Samples::playing();
    inputs.notices = {unsaved};
    gallery.popover("main-playing-notice", inputs);
    SettingsInputs settings = Samples::settings();
    settings.notices = {unreadable, unsaved};
    gallery.settings("general-notices", SettingsTab::general, settings);
    gallery.settings("advanced-notices", SettingsTab::advanced, settings);
}

} // namespace
} // namespace larkmoor

int main(int argc, char** argv) {
    using namespace larkmoor;
    // Comes before the gallery because the windows and images need a running application object,
    // and it must outlive them.
    const Offscreen application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: view-gallery <folder>\n", stderr);
        // Wrong usage has its own exit code, apart from 1 for a run that gave warnings.
        return 2;
    }
    Gallery gallery(QString::fromLocal8Bit(argv[1]));
    // The order decides which of two equal pictures counts as the first and which one is reported.
    for (const auto show : {showPictures, showOnboarding, showPlayback, showWarnings, showPairing, showPicker,
                            showSettings, showNotices}) {
        show(gallery);
    }
    // Checked after the last picture, so one run reports all the troubles it met rather than
    // stopping at the first.
    return Offscreen::takeWarnings().isEmpty() ? 0 : 1;
}
