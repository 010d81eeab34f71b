/*
 * Checks on real folders how HelperLocation finds the engine and claims its private run directory.
 * A temporary folder plays the runtime folder, and the run directory lies two levels below it. The
 * two refusal tests first put something foreign in that place, then expect an error and an
 * untouched obstacle.
 */
#include "Async/FileDescriptor.h"
#include "Corvane/HelperLocation.h"
#include "Support/Printing.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

namespace larkmoor {

namespace {

namespace fs = std::filesystem;
using LocationError = HelperLocation::LocationError;

// base and run are derived from the member before them, so the three have to stay in this order.
struct HelperLocationTest : testing::Test {
    QTemporaryDir folder;
    fs::path base = folder.path().toStdString();
    fs::path run = base / "dev.larkmoor.bridge/run";

    auto prepare() { return HelperLocation::prepare("corvane", folder.path()); }
};

TEST_F(HelperLocationTest, FindsOnlyAnExecutableEngine) {
    // A file made by ofstream has no execute bit, so it is found only after its permissions
    // change.
    std::ofstream(base / "corvane").close();
    EXPECT_FALSE(HelperLocation::locateBinary(folder.path()));
    fs::permissions(base / "corvane", fs::perms::owner_all);
    EXPECT_EQ(HelperLocation::locateBinary(folder.path()), folder.filePath("corvane"));
}

TEST_F(HelperLocationTest, MakesThePrivateDirectoryAndTightensItAgain) {
    ASSERT_TRUE(prepare());
    EXPECT_EQ(fs::status(run.parent_path()).permissions(), fs::perms::owner_all);
    fs::permissions(run, fs::perms::all);
    // A second call in the same process succeeds, and brings 0777 back to 0700.
    EXPECT_EQ(prepare().value().audioSocketPath, (run / "a.sock").c_str());
    EXPECT_EQ(fs::status(run).permissions(), fs::perms::owner_all);
}

TEST_F(HelperLocationTest, RefusesALinkAndLeavesItsTargetAlone) {
    // Makes only the parent, which leaves the name "run" free for the link.
    fs::create_directories(run.parent_path());
    fs::create_directory(base / "elsewhere");
    fs::permissions(base / "elsewhere", fs::perms::all);
    fs::create_directory_symlink(base / "elsewhere", run);
    EXPECT_EQ(prepare(), std::unexpected(LocationError::DirectoryRefused{run.c_str(), ENOTDIR}));
    EXPECT_EQ(fs::status(base / "elsewhere").permissions(), fs::perms::all);
}

TEST_F(HelperLocationTest, RefusesAnotherUsersDirectoryAndLeavesItAlone) {
    fs::create_directories(run);
    fs::permissions(run, fs::perms::all);
    if (::chown(run.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
        GTEST_SKIP() << "only a privileged user can give a directory away";
    }
    EXPECT_EQ(prepare(), std::unexpected(LocationError::DirectoryRefused{run.c_str(), EPERM}));
    EXPECT_EQ(fs::status(run).permissions(), fs::perms::all);
}

TEST_F(HelperLocationTest, OnlyOneInstanceHoldsTheDirectory) {
    fs::create_directories(run);
    // A flock belongs to the open file description, so a separate open conflicts even within one
    // process and can play the other instance.
    const FileDescriptor otherInstance(::open(run.c_str(), O_RDONLY));
    ASSERT_EQ(::flock(otherInstance.get(), LOCK_EX), 0);
    EXPECT_EQ(prepare(), std::unexpected(LocationError::AlreadyRunning{}));

    ASSERT_EQ(::flock(otherInstance.get(), LOCK_UN), 0);
    EXPECT_TRUE(prepare());
    EXPECT_TRUE(prepare());
    // LOCK_NB makes this fail at once; a plain LOCK_EX would block for good on the lock that
    // prepare() has left held.
    EXPECT_NE(::flock(otherInstance.get(), LOCK_EX | LOCK_NB), 0);
}

TEST_F(HelperLocationTest, TooLongAPathGivesAFreshPrivateDirectoryForTheWholeRun) {
    // The repeated part alone has 100 characters, so the socket path below it can't fit.
    const QString deep = folder.filePath(QString("long-").repeated(20));
    const auto location = HelperLocation::prepare("corvane", deep);
    ASSERT_TRUE(location);
    const fs::path fresh = location->runDirectory.toStdString();
    EXPECT_TRUE(fresh.string().starts_with("/tmp/larkmoor-" + std::to_string(::getuid()) + "-")) << fresh;
    EXPECT_EQ(fs::symlink_status(fresh).permissions(), fs::perms::owner_all);
    EXPECT_EQ(HelperLocation::prepare("corvane", deep).value().controlSocketPath, location->controlSocketPath);
    // The preferred directory is still claimed, which keeps a second instance out.
    EXPECT_TRUE(fs::is_directory(deep.toStdString() + "/dev.larkmoor.bridge/run"));
    // This directory lies outside the temporary folder and would be left behind. remove() takes it
    // only when empty.
    fs::remove(fresh);
}

} // namespace

} // namespace larkmoor
