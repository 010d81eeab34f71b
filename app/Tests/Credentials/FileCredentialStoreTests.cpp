/*
 * Checks on real files that the credential store keeps its folder private and treats a link as a
 * link, leaving its target alone. Each test lays out the folder by hand, calls the store, then
 * looks at modes, contents or log lines.
 */
#include "Credentials/FileCredentialStore.h"
#include "Support/LogCapture.h"
#include "Support/Printing.h"

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

namespace larkmoor {
namespace {

namespace fs = std::filesystem;

// The mode is set after writing, so the umask has no say and even a read-only file gets its
// content.
void makeFile(const fs::path& path, int mode) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "{}";
    fs::permissions(path, static_cast<fs::perms>(mode));
}

int modeOf(const fs::path& path) {
    // status() follows links, so a path that is a link gives the mode of its target.
    return static_cast<int>(fs::status(path).permissions());
}

class FileCredentialStoreTest : public testing::Test {
protected:
    const QTemporaryDir home;
    const fs::path folder = home.filePath("data/credentials").toStdString();
    const fs::path elsewhere = home.filePath("documents").toStdString();
    // The trailing slash is absent from the paths that the store reports. The callback's false
    // costs only an error line in the log: preparation still succeeds.
    FileCredentialStore store{home.filePath("data/credentials/"), [](const QString&) { return false; }};
    const CredentialStoreError notAFolder =
        CredentialStoreError::WriteFailed{home.filePath("data/credentials"), "Not a directory"};
};

TEST_F(FileCredentialStoreTest, TheFolderIsPrivateFromPreparationToSignOut) {
    // There is no folder yet, and removing nothing counts as success.
    EXPECT_TRUE(store.removeAll());
    EXPECT_EQ(store.prepareCredentialDirectory(), QString::fromStdString(folder));
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder.parent_path()), 0700);
    EXPECT_FALSE(store.hasStoredCredentials());

    // Starts after the first preparation, so the lines expected below come from the second one and
    // the sign-out.
    const LogCapture log;
    fs::permissions(folder, static_cast<fs::perms>(0755));
    makeFile(folder / "credentials.json", 0644);
    // 0400 is already narrower than 0600 and is kept, which is why 1 file counts as tightened but
    // 2 as removed.
    makeFile(folder / "volume", 0400);
    EXPECT_TRUE(store.prepareCredentialDirectory());
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder / "credentials.json"), 0600);
    EXPECT_EQ(modeOf(folder / "volume"), 0400);
    EXPECT_TRUE(store.hasStoredCredentials());

    EXPECT_TRUE(store.removeAll());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(log.lines(), QStringList({"error: could not exclude the credential directory from backups",
                                        "error: tightened 1 credential file(s) to 0600",
                                        "info: sign out removed 2 credential file(s)"}));
}

TEST_F(FileCredentialStoreTest, NothingIsChangedOrDeletedThroughALink) {
    makeFile(elsewhere / "letter", 0644);
    // This mode depends on the umask, so it is recorded and not assumed.
    const int folderMode = modeOf(elsewhere);

    fs::create_directories(folder);
    fs::create_directory_symlink(elsewhere, folder / "folder-link");
    fs::create_symlink(elsewhere / "letter", folder / "file-link");
    EXPECT_TRUE(store.prepareCredentialDirectory());
    EXPECT_TRUE(store.removeAll());

    // The name is free because removeAll() has deleted the folder with both links in it. Now the
    // folder itself is the link: preparing it fails, while removing it takes away the link alone.
    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_EQ(store.prepareCredentialDirectory().error(), notAFolder);
    EXPECT_TRUE(store.tightenPermissions());
    EXPECT_TRUE(store.removeAll());
    EXPECT_FALSE(fs::is_symlink(folder));

    EXPECT_EQ(modeOf(elsewhere), folderMode);
    EXPECT_EQ(modeOf(elsewhere / "letter"), 0644);
}

TEST_F(FileCredentialStoreTest, AFileInTheFoldersPlaceIsAnError) {
    makeFile(folder, 0644);
    EXPECT_EQ(store.prepareCredentialDirectory().error(), notAFolder);
}

TEST_F(FileCredentialStoreTest, CredentialsSetAsideKeepTheirBytesAndNothingMovesThroughALink) {
    const auto text = [](const fs::path& path) { return (std::stringstream() << std::ifstream(path).rdbuf()).str(); };
    // With nothing stored there is nothing to move, which is no error.
    EXPECT_TRUE(store.setAsideCredentials());
    // Holds "{}" as if left from an earlier refusal, and has to give way to the newer credentials.
    makeFile(folder / "credentials.refused.json", 0600);
    // The JSON is cut short, so parsing and rewriting it could not keep these bytes.
    std::ofstream(folder / "credentials.json") << R"({"username": "lark)";
    EXPECT_TRUE(store.setAsideCredentials());
    EXPECT_FALSE(store.hasStoredCredentials());
    EXPECT_EQ(text(folder / "credentials.refused.json"), R"({"username": "lark)");
    EXPECT_TRUE(store.setAsideCredentials());

    fs::remove_all(folder);
    // The file can be reached through the link made next, yet has to stay where it is.
    makeFile(elsewhere / "credentials.json", 0600);
    fs::create_directory_symlink(elsewhere, folder);
    EXPECT_EQ(store.setAsideCredentials().error(), CredentialStoreError::WriteFailed{});
    EXPECT_TRUE(fs::exists(elsewhere / "credentials.json"));
}

} // namespace
} // namespace larkmoor
