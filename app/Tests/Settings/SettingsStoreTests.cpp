/*
 * Runs a settings store over a JSON file in a temporary folder, then compares what the store reads
 * back with what is left on disk. launch() and quit() stand for one run of the app, so a value
 * that is read after a second launch() has been through the file. The settings file itself is read
 * only after quit(), when the objects that write it are gone.
 */
#include "Platform/Linux/SettingsFile.h"
#include "Settings/UserDefaultsSettingsStore.h"
#include "Support/LogCapture.h"
#include "Support/Printing.h"

#include <QJsonDocument>
#include <QTemporaryDir>

namespace larkmoor {
namespace {

class SettingsStoreTest : public testing::Test {
protected:
    void launch() {
        // The earlier store goes before the file it was built on is replaced.
        quit();
        // The inner emplace creates the file object and returns it, and the store is then built on
        // it.
        store.emplace(file.emplace(path));
    }

    void quit() {
        store.reset();
        file.reset();
    }

    // Quits before writing, so that the run that is ending cannot save over `contents`. A failed
    // ASSERT_TRUE leaves only this helper, not the test that called it.
    void launchWith(const QByteArray& contents) {
        quit();
        QDir().mkpath(QFileInfo(path).path());
        QFile written(path);
        ASSERT_TRUE(written.open(QFile::WriteOnly));
        written.write(contents);
        written.close();
        launch();
    }

    // A file that cannot be opened reads as empty, just like one with nothing in it.
    static QByteArray contentsOf(const QString& name) {
        QFile read(name);
        return read.open(QFile::ReadOnly) ? read.readAll() : QByteArray();
    }

    // Parsing and writing again takes out the whitespace, and QJsonObject sorts its keys, so
    // expected texts list them alphabetically. A file that is not JSON comes out empty.
    QByteArray savedAtQuit() {
        quit();
        return QJsonDocument::fromJson(contentsOf(path)).toJson(QJsonDocument::Compact);
    }

    void expectDefaults() {
        EXPECT_EQ(store->deviceDisplayName(), "Larkmoor");
        EXPECT_EQ(store->preferredRoute(), std::nullopt);
        EXPECT_EQ(store->preferredVolume(), std::nullopt);
        EXPECT_EQ(store->volumeKeyModifier(), VolumeKeyModifier::commandShift);
        EXPECT_FALSE(store->launchAtLogin() || store->verboseDiagnostics() || store->volumeKeyShortcut() ||
                     store->hasCompletedOnboarding());
    }

    // Members are destroyed in reverse: the store, the file, and last the folder with all it
    // holds.
    const QTemporaryDir folder;
    // The "new" folder does not exist at first, so a plain launch() also shows that saving creates
    // it.
    const QString path = folder.filePath("new/settings.json");
    std::optional<SettingsFile> file;
    std::optional<UserDefaultsSettingsStore> store;
};

TEST_F(SettingsStoreTest, ChoicesKeepTheirKeysAndTypesAcrossLaunches) {
    const auto route = PersistedRoute::airPlay("Küche", "Kitchen");
    launch();
    expectDefaults();
    // Comes back trimmed, and as the string "true" rather than a JSON boolean.
    store->setDeviceDisplayName(" true\n");
    store->setPreferredRoute(route);
    // Of these 501 volumes only the last may remain: 500 / 1000 is 0.5, which a float holds
    // exactly, so both the comparison and the saved text are exact.
    for (int step = 0; step <= 500; ++step) {
        store->setPreferredVolume(static_cast<float>(step) / 1'000);
    }
    store->setLaunchAtLogin(true);
    store->setVerboseDiagnostics(false);
    store->setVolumeKeyShortcut(true);
    store->setVolumeKeyModifier(VolumeKeyModifier::controlOption);
    store->setHasCompletedOnboarding(true);

    launch();
    EXPECT_EQ(store->deviceDisplayName(), "true");
    EXPECT_EQ(store->preferredRoute(), route);
    EXPECT_EQ(store->preferredVolume(), 0.5F);
    EXPECT_EQ(store->volumeKeyModifier(), VolumeKeyModifier::controlOption);
    EXPECT_TRUE(store->launchAtLogin() && !store->verboseDiagnostics() && store->volumeKeyShortcut() &&
                store->hasCompletedOnboarding());
    // Clearing the route removes its key, which is why the text below has none.
    store->setPreferredRoute(std::nullopt);
    EXPECT_EQ(savedAtQuit().toStdString(),
              R"({"settings.deviceDisplayName":"true","settings.hasCompletedOnboarding":true,)"
              R"("settings.launchAtLogin":true,"settings.preferredVolume":0.5,"settings.schemaVersion":1,)"
              R"("settings.verboseDiagnostics":false,"settings.volumeKeyModifier":"controlOption",)"
              R"("settings.volumeKeyShortcut":true})");
}

TEST_F(SettingsStoreTest, NamesAndVolumesAreKeptWithinBounds) {
    launch();
    // One visible character made of three emoji and two joiners, eight UTF-16 units in all. The
    // limit of 64 counts such characters, so 512 units are kept and no family is cut apart.
    const QString family = "👨‍👩‍👧";
    store->setDeviceDisplayName(family.repeated(70));
    EXPECT_EQ(store->deviceDisplayName(), family.repeated(64));
    // Nothing is left after trimming, so the default name returns.
    store->setDeviceDisplayName(" \t");
    EXPECT_EQ(store->deviceDisplayName(), "Larkmoor");

    // NaN needs a case of its own, since it compares false with both bounds and JSON has no number
    // for it.
    for (const auto& [given, kept] : {std::pair{1.4F, 1.0F}, {-0.2F, 0.0F}, {NAN, 0.0F}}) {
        store->setPreferredVolume(given);
        // Asks the file, not the store, to show that the value is bounded before it is stored.
        EXPECT_EQ(file->get<double>("settings.preferredVolume"), kept);
    }
    // This value never went through the setter, so reading has to bound it too. It is also far
    // beyond what a float can hold.
    launchWith(R"({"settings.preferredVolume": 1e300})");
    EXPECT_EQ(store->preferredVolume(), 1.0F);
}

TEST_F(SettingsStoreTest, OddValuesReadAsDefaultsAndOnlyAnUnreadableRouteIsDiscarded) {
    // Has to exist before the launch, as the schema message is logged while the settings load.
    const LogCapture log;
    launchWith(R"({"settings.schemaVersion": 2, "settings.preferredVolume": "0.5", "future": [1],
                   "settings.volumeKeyModifier": "Control", "settings.preferredRoute": {"base64": "e30="}})");
    expectDefaults();
    EXPECT_TRUE(log.contains("error: settings schema v2 is newer than supported v1; leaving values untouched"));
    // Only the route is gone. The volume of the wrong type, the unknown modifier, the unknown key
    // and the newer version are written back as they came.
    EXPECT_EQ(savedAtQuit().toStdString(), R"({"future":[1],"settings.preferredVolume":"0.5",)"
                                           R"("settings.schemaVersion":2,"settings.volumeKeyModifier":"Control"})");
}

TEST_F(SettingsStoreTest, ADamagedFileGivesTheDefaultsAndIsKept) {
    // Ends inside a key. The complete launchAtLogin entry before it is not salvaged, as
    // expectDefaults() shows.
    const QByteArray cutShort = R"({"settings.launchAtLogin": true, "settings.devi)";
    launchWith(cutShort);
    expectDefaults();
    EXPECT_EQ(savedAtQuit().toStdString(), R"({"settings.schemaVersion":1})");
    EXPECT_EQ(contentsOf(path + ".damaged"), cutShort);

    // A file damaged again later is kept beside the first, which stays as it was.
    launchWith("[]");
    launchWith("not JSON");
    EXPECT_EQ(contentsOf(path + ".damaged"), cutShort);
    // An empty array is valid JSON but not an object, so it counts as damaged too.
    EXPECT_EQ(contentsOf(path + ".damaged-2"), "[]");
    EXPECT_EQ(contentsOf(path + ".damaged-3"), "not JSON");
}

TEST_F(SettingsStoreTest, ADamagedFileThatCannotBeMovedAsideIsNeverSavedOver) {
    QDir().mkpath(QFileInfo(path).path());
    // Takes every name a damaged file could be moved to: ".damaged" for 1, then ".damaged-2" up to
    // ".damaged-100".
    for (int number = 1; number <= 100; ++number) {
        QFile aside(path + ".damaged" + (number == 1 ? QString() : QString("-%1").arg(number)));
        ASSERT_TRUE(aside.open(QFile::WriteOnly));
    }
    const LogCapture log;
    launchWith("not JSON");
    store->setLaunchAtLogin(true);
    // The choice still holds in memory, although the file must stay as it is.
    EXPECT_TRUE(store->launchAtLogin());
    quit();
    EXPECT_EQ(contentsOf(path), "not JSON");
    // The next name in the row stays unused, so the search ends at 100.
    EXPECT_FALSE(QFileInfo::exists(path + ".damaged-101"));
}

TEST_F(SettingsStoreTest, ChoicesThatCannotBeSavedLastUntilQuittingAndTheLogSaysSo) {
    const LogCapture log;
    // A folder in the file's place can be neither read as settings nor replaced by them.
    ASSERT_TRUE(QDir().mkpath(path));
    launch();
    store->setLaunchAtLogin(true);
    EXPECT_TRUE(store->launchAtLogin());
    quit();
    EXPECT_FALSE(log.lines().filter("error: could not save the settings").isEmpty());
}

} // namespace
} // namespace larkmoor
