/*
 * Drives a PopoverWindow the way a person would and checks what it shows and what it asks for. A
 * test feeds state in through show(), acts through the simulated user, and reads the requested
 * actions as text from the log, where take() also starts a fresh record. The log carries nothing
 * out, so a click on pause or a seek leaves the inputs as they were; a test must pass in the state
 * that would follow. That is why positions and routes stay put after an action until the next
 * show().
 */
#include "MenuBarUI/PopoverWindow.h"

#include "MenuBarUI/ActionLog.h"
#include "MenuBarUI/CoverServer.h"
#include "MenuBarUI/Samples.h"
#include "MenuBarUI/User.h"
#include "Platform/Linux/LinuxDirections.h"
#include "Support/Waiting.h"

#include <QAccessible>
#include <QTemporaryFile>

namespace larkmoor {

namespace {

using Phase = AirPlayPairing::Phase;

class Popover : public testing::Test {
protected:
    // The inputs go in before the popover opens, so it opens on the playing sample.
    void SetUp() override {
        window.setInputs(inputs);
        user.open();
    }

    // Keeps the shown state in the fixture so that a test can alter one field and show it again.
    // Passing the fixture's own inputs is fine, as the assignment then changes nothing.
    void show(const PopoverInputs& next) {
        inputs = next;
        window.setInputs(inputs);
    }

    // The order matters: the window is built from the log and the user from the window, and
    // destruction runs in reverse.
    ActionLog log;
    PopoverInputs inputs = Samples::playing();
    PopoverWindow window{log.popover(), linuxDirections(), PopoverWindow::Style::panel};
    User user{window};
};

TEST_F(Popover, FirstRunSurvivesACancelledSignIn) {
    show(Samples::firstRun());
    user.click("connectSpotify");
    EXPECT_EQ(user.text("onboardingTitle"), "Waiting for Spotify");
    // Without a session this click must not lead on to the outputs. The sign-in button stays
    // usable while waiting, so someone who cancelled in the browser can start again, hence the
    // second signIn.
    user.click("chooseOutput");
    user.click("connectSpotify");
    EXPECT_EQ(log.take(), "signIn, signIn");

    inputs.hasSpotifySession = true;
    show(inputs);
    EXPECT_FALSE(user.sees("connectSpotify"));
    user.click("chooseOutput");
    user.click("option:local:dac");
    user.click("done");
    user.click("quit");
    EXPECT_EQ(log.take(), "selectRoute Studio DAC, finishOnboarding, quit");
}

TEST_F(Popover, SigningOutRestartsOnboardingAndStoredCredentialsSkipTheWelcome) {
    user.click("output");
    // Onboarding that begins while the popover is open starts at the welcome, even from within the
    // picker. Opening it afresh with the same inputs goes straight to the connected step.
    inputs.needsOnboarding = true;
    show(inputs);
    EXPECT_EQ(user.text("onboardingTitle"), "Welcome to Larkmoor");
    window.hide();
    user.open();
    EXPECT_EQ(user.text("onboardingTitle"), "Spotify connected");
}

TEST_F(Popover, OffersASignInWhenTheCredentialsAreGoneOrCannotBeUsed) {
    using State = ConnectionState;
    struct Case {
        State connection;
        bool hasSession;
        bool offers;
    };
    // A session hides the offer while authenticating, but not once the engine reports signed out
    // or failed authentication. A helper that ran out of restarts brings no offer even without a
    // session.
    const Case cases[] = {
        {State::Authenticating{}, true, false},
        {State::Authenticating{}, false, true},
        // The engine asks for a sign-in when the stored credentials cannot be read.
        {State::SignedOut{}, true, true},
        {State::Failed{CorvaneError::AuthenticationFailed{}}, true, true},
        {State::Failed{CorvaneError::HelperRestartBudgetExhausted{5}}, false, false},
    };
    for (const Case& each : cases) {
        inputs.snapshot.connection = each.connection;
        inputs.hasSpotifySession = each.hasSession;
        show(inputs);
        // Subtracting the array start gives the row number for the failure message, which works
        // because the loop variable is a reference into the array.
        EXPECT_EQ(user.sees("connectSpotify"), each.offers) << &each - cases;
        if (each.offers) {
            user.click("connectSpotify");
            EXPECT_EQ(log.take(), "signIn");
        }
    }
}

TEST_F(Popover, TransportNeedsAUsableOutput) {
    const auto clickAll = [&] {
        for (const char* name : {"previous", "playPause", "next", "progress", "artwork", "track"}) {
            user.click(name);
        }
        return log.take();
    };
    // The click on the progress bar lands in its middle, so it seeks to 120000 ms of the 240 s
    // track.
    EXPECT_EQ(clickAll(), "previous, playPause, next, seek 120000, openSpotify, openSpotify");
    show(Samples::unavailable(RouteUnavailableReason::localNetworkDenied));
    // The transport buttons and the progress bar go dead with the output, while the artwork and
    // the track still open Spotify.
    EXPECT_EQ(clickAll(), "openSpotify, openSpotify");

    user.click("retry");
    user.click("openLocalNetworkSettings");
    user.click("chooseAnotherOutput");
    user.click("option:airplay:kitchen");
    EXPECT_EQ(log.take(), "retryRoute, openLocalNetworkSettings, selectRoute Kitchen");
}

TEST_F(Popover, ADragSeeksOnceOnRelease) {
    user.press("progress", 0.25);
    user.moveTo("progress", 0.75);
    // A new position arrives in the middle of the drag and must not pull the bar from under the
    // pointer: the text keeps showing 0.75 of 240 s, which is 3:00.
    inputs.snapshot.position = 84s;
    show(inputs);
    EXPECT_EQ(user.text("elapsed"), "3:00");
    EXPECT_EQ(log.take(), "");
    // Letting go beyond the end is held to the full 240000 ms. The text then falls back to the 84
    // s from the inputs, since nothing has reported the seek as done.
    user.release("progress", 1.03);
    EXPECT_EQ(log.take(), "seek 240000");
    EXPECT_EQ(user.text("elapsed"), "1:24");
}

TEST_F(Popover, ADragIsDroppedWhenTheOutputIsLost) {
    user.press("progress", 0.75);
    // The output is lost and returns before the button is released. The drag must not come back
    // with it, or the release would seek by surprise.
    show(Samples::unavailable(RouteUnavailableReason::deviceDisappeared));
    show(Samples::playing());
    user.release("progress", 0.75);
    EXPECT_EQ(log.take(), "");
    EXPECT_EQ(user.text("elapsed"), "1:23");
}

TEST_F(Popover, VolumeFollowsEveryMovement) {
    user.press("volume", 0.25);
    user.moveTo("volume", -0.2);
    user.moveTo("volume", 1.1);
    // Releasing where the last movement ended adds no further entry. Values outside the bar are
    // held to 0 and 1.
    user.release("volume", 1.1);
    EXPECT_EQ(log.take(), "setVolume 0.25, setVolume 0.00, setVolume 1.00");
}

TEST_F(Popover, EverythingIsReachableByKeyboard) {
    EXPECT_EQ(user.tabOrder(), "artwork track previous playPause next progress output volume more");
    // Two seconds before the end, a step of 5 s would reach 243 s and is cut to 240 s. The step
    // back starts again from the unchanged 238 s and gives 233 s.
    inputs.snapshot.position = 238s;
    show(inputs);
    user.type("\t\t\t \t\t");
    user.key(Qt::Key_Right);
    user.key(Qt::Key_Left);
    user.type("\t\t");
    user.key(Qt::Key_Left);
    EXPECT_EQ(log.take(), "playPause, seek 240000, seek 233000, setVolume 0.57");

    // One more Tab reaches the menu button and Space opens it. Down and Return then pick quit, and
    // the two shortcuts work without the menu.
    user.type("\t ");
    user.key(Qt::Key_Down);
    user.key(Qt::Key_Return);
    user.key(Qt::Key_Comma, Qt::ControlModifier);
    user.key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(log.take(), "quit, openSettings, quit");
}

TEST_F(Popover, AssistiveToolsCanNamePressAndAdjust) {
    const auto accessible = [&](const char* name) { return QAccessible::queryAccessibleInterface(&user.item(name)); };
    EXPECT_EQ(accessible("output")->text(QAccessible::Name), "Output: Kitchen. Choose an output.");
    EXPECT_EQ(accessible("playPause")->text(QAccessible::Name), "Pause");
    EXPECT_EQ(accessible("progress")->text(QAccessible::Description), "1:23 of 4:00");
    // The values count what the descriptions say.
    EXPECT_EQ(accessible("progress")->valueInterface()->currentValue(), 83);
    EXPECT_EQ(accessible("progress")->valueInterface()->maximumValue(), 240);
    EXPECT_EQ(accessible("volume")->valueInterface()->maximumValue(), 100);
    EXPECT_EQ(accessible("volume")->text(QAccessible::Description),
              accessible("volume")->valueInterface()->currentValue().toString() + " percent");
    accessible("playPause")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // An increase moves by the same 5 s as an arrow key, from 83 s to 88 s.
    accessible("progress")->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(log.take(), "playPause, seek 88000");

    user.click("more");
    user.key(Qt::Key_Up);
    EXPECT_TRUE(accessible("menuItem:quit")->state().focused) << "the highlighted item is the one read out";
}

TEST_F(Popover, EscapeClosesTheMenuBeforeThePopover) {
    int escapes = 0;
    QObject::connect(&window, &HostWindow::escapePressed, [&] { ++escapes; });
    user.click("more");
    // The open menu takes the first Escape for itself. The window may emit escapePressed only for
    // the second, or one key press would close both.
    user.key(Qt::Key_Escape);
    EXPECT_FALSE(user.sees("menuItem:settings"));
    EXPECT_EQ(escapes, 0);
    user.key(Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);

    user.click("more");
    user.click("menuItem:settings");
    user.click("more");
    user.click("playPause");
    EXPECT_EQ(log.take(), "openSettings") << "a click beside the menu only closes it";
}

TEST_F(Popover, ThePickerGrowsThenScrollsToTheFocus) {
    user.click("output");
    EXPECT_FALSE(user.sees("scrollIndicator"));
    user.click("back");
    EXPECT_EQ(log.take(), "");

    user.click("output");
    inputs.receivers = Samples::rooms(12);
    show(inputs);
    EXPECT_EQ(user.item("outputList").height(), 296);
    // Focus starts on the back button, so Up wraps round to the end of the list. Local devices
    // come after the receivers, so the speakers' row has to scroll into view before it can be
    // clicked.
    user.key(Qt::Key_Up);
    user.click("option:local:speakers");
    EXPECT_EQ(log.take(), "selectRoute Built-in Speakers");

    user.click("output");
    user.key(Qt::Key_Down);
    user.key(Qt::Key_Down);
    // The receiver removed is the last one, not the focused one, so rebuilding the rows must leave
    // the focus on Room 2.
    inputs.receivers.pop_back();
    show(inputs);
    user.key(Qt::Key_Return);
    EXPECT_EQ(log.take(), "selectRoute Room 2") << "the focus outlasts a change of the list";

    user.click("output");
    // Empty inputs while the picker is open leave no outputs to choose, and the way back must
    // remain.
    show({});
    EXPECT_EQ(user.tabOrder(), "back");
}

TEST_F(Popover, LeavingThePickerGivesTheFocusBackToWhatOpenedIt) {
    user.click("output");
    // Space presses the back button, which holds the focus when the picker opens. One Down from
    // there reaches Kitchen.
    user.key(Qt::Key_Space);
    EXPECT_EQ(user.focus(), "output") << "back";
    user.key(Qt::Key_Space);
    user.key(Qt::Key_Down);
    user.key(Qt::Key_Space);
    EXPECT_EQ(user.focus(), "output") << "a choice";
    // A card that stands for the route while it changes keeps the focus through the change.
    show(Samples::unavailable(RouteUnavailableReason::deviceDisappeared));
    user.click("chooseAnotherOutput");
    for (int row = 0; row < 3; ++row) {
        user.key(Qt::Key_Down);
    }
    user.key(Qt::Key_Return);
    EXPECT_EQ(user.focus(), "chooseAnotherOutput");
    // The card, and with it the focused button, stays during the switch. Once the route is ready
    // the card goes, and the focus must pass to the output button instead of getting lost.
    inputs.snapshot.route = RouteState::Switching{Samples::kitchen, Samples::speakers};
    show(inputs);
    inputs.snapshot.route = RouteState::Ready{Samples::speakers};
    show(inputs);
    EXPECT_EQ(user.focus(), "output");
    EXPECT_EQ(log.take(), "selectRoute Kitchen, selectRoute Built-in Speakers");
}

TEST_F(Popover, AWrongAndThenARightCode) {
    show(Samples::unavailable(RouteUnavailableReason::airPlayPairingRequired));
    user.click("showCode");
    show(Samples::pairing(Phase::RequestingCode{}));
    EXPECT_FALSE(user.sees("pair"));

    show(Samples::pairing(Phase::AwaitingCode{}));
    // Letters, blanks and the dash are dropped, leaving 123. Neither Return nor the button submits
    // that; the single "pair" in the log comes from showCode.
    user.type("1a2 -3\r");
    user.click("pair");
    EXPECT_EQ(log.take(), "pair") << "three digits are too few";
    user.type("4");
    // Showing the same phase again must keep the digits typed so far. The next five bring the
    // total to nine, and the field stops at eight, so the 9 is dropped.
    show(inputs);
    user.type("56789\r");
    EXPECT_EQ(log.take(), "submitPairingCode 12345678");

    show(Samples::pairing(Phase::Verifying{}));
    // While the code is being verified the field ignores both keys, so the code cannot change or
    // be sent twice.
    user.type("\b\r");
    EXPECT_EQ(user.text("pairingCode"), "12345678");

    show(Samples::pairing(Phase::AwaitingCode{}, true));
    EXPECT_EQ(user.text("cardMessage"), "That code didn't match. Kitchen is showing a new one.");
    // Only these four digits are submitted, which shows that the rejected code was cleared from
    // the field. Four digits are enough for the button to work.
    user.type("4071");
    user.click("pair");
    user.click("cancelPairing");
    EXPECT_EQ(log.take(), "submitPairingCode 4071, cancelPairing");

    show(Samples::pairing(Phase::AwaitingCode{}, true));
    window.hide();
    user.open();
    EXPECT_EQ(user.focus(), "pairingCode");
}

TEST_F(Popover, FitsItsContentEvenWhileHidden) {
    const PopoverInputs taller = Samples::unavailable(RouteUnavailableReason::airPlayClockPortsBusy);
    const QRect before = window.geometry();
    show(taller);
    // The offset of 36 reaches the lower edge of the menu button, where the window must end. The
    // popover grows downwards: its top left corner stays where it was.
    const int footerBottom = user.item("more").mapToScene({0, 36}).y();
    EXPECT_EQ(window.geometry(), QRect(before.topLeft(), QSize(360, footerBottom)));

    // The size must follow the content while hidden too, or the popover would open at its old
    // height.
    window.hide();
    show(Samples::playing());
    EXPECT_EQ(window.size(), before.size());
    show(taller);
    EXPECT_EQ(window.height(), footerBottom);
}

TEST_F(Popover, NothingAnimatesWhileHidden) {
    show(Samples::pairing(Phase::RequestingCode{}));
    const QObject* sweep = user.item("indeterminateBar").findChild<QObject*>("sweep");
    // The animation has to be seen running first, or the check after hiding would prove nothing.
    EXPECT_TRUE(sweep->property("running").toBool());
    window.hide();
    EXPECT_FALSE(sweep->property("running").toBool());
}

TEST_F(Popover, FetchesCoversFromTheWebAndOnlyWhileShown) {
    const CoverServer covers;
    QQuickItem& cover = user.item("cover");
    const auto showCover = [&](const QUrl& url) {
        inputs.snapshot.track->artworkURL = url;
        show(inputs);
    };
    const auto isLoading = [&] { return cover.property("loading").toBool(); };

    // The file holds a real picture, so a refusal to load it is down to its local URL and not to
    // its content.
    QTemporaryFile file;
    file.open();
    file.write(covers.picture());
    file.close();
    showCover(QUrl::fromLocalFile(file.fileName()));
    EXPECT_FALSE(isLoading());

    window.hide();
    showCover(covers.url());
    EXPECT_FALSE(isLoading());
    // The cover set while hidden is fetched on opening. Hiding and opening again must not fetch it
    // twice, which the list of requests confirms further down.
    user.open();
    ASSERT_TRUE(waitUntil([&] { return cover.property("reveal") == 1.0; }));
    window.hide();
    user.open();

    showCover(covers.url("/missing"));
    ASSERT_TRUE(waitUntil([&] { return !isLoading(); }));
    // Showing the same failed address again must not start another attempt, as each update of the
    // inputs would otherwise repeat the request.
    show(inputs);
    EXPECT_FALSE(isLoading());
    EXPECT_EQ(cover.property("reveal"), 0.0) << "the last track's cover must not stay";
    EXPECT_THAT(covers.requests(), testing::ElementsAre("/cover", "/missing"));

    showCover(covers.url("/stalled"));
    // The stalled request must have reached the server before the next cover is shown, or there
    // would be no download to overtake.
    ASSERT_TRUE(waitUntil([&] { return covers.requests().contains("/stalled"); }));
    showCover(covers.url());
    EXPECT_TRUE(waitUntil([&] { return cover.property("reveal") == 1.0; })) << "a new track overtakes a download";
}

} // namespace

} // namespace larkmoor
