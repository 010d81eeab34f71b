/*
 * Operates a real SettingsWindow with mouse and keyboard and checks which actions it requests. The
 * window does not change the inputs itself: a click ends up in the ActionLog, and the test plays
 * the application by editing inputs and calling refresh(). Reading the log with take() also
 * empties it, so an expected string covers what happened since the previous take(). Names passed
 * to User are object names in the window's items.
 */
#include "MenuBarUI/SettingsWindow.h"

#include "MenuBarUI/ActionLog.h"
#include "MenuBarUI/Samples.h"
#include "MenuBarUI/User.h"
#include "Platform/Linux/LinuxDirections.h"
#include "Support/Waiting.h"

namespace larkmoor {

namespace {

class Settings : public testing::Test {
protected:
    void SetUp() override {
        refresh();
        user.open();
    }

    void refresh() { window.setInputs(inputs); }

    QString choose(const QString& key) {
        user.click("preferredOutput");
        user.click("menuItem:" + key);
        return log.take();
    }

    // The order of these members matters: the window is built from the log's actions, and the user
    // holds a reference to the window, so each must exist before the next and be destroyed after
    // it.
    ActionLog log;
    SettingsInputs inputs = Samples::settings();
    SettingsWindow window{log.settings(), linuxDirections()};
    User user{window};
};

TEST_F(Settings, ASwitchShowsTheRealValue) {
    const auto isOn = [&] { return user.item("launchAtLogin").property("value").toBool(); };
    // Clicks near the left end, and later near the right end at 0.9. Both must request "on",
    // because the request depends on the stored value and not on where the switch is hit.
    user.click("launchAtLogin", 0.05);
    refresh();
    EXPECT_FALSE(isOn()) << "it was refused";
    user.click("launchAtLogin", 0.9);
    inputs.settings.launchAtLogin = true;
    refresh();
    EXPECT_TRUE(isOn());
    user.click("launchAtLogin");
    EXPECT_EQ(log.take(), "setLaunchAtLogin on, setLaunchAtLogin on, setLaunchAtLogin off");
}

TEST_F(Settings, TheModifierNeedsTheShortcut) {
    // Leaves no trace in the log, since the shortcut is still off.
    user.click("volumeKeyModifier");
    user.click("volumeKeys");
    // An unavailable shortcut still counts as switched on: the modifier can now be chosen, and the
    // next click on volumeKeys requests "off".
    inputs.settings.volumeKeyShortcut = VolumeKeyShortcutState::unavailable;
    refresh();
    EXPECT_EQ(user.text("volumeKeysTrouble"), linuxDirections().volumeKeysUnavailable);
    user.click("volumeKeyModifier");
    user.click("menuItem:controlOption");
    user.click("volumeKeys");
    EXPECT_EQ(log.take(), "setVolumeKeyShortcut on, setVolumeKeyModifier controlOption, setVolumeKeyShortcut off");
}

TEST_F(Settings, TheNameFieldKeepsADraftAndThenShowsWhatWasStored) {
    user.click("deviceName");
    user.type(" 2  ");
    // A refresh with another stored name arrives in the middle of typing and must not replace the
    // draft. The draft is sent untrimmed, as "Larkmoor 2  ".
    inputs.settings.deviceName = "Elsewhere";
    refresh();
    user.type("\r");
    EXPECT_EQ(log.take(), "setDeviceName Larkmoor 2  ");
    inputs.settings.deviceName = "Larkmoor 2";
    refresh();
    EXPECT_EQ(user.text("deviceName"), "Larkmoor 2");

    // Here the inputs do not change at all, so the field has to drop its draft "Larkmoor 2 "
    // without help from a differing value.
    user.type(" \r");
    refresh();
    EXPECT_EQ(user.text("deviceName"), "Larkmoor 2") << "also when the stored name comes out the same";
}

TEST_F(Settings, ATypedNameIsNeverLost) {
    // Closing comes last, because nothing reopens the window for another round. Each round expects
    // a single exclamation mark although no new name was stored, so the earlier draft must be gone
    // by then.
    const std::function<void()> waysOut[] = {[&] { user.key(Qt::Key_Tab); }, [&] { user.click("tab:About"); },
                                             [&] { window.close(); }};
    for (const auto& leave : waysOut) {
        user.click("tab:General");
        user.click("deviceName");
        user.type("!");
        leave();
        EXPECT_EQ(log.take(), "setDeviceName Larkmoor!");
    }
}

TEST_F(Settings, AnUpdateCheckKeepsTheWindowStill) {
    const QSize size = window.size();
    user.click("automaticUpdateChecks");
    for (const UpdatePhase& phase : {UpdatePhase(UpdatePhase::Checking{}), UpdatePhase(UpdatePhase::Unreachable{})}) {
        inputs.updates.phase = phase;
        refresh();
        // click() throws for an item that is not on screen, so the button has to stay visible in
        // both phases. It is clicked twice, yet the log may hold only one checkForUpdates.
        user.click("checkForUpdates");
        EXPECT_EQ(window.size(), size);
    }
    EXPECT_EQ(log.take(), "setAutomaticUpdateChecks off, checkForUpdates");
}

TEST_F(Settings, ABuildWithoutAFeedOffersNoCheck) {
    inputs.updates.hasFeed = false;
    refresh();
    EXPECT_EQ(user.text("updateDetail"), "This build of Larkmoor does not check for updates.");
    EXPECT_FALSE(user.sees("automaticUpdateChecks"));
    EXPECT_FALSE(user.sees("checkForUpdates"));
    user.click("tab:About");
    EXPECT_FALSE(user.sees("checkForUpdates"));
}

TEST_F(Settings, EveryChoiceOfOutputTakesEffect) {
    user.click("tab:Output");
    const auto title = [&] { return user.item("preferredOutput").property("title").toString(); };
    // Kitchen is both in use and remembered, so choosing it again requests nothing.
    EXPECT_EQ(choose("airplay:kitchen"), "");
    EXPECT_EQ(choose("none"), "clearPreferredOutput");
    inputs.settings.preferredOutputName.reset();
    refresh();
    EXPECT_EQ(title(), "None");
    EXPECT_EQ(choose("airplay:kitchen"), "selectRoute Kitchen") << "in use, but no longer remembered";
    EXPECT_EQ(choose("local:dac"), "selectRoute Studio DAC");

    inputs.currentRoute = {};
    // No output or receiver in the samples is called Attic, so the title can only mention it as
    // the former choice.
    inputs.settings.preferredOutputName = "Attic";
    refresh();
    EXPECT_EQ(title(), "None (was Attic)");
    EXPECT_EQ(choose("none"), "clearPreferredOutput") << "remembered, but absent";
}

TEST_F(Settings, AnOpenMenuKeepsTheKeyboardWhileOutputsComeAndGo) {
    user.click("tab:Output");
    user.click("preferredOutput");
    // Removes the DAC while the menu is open; the arrow keys must go on working in the shortened
    // list.
    inputs.outputs.pop_back();
    refresh();
    user.key(Qt::Key_Down);
    user.key(Qt::Key_Down);
    EXPECT_EQ(user.focus(), "menuItem:local:speakers");
    // Now the focused item itself disappears. Up and Return must still reach an entry, here the
    // Living Room receiver.
    inputs.outputs.clear();
    refresh();
    user.key(Qt::Key_Up);
    user.key(Qt::Key_Return);
    EXPECT_EQ(log.take(), "selectRoute Living Room");
}

TEST_F(Settings, TheAccountOffersWhatIsPossible) {
    user.click("tab:Spotify");
    EXPECT_FALSE(user.sees("connectSpotify"));
    user.click("signOut");
    inputs.settings.hasStoredCredentials = false;
    refresh();
    // signOut is clicked a second time but logged once: without credentials it remains on screen
    // and does nothing.
    for (const char* name : {"signOut", "reconnect", "connectSpotify"}) {
        user.click(name);
    }
    EXPECT_EQ(log.take(), "signOut, reconnect, signIn");
}

TEST_F(Settings, AdvancedGrowsDownwardsAndOutlastsARefreshMidClick) {
    const QRect before = window.geometry();
    user.click("tab:Advanced");
    user.press("copyDiagnostics");
    // The refresh falls between press and release. The button must survive it, or the release
    // would not complete a click and copyDiagnostics would be missing from the log.
    inputs.diagnostics.rows[1].value = "idle";
    refresh();
    user.release("copyDiagnostics");
    user.click("restartEngine");
    user.click("verboseLogging");
    EXPECT_EQ(log.take(), "copyDiagnostics, restartEngine, setVerboseDiagnostics on");
    EXPECT_EQ(window.position(), before.topLeft());
    EXPECT_GT(window.height(), before.height());
}

TEST_F(Settings, AboutOpensItsLinks) {
    user.click("tab:About");
    user.click("website");
    user.click("support");
    // This cannot be used as a mail address, so the support link falls back to the website, which
    // is why that address is expected twice.
    inputs.product.supportEmail = "not <valid>";
    refresh();
    user.click("support");
    EXPECT_EQ(log.take(), "openAddress https://larkmoor.example/about, openAddress mailto:support@larkmoor.example, "
                          "openAddress https://larkmoor.example/about");
}

TEST_F(Settings, EverythingIsReachableByKeyboard) {
    // Turns the shortcut on so that the modifier is enabled and becomes a stop.
    inputs.settings.volumeKeyShortcut = VolumeKeyShortcutState::armed;
    refresh();
    EXPECT_EQ(user.tabOrder(), "tab:General tab:Output tab:Spotify tab:Advanced tab:About launchAtLogin volumeKeys "
                               "volumeKeyModifier deviceName automaticUpdateChecks checkForUpdates");
    // tabOrder() ends on its first stop, tab:General. One Tab leads to tab:Output and the space
    // opens it; four more pass the remaining three tabs and reach preferredOutput, where the last
    // space opens the menu. Down then moves from Kitchen to Living Room.
    user.type("\t \t\t\t\t ");
    user.key(Qt::Key_Down);
    user.key(Qt::Key_Return);
    EXPECT_EQ(log.take(), "selectRoute Living Room");
    EXPECT_EQ(user.focus(), "preferredOutput");
}

} // namespace

} // namespace larkmoor
