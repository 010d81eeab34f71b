#include "base/log_capture.h"
#include "base/temporary_folder.h"
#include "castora_core/cache.h"
#include "files.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace castora_core {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

const Credentials stored{"u", AuthenticationType::StoredSpotifyCredentials, {1, 2, 3}};

TEST(Credentials, ReadsEverySpellingAndNamesWhatIsWrong) {
    for (const auto* text : {R"({"foo":[],"username":"u","auth_type":1,"auth_data":"AQID"})",
                             R"({"username":"u","auth_type":1,"encoded_auth_blob":"AQID"})", R"(["u",1,"AQID"])"}) {
        EXPECT_EQ(Credentials::from_json(text), stored) << text;
    }
    for (const auto& [text, complaint] : std::vector<std::pair<std::string, std::string>>{
             {R"({"auth_type":1,"auth_data":"","encoded_auth_blob":""})", "duplicate field `auth_data`"},
             {R"({"auth_type":5,"auth_data":""})", "Invalid enum value"},
             {R"({"auth_type":"1","auth_data":""})", "`auth_type`"},
             {R"({"auth_type":1,"auth_data":"AQ"})", "base64"},
             {"{}", "missing field `auth_type`"},
             {R"(["u",1])", "invalid length 2, expected struct Credentials with 3 elements"},
             {"7", "expected struct Credentials"},
         }) {
        EXPECT_THAT(Credentials::from_json(text).error().message, HasSubstr(complaint));
    }
    EXPECT_EQ(Credentials::with_access_token("t").to_json(), R"({"username":null,"auth_type":3,"auth_data":"dA=="})");
}

TEST(ReadFile, TakesOnlyARegularFileWithinItsBound) {
    const base::TemporaryFolder temporary;
    const auto file = temporary.path() / "file";
    std::ofstream(file) << "1234";
    EXPECT_EQ(read_file(file, 4), "1234");
    EXPECT_THAT(read_file(file, 3).error().message, HasSubstr("is larger than 3 bytes"));

    const auto fifo = temporary.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), temporary.path()}) {
        EXPECT_THAT(read_file(path, 4).error().message, HasSubstr("is not a regular file")) << path;
    }
    EXPECT_EQ(read_file(temporary.path() / "missing", 4).error().kind, ErrorKind::NotFound);
}

struct CacheTest : testing::Test {
    base::LogCapture log;
    base::TemporaryFolder temporary;
    fs::path folder = temporary.path() / "made/on/demand";

    static FileId file(std::uint8_t number) { return FileId::from_raw(base::Bytes{number}); }

    std::size_t regular_files() const {
        return std::ranges::count_if(fs::recursive_directory_iterator(folder),
                                     [](const auto& entry) { return entry.is_regular_file(); });
    }
};

TEST_F(CacheTest, KeepsCredentialsPrivateAndWholeWhenAWriteFails) {
    const auto cache = Cache::create(folder, folder).value();
    EXPECT_EQ(cache.credentials(), std::nullopt);
    EXPECT_EQ(log.text(), "");

    std::ofstream(folder / "credentials.json") << "{";
    EXPECT_EQ(cache.credentials(), std::nullopt);
    EXPECT_THAT(log.text(), HasSubstr("Error reading credentials from cache"));

    cache.save_credentials(stored);
    cache.save_volume(65535);
    cache.save_volume(0);
    EXPECT_EQ(fs::status(folder / "credentials.json").permissions(), fs::perms(0600));
    EXPECT_EQ(read_file(folder / "volume", 1), "0");

    // As on a disk that fills up after ten bytes.
    std::ignore = std::signal(SIGXFSZ, SIG_IGN);
    rlimit usual{};
    getrlimit(RLIMIT_FSIZE, &usual);
    const rlimit tight{10, usual.rlim_max};
    setrlimit(RLIMIT_FSIZE, &tight);
    cache.save_credentials(Credentials::with_access_token("other"));
    setrlimit(RLIMIT_FSIZE, &usual);
    EXPECT_THAT(log.text(), HasSubstr("Cannot save credentials to cache"));
    EXPECT_EQ(cache.credentials(), stored);
    EXPECT_EQ(regular_files(), 2U);

    EXPECT_EQ(cache.save_file(file(1), reader_of("a")).error().message, "audio cache location is not configured");
}

TEST_F(CacheTest, AFailedCopyLeavesNothingToServe) {
    const auto cache = Cache::create({}, {}, folder).value();
    const auto breaking = [calls = 0](std::span<std::uint8_t>) mutable -> Result<std::size_t> {
        return calls++ == 0 ? Result<std::size_t>(5) : fail(Error::data_loss("cut off"));
    };
    EXPECT_EQ(cache.save_file(file(1), breaking).error().message, "cut off");
    EXPECT_FALSE(cache.file(file(1)));
    EXPECT_EQ(regular_files(), 0U);
}

TEST_F(CacheTest, EvictsTheLeastRecentlyUsedOnlyBeyondTheLimit) {
    const auto cache = Cache::create({}, {}, folder, 8).value();
    EXPECT_EQ(cache.save_file(file(0xab), reader_of("1234")), folder / "ab" / std::string(38, '0'));
    ASSERT_TRUE(cache.save_file(file(2), reader_of("1234")));
    ASSERT_TRUE(cache.save_file(file(2), reader_of("5678")));
    EXPECT_TRUE(cache.file(file(0xab)));
    EXPECT_EQ(regular_files(), 2U);

    ASSERT_TRUE(cache.save_file(file(3), reader_of("1")));
    EXPECT_FALSE(cache.file(file(2)));
    ASSERT_TRUE(cache.remove_file(file(0xab)));
    ASSERT_TRUE(cache.save_file(file(4), reader_of("1234567")));
    EXPECT_TRUE(cache.file(file(3)));

    EXPECT_TRUE(cache.save_file(file(5), reader_of("123456789")));
    EXPECT_EQ(regular_files(), 0U);
}

TEST_F(CacheTest, PruningGoesOnAfterAFailedDeletionAndReportsIt) {
    const auto cache = Cache::create({}, {}, folder, 2).value();
    fs::remove(cache.save_file(file(1), reader_of("1")).value());
    ASSERT_TRUE(cache.save_file(file(2), reader_of("2")));
    EXPECT_EQ(cache.save_file(file(3), reader_of("33")).error().kind, ErrorKind::NotFound);
    EXPECT_FALSE(cache.file(file(2)));
    EXPECT_TRUE(cache.file(file(3)));
}

TEST_F(CacheTest, TheFirstScanGoesByAccessTimeAndFollowsNoLink) {
    const auto outside = temporary.path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(folder / "deep");
    fs::create_directory_symlink(outside, folder / "link");
    time_t accessed = 0;
    for (const auto& path : {outside / "precious", folder / "deep/older", folder / "newer"}) {
        std::ofstream(path) << "1234";
        const timespec times[] = {{accessed += 1000, 0}, {0, UTIME_OMIT}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    ASSERT_TRUE(Cache::create({}, {}, folder, 7));
    EXPECT_TRUE(fs::exists(outside / "precious"));
    EXPECT_FALSE(fs::exists(folder / "deep/older"));
    EXPECT_TRUE(fs::exists(folder / "newer"));
}

} // namespace
} // namespace castora_core
